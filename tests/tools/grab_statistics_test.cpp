// The summary's maths: sequence gaps, nearest-rank percentiles, frame rates, and the summary table.
#include <gtest/gtest.h>

#include "grab_report.h"
#include "grab_statistics.h"

namespace {

using namespace OrvaneGrab;

// Feeds hand-computed inputs to the functions behind the grab summary. Frame numbers, latencies
// and arrival spans are first checked on their own; the last test then fills two camera reports by
// hand and looks for the finished rows in the formatted text.
TEST(FrameSequence, CountsSkippedNumbersAsLostAndRepeatsAsOutOfOrder) {
    struct Case {
        std::vector<std::uint32_t> seen;
        std::uint64_t lost;
        std::uint64_t outOfOrder;
        // One past the highest number seen, so 64 bits wide: after 0xFFFFFFFF it is 0x100000000,
        // which 32 bits would wrap to 0.
        std::uint64_t next;
    };
    // A number above the expected one adds the difference to lost; one below it counts as out of
    // order and leaves next alone. In {0, 3, 4, 9}, 3 skips two numbers and 9 skips 5 to 8.
    const Case cases[] = {
        {{}, 0, 0, 0},
        {{0, 1, 2, 3}, 0, 0, 4},
        {{1, 2}, 1, 0, 3},           // the first frame itself was lost
        {{0, 3, 4, 9}, 2 + 4, 0, 10},
        {{0, 2, 1, 3}, 1, 1, 4},     // a late arrival does not undo the gap
        {{0, 0xFFFFFFFFu}, 0xFFFFFFFEu, 0, 0x100000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.seen));
        FrameSequence sequence;
        for (std::uint32_t seq : c.seen) sequence.see(seq);
        EXPECT_EQ(sequence.lost(), c.lost);
        EXPECT_EQ(sequence.outOfOrder(), c.outOfOrder);
        EXPECT_EQ(sequence.next(), c.next);
    }
}

TEST(NearestRankPercentile, PicksTheSmallestValueCoveringThePercent) {
    const std::vector<std::int64_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<std::int64_t> hundred;
    for (int i = 1; i <= 100; ++i) hundred.push_back(i * 10);
    struct Case {
        const std::vector<std::int64_t>* values;
        double percent;
        std::int64_t expected;
    };
    // The rank is percent times count over 100, rounded up: 55 percent of ten values is 5.5, so
    // the sixth is picked.
    const Case cases[] = {
        {&ten, 50, 5}, {&ten, 90, 9}, {&ten, 99, 10}, {&ten, 100, 10}, {&ten, 1, 1}, {&ten, 55, 6},
        {&hundred, 50, 500}, {&hundred, 90, 900}, {&hundred, 99, 990}, {&hundred, 29, 290},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.values->size()) + " p=" + std::to_string(c.percent));
        EXPECT_EQ(nearestRankPercentile(*c.values, c.percent), c.expected);
    }
    EXPECT_EQ(nearestRankPercentile({}, 50), std::nullopt);
    EXPECT_EQ(nearestRankPercentile({42}, 99), 42);
}

TEST(SummarizeLatencies, RanksValuesInAnyOrder) {
    OrvaneGrab::LatencyHistogram latencies;
    for (std::int64_t value : {70, 10, 100, 40, 20, 90, 30, 60, 50, 80}) latencies.add(value);
    const auto summary = summarizeLatencies(latencies);
    // Must stop here on an empty optional, since the lines below dereference it.
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->p50, 50);
    EXPECT_EQ(summary->p90, 90);
    EXPECT_EQ(summary->p99, 100);
    EXPECT_EQ(summary->max, 100);
    EXPECT_FALSE(summarizeLatencies(OrvaneGrab::LatencyHistogram{}).has_value());
}

TEST(FramesPerSecond, CountsIntervalsBetweenFirstAndLastArrival) {
    struct Case {
        std::uint64_t frames;
        double span;
        double expected;
    };
    // N frames span N - 1 intervals: 10 frames in 0.3 s give 9 / 0.3 = 30. No interval or a zero
    // span gives 0 instead of a division by zero.
    const Case cases[] = {{10, 0.3, 30.0}, {2, 0.5, 2.0}, {1, 1.0, 0.0}, {0, 0.0, 0.0}, {5, 0.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames over " + std::to_string(c.span));
        EXPECT_DOUBLE_EQ(framesPerSecond(c.frames, c.span), c.expected);
    }
}

TEST(FormatSummary, ShowsEachCameraTheTotalAndWhereTheFilesWent) {
    GrabReport report;
    CameraReport a;
    a.cameraId = "camA";
    a.received = 10;
    a.lost = 2;
    a.late = 3;
    a.dropped = 2;
    a.bytes = 10 * 1000000;
    a.firstArrivalSeconds = 0.0;
    a.lastArrivalSeconds = 0.9;  // 9 intervals: 10 fps, 10 MB/s
    // With two values the p50 rank is 1 and the higher percentiles round up to rank 2, hence 1.000
    // and then 2.000 in the row.
    a.latencies.add(1000000);
    a.latencies.add(2000000);
    CameraReport b = a;
    b.cameraId = "camB";
    b.late.reset();  // a runner whose settings carry no statistics
    report.cameras = {a, b};
    report.elapsedSeconds = 1.0;
    report.outputDir = "/tmp/out";
    report.filesWritten = 20;

    const std::string text = formatSummary(report);
    EXPECT_NE(text.find("camA         10      2      3        2      10.0     10.00  1.000 / 2.000 / 2.000 / 2.000"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("camB         10      2      -        2"), std::string::npos) << text;
    // One camera without a late count turns the total's into a dash, not a partial sum of 3.
    EXPECT_NE(text.find("total        20      4      -        4      20.0     20.00"), std::string::npos) << text;
    EXPECT_NE(text.find("wrote 20 files to /tmp/out"), std::string::npos) << text;
}

}  // namespace
