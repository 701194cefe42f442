// TIFF files from pixel blocks over libtiff, with its errors caught per file (not through its global
// handler, which would print them) and the file's input and output done here, so that a failed write
// is told with the system's reason.
#include "tiff_writer.h"

#include <tiffio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include <sys/stat.h>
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

/// The caller's descriptor as libtiff's client sees it, with the first error the system gave. libtiff
/// reports a failed write only as "Write error at scanline N"; the reason stays here.
struct TiffFile {
    int descriptor;
    int firstError = 0;

    void remember(int error) noexcept {
        if (firstError == 0) firstError = error;
    }
};

tmsize_t readTiff(thandle_t handle, void* data, tmsize_t size) {
    auto* file = static_cast<TiffFile*>(handle);
    const ssize_t got = read(file->descriptor, data, static_cast<std::size_t>(size));
    if (got < 0) file->remember(errno);
    return got;
}

tmsize_t writeTiff(thandle_t handle, void* data, tmsize_t size) {
    auto* file = static_cast<TiffFile*>(handle);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t written = write(file->descriptor, bytes + done, static_cast<std::size_t>(size - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            file->remember(written < 0 ? errno : ENOSPC);
            return -1;
        }
        done += written;
    }
    return done;
}

toff_t seekTiff(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<TiffFile*>(handle);
    const off_t reached = lseek(file->descriptor, static_cast<off_t>(offset), whence);
    if (reached < 0) {
        file->remember(errno);
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(reached);
}

// The descriptor is the caller's, closed by the caller.
int closeTiff(thandle_t) { return 0; }

toff_t sizeTiff(thandle_t handle) {
    struct stat status {};
    if (fstat(static_cast<TiffFile*>(handle)->descriptor, &status) != 0) return 0;
    return static_cast<toff_t>(status.st_size);
}

int mapTiff(thandle_t, void**, toff_t*) { return 0; }

void unmapTiff(thandle_t, void*, toff_t) {}

}  // namespace

void encodeTiff(int descriptor, const FrameLayout& layout, const std::uint8_t* pixels, std::uint32_t maxSampleValue) {
    std::string error;
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) throw std::runtime_error("libtiff could not start");
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onTiffError, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onTiffWarning, nullptr);

    TiffFile file{descriptor};
    TIFF* tiff = TIFFClientOpenExt("frame", "w", &file, readTiff, writeTiff, seekTiff, closeTiff, sizeTiff, mapTiff,
                                   unmapTiff, options.get());
    if (tiff == nullptr) {
        if (file.firstError != 0) throw std::runtime_error(std::strerror(file.firstError));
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
    // The system's reason first, as the other formats give it ("No space left on device").
    if (file.firstError != 0) throw std::runtime_error(std::strerror(file.firstError));
    if (!good) throw std::runtime_error(error.empty() ? "libtiff could not write the image" : error);
}

}  // namespace OrvaneGrab
