// The frame copy in row stripes over helper threads.
#include "stripe_copier.h"

#include <algorithm>
#include <cstring>

#include "spin_wait.h"

namespace OrvaneGst {

StripeCopier::StripeCopier(unsigned helpers) : mStripes(std::size_t{helpers} + 1) {
    mHelpers.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) mHelpers.emplace_back([this, i] { run(i + 1); });
}

StripeCopier::~StripeCopier() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping.store(true);
    }
    mStart.notify_all();
    for (std::thread& helper : mHelpers) helper.join();
}

unsigned StripeCopier::helpersFor(std::size_t bytes) noexcept {
    constexpr std::size_t StripeBytes = 512 * 1024;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto wanted = static_cast<unsigned>(std::min<std::size_t>(bytes / StripeBytes, 4));
    return std::min(wanted > 0 ? wanted - 1 : 0, cores - 1);
}

void StripeCopier::copyStripe(const Job& job, std::size_t stripe, std::size_t stripes) noexcept {
    const std::size_t first = job.rows * stripe / stripes;
    const std::size_t end = job.rows * (stripe + 1) / stripes;
    if (first == end) return;
    if (job.stride == job.rowBytes) {
        std::memcpy(job.target + first * job.stride, job.source + first * job.rowBytes, (end - first) * job.rowBytes);
        return;
    }
    // Raw video rows are padded to four bytes; the runner's are tightly packed.
    for (std::size_t y = first; y < end; ++y) {
        std::memcpy(job.target + y * job.stride, job.source + y * job.rowBytes, job.rowBytes);
    }
}

void StripeCopier::copy(std::uint8_t* target, std::size_t stride, const std::uint8_t* source, std::size_t rowBytes,
                        std::size_t rows) noexcept {
    const Job job{target, stride, source, rowBytes, rows};
    if (mStripes == 1) {
        copyStripe(job, 0, 1);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto gap = now - mLastCopy;
    mLastGapNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(gap).count(), std::memory_order_relaxed);
    mLastCopy = now;
    // Frames far apart: the copy's time limits nothing, and the caller copying alone costs the least CPU
    // (no helper to wake, none to wait for).
    if (gap > AloneAfter * mLastDuration) {
        copyStripe(job, 0, 1);
        mLastDuration = (std::chrono::steady_clock::now() - now) / static_cast<long>(mStripes);
        return;
    }
    mJob = job;
    mPending.store(mHelpers.size());
    mGeneration.fetch_add(1);
    // A helper that registered as sleeping before the generation moved on is woken; one that had not yet
    // sees the new generation before it sleeps (both sides use sequentially consistent atomics).
    if (mSleepingHelpers.load() > 0) {
        { std::lock_guard<std::mutex> lock(mMutex); }
        mStart.notify_all();
    }
    copyStripe(job, 0, mStripes);
    // The helpers' stripes end at about the same time as the caller's own.
    if (!spinUntil([this] { return mPending.load() == 0; }, SpinLimit)) {
        std::unique_lock<std::mutex> lock(mMutex);
        mCallerSleeping.store(true);
        mDone.wait(lock, [this] { return mPending.load() == 0; });
        mCallerSleeping.store(false);
    }
    mLastDuration = std::chrono::steady_clock::now() - now;
}

void StripeCopier::run(std::size_t stripe) {
    std::uint64_t seen = 0;
    for (;;) {
        const auto fresh = [&] { return mStopping.load() || mGeneration.load() != seen; };
        // Spin only while frames come close together: at a few dozen frames a second it would be waste.
        const bool close = mLastGapNs.load(std::memory_order_relaxed) <
                           std::chrono::duration_cast<std::chrono::nanoseconds>(SpinLimit).count();
        if (!(close && spinUntil(fresh, SpinLimit))) {
            std::unique_lock<std::mutex> lock(mMutex);
            mSleepingHelpers.fetch_add(1);
            mStart.wait(lock, fresh);
            mSleepingHelpers.fetch_sub(1);
        }
        if (mStopping.load()) return;
        seen = mGeneration.load();
        copyStripe(mJob, stripe, mStripes);
        if (mPending.fetch_sub(1) == 1 && mCallerSleeping.load()) {
            { std::lock_guard<std::mutex> lock(mMutex); }
            mDone.notify_one();
        }
    }
}

}  // namespace OrvaneGst
