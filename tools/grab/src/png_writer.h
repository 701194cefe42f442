// PNG files from pixel blocks, over libpng. Naming the files, the temporary name and deciding when to
// write belong to others.
#pragma once

#include <cstdint>
#include <filesystem>

#include "writable_layout.h"
#include "temporary_file.h"

namespace OrvaneGrab {

/// Encodes `pixels` (laid out as `layout` says, 16-bit samples in native byte order) as a PNG of the same
/// depth into the open file `descriptor` (which stays open): grey, grey+alpha, RGB or RGBA for 1 to 4
/// channels, 16-bit samples stored big-endian as PNG requires, and an sBIT chunk of `significantBits`
/// when it is not 0. Throws std::runtime_error with libpng's or the system's reason. The layout must be
/// writable. May run on any thread.
void encodePng(int descriptor, const FrameLayout& layout, const std::uint8_t* pixels, std::uint32_t significantBits);

/// Writes `pixels` to `path` as a PNG of their own depth, as `writeImage` does with no significant-bits
/// claim. Throws as `writeImage` does.
void writePng(const std::filesystem::path& path, const FrameLayout& layout, const std::uint8_t* pixels,
              ExistingFile existing);

}  // namespace OrvaneGrab
