// TIFF files from pixel blocks, over libtiff. Naming the files and the temporary name belong to others.
#pragma once

#include <cstdint>

#include "writable_layout.h"

namespace OrvaneGrab {

/// Encodes `pixels` (16-bit samples in native byte order, which the file records) as an uncompressed
/// TIFF of the same depth into the open file `descriptor` (which stays open): grey (min-is-black) or RGB,
/// a second or fourth channel as unassociated alpha, and a MaxSampleValue of `maxSampleValue` when it is
/// not 0 (the samples' real range, 4095 for 12 bits). Throws std::runtime_error with libtiff's reason.
/// The layout must be writable. May run on any thread.
void encodeTiff(int descriptor, const FrameLayout& layout, const std::uint8_t* pixels, std::uint32_t maxSampleValue);

}  // namespace OrvaneGrab
