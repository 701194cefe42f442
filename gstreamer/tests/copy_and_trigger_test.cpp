// The element's own threads without GStreamer: the striped frame copy and the software trigger. Built
// in every preset, ThreadSanitizer's included.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "software_trigger.h"
#include "stripe_copier.h"

namespace {

using namespace std::chrono_literals;
using OrvaneGst::SoftwareTrigger;
using OrvaneGst::StripeCopier;

struct CopyCase {
    unsigned helpers;
    std::size_t rowBytes;
    std::size_t stride;
    std::size_t rows;
};

TEST(StripeCopier, EveryRowLandsAtItsStrideAndThePaddingIsLeftAlone) {
    const CopyCase cases[] = {
        {0, 61, 64, 7}, {3, 61, 64, 7}, {3, 1201, 1204, 1800}, {3, 3072, 3072, 1000}, {2, 100, 100, 1}, {3, 5, 8, 2},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE("helpers " + std::to_string(c.helpers) + ", rows " + std::to_string(c.rows) + " of " +
                     std::to_string(c.rowBytes) + " in " + std::to_string(c.stride));
        StripeCopier copier(c.helpers);
        std::vector<std::uint8_t> source(c.rowBytes * c.rows);
        std::iota(source.begin(), source.end(), std::uint8_t{7});
        // Several frames through the same helpers, as a camera sends them: back to back (striped, the
        // helpers spinning between frames) and now and then after a pause (copied alone while they
        // sleep, then woken for the next run of frames).
        for (int frame = 0; frame < 20; ++frame) {
            if (frame % 7 == 6) std::this_thread::sleep_for(3ms);
            for (auto& sample : source) sample = static_cast<std::uint8_t>(sample + 1);
            std::vector<std::uint8_t> target(c.stride * c.rows, 0xEE);
            copier.copy(target.data(), c.stride, source.data(), c.rowBytes, c.rows);
            for (std::size_t y = 0; y < c.rows; ++y) {
                for (std::size_t x = 0; x < c.stride; ++x) {
                    const std::uint8_t want = x < c.rowBytes ? source[y * c.rowBytes + x] : 0xEE;
                    ASSERT_EQ(target[y * c.stride + x], want) << "row " << y << ", byte " << x;
                }
            }
        }
    }
}

TEST(StripeCopier, HelpersOnlyForFramesWorthWakingThreadsFor) {
    EXPECT_EQ(StripeCopier::helpersFor(640 * 480), 0u);
    EXPECT_LE(StripeCopier::helpersFor(2448 * 2048), 3u);
    EXPECT_GE(StripeCopier::helpersFor(2448 * 2048), std::thread::hardware_concurrency() > 1 ? 1u : 0u);
}

TEST(SoftwareTrigger, FiresAtItsRateAndNotAfterItIsDestroyed) {
    std::atomic<int> fired{0};
    const auto started = std::chrono::steady_clock::now();
    {
        SoftwareTrigger trigger(100, [&] {
            ++fired;
            return 0;
        }, [](std::int32_t) { FAIL() << "no failure expected"; });
        while (fired.load() < 10 && std::chrono::steady_clock::now() - started < 10s) std::this_thread::sleep_for(1ms);
    }
    const int atStop = fired.load();
    // Ten triggers at 100 a second take 90 ms from the first, which fires at once.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 85ms);
    EXPECT_GE(atStop, 10);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(fired.load(), atStop);
}

TEST(SoftwareTrigger, AFailedTriggerIsReportedOnceAndEndsTheTriggering) {
    std::atomic<int> fired{0};
    std::atomic<int> failures{0};
    std::atomic<std::int32_t> reported{0};
    {
        SoftwareTrigger trigger(1000, [&] { return ++fired == 3 ? -6 : 0; }, [&](std::int32_t result) {
            ++failures;
            reported = result;
        });
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(fired.load(), 3);
    EXPECT_EQ(failures.load(), 1);
    EXPECT_EQ(reported.load(), -6);
}

TEST(SoftwareTrigger, ASlowRateStopsAtOnceWithoutWaitingForTheNextDeadline) {
    std::atomic<int> fired{0};
    const auto started = std::chrono::steady_clock::now();
    {
        SoftwareTrigger trigger(0.1, [&] {
            ++fired;
            return 0;
        }, [](std::int32_t) {});
        while (fired.load() == 0) std::this_thread::sleep_for(1ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(fired.load(), 1);
}

}  // namespace
