// TIFF files from pixel blocks over libtiff, with its errors caught per file (not through its global
// handler, which would print them) and the descriptor handed over as a copy that libtiff closes.
#include "tiff_writer.h"

#include <tiffio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace OrvaneGrab {
namespace {

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const noexcept { TIFFOpenOptionsFree(options); }
};

int onTiffError(TIFF*, void* userData, const char* module, const char* format, va_list arguments) {
    auto* text = static_cast<std::string*>(userData);
    if (!text->empty()) return 1;
    char message[256];
    std::vsnprintf(message, sizeof message, format, arguments);
    *text = module != nullptr ? std::string(module) + ": " + message : std::string(message);
    return 1;
}

int onTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

void encodeTiff(int descriptor, const FrameLayout& layout, const std::uint8_t* pixels, std::uint32_t maxSampleValue) {
    std::string error;
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) throw std::runtime_error("libtiff could not start");
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onTiffError, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onTiffWarning, nullptr);

    const int copy = dup(descriptor);
    if (copy < 0) throw std::runtime_error(std::strerror(errno));
    TIFF* tiff = TIFFFdOpenExt(copy, "frame", "w", options.get());
    if (tiff == nullptr) {
        close(copy);
        throw std::runtime_error(error.empty() ? "libtiff could not open the file" : error);
    }
    const bool colour = layout.channels >= 3;
    bool good = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width) == 1 &&
                TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.height) == 1 &&
                TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(layout.bitDepth)) == 1 &&
                TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(layout.channels)) == 1 &&
                TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK) == 1 &&
                TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
                TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
                TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) == 1;
    if (good && (layout.channels == 2 || layout.channels == 4)) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        good = TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra) == 1;
    }
    if (good && maxSampleValue != 0) {
        good = TIFFSetField(tiff, TIFFTAG_MAXSAMPLEVALUE, static_cast<std::uint16_t>(maxSampleValue)) == 1;
    }
    for (std::uint32_t row = 0; good && row < layout.height; ++row) {
        // libtiff reads the row only; its interface just lacks the const.
        auto* line = const_cast<std::uint8_t*>(pixels + row * layout.rowBytes());
        good = TIFFWriteScanline(tiff, line, row, 0) == 1;
    }
    // TIFFClose writes the directory; its failure shows only in the error text or a failed flush.
    if (good) good = TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    if (!good) throw std::runtime_error(error.empty() ? "libtiff could not write the image" : error);
}

}  // namespace OrvaneGrab
