// The grab tool's PNG writer, read back through libpng: every layout it writes, the refusal to replace,
// and no file left behind when writing fails.
#include <gtest/gtest.h>

#include <png.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>

#include "png_decode.h"
#include "png_writer.h"
#include "tool_process.h"

namespace {

using OrvaneGrab::ExistingFile;
using OrvaneGrab::FrameLayout;
using OrvaneGrab::writePng;
using OrvaneGrabTest::DecodedPng;
using OrvaneGrabTest::TempFolder;

// Distinct high and low bytes in 16-bit samples, so that a byte-order mistake shows.
std::uint32_t sampleAt(std::uint32_t x, std::uint32_t y, std::uint32_t c, std::uint32_t bitDepth) {
    // For x=1, y=0, c=0 the value is 1012 (0x03F4): a 16-bit sample keeps 1012, an 8-bit one only
    // 0xF4, or 244.
    const std::uint32_t value = x * 1009 + y * 77 + c * 30011 + 3;
    return bitDepth == 16 ? value & 0xFFFF : value & 0xFF;
}

// Fills the buffer row by row with interleaved channels, the same order in which `DecodedPng::at`
// indexes, so both sides can be compared with `sampleAt`.
std::vector<std::uint8_t> makePixels(const FrameLayout& layout) {
    std::vector<std::uint8_t> pixels(layout.byteCount());
    std::size_t offset = 0;
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            for (std::uint32_t c = 0; c < layout.channels; ++c) {
                const std::uint32_t value = sampleAt(x, y, c, layout.bitDepth);
                if (layout.bitDepth == 16) {
                    const auto native = static_cast<std::uint16_t>(value);
                    // Copies the sample in the machine's own byte order, which is how the writer
                    // receives it. `decodePng` assembles the stored bytes independently, so a
                    // missing or doubled swap gives different numbers.
                    std::memcpy(&pixels[offset], &native, 2);
                    offset += 2;
                } else {
                    pixels[offset++] = static_cast<std::uint8_t>(value);
                }
            }
        }
    }
    return pixels;
}

struct LayoutCase {
    std::uint32_t channels;
    std::uint32_t bitDepth;
    int colourType;
};

class PngWriterLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(PngWriterLayouts, DecodesToTheSamplesWritten) {
    const LayoutCase& param = GetParam();
    // Odd and unequal dimensions, so that swapped width and height or a wrong row length cannot go
    // unnoticed.
    const FrameLayout layout{37, 11, param.channels, param.bitDepth};
    const std::vector<std::uint8_t> pixels = makePixels(layout);
    const TempFolder folder;
    const std::string path = folder / "frame.png";

    writePng(path, layout, pixels.data(), ExistingFile::Refuse);

    DecodedPng image;
    std::string error;
    ASSERT_TRUE(OrvaneGrabTest::decodePng(path, image, error)) << error;
    EXPECT_EQ(image.width, layout.width);
    EXPECT_EQ(image.height, layout.height);
    EXPECT_EQ(image.bitDepth, static_cast<int>(param.bitDepth));
    EXPECT_EQ(image.colourType, param.colourType);
    // Stops the test on a difference, because `at()` computes its index from the decoded channel
    // count and would read the wrong samples.
    ASSERT_EQ(image.channels, static_cast<int>(param.channels));
    std::size_t mismatches = 0;
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            for (std::uint32_t c = 0; c < layout.channels; ++c) {
                // The counter rises only for a mismatch, as `&&` evaluates it last. The first
                // three are reported singly and the rest only counted, so a broken layout does not
                // flood the output.
                if (image.at(x, y, c) != sampleAt(x, y, c, layout.bitDepth) && mismatches++ < 3) {
                    ADD_FAILURE() << "sample x=" << x << " y=" << y << " c=" << c << " is " << image.at(x, y, c);
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// The names, such as Channels3Bits16, must be unique within the suite, so a new case needs its own
// pair of channels and bit depth.
INSTANTIATE_TEST_SUITE_P(Layouts, PngWriterLayouts,
                         testing::Values(LayoutCase{1, 8, PNG_COLOR_TYPE_GRAY}, LayoutCase{3, 8, PNG_COLOR_TYPE_RGB},
                                         LayoutCase{1, 16, PNG_COLOR_TYPE_GRAY}, LayoutCase{3, 16, PNG_COLOR_TYPE_RGB},
                                         LayoutCase{2, 8, PNG_COLOR_TYPE_GRAY_ALPHA},
                                         LayoutCase{4, 16, PNG_COLOR_TYPE_RGBA}),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             return "Channels" + std::to_string(info.param.channels) + "Bits" +
                                    std::to_string(info.param.bitDepth);
                         });

TEST(PngWriter, RefusesAnExistingFileAndLeavesItUntouched) {
    const TempFolder folder;
    const std::string path = folder / "frame.png";
    // The temporary stream is destroyed at the end of the statement, so the text is in the file
    // before the writer runs.
    std::ofstream(path) << "keep";
    const FrameLayout layout{4, 4, 1, 8};
    const std::vector<std::uint8_t> pixels = makePixels(layout);

    EXPECT_THROW(writePng(path, layout, pixels.data(), ExistingFile::Refuse), OrvaneGrab::FileExistsError);
    EXPECT_EQ(OrvaneGrabTest::readFile(path), "keep");

    // The same call with `Replace` must succeed over the old content, and decoding shows that a
    // complete PNG took its place.
    writePng(path, layout, pixels.data(), ExistingFile::Replace);
    DecodedPng image;
    std::string error;
    EXPECT_TRUE(OrvaneGrabTest::decodePng(path, image, error)) << error;
}

TEST(PngWriter, RejectsLayoutsItCannotWriteWithoutCreatingAFile) {
    // In order: no channels, too many channels, an unsupported bit depth, no width and no height.
    // Each entry is wrong in one respect only.
    const FrameLayout layouts[] = {{4, 4, 0, 8}, {4, 4, 5, 8}, {4, 4, 1, 12}, {0, 4, 1, 8}, {4, 0, 3, 16}};
    const TempFolder folder;
    // Room for 4 x 4 pixels of five channels at two bytes, 160 bytes, which covers the largest
    // layout listed.
    const std::vector<std::uint8_t> pixels(4 * 4 * 5 * 2);
    for (const FrameLayout& layout : layouts) {
        SCOPED_TRACE(std::to_string(layout.width) + "x" + std::to_string(layout.height) + " c" +
                     std::to_string(layout.channels) + " b" + std::to_string(layout.bitDepth));
        const std::string path = folder / "frame.png";
        EXPECT_THROW(writePng(path, layout, pixels.data(), ExistingFile::Refuse), std::runtime_error);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(PngWriter, RefusesAPathWithANulWithoutCreatingTheFileBeforeIt) {
    const TempFolder folder;
    const std::string path = folder / "frame.png";
    const FrameLayout layout{4, 4, 1, 8};
    const std::vector<std::uint8_t> pixels = makePixels(layout);
    // The explicit length 7 keeps the NUL in the string; without it the literal would end at once.
    // Read as a C string, the path would stop at "frame.png", the name checked below.
    EXPECT_THROW(writePng(path + std::string("\0.bogus", 7), layout, pixels.data(), ExistingFile::Refuse),
                 std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Runs in a child process that may write only a few kilobytes, so the file fails part-way as on a full
// disk. Returns 0 when the writer raised and left no file.
int writeUnderFileSizeLimit(const std::string& path) {
    // By default this signal ends the process when the limit is passed. Ignored, it lets the write
    // fail with an error that the writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    // 512 x 512 x 3 samples of two bytes are 1,572,864 bytes before compression, against a limit
    // of 4096 for the file.
    const FrameLayout layout{512, 512, 3, 16};
    const std::vector<std::uint8_t> pixels = makePixels(layout);
    try {
        writePng(path, layout, pixels.data(), ExistingFile::Refuse);
    } catch (const std::runtime_error&) {
        // The exit codes tell the failures apart: 2 means that the writer raised but left a file,
        // 1 that it did not raise at all.
        return std::filesystem::exists(path) ? 2 : 0;
    }
    return 1;
}

TEST(PngWriter, RemovesTheFileWhenWritingFailsPartWay) {
    const TempFolder folder;
    const std::string path = folder / "frame.png";
    // The child keeps the lowered limit and the ignored signal away from the other tests.
    // `std::exit` does not destroy local objects, so the child does not remove `folder`.
    EXPECT_EXIT(std::exit(writeUnderFileSizeLimit(path)), testing::ExitedWithCode(0), "");
}

}  // namespace
