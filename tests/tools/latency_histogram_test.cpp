// The latency histogram against exact nearest-rank percentiles: the stated relative error holds over
// many magnitudes and distributions, the extremes are exact, and merging equals counting together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "grab_statistics.h"
#include "latency_histogram.h"

namespace {

using OrvaneGrab::LatencyHistogram;
using OrvaneGrab::nearestRankPercentile;

// Needs at least one value: `sorted.back()` and the dereferenced percentiles have no meaning for
// an empty list.
void expectWithinStatedError(const std::vector<std::int64_t>& values) {
    LatencyHistogram histogram;
    for (std::int64_t value : values) histogram.add(value);
    std::vector<std::int64_t> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(histogram.count(), values.size());
    EXPECT_EQ(histogram.max(), sorted.back());
    for (double percent : {0.1, 1.0, 10.0, 25.0, 50.0, 75.0, 90.0, 99.0, 99.9, 100.0}) {
        SCOPED_TRACE(percent);
        const double exact = static_cast<double>(*nearestRankPercentile(sorted, percent));
        const double estimate = static_cast<double>(*histogram.percentile(percent));
        // The tolerance scales with the exact value, so an exact percentile of 0 must be estimated
        // as 0.
        EXPECT_LE(std::abs(estimate - exact), exact * LatencyHistogram::RelativeError) << estimate << " vs " << exact;
    }
}

TEST(LatencyHistogram, PercentilesStayWithinTheStatedRelativeError) {
    std::mt19937_64 random(7);
    std::vector<std::int64_t> logUniform;
    // Drawing the exponent evenly gives each doubling about the same share, some 5000 of the
    // 200000 values, so small and large magnitudes are tested alike.
    std::uniform_real_distribution<double> exponent(0.0, 40.0);  // 1 ns to about 18 minutes
    for (int i = 0; i < 200000; ++i) logUniform.push_back(static_cast<std::int64_t>(std::exp2(exponent(random))));
    expectWithinStatedError(logUniform);

    std::vector<std::int64_t> narrow;  // a real grab: tens of microseconds with a tail
    // The median is 30000, and one standard deviation is a factor of e^0.5, about 1.65: roughly
    // 18200 to 49500.
    std::lognormal_distribution<double> latency(std::log(30000.0), 0.5);
    for (int i = 0; i < 200000; ++i) narrow.push_back(static_cast<std::int64_t>(latency(random)));
    expectWithinStatedError(narrow);

    expectWithinStatedError({5});
    // Zero and the neighbours of 128 and 256, where values cross a power of two.
    expectWithinStatedError({0, 127, 128, 129, 255, 256, 257});
    // With three values, 25 percent falls on rank 1 (the value 1), 50 on rank 2 (1'000'000'007)
    // and 75 on rank 3, the largest 64-bit value.
    expectWithinStatedError({std::numeric_limits<std::int64_t>::max(), 1, 1'000'000'007});
}

TEST(LatencyHistogram, SmallValuesAreExactAndNegativeOnesCountAsZero) {
    LatencyHistogram histogram;
    for (std::int64_t value = 0; value < 128; ++value) histogram.add(value);
    for (int percent = 1; percent <= 100; ++percent) {
        // Index i holds i, so rank r has the value r - 1: 50 percent of 128 values is rank 64,
        // value 63.
        const std::vector<std::int64_t> all = [] {
            std::vector<std::int64_t> v(128);
            for (std::int64_t i = 0; i < 128; ++i) v[static_cast<std::size_t>(i)] = i;
            return v;
        }();
        EXPECT_EQ(histogram.percentile(percent), nearestRankPercentile(all, percent)) << percent;
    }
    LatencyHistogram skewed;
    skewed.add(-40);
    EXPECT_EQ(skewed.percentile(50), 0);
    EXPECT_EQ(LatencyHistogram{}.percentile(50), std::nullopt);
}

TEST(LatencyHistogram, MergingEqualsCountingTogether) {
    LatencyHistogram first, second, both;
    // A step of 37 leaves remainder 1 when divided by 3, so every third value goes to `first` and
    // the rest to `second`; their ranges overlap throughout.
    for (std::int64_t value = 1; value < 100000; value += 37) {
        (value % 3 == 0 ? first : second).add(value * 11);
        both.add(value * 11);
    }
    first.merge(second);
    EXPECT_EQ(first.count(), both.count());
    EXPECT_EQ(first.max(), both.max());
    // Compared for equality, not within the error: the merge may lose nothing against counting
    // directly.
    for (double percent : {1.0, 50.0, 99.0}) EXPECT_EQ(first.percentile(percent), both.percentile(percent)) << percent;
}

}  // namespace
