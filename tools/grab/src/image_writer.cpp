// One frame written as an image file: the format's encoder into a temporary file, then the rename.
#include "image_writer.h"

#include <stdexcept>
#include <string>

#include "orvane/client/frame_layout.h"

#include "png_writer.h"
#include "pnm_writer.h"
#include "tiff_writer.h"

namespace OrvaneGrab {
namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }


/// Encodes into a temporary file beside `path` and renames it into place.
template <typename Encode>
void writeFile(const std::filesystem::path& path, ExistingFile existing, Encode&& encode) {
    TemporaryFile file(path);
    try {
        encode(file.descriptor());
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("cannot write " + quoted(path) + ": " + error.what());
    }
    file.commit(existing);
}

}  // namespace

void writeImage(const std::filesystem::path& path, ImageFormat format, const FrameLayout& layout,
                const std::uint8_t* pixels, const SampleDepth& depth, ExistingFile existing) {
    const std::string unfit = pixels == nullptr ? std::string("no pixels") : unfitReason(format, layout);
    if (!unfit.empty()) {
        throw std::runtime_error("cannot write " + quoted(path) + ": unsupported image layout " + OrvaneClient::layoutText(layout) +
                                 " (" + unfit + ")");
    }
    // Refused before any work; the rename that ends each write refuses again, for a file that appeared meanwhile.
    if (existing == ExistingFile::Refuse) {
        for (const std::filesystem::path& file : writtenFiles(path, format)) refuseExisting(file);
    }

    const std::uint32_t bits = significantBitsOf(layout, pixels, depth.significantBits);
    const bool scaled = depth.fullRange && bits < layout.bitDepth;
    const bool reordered = depth.blueFirst && layout.channels == 3;
    // Per writer thread: the buffer keeps its memory from frame to frame. The frame's own pixels are
    // never changed; a block to scale or reorder is written from this copy.
    thread_local std::vector<std::uint8_t> changedPixels;
    const std::uint8_t* samples = pixels;
    if (scaled) {
        scaleToFullRange(layout, pixels, bits, changedPixels);
    } else if (reordered) {
        changedPixels.assign(pixels, pixels + layout.byteCount());
    }
    if (reordered) swapRedAndBlue(layout, changedPixels.data());
    if (scaled || reordered) samples = changedPixels.data();
    const std::uint32_t sampleMax = scaled ? (1u << layout.bitDepth) - 1 : (1u << bits) - 1;

    switch (format) {
        case ImageFormat::Png:
            // sBIT says the samples fill the range with `bits` significant bits: true only once scaled.
            writeFile(path, existing, [&](int fd) { encodePng(fd, layout, samples, scaled ? bits : 0); });
            return;
        case ImageFormat::Tiff:
            writeFile(path, existing,
                      [&](int fd) { encodeTiff(fd, layout, samples, bits < layout.bitDepth && !scaled ? sampleMax : 0); });
            return;
        case ImageFormat::Pgm:
        case ImageFormat::Ppm:
        case ImageFormat::Pnm:
            writeFile(path, existing, [&](int fd) { encodePnm(fd, layout, samples, sampleMax); });
            return;
        case ImageFormat::Raw: {
            const std::filesystem::path sidecar = writtenFiles(path, format).back();
            const std::string text = rawSidecarText(layout, bits, scaled);
            writeFile(path, existing, [&](int fd) { encodeRaw(fd, layout, samples); });
            try {
                writeFile(sidecar, existing, [&](int fd) { writeAll(fd, text.data(), text.size()); });
            } catch (...) {
                // Samples without their description cannot be read back: the pair goes together.
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
                throw;
            }
            return;
        }
    }
}

std::vector<std::filesystem::path> writtenFiles(const std::filesystem::path& path, ImageFormat format) {
    if (format != ImageFormat::Raw) return {path};
    std::filesystem::path sidecar = path;
    sidecar += ".json";
    return {path, sidecar};
}

}  // namespace OrvaneGrab
