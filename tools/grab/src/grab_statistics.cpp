// The maths of the summary: lost frames, nearest-rank percentiles, frame rates.
#include "grab_statistics.h"

#include <algorithm>
#include <cmath>

namespace OrvaneGrab {

void FrameSequence::see(std::uint32_t frameSeq) noexcept {
    if (frameSeq < mNext) {
        ++mOutOfOrder;
        return;
    }
    mLost += frameSeq - mNext;
    mNext = static_cast<std::uint64_t>(frameSeq) + 1;
}

std::optional<std::int64_t> nearestRankPercentile(const std::vector<std::int64_t>& sortedValues, double percent) {
    if (sortedValues.empty()) return std::nullopt;
    // The small allowance keeps a rank that is whole in exact arithmetic (90 % of 10 values) from being
    // pushed up by one through rounding.
    const double rank = std::ceil(percent * static_cast<double>(sortedValues.size()) / 100.0 - 1e-9);
    const auto index = static_cast<std::size_t>(std::clamp(rank, 1.0, static_cast<double>(sortedValues.size()))) - 1;
    return sortedValues[index];
}

std::optional<LatencySummary> summarizeLatencies(const LatencyHistogram& latencies) {
    if (latencies.count() == 0) return std::nullopt;
    return LatencySummary{*latencies.percentile(50), *latencies.percentile(90), *latencies.percentile(99),
                          latencies.max()};
}

double framesPerSecond(std::uint64_t frames, double spanSeconds) noexcept {
    if (frames < 2 || !(spanSeconds > 0.0)) return 0.0;
    return static_cast<double>(frames - 1) / spanSeconds;
}

}  // namespace OrvaneGrab
