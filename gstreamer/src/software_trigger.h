// A thread that triggers a camera by software at a steady rate, on absolute deadlines; what a trigger
// does and what its failure means belong to the caller.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace OrvaneGst {

/// Calls `fire` `rate` times a second from a thread of its own until destroyed; a deadline missed is
/// skipped, not made up in a burst. A negative result of `fire` goes to `onFailure` once and ends the
/// triggering.
class SoftwareTrigger {
public:
    /// Starts the thread; `rate` must be above 0.
    SoftwareTrigger(double rate, std::function<std::int32_t()> fire, std::function<void(std::int32_t)> onFailure);
    /// Stops the thread and waits for it: no trigger follows.
    ~SoftwareTrigger();
    SoftwareTrigger(const SoftwareTrigger&) = delete;
    SoftwareTrigger& operator=(const SoftwareTrigger&) = delete;

private:
    void run();

    std::chrono::steady_clock::duration mPeriod;
    std::function<std::int32_t()> mFire;
    std::function<void(std::int32_t)> mOnFailure;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopping = false;
    std::thread mThread;  // last: started once everything it reads is set
};

}  // namespace OrvaneGst
