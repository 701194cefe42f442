// A fixed-size log-linear histogram of latencies: bucket arithmetic and nearest-rank percentiles.
#include "latency_histogram.h"

#include <algorithm>
#include <cmath>

namespace OrvaneGrab {

// Counts latencies in buckets that double in width with each power of two from 128 up, and reads
// percentiles back as a bucket's middle. Adding a value maps it to a bucket and keeps the exact
// smallest and largest; merging sums bucket by bucket; a percentile walks the counts upward until
// its rank is reached. The two mappings must stay each other's inverse up to rounding: 1000 has
// shift 2 and sub-bucket 122, hence bucket 506, which reads back as 1002.
std::size_t LatencyHistogram::bucketOf(std::uint64_t value) noexcept {
    if (value < SubBuckets) return static_cast<std::size_t>(value);
    const int power = 63 - __builtin_clzll(value);  // 7 .. 62
    const int shift = power - SubBucketBits;
    const auto sub = static_cast<std::size_t>((value >> shift) & (SubBuckets - 1));
    return SubBuckets + static_cast<std::size_t>(shift) * SubBuckets + sub;
}

std::int64_t LatencyHistogram::middleOf(std::size_t bucket) noexcept {
    if (bucket < SubBuckets) return static_cast<std::int64_t>(bucket);
    const std::size_t shift = (bucket - SubBuckets) / SubBuckets;
    const std::uint64_t sub = (bucket - SubBuckets) % SubBuckets;
    const std::uint64_t low = (SubBuckets + sub) << shift;
    return static_cast<std::int64_t>(low + ((std::uint64_t{1} << shift) >> 1));
}

void LatencyHistogram::add(std::int64_t nanoseconds) noexcept {
    const std::int64_t value = std::max<std::int64_t>(nanoseconds, 0);
    ++mCounts[bucketOf(static_cast<std::uint64_t>(value))];
    mMin = mCount == 0 ? value : std::min(mMin, value);
    mMax = mCount == 0 ? value : std::max(mMax, value);
    ++mCount;
}

void LatencyHistogram::merge(const LatencyHistogram& other) noexcept {
    // An empty histogram holds 0 as its minimum, which would otherwise pull this one's down to 0.
    if (other.mCount == 0) return;
    for (std::size_t i = 0; i < BucketCount; ++i) mCounts[i] += other.mCounts[i];
    mMin = mCount == 0 ? other.mMin : std::min(mMin, other.mMin);
    mMax = mCount == 0 ? other.mMax : std::max(mMax, other.mMax);
    mCount += other.mCount;
}

std::optional<std::int64_t> LatencyHistogram::percentile(double percent) const noexcept {
    if (mCount == 0) return std::nullopt;
    // As the exact nearest rank: the small allowance keeps a whole rank (90 % of 10) from moving up.
    const double exactRank = std::ceil(percent * static_cast<double>(mCount) / 100.0 - 1e-9);
    const auto rank = static_cast<std::uint64_t>(std::clamp(exactRank, 1.0, static_cast<double>(mCount)));
    if (rank == 1) return mMin;
    if (rank == mCount) return mMax;
    std::uint64_t seen = 0;
    for (std::size_t bucket = 0; bucket < BucketCount; ++bucket) {
        seen += mCounts[bucket];
        // A bucket's middle can lie outside the values seen: for three values of 1000, rank 2
        // finds 1002, clamped to 1000.
        if (seen >= rank) return std::clamp(middleOf(bucket), mMin, mMax);
    }
    return mMax;
}

}  // namespace OrvaneGrab
