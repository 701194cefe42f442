// The hand-over from the runner's threads to the writer: a small pool of reusable frame buffers and one
// writer thread. What a frame is written as (an image file) is the write function's business.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "writable_layout.h"

namespace OrvaneGrab {

/// One frame copied out of the runner's buffer, with what identifies it.
struct StoredFrame {
    std::string cameraId;
    std::uint32_t scanId = 0;
    std::uint32_t frameSeq = 0;
    FrameLayout layout;
    std::vector<std::uint8_t> pixels;
};

/// Writes one frame; raises std::exception to report that it could not. Runs on the writer thread.
using FrameWriteFunction = std::function<void(const StoredFrame&)>;

/// What became of the frames handed to a sink.
struct SinkReport {
    std::uint64_t written = 0;
    std::uint64_t failed = 0;
    std::string firstFailure;  ///< the message of the first frame that failed, empty when none did
    std::uint64_t waited = 0;  ///< frames that found every buffer taken and waited for the writer
    double waitSeconds = 0;    ///< the time those frames waited, in all
};

/// Copies frames into a pool of `poolSize` buffers and writes them, in the order they came, on a thread of
/// its own. A frame that finds no free buffer waits for the writer instead of being dropped, so a writer
/// that falls behind slows the cameras down. Buffers keep their memory between frames.
class FrameSink {
public:
    /// Starts the writer thread. `poolSize` is at least 1. Throws std::system_error when no thread starts.
    FrameSink(std::size_t poolSize, FrameWriteFunction write);
    /// Finishes as `finish()` does.
    ~FrameSink();
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    /// Copies the frame at `pixels` (`layout.byteCount()` bytes) into a free buffer, waiting for one, and
    /// queues it for the writer. Safe from any thread; the pixels may be reused once it returns. Throws
    /// std::bad_alloc; a frame submitted after `finish()` is counted as failed.
    void submit(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameSeq,
                const FrameLayout& layout, const std::uint8_t* pixels);

    /// Writes every queued frame, then stops and joins the writer. Later calls do nothing. Every producer
    /// stops before it (the runner is stopped first): a frame submitted afterwards is not written.
    void finish() noexcept;

    /// Returns the counts so far (final after `finish()`).
    [[nodiscard]] SinkReport report() const;

private:
    void writeLoop();

    FrameWriteFunction mWrite;
    std::vector<std::unique_ptr<StoredFrame>> mPool;
    mutable std::mutex mMutex;
    std::condition_variable mBufferFreed;
    std::condition_variable mFrameQueued;
    std::deque<StoredFrame*> mFree;
    std::deque<StoredFrame*> mQueued;
    bool mClosing = false;
    SinkReport mReport;
    std::thread mWriter;  // last, so it starts after everything it uses exists
};

}  // namespace OrvaneGrab
