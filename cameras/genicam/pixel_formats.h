// The pixel formats a GenICam camera can deliver as a FrameImage, and how each lays out its samples.
// Pure tables; used on any thread (the connecting one at prepareGrab, Aravis' receiving thread per frame).
#pragma once

#include <cstdint>

#include <arv.h>

namespace OrvaneCameras {

/// Describes how a deliverable pixel format fills a FrameImage.
struct PixelLayout {
    /// Samples per pixel: 1 (grey or Bayer mosaic) or 3 (RGB or BGR, interleaved).
    std::int32_t channels = 1;
    /// Bits per sample container: 8, or 16 for the unpacked Mono10/12/14/16 formats.
    std::int32_t bitDepth = 8;
    /// Significant bits per sample (10 for Mono10 in its 16-bit container).
    std::int32_t sensorBits = 8;
    /// The format's GenICam name ("Mono8", "BayerRG8", ...); static text.
    const char* name = "";
    /// The Bayer mosaic's first two rows ("RG" for RGGB), or null for a format without one.
    const char* bayer = nullptr;
};

/// Returns the layout of `format` in `layout`, or false for a format that is not delivered (packed,
/// signed, planar, YUV, 3D, ...). Pure.
[[nodiscard]] bool pixelLayoutOf(ArvPixelFormat format, PixelLayout& layout) noexcept;

/// Returns the names of the deliverable formats, for messages; static text.
[[nodiscard]] const char* deliverablePixelFormatNames() noexcept;

}  // namespace OrvaneCameras
