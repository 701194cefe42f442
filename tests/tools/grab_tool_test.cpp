// The built grab tool end to end against the camera runner: the PNG files it writes, pixel by pixel,
// the subcommands, bad input, existing files, and an interrupted grab.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>
#include <png.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "orvane/cameras/result_codes.h"
#include "orvane/client/result_check.h"

#include "image_decode.h"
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

struct CameraShape {
    const char* id;
    std::uint32_t width;
    std::uint32_t height;
    int channels;
    int bitDepth;
    int sensorBits;
    int colourType;
};

const CameraShape Gray{"gray", 64, 48, 1, 8, 8, PNG_COLOR_TYPE_GRAY};
const CameraShape Rgb{"rgb", 32, 16, 3, 16, 12, PNG_COLOR_TYPE_RGB};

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
    ASSERT_TRUE(OrvaneGrabTest::decodePng(path, image, error)) << error;
    EXPECT_EQ(image.width, shape.width);
    EXPECT_EQ(image.height, shape.height);
    EXPECT_EQ(image.bitDepth, shape.bitDepth);
    EXPECT_EQ(image.colourType, shape.colourType);
    ASSERT_EQ(image.channels, shape.channels);
    const std::uint32_t modulus = 1u << shape.sensorBits;
    std::size_t mismatches = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(shape.channels); ++c) {
                const std::uint32_t expected = (x + 2 * y + 3 * frame + 85 * c) % modulus;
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
        if (!row.empty() && row[0] == camera) return row;
    }
    return {};
}

void expectFramesInSummary(const ToolResult& result, const std::string& camera, const std::string& frames) {
    const std::vector<std::string> row = summaryRow(result.out, camera);
    ASSERT_GE(row.size(), 8u) << result.out;
    EXPECT_EQ(row[1], frames) << result.out;
    EXPECT_EQ(row[2], "0") << "frames lost\n" << result.out;
    EXPECT_NE(row[7], "-") << "no latency\n" << result.out;
}

class GrabModes : public testing::TestWithParam<const char*> {};

TEST_P(GrabModes, WritesEveryFrameOfEveryCameraAsTheRampPng) {
    const TempFolder folder;
    const std::string out = folder / "out";
    const ToolResult result = runTool({"grab", "--config-text", TwoCameras, "--mode", GetParam(), "--frames", "3",
                                       "--trigger-rate", "200", "--output", out},
                                      folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;

    std::set<std::string> expected;
    for (const CameraShape* shape : {&Gray, &Rgb}) {
        for (int frame = 0; frame < 3; ++frame) {
            expected.insert(frameFile(shape->id, frame));
            expectRampFrame(out + "/" + frameFile(shape->id, frame), *shape, static_cast<std::uint32_t>(frame));
        }
        expectFramesInSummary(result, shape->id, "3");
    }
    // Nothing else: no probe file, no partial file.
    EXPECT_EQ(filesIn(out), expected);
    EXPECT_NE(result.out.find("wrote 6 files to " + std::filesystem::canonical(out).string()), std::string::npos)
        << result.out;
}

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
    const std::string out = folder / ("grab-output/" + *runs.begin());
    const std::set<std::string> files = filesIn(out);
    EXPECT_EQ(files.size(), 20u);
    for (int frame = 0; frame < 10; ++frame) {
        EXPECT_EQ(files.count(frameFile("cam0", frame)), 1u) << frame;
        EXPECT_EQ(files.count(frameFile("cam1", frame)), 1u) << frame;
    }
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
    EXPECT_TRUE(summaryRow(result.out, "gray").empty()) << result.out;
    EXPECT_TRUE(filesIn(folder.path()).empty());
}

TEST(GrabTool, SubcommandsPrintWhatTheRunnerSays) {
    const TempFolder folder;
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{"list", "--config-text", TwoCameras},
         "gray  64x48  1 channel  8 bits  continuous\nrgb   32x16  3 channels  12 of 16 bits  continuous\n"},
        {{"--config-text", TwoCameras, "list"}, "gray  64x48"},
        {{"list"}, "cam0  640x480  1 channel  8 bits  continuous\ncam1  640x480  3 channels  8 bits  continuous\n"},
        {{"list", "--config-text", R"({"cameras":[{"id":"a","runMode":"software"},{"id":"b","runMode":2}]})"},
         "a  640x480  1 channel  8 bits  software\nb  640x480  1 channel  8 bits  hardware\n"},
        {{"settings", "rgb", "--config-text", TwoCameras}, "\"sensorBits\" : 12"},
        {{"settings", "a", "--config-text", R"({"cameras":[{"id":"a","runMode":"hardware"}]})"},
         "\"runMode\" : 2,\n   \"runModeName\" : \"hardware\""},
        {{"version"}, "orvane_grab " ORVANE_PROJECT_VERSION "\ninterface version: orvane-camera-runner 1.0\nadapter version: OrvaneCameras_CameraRunner.1.0\n"},
        {{"--version"}, "orvane_grab " ORVANE_PROJECT_VERSION "\ninterface version: orvane-camera-runner 1.0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ToolResult result = runTool(c.args, folder.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
        EXPECT_TRUE(result.toolErrorLines().empty()) << result.err;
    }
}

/// Returns the long options ("--name") that `text` mentions.
std::set<std::string> longOptionsIn(const std::string& text) {
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]*[a-z]");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
        options.insert(it->str());
    }
    return options;
}

TEST(GrabTool, HelpAndReadmesSynopsisListTheSameOptions) {
    const TempFolder folder;
    const ToolResult main = runTool({"--help"}, folder.path());
    const ToolResult grab = runTool({"grab", "--help"}, folder.path());
    ASSERT_EQ(main.exitCode, 0) << main.err;
    ASSERT_EQ(grab.exitCode, 0) << grab.err;
    EXPECT_NE(main.out.find("into a new folder grab-output/YYYYMMDD-HHMMSS/"), std::string::npos) << main.out;
    EXPECT_NE(grab.out.find("default: a new folder grab-output/YYYYMMDD-HHMMSS"), std::string::npos) << grab.out;
    // Grabbing runs without a subcommand, so the tool's own help lists grab's options as well.
    const std::set<std::string> helped = longOptionsIn(main.out);
    std::set<std::string> both = longOptionsIn(grab.out);
    both.merge(longOptionsIn(main.out));
    EXPECT_EQ(helped, both) << main.out;
    EXPECT_NE(main.out.find("Usage: orvane_grab grab [OPTIONS]"), std::string::npos) << main.out;

    std::ifstream file(ORVANE_README_PATH);
    std::stringstream readme;
    readme << file.rdbuf();
    const std::string text = readme.str();
    const std::size_t section = text.find("## The grab tool\n\n```text\n");
    ASSERT_NE(section, std::string::npos);
    const std::size_t end = text.find("```\n", section + 26);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(longOptionsIn(text.substr(section, end - section)), helped);
}

TEST(GrabTool, BadInputGivesOneErrorLineAndAFailingExitCode) {
    const TempFolder folder;
    std::ofstream(folder / "plain-file") << "not a folder";
    std::ofstream(folder / "bad.json") << "{\n  \"cameras\": [\n    {\"id\": \"a\",}\n  ]\n}\n";
    struct Case {
        std::vector<std::string> args;
        std::string fragment;
        int exitCode;
    };
    const Case cases[] = {
        {{"--camera", "nope"}, "unknown camera 'nope' (the runner has: cam0, cam1)", 1},
        {{"settings", "nope"}, "unknown camera 'nope'", 1},
        {{"--config", folder / "missing.json"}, "cannot read configuration file '" + (folder / "missing.json"), 1},
        {{"list", "--config", folder / "missing.json"}, "cannot read configuration file", 1},
        {{"--config", folder.path()}, "cannot read configuration file '" + folder.path() + "': it is a folder", 1},
        {{"--config", folder / "bad.json"},
         "connectOrvane of runner 'grab' failed: invalid JSON in configuration file '" + (folder / "bad.json") +
             "' at line 3, column 16: Missing '}' or object member name (BadParameter, result code -3)",
         1},
        {{"list", "--config-text", "{\"cameras\":"},
         "connectOrvane of runner 'grab' failed: invalid JSON at line 1, column 12: value, object or array expected "
         "(BadParameter, result code -3)",
         1},
        {{"--config", "/dev/zero"}, "cannot read configuration file '/dev/zero': it holds more than 1048576 bytes", 1},
        {{"--config-text", R"({"cameras":5})"},
         "connectOrvane of runner 'grab' failed: key 'cameras': expected an array of 1 to 64 camera objects (BadParameter, result code -3)",
         1},
        {{"list", "--config-text", R"({"cameras":[{"id":"a","bogus":1}]})"},
         "connectOrvane of runner 'grab' failed: camera 'a', key 'bogus': unknown key (BadParameter, result code -3)", 1},
        {{"--output", folder / "plain-file/sub"}, "cannot create output folder '" + (folder / "plain-file/sub"), 1},
        {{"--exposure", "20000000"}, "setExposure of camera 'cam0' failed: BadParameter (result code -3)", 1},
        {{"--frames", "-1"}, "--frames", 2},
        {{"--frames", "0"}, "--frames", 2},
        {{"--exposure", "0"}, "--exposure", 2},
        {{"--gain", "-5"}, "--gain", 2},
        {{"--mode", "sideways"}, "--mode", 2},
        {{"--frames", "3", "--duration", "1"}, "--frames", 2},
        {{"--name", "{cam}.png"}, "unknown placeholder '{cam}'", 1},
        {{"--name", "{camera}_{frame}.jpg"}, "file name '{camera}_{frame}.jpg' has no known image extension", 1},
        {{"--name", "{camera}_{frame}.pgm"}, "camera 'cam1' gives 3 channels, which '{camera}_{frame}.pgm' cannot hold", 1},
        {{"--name", "{frame}.ppm", "--camera", "cam0"}, "camera 'cam0' gives 1 channel, which '{frame}.ppm' cannot hold", 1},
        {{"--bogus"}, "--bogus", 2},
        {{"--frame", "5"}, "The following arguments were not expected: 5 --frame (did you mean --frames?)", 2},
        {{"list", "--confg=x.json"}, "--confg=x.json (did you mean --config?)", 2},
        {{"list", "--config-text", R"({"cameras":[{"id":"a","runMode":"sideways"}]})"},
         "configuration: camera 'a', key 'runMode': expected continuous, software, hardware or 0, 1, 2", 1},
        {{"--forever", "--frames", "3"}, "--forever", 2},
        {{"--frame-rate", "-1"}, "--frame-rate", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ToolResult result = runTool(c.args, folder.path());
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        const std::vector<std::string> lines = result.toolErrorLines();
        ASSERT_EQ(lines.size(), 1u) << result.err;
        EXPECT_EQ(lines[0].rfind("orvane_grab: error: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.fragment), std::string::npos) << lines[0];
        // Nothing else either: the runner's own log line is folded into the tool's.
        EXPECT_EQ(result.err, lines[0] + "\n");
    }
    // None of them got as far as writing frames, and none left an empty output folder behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "grab-output"));
    EXPECT_FALSE(std::filesystem::exists(folder / "plain-file/sub"));
}

TEST(GrabTool, ErrorLinesNameEveryCodeOfTheRunnerLibrarysTable) {
    // The tool's error lines come from the client layer, whose names are the runner library's table.
    for (std::int32_t code = -1; std::string(OrvaneCameras::resultName(code)) != "Unknown"; --code) {
        SCOPED_TRACE(code);
        const std::string line = OrvaneClient::failureText("startGrab", OrvaneClient::cameraSubject("cam0"), code);
        EXPECT_EQ(line, "startGrab of camera 'cam0' failed: " + std::string(OrvaneCameras::resultName(code)) +
                            " (result code " + std::to_string(code) + ")");
    }
}

#ifdef ORVANE_HAVE_GENICAM
TEST(GrabTool, ACodeOnlyRealCamerasReturnIsNamedWithTheRunnersReason) {
    // No device answers at that loopback address: DeviceNotFound (-10), beyond the virtual cameras' codes.
    const TempFolder folder;
    const ToolResult result =
        runTool({"list", "--config-text", R"({"cameras":[{"kind":"genicam","id":"g","address":"127.0.0.93"}]})"},
                folder.path());
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const std::vector<std::string> lines = result.toolErrorLines();
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_EQ(lines[0].rfind("orvane_grab: error: connectOrvane of runner 'grab' failed: GenICam device address "
                             "'127.0.0.93' cannot be opened: ", 0),
              0u)
        << lines[0];
    EXPECT_NE(lines[0].find(" (DeviceNotFound, result code -10)"), std::string::npos) << lines[0];
}
#endif

struct FormatCase {
    const char* extension;
    std::vector<std::string> extraArgs;
};

class GrabFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(GrabFormats, WritesTheRampInTheFormatOfTheFileName) {
    const FormatCase& param = GetParam();
    const TempFolder folder;
    const std::string out = folder / "out";
    std::vector<std::string> args = {"--config-text", TwoCameras, "--frames", "2", "--output", out,
                                     "--name", std::string("{camera}_{frame}.") + param.extension};
    args.insert(args.end(), param.extraArgs.begin(), param.extraArgs.end());
    const ToolResult result = runTool(args, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    const bool fullRange = !param.extraArgs.empty();

    std::set<std::string> expected;
    for (const CameraShape* shape : {&Gray, &Rgb}) {
        for (std::uint32_t frame = 0; frame < 2; ++frame) {
            char name[64];
            std::snprintf(name, sizeof name, "%s_%06u.%s", shape->id, frame, param.extension);
            expected.insert(name);
            if (std::string(param.extension) == "raw") expected.insert(std::string(name) + ".json");
            SCOPED_TRACE(name);
            DecodedPng image;
            OrvaneGrabTest::ImageExtras extras;
            std::string error;
            ASSERT_TRUE(OrvaneGrabTest::decodeImage(out + "/" + name, image, extras, error)) << error;
            ASSERT_EQ(image.width, shape->width);
            ASSERT_EQ(image.height, shape->height);
            ASSERT_EQ(image.channels, shape->channels);
            EXPECT_EQ(image.bitDepth, shape->bitDepth);
            const std::uint32_t modulus = 1u << shape->sensorBits;
            const std::uint32_t top = (1u << shape->bitDepth) - 1;
            std::size_t mismatches = 0;
            for (std::uint32_t y = 0; y < image.height; ++y) {
                for (std::uint32_t x = 0; x < image.width; ++x) {
                    for (std::uint32_t c = 0; c < static_cast<std::uint32_t>(shape->channels); ++c) {
                        std::uint32_t value = (x + 2 * y + 3 * frame + 85 * c) % modulus;
                        if (fullRange) value = (value * top + (modulus - 1) / 2) / (modulus - 1);
                        if (image.at(x, y, c) != value) ++mismatches;
                    }
                }
            }
            EXPECT_EQ(mismatches, 0u);
        }
    }
    // Nothing else: no temporary file, no probe.
    EXPECT_EQ(filesIn(out), expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, GrabFormats,
                         testing::Values(FormatCase{"tif", {}}, FormatCase{"pnm", {}}, FormatCase{"raw", {}},
                                         FormatCase{"png", {"--full-range"}}, FormatCase{"tiff", {"--full-range"}}),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.extension) + (info.param.extraArgs.empty() ? "" : "FullRange");
                         });

TEST(GrabTool, CameraIdsBecomeSafeFileNamesInsideTheOutputFolder) {
    const TempFolder folder;
    const std::string out = folder / "deep/out";
    const std::string cameras =
        R"({"cameras":[{"id":"../up","width":4,"height":4,"frameRate":0},{"id":"..","width":4,"height":4,"frameRate":0},)"
        R"({"id":"a/bc","width":4,"height":4,"frameRate":0}]})";
    const ToolResult result = runTool({"--config-text", cameras, "-n", "1", "--output", out, "--name", "{camera}.png"},
                                      folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"_._up.png", "_..png", "a_b_c.png"}));
    EXPECT_EQ(filesIn(folder / "deep"), std::set<std::string>{"out"});
}

TEST(GrabTool, ASecondInterruptNeverLeavesAHalfWrittenFileUnderItsFinalName) {
    const TempFolder folder;
    const std::string out = folder / "out";
    // Large frames take long to encode, so the second interrupt lands while a file is being written.
    const std::string bigCamera =
        R"({"cameras":[{"id":"big","width":2048,"height":2048,"channels":3,"bitDepth":16,"frameRate":0}]})";
    ToolProcess process({"--config-text", bigCamera, "--duration", "60", "--output", out, "--no-progress"},
                        folder.path());
    ASSERT_TRUE(process.waitUntil([&] { return filesIn(out).count(frameFile("big", 0)) == 1; }, std::chrono::seconds(30)));
    process.signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    process.signal(SIGINT);
    const ToolResult result = process.finish();
    EXPECT_EQ(result.exitCode, 130) << result.err;
    std::size_t complete = 0;
    for (const std::string& name : filesIn(out)) {
        if (name.front() == '.') continue;  // a temporary file the killed process could not remove
        DecodedPng image;
        std::string error;
        EXPECT_TRUE(OrvaneGrabTest::decodePng(out + "/" + name, image, error)) << name << ": " << error;
        ++complete;
    }
    EXPECT_GE(complete, 1u);
}

TEST(GrabTool, AnExistingFileIsAnErrorUnlessOverwriteIsGiven) {
    const TempFolder folder;
    const std::string out = folder / "out";
    std::filesystem::create_directories(out);
    std::ofstream(out + "/" + frameFile("gray", 1)) << "keep";
    const std::vector<std::string> args = {"--config-text", TwoCameras, "--camera", "gray", "--frames", "2",
                                           "--output", out};

    const ToolResult refused = runTool(args, folder.path());
    EXPECT_EQ(refused.exitCode, 1);
    const std::vector<std::string> lines = refused.toolErrorLines();
    ASSERT_EQ(lines.size(), 1u) << refused.err;
    EXPECT_NE(lines[0].find(frameFile("gray", 1) + "' already exists"), std::string::npos) << lines[0];
    EXPECT_EQ(OrvaneGrabTest::readFile(out + "/" + frameFile("gray", 1)), "keep");

    std::vector<std::string> overwriting = args;
    overwriting.push_back("--overwrite");
    const ToolResult replaced = runTool(overwriting, folder.path());
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    expectRampFrame(out + "/" + frameFile("gray", 1), Gray, 1);
}

Json::Value parseJson(const std::string& text) {
    Json::Value document;
    Json::CharReaderBuilder builder;
    std::istringstream in(text);
    std::string error;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &document, &error)) << error << "\n" << text;
    return document;
}

TEST(GrabTool, RateLinesCountEachWholeSecondOfTheGrabBeforeTheSummary) {
    const TempFolder folder;
    const std::string camera =
        R"({"cameras":[{"id":"paced","width":16,"height":8,"channels":1,"bitDepth":8,"frameRate":200,"pattern":"ramp"}]})";
    const ToolResult result =
        runTool({"--config-text", camera, "--discard", "--duration", "2.5", "--rate-lines", "--json"}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err << result.out;
    // Two whole seconds, then the summary; each line counts the frames of its own second only.
    std::istringstream lines(result.out);
    std::string line;
    std::vector<long> rates;
    while (std::getline(lines, line) && !line.empty() && line[0] != '{') {
        long rate = -1;
        char unit[16] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "%ld %15s", &rate, unit), 2) << line;
        EXPECT_STREQ(unit, "frames/s");
        rates.push_back(rate);
    }
    ASSERT_EQ(rates.size(), 2u) << result.out;
    const Json::Value summary = parseJson(result.out.substr(result.out.find('{')));
    const long total = summary["total"]["frames"].asInt();
    for (const long rate : rates) {
        EXPECT_GT(rate, 0) << result.out;
        EXPECT_LT(rate, 250) << result.out;
    }
    EXPECT_LE(rates[0] + rates[1], total);
}

TEST(GrabTool, JsonSummaryHasTheStableKeysAndFigures) {
    const TempFolder folder;
    const std::string out = folder / "out";
    const ToolResult result = runTool({"--config-text", TwoCameras, "-n", "4", "--json", "-o", out}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json::Value summary = parseJson(result.out);
    EXPECT_EQ(summary["version"], 1);
    ASSERT_EQ(summary["cameras"].size(), 2u) << result.out;
    EXPECT_EQ(summary["cameras"][0]["id"], "gray");
    EXPECT_EQ(summary["cameras"][1]["id"], "rgb");
    for (const Json::Value& row : {summary["cameras"][0], summary["cameras"][1], summary["total"]}) {
        for (const char* key : {"frames", "lost", "late", "dropped", "fps", "bytesPerSecond", "latencyNs", "notStored"}) {
            EXPECT_TRUE(row.isMember(key)) << key;
        }
        EXPECT_GT(row["fps"].asDouble(), 0.0);
        EXPECT_GT(row["latencyNs"]["max"].asInt64(), 0);
        EXPECT_LE(row["latencyNs"]["p50"].asInt64(), row["latencyNs"]["max"].asInt64());
    }
    EXPECT_EQ(summary["cameras"][0]["frames"], 4);
    EXPECT_EQ(summary["total"]["frames"], 8);
    EXPECT_EQ(summary["total"]["lost"], 0);
    EXPECT_EQ(summary["filesWritten"], 8);
    EXPECT_EQ(summary["outputFolder"], std::filesystem::canonical(out).string());
    EXPECT_EQ(summary["interrupted"], false);
    EXPECT_TRUE(summary["firstWriteFailure"].isNull());
    EXPECT_TRUE(summary.isMember("writerWaits"));
}

TEST(GrabTool, SaysWhenTheWriterCouldNotKeepUp) {
    const TempFolder folder;
    // One buffer for two cameras at full speed: frames wait for the writer.
    const ToolResult result =
        runTool({"--config-text", TwoCameras, "-n", "20", "--buffers", "1", "-o", folder / "out"}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("the writer could not keep up with the cameras: "), std::string::npos) << result.out;
    const ToolResult json = runTool(
        {"--config-text", TwoCameras, "-n", "20", "--buffers", "1", "-o", folder / "json", "--json"}, folder.path());
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_GT(parseJson(json.out)["writerWaits"].asUInt64(), 0u) << json.out;
}

TEST(GrabTool, OneFrameGivesNoRateAndTheLegendExplainsTheColumns) {
    const TempFolder folder;
    const ToolResult result = runTool({"-n", "1", "--discard", "--camera", "cam0"}, folder.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> row = summaryRow(result.out, "cam0");
    ASSERT_GE(row.size(), 7u) << result.out;
    EXPECT_EQ(row[5], "-") << result.out;  // fps
    EXPECT_EQ(row[6], "-") << result.out;  // MB/s
    EXPECT_EQ(result.out.find("0.0 "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("(lost: frame numbers that never arrived"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("latency: from the frame's timestampNs"), std::string::npos) << result.out;
}

TEST(GrabTool, AFailedWriteOfTheSummaryIsAnErrorExit) {
    const TempFolder folder;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-n", "1", "--discard"}, std::vector<std::string>{"-n", "1", "--discard", "--json"},
          std::vector<std::string>{"list"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ToolResult result = runTool(args, folder.path(), "/dev/full");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "orvane_grab: error: cannot write to standard output: No space left on device\n");
    }
}

TEST(GrabTool, ConfiguredRunModesAndTheFrameRateApplyToTheGrab) {
    const TempFolder folder;
    // Each camera in a trigger mode of its own from the configuration: the tool triggers them.
    const std::string cameras =
        R"({"cameras":[{"id":"sw","width":8,"height":8,"runMode":"software"},)"
        R"({"id":"hw","width":8,"height":8,"runMode":"HW_TRIGGER"}]})";
    const ToolResult triggered =
        runTool({"--config-text", cameras, "-n", "3", "--trigger-rate", "200", "--json", "--discard"}, folder.path());
    ASSERT_EQ(triggered.exitCode, 0) << triggered.err;
    EXPECT_EQ(parseJson(triggered.out)["total"]["frames"], 6) << triggered.out;

    // 30 frames a second by default; --frame-rate makes the camera faster than that.
    const ToolResult fast = runTool({"-n", "20", "--camera", "cam0", "--frame-rate", "2000", "--json", "--discard"},
                                    folder.path());
    ASSERT_EQ(fast.exitCode, 0) << fast.err;
    EXPECT_GT(parseJson(fast.out)["total"]["fps"].asDouble(), 100.0) << fast.out;
}

TEST(GrabTool, ForeverGrabsUntilInterruptedAndExitsZero) {
    const TempFolder folder;
    ToolProcess process({"--forever", "--discard", "--json", "--camera", "cam0", "--frame-rate", "200"}, folder.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    process.signal(SIGINT);
    const ToolResult result = process.finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json::Value summary = parseJson(result.out);
    EXPECT_EQ(summary["interrupted"], true);
    EXPECT_GT(summary["total"]["frames"].asUInt64(), 1u) << result.out;
}

class GrabInterrupt : public testing::TestWithParam<int> {};

TEST_P(GrabInterrupt, StopsCleanlyPrintsTheSummaryAndExits130) {
    const TempFolder folder;
    const std::string out = folder / "out";
    const std::string slowCamera =
        R"({"cameras":[{"id":"slow","width":32,"height":32,"channels":3,"bitDepth":8,"frameRate":100}]})";
    ToolProcess process({"--config-text", slowCamera, "--duration", "60", "--output", out}, folder.path());
    ASSERT_TRUE(process.waitUntil([&] { return filesIn(out).count(frameFile("slow", 2)) == 1; },
                                  std::chrono::seconds(20)));
    process.signal(GetParam());
    const ToolResult result = process.finish();

    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_NE(result.out.find("(interrupted)"), std::string::npos) << result.out;
    const std::vector<std::string> row = summaryRow(result.out, "slow");
    ASSERT_GE(row.size(), 2u) << result.out;
    // Every frame received was written completely.
    const std::set<std::string> files = filesIn(out);
    EXPECT_EQ(std::to_string(files.size()), row[1]);
    for (const std::string& name : files) {
        DecodedPng image;
        std::string error;
        EXPECT_TRUE(OrvaneGrabTest::decodePng(out + "/" + name, image, error)) << name << ": " << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, GrabInterrupt, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

}  // namespace
