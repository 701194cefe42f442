// The built grab tool end to end against the simulated runner: the PNG files it writes, pixel by pixel,
// the subcommands, bad input, existing files, and an interrupted grab.
#include <gtest/gtest.h>

#include <png.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "png_decode.h"
#include "tool_process.h"

namespace {

using OrvaneGrabTest::DecodedPng;
using OrvaneGrabTest::TempFolder;
using OrvaneGrabTest::ToolProcess;
using OrvaneGrabTest::ToolResult;
using OrvaneGrabTest::runTool;

// Two ramp cameras as fast as possible: grey 8-bit, and RGB 12-bit samples in 16-bit containers.
const std::string TwoCameras =
    R"({"cameras":[)"
    R"({"id":"gray","width":64,"height":48,"channels":1,"bitDepth":8,"frameRate":0,"pattern":"ramp"},)"
    R"({"id":"rgb","width":32,"height":16,"channels":3,"bitDepth":16,"sensorBits":12,"frameRate":0,"pattern":"ramp"}]})";

// What a decoded file of one camera must look like. bitDepth is the sample size stored in the PNG,
// while sensorBits sets where the ramp wraps; the two differ when 12-bit values sit in 16-bit
// samples.
struct CameraShape {
    const char* id;
    std::uint32_t width;
    std::uint32_t height;
    int channels;
    int bitDepth;
    int sensorBits;
    int colourType;
};

// Gray and Rgb repeat the sizes and depths given in TwoCameras, so change them together.
const CameraShape Gray{"gray", 64, 48, 1, 8, 8, PNG_COLOR_TYPE_GRAY};
const CameraShape Rgb{"rgb", 32, 16, 3, 16, 12, PNG_COLOR_TYPE_RGB};

// Builds the file name expected when no --name is given: camera gray and frame 7 give
// gray_000007.png. The buffer has room for any 32-bit int, at most 11 characters and the
// terminator.
std::string frameFile(const std::string& camera, int frame) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", frame);
    return camera + "_" + digits + ".png";
}

/// Checks the file's header and every sample against the ramp at the default exposure and gain.
void expectRampFrame(const std::string& path, const CameraShape& shape, std::uint32_t frame) {
    SCOPED_TRACE(path);
    DecodedPng image;
    std::string error;
    // Stops here on failure, since the fields compared below would mean nothing. An ASSERT in a
    // helper returns from the helper alone; the calling test goes on.
    ASSERT_TRUE(OrvaneGrabTest::decodePng(path, image, error)) << error;
    EXPECT_EQ(image.width, shape.width);
    EXPECT_EQ(image.height, shape.height);
    EXPECT_EQ(image.bitDepth, shape.bitDepth);
    EXPECT_EQ(image.colourType, shape.colourType);
    // Fatal, because the loops below index samples by the expected channel count.
    ASSERT_EQ(image.channels, shape.channels);
    // 256 for an 8-bit sensor and 4096 for a 12-bit one, whatever the container size.
    const std::uint32_t modulus = 1u << shape.sensorBits;
    std::size_t mismatches = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(shape.channels); ++c) {
                // For x=10, y=5, frame=2, c=1 this is 10 + 10 + 6 + 85 = 111. The frame and
                // channel terms make a file holding the wrong frame, or swapped colours, show up
                // as mismatches.
                const std::uint32_t expected = (x + 2 * y + 3 * frame + 85 * c) % modulus;
                // The increment runs just for wrong samples, so the total stays exact while the
                // detailed output ends after three.
                if (image.at(x, y, c) != expected && mismatches++ < 3) {
                    ADD_FAILURE() << "x=" << x << " y=" << y << " c=" << c << ": " << image.at(x, y, c)
                                  << " instead of " << expected;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    // With an error code, a folder that does not exist yields an empty set instead of an
    // exception. The interrupt test relies on this when it polls before the tool has created its
    // output folder.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

/// Returns the words of the summary row of `camera` (empty when there is none).
std::vector<std::string> summaryRow(const std::string& out, const std::string& camera) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;) row.push_back(word);
        // Splitting on whitespace makes the lookup independent of column widths, unlike the exact
        // rows in the statistics tests.
        if (!row.empty() && row[0] == camera) return row;
    }
    return {};
}

// Reads the row by position: 1 is frames received, 2 is frames lost and 7 is the first latency
// figure. The size check comes first so that index 7 exists.
void expectFramesInSummary(const ToolResult& result, const std::string& camera, const std::string& frames) {
    const std::vector<std::string> row = summaryRow(result.out, camera);
    ASSERT_GE(row.size(), 8u) << result.out;
    EXPECT_EQ(row[1], frames) << result.out;
    EXPECT_EQ(row[2], "0") << "frames lost\n" << result.out;
    EXPECT_NE(row[7], "-") << "no latency\n" << result.out;
}

// The parameter is the value passed to --mode, so one test body covers the three trigger modes.
class GrabModes : public testing::TestWithParam<const char*> {};

TEST_P(GrabModes, WritesEveryFrameOfEveryCameraAsTheRampPng) {
    const TempFolder folder;
    const std::string out = folder / "out";
    // The trigger rate is passed in continuous mode too, and the run must still succeed. The
    // output folder does not exist yet; the tool has to create it.
    const ToolResult result = runTool({"grab", "--config-text", TwoCameras, "--mode", GetParam(), "--frames", "3",
                                       "--trigger-rate", "200", "--output", out},
                                      folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;

    std::set<std::string> expected;
    // Two cameras with three frames each give the six files named in the summary line below.
    for (const CameraShape* shape : {&Gray, &Rgb}) {
        for (int frame = 0; frame < 3; ++frame) {
            expected.insert(frameFile(shape->id, frame));
            expectRampFrame(out + "/" + frameFile(shape->id, frame), *shape, static_cast<std::uint32_t>(frame));
        }
        expectFramesInSummary(result, shape->id, "3");
    }
    // Nothing else: no probe file, no partial file.
    EXPECT_EQ(filesIn(out), expected);
    // The tool prints the resolved path, so the expected one goes through canonical(); the two
    // would differ if the temporary folder were reached through a symbolic link.
    EXPECT_NE(result.out.find("wrote 6 files to " + std::filesystem::canonical(out).string()), std::string::npos)
        << result.out;
}

// The generator makes the mode part of the test name, so a failure shows which mode broke.
INSTANTIATE_TEST_SUITE_P(Modes, GrabModes, testing::Values("continuous", "software", "hardware"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(GrabTool, WithoutArgumentsGrabsTenFramesOfTheDefaultCamerasIntoAFreshFolder) {
    const TempFolder folder;
    const ToolResult result = runTool({}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    // Each run gets a folder of its own under grab-output/, so a second run writes beside the first.
    const ToolResult second = runTool({}, folder.path());
    ASSERT_EQ(second.exitCode, 0) << second.err << second.out;
    const std::set<std::string> runs = filesIn(folder / "grab-output");
    ASSERT_EQ(runs.size(), 2u);
    // Taken as the first run's folder. The set is sorted by name, so the comparison with the first
    // run's output below holds only if folder names sort in the order of the runs.
    const std::string out = folder / ("grab-output/" + *runs.begin());
    const std::set<std::string> files = filesIn(out);
    EXPECT_EQ(files.size(), 20u);
    for (int frame = 0; frame < 10; ++frame) {
        EXPECT_EQ(files.count(frameFile("cam0", frame)), 1u) << frame;
        EXPECT_EQ(files.count(frameFile("cam1", frame)), 1u) << frame;
    }
    // At 640 by 480 the ramp wraps several times: the bottom right sample of frame 4 is 639 + 958
    // + 12 = 1609, which is 73 modulo 256.
    expectRampFrame(out + "/" + frameFile("cam0", 4), CameraShape{"cam0", 640, 480, 1, 8, 8, PNG_COLOR_TYPE_GRAY}, 4);
    EXPECT_NE(result.out.find("wrote 20 files to " + std::filesystem::canonical(out).string()), std::string::npos)
        << result.out;
}

TEST(GrabTool, DiscardCountsFramesAndWritesNothing) {
    const TempFolder folder;
    const ToolResult result =
        runTool({"--config-text", TwoCameras, "--discard", "--frames", "25", "--camera", "rgb"}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    expectFramesInSummary(result, "rgb", "25");
    // A camera left out by --camera gets no row at all, not a row of zeros.
    EXPECT_TRUE(summaryRow(result.out, "gray").empty()) << result.out;
    // The listing includes folders, so even an empty grab-output would fail this.
    EXPECT_TRUE(filesIn(folder.path()).empty());
}

TEST(GrabTool, SubcommandsPrintWhatTheRunnerSays) {
    const TempFolder folder;
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    // The first two cases show that options may stand before or after the subcommand. Expected
    // texts are matched as fragments of the output, which lets the settings case check a single
    // field.
    const Case cases[] = {
        {{"list", "--config-text", TwoCameras}, "gray\nrgb\n"},
        {{"--config-text", TwoCameras, "list"}, "gray\nrgb\n"},
        {{"list"}, "cam0\ncam1\n"},
        {{"settings", "rgb", "--config-text", TwoCameras}, "\"sensorBits\" : 12"},
        {{"version"}, "interface version: orvane-sim 1.0\nadapter version: OrvaneSim_SimAdapter.1.0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ToolResult result = runTool(c.args, folder.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
        EXPECT_TRUE(result.toolErrorLines().empty()) << result.err;
    }
}

TEST(GrabTool, BadInputGivesOneErrorLineAndAFailingExitCode) {
    const TempFolder folder;
    // A plain file where a parent folder is needed makes creating plain-file/sub fail without
    // relying on permissions. The temporary stream closes at the end of the statement, so the file
    // is complete before the tool runs.
    std::ofstream(folder / "plain-file") << "not a folder";
    struct Case {
        std::vector<std::string> args;
        std::string fragment;
        int exitCode;
    };
    // Exit code 2 marks options refused on the command line, and 1 marks failures reported from
    // the runner, the file system or the name pattern. So --exposure 0 gives 2, while 20000000 is
    // passed on and gives 1 when setExposure fails.
    const Case cases[] = {
        {{"--camera", "nope"}, "unknown camera 'nope' (the runner has: cam0, cam1)", 1},
        {{"settings", "nope"}, "unknown camera 'nope'", 1},
        {{"--config", folder / "missing.json"}, "cannot read configuration file '" + (folder / "missing.json"), 1},
        {{"list", "--config", folder / "missing.json"}, "cannot read configuration file", 1},
        {{"--config-text", R"({"cameras":5})"}, "connectOrvane failed with result code -3", 1},
        {{"--output", folder / "plain-file/sub"}, "cannot create output folder '" + (folder / "plain-file/sub"), 1},
        {{"--exposure", "20000000"}, "setExposure of camera 'cam0' failed with result code -3", 1},
        {{"--frames", "-1"}, "--frames", 2},
        {{"--frames", "0"}, "--frames", 2},
        {{"--exposure", "0"}, "--exposure", 2},
        {{"--gain", "-5"}, "--gain", 2},
        {{"--mode", "sideways"}, "--mode", 2},
        {{"--frames", "3", "--duration", "1"}, "--frames", 2},
        {{"--name", "{cam}.png"}, "unknown placeholder '{cam}'", 1},
        {{"--bogus"}, "--bogus", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ToolResult result = runTool(c.args, folder.path());
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        const std::vector<std::string> lines = result.toolErrorLines();
        ASSERT_EQ(lines.size(), 1u) << result.err;
        // rfind with position 0 can match at the start alone, which makes this a prefix test.
        EXPECT_EQ(lines[0].rfind("orvane_grab: error: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.fragment), std::string::npos) << lines[0];
    }
    // None of them got as far as writing frames.
    std::error_code error;
    // The folder may not exist, in which case the error code leaves the loop with nothing to
    // visit. Empty run folders are allowed; regular files are not.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "grab-output", error)) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }
}

TEST(GrabTool, AnExistingFileIsAnErrorUnlessOverwriteIsGiven) {
    const TempFolder folder;
    const std::string out = folder / "out";
    std::filesystem::create_directories(out);
    // The second of the two requested frames is the one already present, and its text shows later
    // whether the refused run touched it.
    std::ofstream(out + "/" + frameFile("gray", 1)) << "keep";
    const std::vector<std::string> args = {"--config-text", TwoCameras, "--camera", "gray", "--frames", "2",
                                           "--output", out};

    const ToolResult refused = runTool(args, folder.path());
    EXPECT_EQ(refused.exitCode, 1);
    const std::vector<std::string> lines = refused.toolErrorLines();
    ASSERT_EQ(lines.size(), 1u) << refused.err;
    EXPECT_NE(lines[0].find(frameFile("gray", 1) + "' already exists"), std::string::npos) << lines[0];
    EXPECT_EQ(OrvaneGrabTest::readFile(out + "/" + frameFile("gray", 1)), "keep");

    // The same command in the same folder, so the added option alone must account for the
    // different outcome.
    std::vector<std::string> overwriting = args;
    overwriting.push_back("--overwrite");
    const ToolResult replaced = runTool(overwriting, folder.path());
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    expectRampFrame(out + "/" + frameFile("gray", 1), Gray, 1);
}

// The parameter is the signal number sent to the running tool.
class GrabInterrupt : public testing::TestWithParam<int> {};

TEST_P(GrabInterrupt, StopsCleanlyPrintsTheSummaryAndExits130) {
    const TempFolder folder;
    const std::string out = folder / "out";
    const std::string slowCamera =
        R"({"cameras":[{"id":"slow","width":32,"height":32,"channels":3,"bitDepth":8,"frameRate":100}]})";
    // The 60 seconds are just an upper bound; the signal should end the run long before. At 100
    // frames per second the files appear quickly.
    ToolProcess process({"--config-text", slowCamera, "--duration", "60", "--output", out}, folder.path());
    // Waiting for the third file shows that the grab is under way before the signal goes out; an
    // earlier signal could hit the tool while it is still starting.
    ASSERT_TRUE(process.waitUntil([&] { return filesIn(out).count(frameFile("slow", 2)) == 1; },
                                  std::chrono::seconds(20)));
    process.signal(GetParam());
    const ToolResult result = process.finish();

    // 130 is the shell's convention for SIGINT, 128 + 2. The tool returns it for SIGTERM as well,
    // not 143.
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_NE(result.out.find("(interrupted)"), std::string::npos) << result.out;
    const std::vector<std::string> row = summaryRow(result.out, "slow");
    ASSERT_GE(row.size(), 2u) << result.out;
    // Every frame received was written completely.
    const std::set<std::string> files = filesIn(out);
    // Column 1 counts the frames received, so a frame still queued at the signal must reach the
    // disk before the tool exits.
    EXPECT_EQ(std::to_string(files.size()), row[1]);
    for (const std::string& name : files) {
        DecodedPng image;
        std::string error;
        // A file cut short would fail to decode. The samples are not compared, since this
        // configuration names no pattern.
        EXPECT_TRUE(OrvaneGrabTest::decodePng(out + "/" + name, image, error)) << name << ": " << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, GrabInterrupt, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             // Names the tests by signal, as the bare numbers would say little in
                             // a report.
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

}  // namespace
