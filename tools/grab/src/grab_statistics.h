// The maths of the summary: lost frames from sequence gaps, latency percentiles, frame rates. Pure
// functions and values; collecting the samples and printing them belong to others.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "latency_histogram.h"

namespace OrvaneGrab {

/// Counts the frames missing from a camera's sequence: frame numbers start at 0, and every number skipped
/// between two frames that arrived is a lost frame. A number at or below one already seen is counted as
/// out of order, not as a gap.
class FrameSequence {
public:
    /// Takes the next frame number.
    void see(std::uint32_t frameSeq) noexcept;
    /// Returns the numbers skipped so far.
    [[nodiscard]] std::uint64_t lost() const noexcept { return mLost; }
    /// Returns the frames that arrived with a number not above one seen before.
    [[nodiscard]] std::uint64_t outOfOrder() const noexcept { return mOutOfOrder; }
    /// Returns one past the highest number seen (0 before any).
    [[nodiscard]] std::uint64_t next() const noexcept { return mNext; }

private:
    std::uint64_t mNext = 0;
    std::uint64_t mLost = 0;
    std::uint64_t mOutOfOrder = 0;
};

/// Returns the nearest-rank percentile `percent` (0 < percent <= 100) of `sortedValues` (ascending): the
/// smallest value with at least `percent` percent of the values at or below it; nothing for no values.
[[nodiscard]] std::optional<std::int64_t> nearestRankPercentile(const std::vector<std::int64_t>& sortedValues,
                                                                double percent);

/// The event latency of one camera's frames, in nanoseconds.
struct LatencySummary {
    std::int64_t p50 = 0;
    std::int64_t p90 = 0;
    std::int64_t p99 = 0;
    std::int64_t max = 0;
};

/// Returns the percentiles the histogram gives (within its relative error; the maximum exact), or
/// nothing when it counted none.
[[nodiscard]] std::optional<LatencySummary> summarizeLatencies(const LatencyHistogram& latencies);

/// Returns the rate of `frames` frames whose arrivals span `spanSeconds` from the first to the last:
/// (frames - 1) intervals over the span, 0 for fewer than two frames or no span.
[[nodiscard]] double framesPerSecond(std::uint64_t frames, double spanSeconds) noexcept;

}  // namespace OrvaneGrab
