// Pacing on absolute deadlines: slot k of a schedule is due at start + k / rate, so delays never pile
// up. What happens in a slot (a frame, a trigger pulse) belongs to the camera.
#pragma once

#include <chrono>
#include <cstdint>

namespace OrvaneCameras {

/// Counts the slots of a schedule of `rate` slots per second on the steady clock. Used by one thread.
class SlotClock {
public:
    using Clock = std::chrono::steady_clock;

    /// Starts the schedule again at `now` with `rate` slots per second (> 0); the next slot is due at once.
    void restart(double rate, Clock::time_point now) noexcept;

    /// Returns the rate the schedule runs at.
    [[nodiscard]] double rate() const noexcept { return mRate; }

    /// Returns when the next slot is due.
    [[nodiscard]] Clock::time_point nextDue() const noexcept;

    /// Takes the next slot at `now` (at or after it is due). Slots whose successor is also due already were
    /// missed: they are skipped, and their number is returned, so a late caller never catches up in a burst.
    std::uint64_t take(Clock::time_point now) noexcept;

private:
    double mRate = 0.0;
    Clock::time_point mStart{};
    std::uint64_t mNext = 0;
};

}  // namespace OrvaneCameras
