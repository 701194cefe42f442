// The tests' PNG reader over libpng's classic interface; big-endian 16-bit samples become numbers here.
#include "png_decode.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace OrvaneGrabTest {
namespace {

// `unique_ptr` calls its deleter only for a non-null pointer, so a failed `fopen` does not reach
// `fclose`.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
    int channels;
    png_size_t rowBytes;
    int significantBits;
};

// The error pointer is the caller's buffer, which must hold 256 bytes; a longer message is cut and
// still terminated. libpng requires that an error handler does not return, so this one jumps to
// the `setjmp` in `readPng`.
void onError(png_structp png, png_const_charp message) {
    std::snprintf(static_cast<char*>(png_get_error_ptr(png)), 256, "%s", message);
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to standard error.
void onWarning(png_structp, png_const_charp) {}

// Trivially destructible locals only: libpng leaves through longjmp. Pass 1 reads the header (rows null),
// pass 2 the rows into `rows`, which the caller sized from the header.
bool readPng(std::FILE* file, PngHeader* header, png_bytepp rows, char* errorText) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, errorText, onError, onWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Must come before the first reading call, since an error there jumps back here with a
    // non-zero value. `png` and `info` are not changed between this point and a jump, so both can
    // still be freed.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->bitDepth = png_get_bit_depth(png, info);
    header->colourType = png_get_color_type(png, info);
    header->channels = png_get_channels(png, info);
    header->rowBytes = png_get_rowbytes(png, info);
    png_color_8p significant = nullptr;
    header->significantBits = 0;
    if (png_get_sBIT(png, info, &significant) != 0 && significant != nullptr) {
        // sBIT stores a value per colour channel; red stands for all of them here, and images
        // without colour use the gray entry.
        header->significantBits = (header->colourType & PNG_COLOR_MASK_COLOR) != 0 ? significant->red : significant->gray;
    }
    if (rows != nullptr) {
        png_read_image(png, rows);
        // Reads on to the end of the PNG, so damage after the last row is an error too.
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool decodePng(const std::string& path, DecodedPng& image, std::string& error) {
    // This text remains when a failure comes without a libpng message, for example when the read
    // structure cannot be created.
    char errorText[256] = "not a PNG file";
    PngHeader header{};
    {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
        if (!file) {
            error = "cannot open " + path;
            return false;
        }
        // The header pass comes first because the buffer sizes depend on it. The file is then
        // closed and opened again, as a new read structure has to start at the PNG signature.
        if (!readPng(file.get(), &header, nullptr, errorText)) {
            error = errorText;
            return false;
        }
    }
    std::vector<png_byte> bytes(header.rowBytes * header.height);
    std::vector<png_bytep> rows(header.height);
    // The row pointers lead into one contiguous buffer, which must not be resized while they are
    // in use.
    for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = bytes.data() + y * header.rowBytes;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || !readPng(file.get(), &header, rows.data(), errorText)) {
        error = errorText;
        return false;
    }

    image.width = header.width;
    image.height = header.height;
    image.bitDepth = header.bitDepth;
    image.colourType = header.colourType;
    image.channels = header.channels;
    image.significantBits = header.significantBits;
    // The cast comes first so that the product is computed in `size_t` and does not wrap at 32
    // bits.
    const std::size_t count = static_cast<std::size_t>(header.width) * header.height * header.channels;
    image.samples.resize(count);
    for (std::size_t y = 0; y < header.height; ++y) {
        const png_byte* row = rows[y];
        const std::size_t perRow = static_cast<std::size_t>(header.width) * header.channels;
        for (std::size_t i = 0; i < perRow; ++i) {
            // libpng delivers 16-bit samples with the high byte first: the bytes 0x12 and 0x34
            // become 0x1234, or 4660.
            image.samples[y * perRow + i] =
                header.bitDepth == 16 ? (static_cast<std::uint32_t>(row[2 * i]) << 8) | row[2 * i + 1] : row[i];
        }
    }
    return true;
}

}  // namespace OrvaneGrabTest
