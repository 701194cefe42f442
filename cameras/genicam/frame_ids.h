// The device's frame (block) ids and what a jump between two of them says: how many frames the device sent
// that never became a buffer. Pure arithmetic; the receiving thread applies it to each buffer.
#pragma once

#include <cstdint>

namespace OrvaneCameras {

/// The largest of GigE Vision's 16-bit block ids; after it the ids start again at 1 (0 is not an id).
inline constexpr std::uint64_t LastShortFrameId = 0xFFFF;

/// Returns how many frames the device numbered between frame ids `previous` and `next`, both excluded.
/// GigE Vision's 16-bit ids run 1 to 65535 and then 1 again, so a `next` at or below a 16-bit `previous`
/// has wrapped; extended (64-bit) ids and USB3 Vision's count up without wrapping, so one that does not
/// rise (a device that started counting again) says nothing about frames in between and gives 0.
[[nodiscard]] constexpr std::uint64_t framesBetween(std::uint64_t previous, std::uint64_t next) noexcept {
    if (next > previous) return next - previous - 1;
    if (previous > LastShortFrameId || next == 0) return 0;
    // Wrapped: the ids after `previous` up to 65535, then those from 1 below `next`.
    return (LastShortFrameId - previous) + (next - 1);
}

static_assert(framesBetween(7, 8) == 0 && framesBetween(7, 10) == 2, "consecutive and skipped ids");
static_assert(framesBetween(65535, 1) == 0 && framesBetween(65534, 2) == 2, "the 16-bit wrap skips 0");
static_assert(framesBetween(70000, 5) == 0, "a 64-bit id that falls says nothing");

}  // namespace OrvaneCameras
