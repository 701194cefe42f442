// The frame copy in row stripes over helper threads.
#include "stripe_copier.h"

#include <algorithm>
#include <cstring>

namespace OrvaneGst {

StripeCopier::StripeCopier(unsigned helpers) {
    mHelpers.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) mHelpers.emplace_back([this, i] { run(i + 1); });
}

StripeCopier::~StripeCopier() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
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
    const std::size_t stripes = mHelpers.size() + 1;
    if (stripes == 1) {
        copyStripe(job, 0, 1);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mJob = job;
        mPending = mHelpers.size();
        ++mGeneration;
    }
    mStart.notify_all();
    copyStripe(job, 0, stripes);
    std::unique_lock<std::mutex> lock(mMutex);
    mDone.wait(lock, [this] { return mPending == 0; });
}

void StripeCopier::run(std::size_t stripe) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mStart.wait(lock, [&] { return mStopping || mGeneration != seen; });
        if (mStopping) return;
        seen = mGeneration;
        const Job job = mJob;
        const std::size_t stripes = mHelpers.size() + 1;
        lock.unlock();
        copyStripe(job, stripe, stripes);
        lock.lock();
        if (--mPending == 0) mDone.notify_one();
    }
}

}  // namespace OrvaneGst
