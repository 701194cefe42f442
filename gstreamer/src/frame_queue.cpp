// The bounded hand-over of frames from the runner's thread to the streaming thread.
#include "frame_queue.h"

#include "spin_wait.h"

#include <algorithm>

namespace OrvaneGst {
namespace {

constexpr std::int64_t MaxGapNs = 1'000'000'000;  // a second: longer pauses tell nothing more

}  // namespace

FrameQueue::~FrameQueue() {
    clear();
    setPool(nullptr);
}

void FrameQueue::configure(const FrameLayout& layout, const GstVideoInfo& info, std::size_t capacity,
                           unsigned copyThreads) {
    const std::size_t bytes = layout.rowBytes() * static_cast<std::size_t>(layout.height);
    mCopier = std::make_unique<StripeCopier>(copyThreads > 0 ? copyThreads - 1 : StripeCopier::helpersFor(bytes));
    std::vector<GstBuffer*> released;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        releaseAllLocked(released);
        mRing.assign(capacity > 0 ? capacity : 1, nullptr);
        mHead = 0;
        mLayout = layout;
        mInfo = info;
        mDuration = GST_VIDEO_INFO_FPS_N(&info) > 0
                        ? gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(&info), GST_VIDEO_INFO_FPS_N(&info))
                        : GST_CLOCK_TIME_NONE;
        mFailure.clear();
        mFailed = false;
        mDropped.store(0, std::memory_order_relaxed);
        mQueued.store(0, std::memory_order_relaxed);
        mDropReported = false;
    }
    for (GstBuffer* buffer : released) gst_buffer_unref(buffer);
}

void FrameQueue::setPool(GstBufferPool* pool) {
    GstBufferPool* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        previous = mPool;
        mPool = pool != nullptr ? GST_BUFFER_POOL(gst_object_ref(pool)) : nullptr;
    }
    if (previous != nullptr) gst_object_unref(previous);
}

bool FrameQueue::hasPool() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPool != nullptr;
}

void FrameQueue::open(GstClock* clock, GstClockTime baseTime) {
    std::vector<GstBuffer*> released;
    GstClock* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Frames of an earlier run carry timestamps of a clock time that has passed.
        releaseAllLocked(released);
        previous = mClock;
        mClock = clock != nullptr ? GST_CLOCK(gst_object_ref(clock)) : nullptr;
        mBaseTime = baseTime;
        mOpen = true;
        mFirstOfRun = true;
    }
    if (previous != nullptr) gst_object_unref(previous);
    for (GstBuffer* buffer : released) gst_buffer_unref(buffer);
}

void FrameQueue::close() noexcept {
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = false;
}

void FrameQueue::clear() noexcept {
    std::vector<GstBuffer*> released;
    GstClock* clock = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = false;
        released.reserve(mCount);
        releaseAllLocked(released);
        clock = mClock;
        mClock = nullptr;
    }
    // No frame is delivered any more, so the copier's helper threads can go until the next configure.
    mCopier.reset();
    if (clock != nullptr) gst_object_unref(clock);
    for (GstBuffer* buffer : released) gst_buffer_unref(buffer);
}

void FrameQueue::deliver(std::uint32_t frameSeq, std::int32_t width, std::int32_t height, std::int32_t channels,
                         std::int32_t bitDepth, const void* pixels) noexcept {
    GstBuffer* buffer = nullptr;
    GstClockTime stamp = GST_CLOCK_TIME_NONE;
    std::size_t rowBytes = 0;
    std::size_t stride = 0;
    GstClockTime duration = GST_CLOCK_TIME_NONE;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mOpen || !mCopier) return;
        // The mean time between frames, over the last few dozen: frames that come in pairs now and then
        // (a network camera's) do not make a slow stream look fast.
        const auto arrival = std::chrono::steady_clock::now();
        const std::int64_t gap = std::min<std::int64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(arrival - mLastArrival).count(), MaxGapNs);
        const std::int64_t mean = mArrivalGapNs.load(std::memory_order_relaxed);
        mArrivalGapNs.store(mean - mean / 16 + gap / 16, std::memory_order_relaxed);
        mLastArrival = arrival;
        // Taken first, so that the stamp is the arrival, not the end of the copy.
        if (mClock != nullptr) {
            const GstClockTime now = gst_clock_get_time(mClock);
            stamp = now > mBaseTime ? now - mBaseTime : 0;
        }
        // A negative side wraps to a size no layout has, so it fails the comparison as it should.
        const FrameLayout given{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                static_cast<std::uint32_t>(channels), static_cast<std::uint32_t>(bitDepth)};
        if (given != mLayout || pixels == nullptr) {
            if (!mFailed) {
                try {
                    mFailure = "frame " + std::to_string(frameSeq) + " is " + std::to_string(width) + "x" +
                               std::to_string(height) + " with " + OrvaneClient::channelCountText(channels) + " of " +
                               std::to_string(bitDepth) + " bits" + (pixels == nullptr ? " and no pixels" : "") +
                               ", not the " + std::to_string(mLayout.width) + "x" + std::to_string(mLayout.height) +
                               " with " + OrvaneClient::channelCountText(mLayout.channels) + " of " +
                               std::to_string(mLayout.bitDepth) + " bits the caps give";
                } catch (...) {
                    // Out of memory for the text: the failure itself still ends the stream.
                }
            }
            mFailed = true;
            mOpen = false;
            mReady.notify_all();
            return;
        }
        // Dropped before the copy: a camera faster than the pipeline then costs no copy per lost frame.
        // No pool yet (negotiation has not finished), a full queue, or a pool at its bound with every
        // buffer queued here or held downstream.
        bool dropped = mPool == nullptr || mCount == mRing.size();
        if (!dropped) {
            GstBufferPoolAcquireParams params{};
            params.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
            dropped = gst_buffer_pool_acquire_buffer(mPool, &buffer, &params) != GST_FLOW_OK;
        }
        if (dropped) {
            DropReport report;
            const bool due = countDropLocked(stamp, report);
            lock.unlock();
            if (due) reportDrop(report);
            return;
        }
        rowBytes = mLayout.rowBytes();
        stride = static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&mInfo, 0));
        duration = mDuration;
    }

    // The one copy, outside the lock so that the streaming thread can take queued buffers meanwhile.
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(buffer);
        fail("a pool buffer cannot be mapped for writing");
        return;
    }
    mCopier->copy(map.data, stride, static_cast<const std::uint8_t*>(pixels), rowBytes, static_cast<std::size_t>(height));
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_PTS(buffer) = stamp;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = duration;
    GST_BUFFER_OFFSET(buffer) = frameSeq;
    GST_BUFFER_OFFSET_END(buffer) = static_cast<guint64>(frameSeq) + 1;

    GstBuffer* evicted = nullptr;  // a buffer that is not queued after all
    DropReport report;
    bool due = false;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mOpen) {
            evicted = buffer;
        } else if (mCount == mRing.size()) {
            // Only with two runner threads delivering at once: the ring filled up during the copy.
            evicted = buffer;
            due = countDropLocked(stamp, report);
        } else {
            // A new acquisition numbers its frames afresh: downstream sees a discontinuity.
            if (mFirstOfRun) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
            mFirstOfRun = false;
            mRing[(mHead + mCount) % mRing.size()] = buffer;
            ++mCount;
            mAvailable.store(mCount, std::memory_order_release);
            mQueued.fetch_add(1, std::memory_order_relaxed);
            // Only a streaming thread that went to sleep needs the system call; one that spins sees the
            // count. Woken after the unlock, so that it does not wake only to wait for the lock.
            wake = mWaiters > 0;
        }
    }
    if (wake) mReady.notify_one();
    if (evicted != nullptr) gst_buffer_unref(evicted);
    if (due) reportDrop(report);
}

bool FrameQueue::countDropLocked(GstClockTime stamp, DropReport& report) noexcept {
    const std::uint64_t dropped = mDropped.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!mDropListener) return false;
    const auto now = std::chrono::steady_clock::now();
    if (mDropReported && now - mDropReportedAt < DropReportInterval) return false;
    mDropReported = true;
    mDropReportedAt = now;
    report.queued = mQueued.load(std::memory_order_relaxed);
    report.dropped = dropped;
    report.stamp = stamp;
    report.duration = mDuration;
    return true;
}

void FrameQueue::reportDrop(const DropReport& report) const noexcept {
    // The listener is replaced only while no acquisition runs, so no frame reads it meanwhile.
    try {
        mDropListener(report);
    } catch (...) {
        // A report that cannot be made loses nothing but the report: the count stays in `dropped`.
    }
}

void FrameQueue::setDropListener(DropListener listener) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDropListener = std::move(listener);
}

void FrameQueue::fail(std::string message) noexcept {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mFailed) mFailure = std::move(message);
    mFailed = true;
    mOpen = false;
    mReady.notify_all();
}

FrameQueue::Wait FrameQueue::pop(GstBuffer*& buffer, std::string& failure, std::chrono::milliseconds quietAfter) {
    // While frames come close together, the next one is polled for rather than slept for: the runner's
    // thread then queues it without waking anyone, which costs more than the frame's copy at high rates.
    if (mArrivalGapNs.load(std::memory_order_relaxed) < std::chrono::nanoseconds(PopSpinLimit).count()) {
        (void)spinUntil([this] { return mAvailable.load(std::memory_order_acquire) > 0; }, PopSpinLimit);
    }
    std::unique_lock<std::mutex> lock(mMutex);
    const auto ready = [this] { return mFlushing || mCount > 0 || mFailed; };
    if (!ready()) {
        ++mWaiters;
        const bool woken = quietAfter.count() <= 0 ? (mReady.wait(lock, ready), true)
                                                   : mReady.wait_for(lock, quietAfter, ready);
        --mWaiters;
        if (!woken) return Wait::Quiet;
    }
    if (mFlushing) return Wait::Flushing;
    // Frames that arrived before a failure still go out first.
    if (mCount > 0) {
        buffer = takeOldestLocked();
        return Wait::Buffer;
    }
    failure = mFailure.empty() ? "the frame route failed" : mFailure;
    return Wait::Failed;
}

void FrameQueue::setFlushing(bool flushing) {
    std::lock_guard<std::mutex> lock(mMutex);
    mFlushing = flushing;
    mReady.notify_all();
}

GstBuffer* FrameQueue::takeOldestLocked() noexcept {
    GstBuffer* oldest = mRing[mHead];
    mRing[mHead] = nullptr;
    mHead = (mHead + 1) % mRing.size();
    --mCount;
    mAvailable.store(mCount, std::memory_order_release);
    return oldest;
}

void FrameQueue::releaseAllLocked(std::vector<GstBuffer*>& released) noexcept {
    while (mCount > 0) released.push_back(takeOldestLocked());
    mHead = 0;
}

}  // namespace OrvaneGst
