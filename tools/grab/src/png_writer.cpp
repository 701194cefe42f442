// PNG files from pixel blocks, over libpng's classic interface with its setjmp error path kept inside
// one C-style function, so that no C++ object is skipped over by libpng's longjmp.
#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "image_writer.h"

namespace OrvaneGrab {
namespace {

constexpr std::size_t ErrorTextSize = 256;
// Speed over size: the writer has to keep up with the cameras. The fastest zlib level and the Sub filter
// alone (libpng's adaptive choice of filters per row costs about three times as much) write smooth camera
// images nearly as small as the defaults.
constexpr int CompressionLevel = 1;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

void onPngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(text, ErrorTextSize, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// The stream's own writes, in place of libpng's, which report a failed write as "Write Error" and lose
// the system's reason (a full disk) on the way.
void writePngData(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, file) != length) png_error(png, std::strerror(errno));
}

void flushPngData(png_structp png) {
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fflush(file) != 0) png_error(png, std::strerror(errno));
}

bool hostIsLittleEndian() noexcept {
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

int colourType(std::uint32_t channels) noexcept {
    switch (channels) {
        case 1: return PNG_COLOR_TYPE_GRAY;
        case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
        case 3: return PNG_COLOR_TYPE_RGB;
        default: return PNG_COLOR_TYPE_RGBA;
    }
}

// Everything between png_create_write_struct and its destruction lives here, with only trivially
// destructible locals, because libpng leaves through longjmp on error.
bool encodeRows(std::FILE* file, const FrameLayout& layout, png_bytepp rows, const png_color_8* significant,
                char* errorText) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, errorText, onPngError, onPngWarning);
    if (png == nullptr) {
        std::snprintf(errorText, ErrorTextSize, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(errorText, ErrorTextSize, "libpng could not start");
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, writePngData, flushPngData);
    png_set_compression_level(png, CompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, layout.width, layout.height, static_cast<int>(layout.bitDepth),
                 colourType(layout.channels), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (significant != nullptr) png_set_sBIT(png, info, significant);
    png_write_info(png, info);
    // The samples arrive in the host's order; PNG stores 16-bit samples big-endian.
    if (layout.bitDepth == 16 && hostIsLittleEndian()) png_set_swap(png);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void encodePng(int descriptor, const FrameLayout& layout, const std::uint8_t* pixels, std::uint32_t significantBits) {
    // libpng reads through the row pointers only; its interface just lacks the const.
    std::vector<png_bytep> rows(layout.height);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        rows[row] = const_cast<png_bytep>(pixels + row * layout.rowBytes());
    }
    png_color_8 significant{};
    const auto bits = static_cast<png_byte>(significantBits);
    significant.red = significant.green = significant.blue = significant.gray = significant.alpha = bits;

    // A stream of its own on a copy of the descriptor, so closing the stream leaves the caller's open.
    const int copy = dup(descriptor);
    std::unique_ptr<std::FILE, FileCloser> file(copy >= 0 ? fdopen(copy, "wb") : nullptr);
    if (!file) {
        const int error = errno;
        if (copy >= 0) close(copy);
        throw std::runtime_error(std::strerror(error));
    }
    char errorText[ErrorTextSize] = "";
    const bool encoded =
        encodeRows(file.get(), layout, rows.data(), significantBits != 0 ? &significant : nullptr, errorText);
    const int writeError = encoded && std::fflush(file.get()) != 0 ? errno : 0;
    const int closeResult = std::fclose(file.release());
    const int closeError = closeResult != 0 ? errno : 0;
    if (!encoded) throw std::runtime_error(errorText);
    if (writeError != 0 || closeError != 0) throw std::runtime_error(std::strerror(writeError != 0 ? writeError : closeError));
}

void writePng(const std::filesystem::path& path, const FrameLayout& layout, const std::uint8_t* pixels,
              ExistingFile existing) {
    writeImage(path, ImageFormat::Png, layout, pixels, SampleDepth{}, existing);
}

}  // namespace OrvaneGrab
