// Binary PGM (P5) and PPM (P6) files, and raw sample files with their JSON sidecar, from pixel blocks.
// Naming the files and the temporary name belong to others.
#pragma once

#include <cstdint>
#include <string>

#include "writable_layout.h"

namespace OrvaneGrab {

/// Encodes `pixels` of one channel (P5) or three (P6) with the maximum sample value `maxValue` into the
/// open file `descriptor`; 16-bit samples are stored big-endian as the format requires. Every sample must
/// be at most `maxValue`. Throws std::runtime_error with the system's reason.
void encodePnm(int descriptor, const FrameLayout& layout, const std::uint8_t* pixels, std::uint32_t maxValue);

/// Writes the pixel block as it is (native byte order, rows of `layout.rowBytes()` bytes) into the open
/// file `descriptor`. Throws std::runtime_error with the system's reason.
void encodeRaw(int descriptor, const FrameLayout& layout, const std::uint8_t* pixels);

/// Returns the JSON text that describes a raw file of `layout`: width, height, channels, depth (bits per
/// stored sample), significantBits, stride (bytes per row), byteOrder, scaled (samples scaled to the
/// full range) and the sample layout. Ends with a line feed.
[[nodiscard]] std::string rawSidecarText(const FrameLayout& layout, std::uint32_t significantBits, bool scaled);

/// Writes all `size` bytes at `data` to `descriptor`. Throws std::runtime_error with the system's reason.
void writeAll(int descriptor, const void* data, std::size_t size);

}  // namespace OrvaneGrab
