// The slot arithmetic of absolute-deadline pacing.
#include "slot_clock.h"

#include <cmath>

namespace OrvaneCameras {

void SlotClock::restart(double rate, Clock::time_point now) noexcept {
    mRate = rate;
    mStart = now;
    mNext = 0;
}

SlotClock::Clock::time_point SlotClock::nextDue() const noexcept {
    const std::chrono::duration<double> offset(static_cast<double>(mNext) / mRate);
    return mStart + std::chrono::duration_cast<Clock::duration>(offset);
}

std::uint64_t SlotClock::take(Clock::time_point now) noexcept {
    const double elapsed = std::chrono::duration<double>(now - mStart).count();
    // The slot whose interval holds `now`; rounding can put it one below mNext right at a deadline.
    const double current = std::floor(elapsed * mRate);
    std::uint64_t skipped = 0;
    if (current > static_cast<double>(mNext)) {
        skipped = static_cast<std::uint64_t>(current) - mNext;
        mNext += skipped;
    }
    ++mNext;
    return skipped;
}

}  // namespace OrvaneCameras
