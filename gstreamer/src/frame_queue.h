// The bounded hand-over between the runner's thread and the element's streaming thread: each frame is
// copied once into a buffer of the element's pool, stamped and queued; what does not fit is dropped and
// counted. Driving the camera and pushing buffers downstream belong to the element.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frame_layout.h"
#include "stripe_copier.h"

namespace OrvaneGst {

/// A queue of at most `capacity` filled buffers. The runner's thread calls `deliver` and never waits for
/// the streaming thread: a frame that finds the queue full, or the pool without a free buffer, is dropped
/// and counted before it is copied. Every method may run on any thread.
class FrameQueue {
public:
    /// What `pop` found: a buffer, a flush, a failure, or nothing within its quiet time.
    enum class Wait { Buffer, Flushing, Failed, Quiet };

    FrameQueue() = default;
    /// Releases the queued buffers, the pool and the clock.
    ~FrameQueue();
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    /// Sets the layout frames must have, the caps' video info, the queue's capacity (at least 1) and the
    /// threads that copy a frame (0: as many as the frame's size is worth); forgets queued buffers and
    /// resets the counters. Called while no acquisition runs.
    void configure(const FrameLayout& layout, const GstVideoInfo& info, std::size_t capacity, unsigned copyThreads);
    /// Sets the pool frames are copied into (the queue takes a reference; null releases it).
    void setPool(GstBufferPool* pool);
    /// Opens the queue for frames stamped with `clock` (may be null: no timestamps) less `baseTime`.
    void open(GstClock* clock, GstClockTime baseTime);
    /// Closes the queue: later frames are ignored, uncounted; queued buffers stay for `pop`.
    void close() noexcept;
    /// Closes the queue, releases its buffers, the clock and the copy's helper threads. Called when no
    /// frame can be delivered any more (the runner is disposed).
    void clear() noexcept;

    /// Copies one frame into a pool buffer and queues it; runs on the runner's thread for the duration of
    /// its callback. A frame whose layout differs from the configured one fails the queue.
    void deliver(std::uint32_t frameSeq, std::int32_t width, std::int32_t height, std::int32_t channels,
                 std::int32_t bitDepth, const void* pixels) noexcept;
    /// Records a failure `message`; `pop` reports the first one.
    void fail(std::string message) noexcept;

    /// Waits for a buffer (the caller owns it), a flush or a failure (its text in `failure`); returns Quiet
    /// when none of them came within `quietAfter` (0: waits without a limit).
    [[nodiscard]] Wait pop(GstBuffer*& buffer, std::string& failure,
                           std::chrono::milliseconds quietAfter = std::chrono::milliseconds(0));
    /// Makes `pop` return Flushing now and until it is called with false.
    void setFlushing(bool flushing);

    /// Returns true when a pool is set.
    [[nodiscard]] bool hasPool() const;
    /// Returns the frames dropped since `configure`.
    [[nodiscard]] std::uint64_t dropped() const noexcept { return mDropped.load(std::memory_order_relaxed); }
    /// Returns the frames queued since `configure`.
    [[nodiscard]] std::uint64_t queued() const noexcept { return mQueued.load(std::memory_order_relaxed); }

private:
    void countDrop() noexcept { mDropped.fetch_add(1, std::memory_order_relaxed); }
    [[nodiscard]] GstBuffer* takeOldestLocked() noexcept;
    void releaseAllLocked(std::vector<GstBuffer*>& released) noexcept;

    mutable std::mutex mMutex;
    std::condition_variable mReady;
    // A ring of queued buffers; its storage is sized once in configure, so queueing never allocates.
    std::vector<GstBuffer*> mRing;
    std::size_t mHead = 0;
    std::size_t mCount = 0;
    FrameLayout mLayout;
    GstVideoInfo mInfo{};
    GstBufferPool* mPool = nullptr;
    GstClock* mClock = nullptr;
    GstClockTime mBaseTime = 0;
    GstClockTime mDuration = GST_CLOCK_TIME_NONE;
    bool mOpen = false;
    bool mFirstOfRun = false;
    bool mFlushing = false;
    bool mFailed = false;
    std::string mFailure;  // may stay empty when there was no memory for the text
    // Used by the runner's thread alone, outside the lock; replaced only while no acquisition runs.
    std::unique_ptr<StripeCopier> mCopier;
    std::atomic<std::uint64_t> mDropped{0};
    std::atomic<std::uint64_t> mQueued{0};
};

}  // namespace OrvaneGst
