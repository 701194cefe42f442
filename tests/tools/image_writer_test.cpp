// The grab tool's image writer in every format, read back (libtiff for TIFF, the PGM/PPM and raw files
// parsed): every sample, the significant bits each format records, scaling to the full range, and the
// temporary name that keeps half-written files from the final name.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "image_decode.h"
#include "image_writer.h"
#include "png_writer.h"
#include "pnm_writer.h"
#include "tiff_writer.h"
#include "tool_process.h"

namespace {

using OrvaneGrab::ExistingFile;
using OrvaneGrab::ImageFormat;
using OrvaneGrab::FrameLayout;
using OrvaneGrab::SampleDepth;
using OrvaneGrab::writeImage;
using OrvaneGrabTest::DecodedPng;
using OrvaneGrabTest::ImageExtras;
using OrvaneGrabTest::TempFolder;

// Distinct high and low bytes in 16-bit samples, so that a byte-order mistake shows; `bits` bounds them.
std::uint32_t sampleAt(std::uint32_t x, std::uint32_t y, std::uint32_t c, std::uint32_t bits) {
    // The mask keeps the low `bits` bits, so `bits` must stay below 32. For x=4, y=2, c=1 the sum
    // is 34204: kept whole at 16 bits, 1436 at 12 and 156 at 8.
    return (x * 1009 + y * 77 + c * 30011 + 3) & ((1u << bits) - 1);
}

// Builds the buffer handed to the writer: channels interleaved, rows without padding. `bits` may
// be less than the layout's depth; 12-bit values then sit in the low end of 16-bit samples, as
// from a 12-bit sensor.
std::vector<std::uint8_t> makePixels(const FrameLayout& layout, std::uint32_t bits) {
    std::vector<std::uint8_t> pixels(layout.byteCount());
    std::size_t offset = 0;
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            for (std::uint32_t c = 0; c < layout.channels; ++c) {
                const std::uint32_t value = sampleAt(x, y, c, bits);
                if (layout.bitDepth == 16) {
                    const auto native = static_cast<std::uint16_t>(value);
                    // Copies the sample in the host's byte order, which is how the writer gets it;
                    // the order in the file is the format's affair and is undone by the readers.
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

/// Checks every decoded sample against `expected(x, y, c)`.
template <typename Expected>
void expectSamples(const DecodedPng& image, const FrameLayout& layout, Expected&& expected) {
    // The sizes are checked first so that at() below stays within the decoded samples. A failed
    // ASSERT leaves only this helper, but still fails the test that called it.
    ASSERT_EQ(image.width, layout.width);
    ASSERT_EQ(image.height, layout.height);
    ASSERT_EQ(image.channels, static_cast<int>(layout.channels));
    ASSERT_EQ(image.samples.size(), static_cast<std::size_t>(layout.width) * layout.height * layout.channels);
    std::size_t mismatches = 0;
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            for (std::uint32_t c = 0; c < layout.channels; ++c) {
                // The counter goes up only on a mismatch, since && skips it otherwise. The first
                // three are reported in detail and the rest only counted, so a wholly wrong image
                // does not flood the log.
                if (image.at(x, y, c) != expected(x, y, c) && mismatches++ < 3) {
                    ADD_FAILURE() << "x=" << x << " y=" << y << " c=" << c << ": " << image.at(x, y, c)
                                  << " instead of " << expected(x, y, c);
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// One file to write and read back. The extension in `name` selects the reader, while `format`
// selects the writer, so the two must agree; `name` also becomes part of the test's name.
struct FormatCase {
    const char* name;
    ImageFormat format;
    std::uint32_t channels;
    std::uint32_t bitDepth;
};

class ImageWriterFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(ImageWriterFormats, DecodesToTheSamplesWritten) {
    const FormatCase& param = GetParam();
    // Width and height differ, so swapping them fails, and the odd width gives 8-bit rows of odd
    // length, such as 37 bytes for grey, where unexpected row padding would show.
    const FrameLayout layout{37, 11, param.channels, param.bitDepth};
    const std::vector<std::uint8_t> pixels = makePixels(layout, param.bitDepth);
    const TempFolder folder;
    const std::string path = folder / param.name;

    // A default SampleDepth must leave the values as they are: the check below expects exactly
    // what makePixels stored.
    writeImage(path, param.format, layout, pixels.data(), SampleDepth{}, ExistingFile::Refuse);

    DecodedPng image;
    ImageExtras extras;
    std::string error;
    ASSERT_TRUE(OrvaneGrabTest::decodeImage(path, image, extras, error)) << error;
    // expectSamples does not look at the depth, so it is checked here. For PGM and PPM the reader
    // derives it from the maximum, so a 16-bit file must record one above 255.
    EXPECT_EQ(image.bitDepth, static_cast<int>(param.bitDepth));
    expectSamples(image, layout, [&](auto x, auto y, auto c) { return sampleAt(x, y, c, param.bitDepth); });
    // Nothing else in the folder: no temporary file left over.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.insert(entry.path().filename());
    std::set<std::string> expected{param.name};
    // Raw is the one format that leaves two files, the samples and their sidecar.
    if (param.format == ImageFormat::Raw) expected.insert(std::string(param.name) + ".json");
    EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageWriterFormats,
    testing::Values(FormatCase{"grey8.tif", ImageFormat::Tiff, 1, 8}, FormatCase{"rgb8.tiff", ImageFormat::Tiff, 3, 8},
                    FormatCase{"grey16.tif", ImageFormat::Tiff, 1, 16}, FormatCase{"rgb16.tif", ImageFormat::Tiff, 3, 16},
                    FormatCase{"rgba16.tif", ImageFormat::Tiff, 4, 16}, FormatCase{"grey8.pgm", ImageFormat::Pgm, 1, 8},
                    FormatCase{"grey16.pgm", ImageFormat::Pgm, 1, 16}, FormatCase{"rgb8.ppm", ImageFormat::Ppm, 3, 8},
                    FormatCase{"rgb16.pnm", ImageFormat::Pnm, 3, 16}, FormatCase{"grey8.raw", ImageFormat::Raw, 1, 8},
                    FormatCase{"rgb16.raw", ImageFormat::Raw, 3, 16}, FormatCase{"ga8.raw", ImageFormat::Raw, 2, 8},
                    FormatCase{"rgb16.png", ImageFormat::Png, 3, 16}),
    [](const testing::TestParamInfo<FormatCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "grey8.tif"
        // becomes "grey8_tif". They must also stay unique within the suite.
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == '.') c = '_';
        }
        return name;
    });

TEST(ImageWriter, RawSidecarDescribesTheSamples) {
    const FrameLayout layout{5, 3, 3, 16};
    // 12-bit values in a 16-bit layout, so that the sidecar's "depth" and "significantBits" differ
    // and cannot be confused.
    const std::vector<std::uint8_t> pixels = makePixels(layout, 12);
    const TempFolder folder;
    writeImage(folder / "f.raw", ImageFormat::Raw, layout, pixels.data(), SampleDepth{12, false}, ExistingFile::Refuse);
    DecodedPng image;
    ImageExtras extras;
    std::string error;
    ASSERT_TRUE(OrvaneGrabTest::decodeRaw(folder / "f.raw", image, extras, error)) << error;
    // The fragments are matched as text, spaces around the colon included, so a change of JSON
    // formatting fails here even with the same values. The stride of 30 is 5 pixels of 3 channels
    // and 2 bytes.
    for (const char* fragment : {"\"width\" : 5", "\"height\" : 3", "\"channels\" : 3", "\"depth\" : 16",
                                 "\"significantBits\" : 12", "\"stride\" : 30", "\"scaled\" : false"}) {
        EXPECT_NE(extras.sidecar.find(fragment), std::string::npos) << fragment << "\n" << extras.sidecar;
    }
}

// A 12-bit sensor in 16-bit samples: what each format records, as the samples are and scaled.
struct DepthCase {
    const char* name;
    ImageFormat format;
    // True asks for the 12-bit values to be stretched over 0 to 65535, false for them to be stored
    // unchanged.
    bool fullRange;
    int sBit;                      ///< PNG's sBIT expected (0: none)
    std::uint32_t maxSampleValue;  ///< TIFF's MaxSampleValue or PNM's maximum expected (0: none)
};

// Carries no state of its own; each DepthCase pairs a format and a scaling choice with the
// metadata expected in the file.
class ImageWriterSignificantBits : public testing::TestWithParam<DepthCase> {};

TEST_P(ImageWriterSignificantBits, RecordsTheSensorBitsTruthfully) {
    const DepthCase& param = GetParam();
    const FrameLayout layout{33, 7, 1, 16};
    const std::vector<std::uint8_t> pixels = makePixels(layout, 12);
    const TempFolder folder;
    const std::string path = folder / param.name;
    writeImage(path, param.format, layout, pixels.data(), SampleDepth{12, param.fullRange}, ExistingFile::Refuse);

    DecodedPng image;
    ImageExtras extras;
    std::string error;
    ASSERT_TRUE(OrvaneGrabTest::decodeImage(path, image, extras, error)) << error;
    // Both fields are checked for every format. The TIFF and PNM readers never set significantBits
    // and the PNG reader gets no extras, so a 0 expected there means the field was left at its
    // start.
    EXPECT_EQ(image.significantBits, param.sBit);
    EXPECT_EQ(extras.maxSampleValue, param.maxSampleValue);
    expectSamples(image, layout, [&](auto x, auto y, auto c) {
        const std::uint32_t value = sampleAt(x, y, c, 12);
        // Adding 2047, half of 4095, rounds to the nearest value: 1 becomes 16, 2048 becomes 32776
        // and 4095 becomes 65535. The largest product is about 268 million, so 32 bits suffice.
        return param.fullRange ? (value * 65535 + 2047) / 4095 : value;
    });
    if (param.fullRange) {
        // Scaled samples give the sensor's back when shifted by the bits sBIT leaves out.
        for (std::uint32_t x = 0; x < layout.width; ++x) EXPECT_EQ(image.at(x, 0, 0) >> 4, sampleAt(x, 0, 0, 12));
    }
}

// Unscaled samples are expected to record 4095, which is 2^12 - 1, in TIFF and PGM, and nothing in
// PNG. Once scaled, PNG records 12 bits and TIFF no maximum, while PGM, whose header cannot go
// without one, has 65535.
INSTANTIATE_TEST_SUITE_P(
    Depths, ImageWriterSignificantBits,
    testing::Values(DepthCase{"as_is.png", ImageFormat::Png, false, 0, 0},
                    DepthCase{"scaled.png", ImageFormat::Png, true, 12, 0},
                    DepthCase{"as_is.tif", ImageFormat::Tiff, false, 0, 4095},
                    DepthCase{"scaled.tif", ImageFormat::Tiff, true, 0, 0},
                    DepthCase{"as_is.pgm", ImageFormat::Pgm, false, 0, 4095},
                    DepthCase{"scaled.pgm", ImageFormat::Pgm, true, 0, 65535}),
    [](const testing::TestParamInfo<DepthCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == '.') c = '_';
        }
        return name;
    });

TEST(ImageWriter, BlueFirstSamplesAreWrittenRedFirstInEveryFormat) {
    // Equal depths test the channel swap alone; the case with 12 sensor bits in 16 tests it
    // together with scaling.
    struct Case {
        const char* name;
        ImageFormat format;
        std::uint32_t bitDepth;
        std::uint32_t sensorBits;  ///< below bitDepth: scaled to the full range as well
    };
    const Case cases[] = {{"f.png", ImageFormat::Png, 8, 8},     {"f16.png", ImageFormat::Png, 16, 16},
                          {"f.tif", ImageFormat::Tiff, 8, 8},    {"f.ppm", ImageFormat::Ppm, 16, 16},
                          {"f.raw", ImageFormat::Raw, 8, 8},     {"scaled.png", ImageFormat::Png, 16, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameLayout layout{9, 4, 3, c.bitDepth};
        const std::vector<std::uint8_t> pixels = makePixels(layout, c.sensorBits);
        const TempFolder folder;
        const bool scaled = c.sensorBits < c.bitDepth;
        // The last `true` declares the buffer blue first, so channel 0 of makePixels stands for
        // blue here.
        writeImage(folder / c.name, c.format, layout, pixels.data(), SampleDepth{c.sensorBits, scaled, true},
                   ExistingFile::Refuse);
        DecodedPng image;
        ImageExtras extras;
        std::string error;
        ASSERT_TRUE(OrvaneGrabTest::decodeImage(folder / c.name, image, extras, error)) << error;
        expectSamples(image, layout, [&](auto x, auto y, auto channel) {
            // Channels 0 and 2 trade places and 1 stays. At 8 bits the first pixel is 3, 62, 121
            // in the buffer and must read back as 121, 62, 3.
            const std::uint32_t value = sampleAt(x, y, 2 - channel, c.sensorBits);
            return scaled ? (value * 65535 + 2047) / 4095 : value;
        });
    }
}

TEST(ImageWriter, IgnoresASensorBitsClaimTheSamplesBreak) {
    const FrameLayout layout{4, 1, 1, 16};
    // 4095 is the largest value 12 bits hold and 4096 the first beyond it, so the claim of 12 bits
    // passed below is untrue for the last two samples.
    const std::uint16_t samples[] = {1, 4095, 4096, 60000};
    const TempFolder folder;
    writeImage(folder / "f.pgm", ImageFormat::Pgm, layout, reinterpret_cast<const std::uint8_t*>(samples),
               SampleDepth{12, true}, ExistingFile::Refuse);
    DecodedPng image;
    ImageExtras extras;
    std::string error;
    ASSERT_TRUE(OrvaneGrabTest::decodePnm(folder / "f.pgm", image, extras, error)) << error;
    // With the claim dropped, the maximum covers all 16 bits and the requested scaling is not done
    // either: a scaled 1 would have come back as 16.
    EXPECT_EQ(extras.maxSampleValue, 65535u);
    EXPECT_EQ(image.samples, (std::vector<std::uint32_t>{1, 4095, 4096, 60000}));
}

TEST(ImageWriter, RefusesAnExistingFileOrSidecarAndLeavesBothUntouched) {
    const FrameLayout layout{4, 4, 1, 8};
    const std::vector<std::uint8_t> pixels = makePixels(layout, 8);
    const TempFolder folder;
    // Each temporary stream closes at the end of its statement, so the text is in the file before
    // writeImage looks.
    std::ofstream(folder / "a.tif") << "keep";
    std::ofstream(folder / "b.raw.json") << "keep";
    EXPECT_THROW(writeImage(folder / "a.tif", ImageFormat::Tiff, layout, pixels.data(), {}, ExistingFile::Refuse),
                 OrvaneGrab::FileExistsError);
    // Here only the sidecar exists. The writer must refuse before b.raw appears, or new samples
    // would sit beside an old description.
    EXPECT_THROW(writeImage(folder / "b.raw", ImageFormat::Raw, layout, pixels.data(), {}, ExistingFile::Refuse),
                 OrvaneGrab::FileExistsError);
    EXPECT_EQ(OrvaneGrabTest::readFile(folder / "a.tif"), "keep");
    EXPECT_EQ(OrvaneGrabTest::readFile(folder / "b.raw.json"), "keep");
    EXPECT_FALSE(std::filesystem::exists(folder / "b.raw"));

    // The same path is accepted with Replace. Decoding it proves the old text is gone, as "keep"
    // is no TIFF header.
    writeImage(folder / "a.tif", ImageFormat::Tiff, layout, pixels.data(), {}, ExistingFile::Replace);
    DecodedPng image;
    ImageExtras extras;
    std::string error;
    EXPECT_TRUE(OrvaneGrabTest::decodeTiff(folder / "a.tif", image, extras, error)) << error;
}

TEST(ImageWriter, RefusesLayoutsAFormatCannotHold) {
    const TempFolder folder;
    // 128 zero bytes, more than any layout below calls for, so the refusal has to come from the
    // layout and not from the data.
    const std::vector<std::uint8_t> pixels(4 * 4 * 4 * 2);
    // Three channels for grey, one for colour, two for a format that is either, a 12-bit sample
    // size, and a height of zero.
    const struct {
        const char* name;
        ImageFormat format;
        FrameLayout layout;
    } cases[] = {{"a.pgm", ImageFormat::Pgm, {4, 4, 3, 8}}, {"a.ppm", ImageFormat::Ppm, {4, 4, 1, 16}},
                 {"a.pnm", ImageFormat::Pnm, {4, 4, 2, 8}}, {"a.tif", ImageFormat::Tiff, {4, 4, 1, 12}},
                 {"a.raw", ImageFormat::Raw, {4, 0, 1, 8}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(writeImage(folder / c.name, c.format, c.layout, pixels.data(), {}, ExistingFile::Refuse),
                     std::runtime_error);
        // An empty folder means that neither the final name, nor a sidecar, nor a temporary file
        // was left by the refused write.
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    }
}

TEST(ImageWriter, AFullDiskIsToldWithTheSystemsReasonInEveryFormat) {
    // /dev/full takes no byte: every write fails with ENOSPC, as on a full disk. Large enough that each
    // encoder writes before its last flush.
    const FrameLayout layout{512, 256, 3, 16};
    const std::vector<std::uint8_t> pixels = makePixels(layout, 16);
    using Encode = std::function<void(int)>;
    // The encoders are called directly on a descriptor, since writeImage takes a path and creates
    // its own files. The lambdas refer to `layout` and `pixels`, which outlive them.
    const std::pair<const char*, Encode> encoders[] = {
        {"png", [&](int fd) { OrvaneGrab::encodePng(fd, layout, pixels.data(), 0); }},
        {"tiff", [&](int fd) { OrvaneGrab::encodeTiff(fd, layout, pixels.data(), 0); }},
        {"pnm", [&](int fd) { OrvaneGrab::encodePnm(fd, layout, pixels.data(), 65535); }},
        {"raw", [&](int fd) { OrvaneGrab::encodeRaw(fd, layout, pixels.data()); }},
    };
    for (const auto& [name, encode] : encoders) {
        SCOPED_TRACE(name);
        const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        try {
            encode(fd);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            // The text must be the system's message alone, with no prefix, so each encoder has to
            // carry the failed write's errno through to its exception, even where a library does
            // the encoding.
            EXPECT_STREQ(error.what(), std::strerror(ENOSPC));
        }
        // Reached after a std::runtime_error and after a missing one alike, because ADD_FAILURE
        // does not leave the loop.
        close(fd);
    }
}

TEST(ImageFormat, IsToldByTheExtensionAndAnUnknownOneIsAnError) {
    // Upper and mixed case are accepted here, unlike in decodeImage, and placeholders in braces
    // before the dot do not matter.
    EXPECT_EQ(OrvaneGrab::imageFormatOf("a_{frame}.TIFF"), ImageFormat::Tiff);
    EXPECT_EQ(OrvaneGrab::imageFormatOf("a.b.raw"), ImageFormat::Raw);
    EXPECT_EQ(OrvaneGrab::imageFormatOf("x.Png"), ImageFormat::Png);
    // Only the text after the last dot counts, so "a.png.gz" is not PNG. A placeholder as the
    // extension and an empty one are errors too.
    for (const char* name : {"a.jpg", "noextension", "a.png.gz", "{frame}.{camera}", "a."}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(static_cast<void>(OrvaneGrab::imageFormatOf(name)), std::runtime_error);
    }
}

}  // namespace
