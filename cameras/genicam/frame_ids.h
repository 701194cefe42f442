// The device's frame (block) ids and what a jump between two of them says: how many frames the device sent
// that never became a buffer. Pure arithmetic; the receiving thread applies it to each buffer.
#pragma once

#include <cstdint>

namespace OrvaneCameras {

/// The largest of GigE Vision's 16-bit block ids; after it the ids start again at 1 (0 is not an id).
inline constexpr std::uint64_t LastShortFrameId = 0xFFFF;

/// How a device numbers its frames, known once its acquisition starts.
enum class FrameIdWidth {
    Short,  ///< GigE Vision's 16-bit block ids (extended ids off): 1 to 65535, then 1 again
    Long,   ///< extended 64-bit GigE Vision ids, USB3 Vision's and any other: they count up, never wrapping
};

/// Returns how many frames the device numbered between frame ids `previous` and `next`, both excluded, for
/// ids of `width`. A `next` at or below a 16-bit `previous` has wrapped; a long id that does not rise (a
/// device that started counting again) says nothing about frames in between and gives 0, and so does the
/// same id twice, of either width: one frame's buffer seen again, not a whole wrap of frames lost.
[[nodiscard]] constexpr std::uint64_t framesBetween(std::uint64_t previous, std::uint64_t next,
                                                    FrameIdWidth width) noexcept {
    if (next > previous) return next - previous - 1;
    // A short id above 65535 is not one: the device counts wider than it said.
    if (next == previous || width == FrameIdWidth::Long || previous > LastShortFrameId || next == 0) return 0;
    // Wrapped: the ids after `previous` up to 65535, then those from 1 below `next`.
    return (LastShortFrameId - previous) + (next - 1);
}

static_assert(framesBetween(7, 8, FrameIdWidth::Short) == 0 && framesBetween(7, 10, FrameIdWidth::Short) == 2,
              "consecutive and skipped short ids");
static_assert(framesBetween(7, 8, FrameIdWidth::Long) == 0 && framesBetween(70000, 70003, FrameIdWidth::Long) == 2,
              "consecutive and skipped long ids");
static_assert(framesBetween(65535, 1, FrameIdWidth::Short) == 0 && framesBetween(65534, 2, FrameIdWidth::Short) == 2,
              "the 16-bit wrap skips 0");
static_assert(framesBetween(65535, 1, FrameIdWidth::Long) == 0 && framesBetween(500, 3, FrameIdWidth::Long) == 0,
              "a long id that falls below 65536 (a restarted counter) says nothing");
static_assert(framesBetween(70000, 5, FrameIdWidth::Long) == 0 && framesBetween(70000, 5, FrameIdWidth::Short) == 0,
              "an id above 16 bits that falls says nothing");
static_assert(framesBetween(42, 42, FrameIdWidth::Short) == 0 && framesBetween(42, 42, FrameIdWidth::Long) == 0 &&
                  framesBetween(1ull << 40, 1ull << 40, FrameIdWidth::Long) == 0,
              "the same id twice skips nothing");
static_assert(framesBetween(65535, 0, FrameIdWidth::Short) == 0, "0 is no id");

}  // namespace OrvaneCameras
