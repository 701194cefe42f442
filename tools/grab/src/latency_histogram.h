// A fixed-size histogram of event latencies, so that the percentiles of a grab of any length take the
// same memory. Collecting the samples and printing them belong to others.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace OrvaneGrab {

/// Counts nanosecond values in log-linear buckets: exact below 128 ns, then 128 buckets per power of
/// two, so a percentile is off by at most `RelativeError` of its value (the smallest and the largest
/// value are kept exactly). About 58 KiB, whatever the number of values. Not synchronised.
class LatencyHistogram {
public:
    /// The largest relative error of a percentile: half a bucket's width over its lower bound.
    static constexpr double RelativeError = 1.0 / 256;

    /// Counts `nanoseconds`; a negative value (clocks that disagree) counts as 0.
    void add(std::int64_t nanoseconds) noexcept;
    /// Adds the counts of `other`.
    void merge(const LatencyHistogram& other) noexcept;
    /// Returns the values counted.
    [[nodiscard]] std::uint64_t count() const noexcept { return mCount; }
    /// Returns the largest value counted (0 when none).
    [[nodiscard]] std::int64_t max() const noexcept { return mMax; }
    /// Returns the nearest-rank percentile (`percent` in 0..100] of the values, within `RelativeError`,
    /// or nothing when none was counted.
    [[nodiscard]] std::optional<std::int64_t> percentile(double percent) const noexcept;

private:
    static constexpr int SubBucketBits = 7;
    static constexpr std::size_t SubBuckets = std::size_t{1} << SubBucketBits;
    // Exact values below 2^7, then 128 buckets for each of the powers 2^7 .. 2^62.
    static constexpr std::size_t BucketCount = SubBuckets + (63 - SubBucketBits) * SubBuckets;

    static std::size_t bucketOf(std::uint64_t value) noexcept;
    static std::int64_t middleOf(std::size_t bucket) noexcept;

    std::array<std::uint64_t, BucketCount> mCounts{};
    std::uint64_t mCount = 0;
    std::int64_t mMin = 0;
    std::int64_t mMax = 0;
};

}  // namespace OrvaneGrab
