// The bounded hand-over of frames from the runner's thread to the streaming thread.
#include "frame_queue.h"

namespace OrvaneGst {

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
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mOpen || !mCopier) return;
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
        if (mPool == nullptr) {
            countDrop();  // negotiation has not finished yet
            return;
        }
        if (mCount == mRing.size()) {
            // Dropped before the copy: a camera faster than the pipeline then costs no copy per lost frame.
            countDrop();
            return;
        }
        GstBufferPoolAcquireParams params{};
        params.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
        if (gst_buffer_pool_acquire_buffer(mPool, &buffer, &params) != GST_FLOW_OK) {
            countDrop();  // every buffer is queued here or held downstream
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
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mOpen) {
            evicted = buffer;
        } else if (mCount == mRing.size()) {
            // Only with two runner threads delivering at once: the ring filled up during the copy.
            evicted = buffer;
            countDrop();
        } else {
            // A new acquisition numbers its frames afresh: downstream sees a discontinuity.
            if (mFirstOfRun) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
            mFirstOfRun = false;
            mRing[(mHead + mCount) % mRing.size()] = buffer;
            ++mCount;
            mQueued.fetch_add(1, std::memory_order_relaxed);
            mReady.notify_one();
        }
    }
    if (evicted != nullptr) gst_buffer_unref(evicted);
}

void FrameQueue::fail(std::string message) noexcept {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mFailed) mFailure = std::move(message);
    mFailed = true;
    mOpen = false;
    mReady.notify_all();
}

FrameQueue::Wait FrameQueue::pop(GstBuffer*& buffer, std::string& failure, std::chrono::milliseconds quietAfter) {
    std::unique_lock<std::mutex> lock(mMutex);
    const auto ready = [this] { return mFlushing || mCount > 0 || mFailed; };
    if (quietAfter.count() <= 0) {
        mReady.wait(lock, ready);
    } else if (!mReady.wait_for(lock, quietAfter, ready)) {
        return Wait::Quiet;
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
    return oldest;
}

void FrameQueue::releaseAllLocked(std::vector<GstBuffer*>& released) noexcept {
    while (mCount > 0) released.push_back(takeOldestLocked());
    mHead = 0;
}

}  // namespace OrvaneGst
