// The sensor's significant bits inside a wider sample container, scaling samples to the container's full
// range, and the channel order of three-channel samples. What a camera gives is the session's to find
// out; recording it is each writer's.
#pragma once

#include <cstdint>
#include <vector>

#include "writable_layout.h"

namespace OrvaneGrab {

/// How the samples of one camera relate to their container.
struct SampleDepth {
    std::uint32_t significantBits = 0;  ///< the sensor's bits (12 in a 16-bit container); 0: the container's
    bool fullRange = false;             ///< scale samples to the container's full range when writing
    bool blueFirst = false;             ///< three channels in B, G, R order, written as R, G, B
};

/// Returns the significant bits the frame really has: `claimed` when it is below the container's depth
/// and every sample fits in it, the container's depth otherwise (no claim, or a sample above it).
[[nodiscard]] std::uint32_t significantBitsOf(const FrameLayout& layout, const std::uint8_t* pixels,
                                              std::uint32_t claimed) noexcept;

/// Writes into `scaled` the samples of `pixels` (of `bits` significant bits) scaled to the container's
/// full range, rounding v * (2^depth - 1) / (2^bits - 1), so that shifting right by (depth - bits) gives
/// each sample back. Samples stay in native byte order. Throws std::bad_alloc.
void scaleToFullRange(const FrameLayout& layout, const std::uint8_t* pixels, std::uint32_t bits,
                      std::vector<std::uint8_t>& scaled);

/// Swaps the first and third sample of every pixel of a three-channel block in place: B, G, R becomes
/// R, G, B. `pixels` holds `layout.byteCount()` bytes.
void swapRedAndBlue(const FrameLayout& layout, std::uint8_t* pixels) noexcept;

}  // namespace OrvaneGrab
