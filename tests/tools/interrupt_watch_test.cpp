// The interrupt watch: a signal sets its flag and wakes the registered sleeper, also one registered late.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include "interrupt_watch.h"

namespace {

/// A wake-up the test can wait for.
class Woken {
public:
    void wake() {
        const std::lock_guard<std::mutex> lock(mMutex);
        ++mCount;
        // The count goes up before the notification and under the same mutex, so a waiter sees the
        // new value when its condition is checked.
        mChanged.notify_all();
    }
    [[nodiscard]] bool waitFor(int count) {
        std::unique_lock<std::mutex> lock(mMutex);
        // The condition is checked before sleeping, so a wake-up that came earlier still counts.
        // The limit turns a missing wake-up into a false result instead of a hang.
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mCount >= count; });
    }
    [[nodiscard]] int count() {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mCount;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mCount = 0;
};

TEST(InterruptWatch, ASignalSetsTheFlagAndWakesTheRegisteredSleeper) {
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        Woken woken;
        const OrvaneGrab::InterruptWatch watch;
        ASSERT_TRUE(watch.setWake([&] { woken.wake(); }));
        EXPECT_FALSE(watch.requested());
        EXPECT_EQ(woken.count(), 0);
        ASSERT_EQ(std::raise(signalNumber), 0);
        // The flag is read without waiting, while the wake-up gets a bounded wait and may arrive a
        // little later.
        EXPECT_TRUE(watch.requested());
        EXPECT_TRUE(woken.waitFor(1));
        EXPECT_TRUE(watch.setWake({}));
    }
}

TEST(InterruptWatch, ASleeperRegisteredAfterTheSignalIsWokenAtOnce) {
    Woken late;
    // Declared after `late`, so the watch is destroyed first and its callback's reference stays
    // valid until then.
    const OrvaneGrab::InterruptWatch watch;
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_TRUE(watch.setWake([&] { late.wake(); }));
    EXPECT_TRUE(late.waitFor(1));
    EXPECT_TRUE(watch.setWake({}));
}

}  // namespace
