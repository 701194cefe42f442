// PNG decoding over libpng's classic reader and a careful hand parser of binary PGM/PPM files.
#include "image_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>

namespace OrvaneCameras {
namespace {

/// Deflate's largest expansion, and room for the zlib and chunk overhead a tiny image still has.
constexpr std::uint64_t MaxDeflateRatio = 1032;
constexpr std::uint64_t DeflateSlack = 64 * 1024;

/// The largest chunk libpng may allocate for: the runner decodes pixels only, and no chunk it reads
/// (PLTE, tRNS) comes near this.
constexpr png_alloc_size_t MaxChunkBytes = 1024 * 1024;
/// The most ancillary chunks libpng keeps per file.
constexpr png_uint_32 MaxCachedChunks = 128;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

bool isLittleEndian() noexcept {
    const std::uint16_t probe = 1;
    std::uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// ---- PNG ----

struct PngErrorText {
    char text[256] = "";
};

void onPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png));
    std::snprintf(error->text, sizeof error->text, "%s", message != nullptr ? message : "libpng error");
    // libpng must not return from its error handler; its own longjmp is the documented way out.
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

class PngReadStructs {
public:
    explicit PngReadStructs(PngErrorText& error)
        : mPng(png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning)) {
        if (mPng != nullptr) mInfo = png_create_info_struct(mPng);
    }
    ~PngReadStructs() {
        if (mPng != nullptr) png_destroy_read_struct(&mPng, mInfo != nullptr ? &mInfo : nullptr, nullptr);
    }
    PngReadStructs(const PngReadStructs&) = delete;
    PngReadStructs& operator=(const PngReadStructs&) = delete;

    [[nodiscard]] png_structp png() const noexcept { return mPng; }
    [[nodiscard]] png_infop info() const noexcept { return mInfo; }

private:
    png_structp mPng = nullptr;
    png_infop mInfo = nullptr;
};

// Everything with a destructor lives in the caller: an error leaves this function by longjmp through
// libpng's frames, which would skip the destructors of objects made after setjmp.
bool decodePng(png_structp png, png_infop info, std::FILE* file, std::uint64_t fileBytes, DecodedImage& image,
               std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, MaxImageSide, MaxImageSide);
    // Only IHDR, PLTE, tRNS, IDAT and IEND make the pixels; every other chunk (texts, profiles, suggested
    // palettes, unknown ones) is skipped unread but for its checksum. libpng would otherwise allocate what
    // a text or palette chunk declares before it finds the file short: a gigabyte for a 57-byte file. The
    // limits stay as a second guard.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(png, MaxChunkBytes);
    png_set_chunk_cache_max(png, MaxCachedChunks);
    // A damaged checksum is an error in every chunk. libpng only warns for ancillary ones by default and
    // drops them, so a file whose first chunk (before IHDR) is corrupt would still be taken as an image.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // Deflate expands at most about 1032 to 1, so a small file that declares a huge image is refused before
    // its buffer is allocated (a 69-byte header could otherwise ask for gigabytes).
    const std::uint64_t rawBytes = static_cast<std::uint64_t>(height) * (png_get_rowbytes(png, info) + 1U);
    if (rawBytes > fileBytes * MaxDeflateRatio + DeflateSlack) {
        png_error(png, "image larger than the file can hold");
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    // Palette expansion turns a tRNS chunk into alpha; stripping covers that and the alpha colour types.
    if ((colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_set_strip_alpha(png);
    }
    if (bitDepth == 16 && isLittleEndian()) png_set_swap(png);
    (void)png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const int depth = png_get_bit_depth(png, info);
    if ((channels != 1 && channels != 3) || (depth != 8 && depth != 16)) {
        png_error(png, "unsupported PNG layout after conversion");
    }
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) * static_cast<std::size_t>(depth / 8)) {
        png_error(png, "unexpected PNG row size");
    }
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    image.channels = channels;
    image.bitDepth = depth;
    image.pixels.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 row = 0; row < height; ++row) rows[row] = image.pixels.data() + row * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

bool loadPng(std::FILE* file, std::uint64_t fileBytes, DecodedImage& image, std::string& error) {
    PngErrorText errorText;
    PngReadStructs structs(errorText);
    if (structs.png() == nullptr || structs.info() == nullptr) {
        error = "cannot start the PNG decoder";
        return false;
    }
    std::vector<png_bytep> rows;
    if (!decodePng(structs.png(), structs.info(), file, fileBytes, image, rows)) {
        error = std::string("malformed PNG: ") + errorText.text;
        return false;
    }
    return true;
}

// ---- PGM / PPM ----

bool isPnmSpace(int character) noexcept {
    return character == ' ' || character == '\t' || character == '\n' || character == '\v' || character == '\f' ||
           character == '\r';
}

// Reads one header number: blanks and comments before it, decimal digits, then one blank that ends it.
bool readPnmNumber(std::FILE* file, const char* name, std::uint32_t low, std::uint32_t high, std::uint32_t& out,
                   std::string& error) {
    int character = std::getc(file);
    for (;;) {
        if (character == '#') {
            while (character != '\n' && character != '\r' && character != EOF) character = std::getc(file);
        } else if (isPnmSpace(character)) {
            character = std::getc(file);
        } else {
            break;
        }
    }
    if (character < '0' || character > '9') {
        error = std::string("malformed PGM/PPM header: expected the ") + name;
        return false;
    }
    std::uint32_t value = 0;
    while (character >= '0' && character <= '9') {
        // Checked before it grows, so a long run of digits never overflows.
        if (value > high) break;
        value = value * 10U + static_cast<std::uint32_t>(character - '0');
        character = std::getc(file);
    }
    if (value < low || value > high) {
        error = std::string("PGM/PPM ") + name + " out of range";
        return false;
    }
    if (!isPnmSpace(character)) {
        error = std::string("malformed PGM/PPM header after the ") + name;
        return false;
    }
    out = value;
    return true;
}

bool loadPnm(std::FILE* file, std::uint64_t fileBytes, std::int32_t channels, DecodedImage& image,
             std::string& error) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t maxval = 0;
    const auto side = static_cast<std::uint32_t>(MaxImageSide);
    if (!readPnmNumber(file, "width", 1, side, width, error) || !readPnmNumber(file, "height", 1, side, height, error) ||
        !readPnmNumber(file, "maxval", 1, 65535, maxval, error)) {
        return false;
    }
    const bool wide = maxval > 255U;
    const std::size_t samples = static_cast<std::size_t>(width) * height * static_cast<std::size_t>(channels);
    // Refuse a raster the file cannot hold before allocating it: the header alone may ask for gigabytes.
    const long position = std::ftell(file);
    if (position < 0 || fileBytes - static_cast<std::uint64_t>(position) < samples * (wide ? 2U : 1U)) {
        error = "truncated PGM/PPM raster";
        return false;
    }
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    image.channels = channels;
    image.bitDepth = wide ? 16 : 8;
    image.pixels.resize(samples * (wide ? 2U : 1U));
    if (std::fread(image.pixels.data(), 1, image.pixels.size(), file) != image.pixels.size()) {
        error = "truncated PGM/PPM raster";
        return false;
    }
    if (wide) {
        std::uint8_t* at = image.pixels.data();
        for (std::size_t index = 0; index < samples; ++index, at += 2) {
            // The file stores 16-bit samples most significant byte first; frames carry native order.
            const auto sample = static_cast<std::uint16_t>((at[0] << 8) | at[1]);
            if (sample > maxval) {
                error = "PGM/PPM sample above maxval";
                return false;
            }
            std::memcpy(at, &sample, sizeof sample);
        }
    } else if (maxval < 255U) {
        for (const std::uint8_t sample : image.pixels) {
            if (sample > maxval) {
                error = "PGM/PPM sample above maxval";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool loadImageFile(const std::string& path, DecodedImage& image, std::string& error) {
    // The system reads a path up to its first NUL: "x.ppm\0.bogus" would open x.ppm.
    if (path.find('\0') != std::string::npos) {
        error = "the path holds a NUL character";
        return false;
    }
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) {
        error = "cannot open: " + std::string(std::strerror(errno));
        return false;
    }
    std::uint64_t fileBytes = 0;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long end = std::ftell(file.get());
        if (end > 0) fileBytes = static_cast<std::uint64_t>(end);
    }
    std::rewind(file.get());
    unsigned char signature[8] = {};
    const std::size_t head = std::fread(signature, 1, 2, file.get());
    if (head == 2 && signature[0] == 'P' && (signature[1] == '5' || signature[1] == '6')) {
        return loadPnm(file.get(), fileBytes, signature[1] == '5' ? 1 : 3, image, error);
    }
    if (head == 2 && std::fread(signature + 2, 1, 6, file.get()) == 6 && png_sig_cmp(signature, 0, 8) == 0) {
        return loadPng(file.get(), fileBytes, image, error);
    }
    error = head == 0 ? "empty or unreadable file" : "not a PNG, PGM or PPM file";
    return false;
}

}  // namespace OrvaneCameras
