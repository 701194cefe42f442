// A steady software trigger on a thread of its own.
#include "software_trigger.h"

namespace OrvaneGst {

// The period is 1/rate cut down to whole clock ticks: a rate of 50 gives 20 ms.
SoftwareTrigger::SoftwareTrigger(double rate, std::function<std::int32_t()> fire,
                                 std::function<void(std::int32_t)> onFailure)
    : mPeriod(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / rate))),
      mFire(std::move(fire)),
      mOnFailure(std::move(onFailure)),
      mThread([this] { run(); }) {}

SoftwareTrigger::~SoftwareTrigger() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    mThread.join();
}

void SoftwareTrigger::run() {
    // A rate too high for the clock leaves a period of zero ticks, by which the catch-up below
    // would divide.
    if (mPeriod.count() <= 0) mPeriod = std::chrono::steady_clock::duration(1);
    auto deadline = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStopping) {
        // Unlocked while firing, so the destructor can set the flag during a slow trigger.
        lock.unlock();
        const std::int32_t result = mFire();
        lock.lock();
        if (result < 0) {
            if (!mStopping) mOnFailure(result);
            return;
        }
        deadline += mPeriod;
        const auto now = std::chrono::steady_clock::now();
        // Skips to the first slot after now: with deadline 20, period 20 and now 70, (50 / 20 + 1)
        // * 20 = 60 gives 80.
        if (deadline < now) deadline += ((now - deadline) / mPeriod + 1) * mPeriod;
        mWake.wait_until(lock, deadline, [this] { return mStopping; });
    }
}

}  // namespace OrvaneGst
