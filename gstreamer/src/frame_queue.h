// The bounded hand-over between the runner's thread and the element's streaming thread: each frame is
// copied once into a buffer of the element's pool, stamped and queued; what does not fit is dropped and
// counted. Driving the camera and pushing buffers downstream belong to the element.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame_layout.h"
#include "stripe_copier.h"

namespace OrvaneGst {

/// The totals a drop report carries: frames queued and dropped since `configure`, and the stamp the
/// dropped frame would have had (GST_CLOCK_TIME_NONE without a clock).
struct DropReport {
    std::uint64_t queued = 0;
    std::uint64_t dropped = 0;
    GstClockTime stamp = GST_CLOCK_TIME_NONE;
    GstClockTime duration = GST_CLOCK_TIME_NONE;
};

/// A queue of at most `capacity` filled buffers. The runner's thread calls `deliver` and never waits for
/// the streaming thread: a frame that finds the queue full, or the pool without a free buffer, is dropped
/// and counted before it is copied, and reported to the drop listener on the runner's thread, so that a
/// pipeline that holds every buffer still hears of its losses. Every method may run on any thread.
class FrameQueue {
public:
    /// What `pop` found: a buffer, a flush, a failure, or nothing within its quiet time.
    enum class Wait { Buffer, Flushing, Failed, Quiet };
    /// Hears of drops on the thread that dropped, outside the queue's lock: the first at once, then at
    /// most one report every `DropReportInterval` with the totals. Raises nothing.
    using DropListener = std::function<void(const DropReport&)>;
    /// The shortest time between two drop reports: a camera far faster than the pipeline would otherwise
    /// cost a report per frame.
    static constexpr std::chrono::milliseconds DropReportInterval{100};
    /// The longest `pop` polls for a frame before it sleeps, and the longest mean time between frames
    /// for which it does: beyond it sleeping costs less than polling.
    static constexpr std::chrono::microseconds PopSpinLimit{50};

    FrameQueue() = default;
    /// Releases the queued buffers, the pool and the clock.
    ~FrameQueue();
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    /// Sets the layout frames must have, the caps' video info, the queue's capacity (at least 1) and the
    /// threads that copy a frame (0: as many as the frame's size is worth); forgets queued buffers and
    /// resets the counters. Called while no acquisition runs.
    void configure(const FrameLayout& layout, const GstVideoInfo& info, std::size_t capacity, unsigned copyThreads);
    /// Sets who hears of drops (empty: nobody). Called while no acquisition runs.
    void setDropListener(DropListener listener);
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
    /// when none of them came within `quietAfter` (0: waits without a limit). A flush reaches a pop that
    /// polls within PopSpinLimit.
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
    /// Counts a drop; returns true, with the totals in `report`, when it is time to report.
    [[nodiscard]] bool countDropLocked(GstClockTime stamp, DropReport& report) noexcept;
    void reportDrop(const DropReport& report) const noexcept;
    [[nodiscard]] GstBuffer* takeOldestLocked() noexcept;
    void releaseAllLocked(std::vector<GstBuffer*>& released) noexcept;

    mutable std::mutex mMutex;
    std::condition_variable mReady;
    // A ring of queued buffers; its storage is sized once in configure, so queueing never allocates.
    std::vector<GstBuffer*> mRing;
    std::size_t mHead = 0;
    std::size_t mCount = 0;
    std::atomic<std::size_t> mAvailable{0};  // mCount, for a pop that polls without the lock
    unsigned mWaiters = 0;                   // pops asleep on mReady
    std::chrono::steady_clock::time_point mLastArrival;  // of the last frame delivered (under the lock)
    std::atomic<std::int64_t> mArrivalGapNs{1'000'000'000};  // the mean time between frames delivered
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
    DropListener mDropListener;
    bool mDropReported = false;
    std::chrono::steady_clock::time_point mDropReportedAt;
    std::atomic<std::uint64_t> mDropped{0};
    std::atomic<std::uint64_t> mQueued{0};
};

}  // namespace OrvaneGst
