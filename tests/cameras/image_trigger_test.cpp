// Image triggers: PNG files of every colour type written here with libpng, binary PGM/PPM files, and
// malformed or missing files that must fail with ImageFile and leave the camera working.
#include <csetjmp>
#include <cstdio>
#include <fstream>

#include <png.h>
#include <zlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "camera_runner_support.h"

namespace CameraRunnerTest {
namespace {

using namespace OrvaneCameras;

// A PNG to write: rows in the file's own byte order (16-bit samples most significant byte first).
struct PngPicture {
    // The tests fill this struct by position, as in {5, 3, PNG_COLOR_TYPE_GRAY, 8, grey, {}, {},
    // false}, so the order of the fields must stay as it is.
    int width = 0;
    int height = 0;
    int colorType = PNG_COLOR_TYPE_GRAY;
    int bitDepth = 8;
    // Holds the rows back to back without padding between them, each with the same number of
    // bytes. Samples below 8 bits are packed, so a 1-bit row of 8 pixels is one byte.
    std::vector<std::uint8_t> rows;
    std::vector<png_color> palette;
    // One alpha value per palette entry, starting at index 0. It may be shorter than the palette,
    // in which case PNG treats the remaining entries as opaque.
    std::vector<png_byte> transparency;
    bool interlaced = false;
};

// Writes the picture through libpng and returns false if the file can't be opened, libpng reports
// an error or the final close fails. The size isn't checked against the rows, so the caller must
// supply a height of at least 1 and exactly enough bytes.
bool writePng(const std::string& path, const PngPicture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The row length comes from the data, not from colour type and depth: 4x2 RGB with 16 bits has
    // 48 bytes, so 24 per row.
    const std::size_t rowBytes = picture.rows.size() / static_cast<std::size_t>(picture.height);
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
    // libpng wants an array of non-const row pointers. They point into the caller's picture, which
    // must stay alive until the write is done.
    for (std::size_t row = 0; row < rows.size(); ++row) rows[row] = const_cast<png_bytep>(picture.rows.data() + row * rowBytes);
    // Nothing made after this point needs a destructor: libpng reports errors by longjmp to here.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), picture.bitDepth,
                 picture.colorType, picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette and transparency must be set before png_write_info, which writes the chunks that
    // come before the pixels.
    if (!picture.palette.empty()) png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    if (!picture.transparency.empty()) {
        // The array form of tRNS belongs to palette images. The last argument is for the single
        // transparent colour of grey and RGB images and stays null.
        png_set_tRNS(png, info, picture.transparency.data(), static_cast<int>(picture.transparency.size()), nullptr);
    }
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose writes out what is still buffered, so a full disk may show only here; its result is
    // therefore part of the return value.
    return std::fclose(file) == 0;
}

// Binary mode keeps line feeds and NUL bytes as given, and truncation keeps the end of an older,
// longer file from surviving.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Copies the samples in the byte order of the machine, which is how 16-bit pixels are expected in
// a delivered frame. Together with bigEndian16 this lets a test state samples once and derive both
// the file and the frame from them.
std::vector<std::uint8_t> nativeSamples16(const std::vector<std::uint16_t>& samples) {
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// PNG and binary PGM/PPM files store 16-bit samples with the high byte first, so 4095 (0x0FFF)
// becomes 0F FF on any machine.
std::string bigEndian16(const std::vector<std::uint16_t>& samples) {
    std::string bytes;
    for (const std::uint16_t sample : samples) {
        bytes += static_cast<char>(sample >> 8);
        bytes += static_cast<char>(sample & 0xFF);
    }
    return bytes;
}

// What a decoded image file must deliver.
struct ExpectedFrame {
    std::int64_t width;
    std::int64_t height;
    std::int32_t channels;
    std::int32_t bitDepth;
    // Channels are interleaved, and with bitDepth 16 each sample takes two bytes in the machine's
    // own order.
    std::vector<std::uint8_t> pixels;
};

struct ImageCase {
    std::string name;
    // Creates the file at the path it is given. The case blocks end before the loop runs these
    // functions, so the lambdas must capture their data by value.
    std::function<void(const std::string&)> write;
    ExpectedFrame expected;
};

// Gives each test one connected camera "i" that is already grabbing in software trigger mode, so a
// test can call swtrigger at once. Files whose names come from path() are removed afterwards.
class VirtualImageTrigger : public ::testing::Test {
protected:
    void SetUp() override {
        // No image in the decoding test is 8x4, so a frame in the camera's own size can't pass for
        // a decoded one.
        ASSERT_EQ(mRunner->connectOrvane(configWith({R"({"id": "i", "width": 8, "height": 4})"})), Ok);
        ASSERT_EQ(mRunner->changeRunMode("i", OrvaneIF::RunMode::SW_TRIGGER), Ok);
        ASSERT_EQ(mRunner->startGrab("i", 3, 0, Json::Value()), Ok);
    }
    void TearDown() override {
        // The result of remove is ignored, because some names were handed out for files that are
        // deliberately not created.
        for (const std::string& path : mPaths) std::remove(path.c_str());
    }
    // Returns a name that is unique to this process and notes it for TearDown. It doesn't create
    // the file.
    std::string path(const std::string& name) {
        mPaths.push_back(::testing::TempDir() + "orvane-camera-runner-" + std::to_string(::getpid()) + "-" + name);
        return mPaths.back();
    }

    // The recorder must be declared before the runner, which holds a pointer to it: members are
    // destroyed in reverse order, so the runner goes first.
    FrameRecorder mRecorder{true};
    ScopedRunner mRunner{&mRecorder};
    std::vector<std::string> mPaths;
};

// Each block builds one picture together with the frame it must turn into; the loop at the end
// writes, triggers and compares them in turn on the same camera.
TEST_F(VirtualImageTrigger, DecodedFilesArriveInTheirOwnSizeAndDepth) {
    std::vector<ImageCase> cases;
    {
        std::vector<std::uint8_t> grey;
        // The largest value is 40 * 4 + 2 = 162, so nothing wraps and each pixel differs from its
        // neighbours.
        for (int y = 0; y < 3; ++y) for (int x = 0; x < 5; ++x) grey.push_back(static_cast<std::uint8_t>(40 * x + y));
        cases.push_back({"grey 8-bit PNG", [grey](const std::string& p) { ASSERT_TRUE(writePng(p, {5, 3, PNG_COLOR_TYPE_GRAY, 8, grey, {}, {}, false})); },
                         {5, 3, 1, 8, grey}});
    }
    {
        std::vector<std::uint16_t> rgb;
        // The added 256 gives each sample a high byte other than zero, so a dropped low or high
        // byte shows. The range is 256 to 1000 * 3 + 300 + 14 + 256 = 3570.
        for (int y = 0; y < 2; ++y) for (int x = 0; x < 4; ++x) for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<std::uint16_t>(1000 * x + 300 * y + 7 * c + 256));
        const std::string bytes = bigEndian16(rgb);
        cases.push_back({"RGB 16-bit PNG", [bytes](const std::string& p) {
                             ASSERT_TRUE(writePng(p, {4, 2, PNG_COLOR_TYPE_RGB, 16, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), {}, {}, false}));
                         },
                         {4, 2, 3, 16, nativeSamples16(rgb)}});
    }
    {
        const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {200, 210, 220}};
        // Index 0 is fully transparent and index 1 half transparent, yet both must arrive with
        // their palette colours, such as 10, 20, 30 for index 0. Alpha is dropped, not blended.
        const std::vector<std::uint8_t> indices = {0, 1, 2, 3, 2, 1};
        std::vector<std::uint8_t> rgb;
        for (const std::uint8_t index : indices) rgb.insert(rgb.end(), {palette[index].red, palette[index].green, palette[index].blue});
        cases.push_back({"palette PNG with transparency", [=](const std::string& p) {
                             ASSERT_TRUE(writePng(p, {3, 2, PNG_COLOR_TYPE_PALETTE, 8, indices, palette, {0, 128}, false}));
                         },
                         {3, 2, 3, 8, rgb}});
    }
    {
        // The samples come in pairs of grey and alpha. The grey values 1, 2, 3, 4 must come out
        // unchanged, even the 2 whose alpha is 0.
        const std::vector<std::uint8_t> greyAlpha = {1, 255, 2, 0, 3, 128, 4, 9};
        cases.push_back({"grey and alpha PNG", [=](const std::string& p) { ASSERT_TRUE(writePng(p, {2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, greyAlpha, {}, {}, false})); },
                         {2, 2, 1, 8, {1, 2, 3, 4}}});
    }
    {
        // The second pixel has alpha 0 and must still deliver 4000, 5000, 6000, so colours aren't
        // multiplied by alpha at 16 bits either.
        const std::vector<std::uint16_t> rgba = {1, 2, 3, 65535, 4000, 5000, 6000, 0};
        cases.push_back({"RGBA 16-bit PNG", [=](const std::string& p) {
                             const std::string bytes = bigEndian16(rgba);
                             ASSERT_TRUE(writePng(p, {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), {}, {}, false}));
                         },
                         {2, 1, 3, 16, nativeSamples16({1, 2, 3, 4000, 5000, 6000})}});
    }
    {
        // One bit is one pixel, the highest bit leftmost, and a 1 is widened to 255. So 0b10110000
        // becomes 255, 0, 255, 255 and four zeros.
        cases.push_back({"1-bit grey PNG", [](const std::string& p) { ASSERT_TRUE(writePng(p, {8, 2, PNG_COLOR_TYPE_GRAY, 1, {0b10110000, 0b00000001}, {}, {}, false})); },
                         {8, 2, 1, 8, {255, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}}});
    }
    {
        std::vector<std::uint8_t> rgb;
        // 9x7 isn't a multiple of the 8x8 block of Adam7, so the passes end in incomplete blocks.
        // The values wrap at 256: index 37 gives 259, stored as 3.
        for (int index = 0; index < 9 * 7 * 3; ++index) rgb.push_back(static_cast<std::uint8_t>(index * 7));
        cases.push_back({"interlaced RGB PNG", [=](const std::string& p) { ASSERT_TRUE(writePng(p, {9, 7, PNG_COLOR_TYPE_RGB, 8, rgb, {}, {}, true})); },
                         {9, 7, 3, 8, rgb}});
    }
    {
        // The length is given because the raster contains a NUL byte. In the header below, one
        // comment stands on its own line and one follows a number, and both must be skipped.
        const std::string raster("\x01\x02\x03\x04\x05\x06\x07\x08\xFF\x00\x10\x20", 12);
        cases.push_back({"PGM with comments", [=](const std::string& p) { writeBytes(p, "P5\n# made by a test\n4 # width\n3\n255\n" + raster); },
                         {4, 3, 1, 8, std::vector<std::uint8_t>(raster.begin(), raster.end())}});
    }
    {
        // A maxval above 255 means two bytes per sample. The samples aren't stretched to the full
        // 16 bits, so 4095 must arrive as 4095.
        const std::vector<std::uint16_t> samples = {0, 1, 4095, 256, 300, 4000};
        cases.push_back({"16-bit PGM, maxval 4095", [=](const std::string& p) { writeBytes(p, "P5 3 2 4095\n" + bigEndian16(samples)); },
                         {3, 2, 1, 16, nativeSamples16(samples)}});
    }
    {
        // The header below separates its numbers with tab, carriage return and space. Exactly one
        // whitespace byte follows maxval, and then the 12 raster bytes begin; what comes after
        // them is ignored.
        const std::string raster("\x00\x01\x02\x10\x11\x12\x20\x21\x22\x30\x31\x32", 12);
        cases.push_back({"PPM", [=](const std::string& p) { writeBytes(p, "P6\t2\r2 255 " + raster + "trailing bytes ignored"); },
                         {2, 2, 3, 8, std::vector<std::uint8_t>(raster.begin(), raster.end())}});
    }
    {
        // Samples are delivered as stored: 100 stays 100 although it is the maximum of this file.
        cases.push_back({"PGM with maxval 100", [](const std::string& p) { writeBytes(p, std::string("P5 2 1 100\n\x64\x00", 13)); },
                         {2, 1, 1, 8, {100, 0}}});
    }

    // Counts frames across the cases, because camera and recorder are shared. The first case waits
    // for one frame and expects frameSeq 0.
    std::size_t delivered = 0;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const ImageCase& imageCase = cases[index];
        SCOPED_TRACE(imageCase.name);
        const std::string file = path("good-" + std::to_string(index));
        imageCase.write(file);
        ASSERT_EQ(mRunner->swtrigger("i", file), Ok);
        ASSERT_TRUE(mRecorder.waitForFrames(++delivered));
        const SeenFrame frame = mRecorder.frames().back();
        EXPECT_EQ(frame.frameSeq, delivered - 1);
        EXPECT_EQ(frame.width, imageCase.expected.width);
        EXPECT_EQ(frame.height, imageCase.expected.height);
        EXPECT_EQ(frame.channel, imageCase.expected.channels);
        EXPECT_EQ(frame.bitDepth, imageCase.expected.bitDepth);
        EXPECT_EQ(frame.pixels, imageCase.expected.pixels);
        EXPECT_EQ(parseJson(frame.extraData)["trigger"].asString(), "image");
    }
}

/// Returns the PNG `png` with the size in its header changed (and the header's checksum made right again).
std::string withSize(std::string png, std::uint32_t width, std::uint32_t height) {
    // Width sits at offset 16 and height at offset 20, high byte first, so 16384 is written as 00
    // 00 40 00.
    for (int shift = 0; shift < 4; ++shift) {
        png[16 + shift] = static_cast<char>(width >> (24 - 8 * shift));
        png[20 + shift] = static_cast<char>(height >> (24 - 8 * shift));
    }
    const auto* chunk = reinterpret_cast<const Bytef*>(png.data() + 12);
    // The checksum covers the 4 bytes of the chunk type and the 13 bytes of header data from
    // offset 12, 17 in all, and is stored at offset 29. Without a matching one the file would be
    // refused for its checksum and not for its size.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), chunk, 17);
    for (int shift = 0; shift < 4; ++shift) png[29 + shift] = static_cast<char>(crc >> (24 - 8 * shift));
    return png;
}

/// Returns a PNG chunk of `type` and `data`, its checksum right or, when `damaged`, zero.
std::string pngChunk(const std::string& type, const std::string& data, bool damaged = false) {
    std::string chunk;
    // The length counts the data alone, without type and checksum: "hello" gives 00 00 00 05. The
    // checksum further down covers type and data but not the length.
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((data.size() >> shift) & 0xFF);
    chunk += type + data;
    const std::string covered = type + data;
    const uLong crc = damaged ? 0 : crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(covered.data()),
                                          static_cast<uInt>(covered.size()));
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((crc >> shift) & 0xFF);
    return chunk;
}

/// Returns the process's peak virtual memory in bytes (VmPeak), which counts what was allocated even if
/// never touched.
std::uint64_t peakVirtualBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Skips the 7 characters of "VmPeak:"; stoull then passes over the blanks and stops at the
        // unit. The value is in units of 1024 bytes.
        if (line.rfind("VmPeak:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    }
    // Zero means that the line wasn't found, which the caller has to rule out before comparing two
    // readings.
    return 0;
}

// Goes through broken files first and sends good triggers last. The final frame count and sequence
// numbers then show that the failures delivered nothing and used up no number.
TEST_F(VirtualImageTrigger, BadFilesFailWithImageFileAndTheCameraKeepsWorking) {
    std::vector<std::uint8_t> grey(64 * 64);
    for (std::size_t index = 0; index < grey.size(); ++index) grey[index] = static_cast<std::uint8_t>(index * 31);
    const std::string good = path("whole.png");
    ASSERT_TRUE(writePng(good, {64, 64, PNG_COLOR_TYPE_GRAY, 8, grey, {}, {}, false}));
    const std::string whole = readBytes(good);

    // The cuts follow the PNG layout: the signature ends at byte 8, and the header chunk ends at
    // 33 with its checksum in bytes 29 to 32. A cut at 40 therefore falls inside the next chunk.
    // Damage in a mere text chunk also refuses the file. In the 16-bit sample entry 03 E9 is 1001,
    // one above its maxval of 1000.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty file", ""},
        {"text file", "hello, not an image\n"},
        {"PNG signature only", whole.substr(0, 8)},
        {"PNG cut after its header", whole.substr(0, 40)},
        {"PNG cut in its pixels", whole.substr(0, whole.size() / 2)},
        {"PNG with a damaged checksum", whole.substr(0, 29) + std::string(4, '\0') + whole.substr(33)},
        {"PNG with a damaged chunk before its header", whole.substr(0, 8) + pngChunk("teXt", "hello", true) + whole.substr(8)},
        {"PNG with a damaged text chunk", whole.substr(0, 33) + pngChunk("tEXt", std::string("key\0value", 9), true) + whole.substr(33)},
        {"PGM cut in its raster", "P5 4 4 255\n0123456789"},
        {"PGM width 0", "P5 0 4 255\n"},
        {"PGM maxval 0", "P5 1 1 0\n\x00"},
        {"PGM maxval 65536", "P5 1 1 65536\n\x00\x00"},
        {"PGM wider than 16384", "P5 16385 1 255\n"},
        {"PGM with a very long number", "P6 99999999999999999999999999 1 255\n"},
        {"PGM without maxval", "P5 2 2"},
        {"PGM with letters for numbers", "P5 a b 255\n"},
        {"PGM with a sample above maxval", "P5 2 1 10\n\x05\x0b"},
        {"16-bit PGM with a sample above maxval", std::string("P5 1 1 1000\n\x03\xe9", 14)},
        {"PGM maxval glued to the raster", "P5 1 1 255x"},
        {"P2 (plain text) PGM", "P2 1 1 255\n7\n"},
        // A header that asks for 1.6 GB with nothing behind it is refused before anything is allocated.
        {"PPM header of the largest image, no raster", std::string("P6 16384 16384 65535\n\0", 22)},
        {"PNG header of the largest image, little data", withSize(whole, 16384, 16384)},
    };
    for (std::size_t index = 0; index < files.size(); ++index) {
        SCOPED_TRACE(files[index].first);
        const std::string file = path("bad-" + std::to_string(index));
        writeBytes(file, files[index].second);
        EXPECT_EQ(mRunner->swtrigger("i", file), ImageFile);
    }
    {
        SCOPED_TRACE("PNG wider than 16384");
        const std::string file = path("wide.png");
        // This file is complete and valid as a PNG, so its width, one above 16384, is the reason
        // left for refusing it.
        ASSERT_TRUE(writePng(file, {16385, 1, PNG_COLOR_TYPE_GRAY, 8, std::vector<std::uint8_t>(16385, 7), {}, {}, false}));
        EXPECT_EQ(mRunner->swtrigger("i", file), ImageFile);
    }
    EXPECT_EQ(mRunner->swtrigger("i", path("missing.png")), ImageFile);
    // The system would read the path only up to the NUL, and open the good file.
    EXPECT_EQ(mRunner->swtrigger("i", good + std::string("\0.bogus", 7)), ImageFile);
    // A folder and an empty path are errors too. An empty path isn't the same as leaving the path
    // out, which triggers an ordinary frame below.
    EXPECT_EQ(mRunner->swtrigger("i", ::testing::TempDir()), ImageFile);
    EXPECT_EQ(mRunner->swtrigger("i", ""), ImageFile);

    // Without a path the camera makes its own frame, 8 wide as configured; with the path it
    // delivers the 64x64 file.
    ASSERT_EQ(mRunner->swtrigger("i"), Ok);
    ASSERT_EQ(mRunner->swtrigger("i", good), Ok);
    ASSERT_TRUE(mRecorder.waitForFrames(2));
    const std::vector<SeenFrame> frames = mRecorder.frames();
    ASSERT_EQ(frames.size(), 2U);
    // Sequence number 0 shows that none of the refused triggers was counted as a frame.
    EXPECT_EQ(frames[0].frameSeq, 0U);
    EXPECT_EQ(frames[0].width, 8);
    EXPECT_EQ(frames[1].pixels, grey);
}

TEST_F(VirtualImageTrigger, TinyFilesDeclaringHugeChunksAreRefusedWithoutAllocatingWhatTheyDeclare) {
    std::vector<std::uint8_t> grey(4 * 4, 9);
    const std::string good = path("small.png");
    ASSERT_TRUE(writePng(good, {4, 4, PNG_COLOR_TYPE_GRAY, 8, grey, {}, {}, false}));
    const std::string header = readBytes(good).substr(0, 33);  // the signature and IHDR
    // VmPeak never falls during the life of a process, so the difference to the later reading is
    // what the refused files added to the peak.
    const std::uint64_t before = peakVirtualBytes();
    // If the value couldn't be read, both readings would be 0 and the bound below would hold
    // without testing anything.
    ASSERT_GT(before, 0U);
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "PLTE"}) {
        SCOPED_TRACE(type);
        // A chunk that declares about a gigabyte, with twelve bytes of it in a file of 53.
        std::string file = header + std::string("\x3E\x95\x8A\x80", 4) + type + "abcdefghijkl";
        const std::string name = path(std::string("huge-") + type + ".png");
        writeBytes(name, file);
        EXPECT_EQ(mRunner->swtrigger("i", name), ImageFile);
    }
    // Only the peak can show memory that was taken and given back before the call returned. The bound
    // leaves room for what other threads reserve meanwhile (a malloc arena is 64 MiB of address space)
    // and still catches the gigabyte each chunk declares.
    EXPECT_LT(peakVirtualBytes() - before, std::uint64_t{256} << 20U);
    // One frame is enough to wait for, since the refused files delivered none.
    ASSERT_EQ(mRunner->swtrigger("i", good), Ok);
    ASSERT_TRUE(mRecorder.waitForFrames(1));
}

// The file is valid, so each refusal comes from the state of the camera and not from the image.
TEST_F(VirtualImageTrigger, ImageTriggerFollowsTheSoftwareTriggerRules) {
    const std::string file = path("mode.pgm");
    writeBytes(file, "P5 1 1 255\n\x07");
    ASSERT_EQ(mRunner->stopGrab("i"), Ok);
    EXPECT_EQ(mRunner->swtrigger("i", file), NotGrabbing);
    ASSERT_EQ(mRunner->changeRunMode("i", OrvaneIF::RunMode::CONTINUOUS), Ok);
    // The camera is still stopped here, yet the answer is WrongMode and not NotGrabbing, so the
    // mode takes precedence over the grabbing state.
    EXPECT_EQ(mRunner->swtrigger("i", file), WrongMode);
    EXPECT_EQ(mRecorder.count(), 0U);
}

}  // namespace
}  // namespace CameraRunnerTest
