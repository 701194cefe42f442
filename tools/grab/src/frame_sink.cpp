// The hand-over from the runner's threads to the writer: pool, queue and writer thread.
#include "frame_sink.h"

#include <chrono>
#include <cstring>
#include <exception>

namespace OrvaneGrab {

// Moves frames from the calling threads to one writer thread by passing buffers round a loop:
// submit takes one from the free list, fills it and queues it, and writeLoop writes it and returns
// it to the free list. One mutex guards both lists, the closing flag and the report, but is
// released during the slow copy and the write. The pool is filled before the thread starts and
// holds at least one buffer, since with none submit would wait until closing.
FrameSink::FrameSink(std::size_t poolSize, FrameWriteFunction write) : mWrite(std::move(write)) {
    if (poolSize == 0) poolSize = 1;
    mPool.reserve(poolSize);
    for (std::size_t i = 0; i < poolSize; ++i) {
        mPool.push_back(std::make_unique<StoredFrame>());
        mFree.push_back(mPool.back().get());
    }
    mWriter = std::thread([this] { writeLoop(); });
}

FrameSink::~FrameSink() { finish(); }

void FrameSink::submit(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameSeq,
                       const FrameLayout& layout, const std::uint8_t* pixels) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mFree.empty() && !mClosing) {
        // The writer is behind: the camera's thread waits here, which is what slows the camera down.
        const auto start = std::chrono::steady_clock::now();
        // Closing also ends the wait, so a caller is not left blocked once the writer stops; the
        // check below then counts its frame as failed.
        mBufferFreed.wait(lock, [this] { return !mFree.empty() || mClosing; });
        ++mReport.waited;
        mReport.waitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (mClosing) {
        if (mReport.failed++ == 0) mReport.firstFailure = "frame " + std::to_string(frameSeq) + " of camera '" +
                                                          cameraId + "' arrived after writing had finished";
        return;
    }
    // Once off the free list and not yet queued, the buffer belongs to this thread alone, which is
    // why it can be filled without the lock.
    StoredFrame* frame = mFree.front();
    mFree.pop_front();
    lock.unlock();

    // The copy runs outside the lock so that the writer and other cameras go on meanwhile.
    try {
        frame->cameraId = cameraId;
        frame->scanId = scanId;
        frame->frameSeq = frameSeq;
        frame->layout = layout;
        frame->pixels.resize(layout.byteCount());
        if (layout.byteCount() > 0) std::memcpy(frame->pixels.data(), pixels, layout.byteCount());
    } catch (...) {
        // A failed allocation must give the buffer back, or the pool would shrink by one each
        // time.
        lock.lock();
        mFree.push_back(frame);
        lock.unlock();
        mBufferFreed.notify_one();
        throw;
    }

    lock.lock();
    mQueued.push_back(frame);
    lock.unlock();
    mFrameQueued.notify_one();
}

void FrameSink::finish() noexcept {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Set under the lock so that a thread between testing its condition and going to sleep
        // cannot miss the notice.
        mClosing = true;
    }
    mFrameQueued.notify_all();
    mBufferFreed.notify_all();
    // After the first join the thread is no longer joinable, so the destructor can follow an
    // explicit call.
    if (mWriter.joinable()) mWriter.join();
}

SinkReport FrameSink::report() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mReport;
}

void FrameSink::writeLoop() {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mFrameQueued.wait(lock, [this] { return !mQueued.empty() || mClosing; });
        // Closing still writes what was queued: those frames were accepted.
        if (mQueued.empty()) return;
        StoredFrame* frame = mQueued.front();
        mQueued.pop_front();
        lock.unlock();

        std::string failure;
        try {
            mWrite(*frame);
        } catch (const std::exception& error) {
            failure = error.what();
        } catch (...) {
            failure = "unknown error while writing a frame";
        }

        lock.lock();
        if (failure.empty()) {
            ++mReport.written;
        } else if (mReport.failed++ == 0) {
            mReport.firstFailure = failure;
        }
        // The buffer goes back after a failed write too, so errors do not use up the pool.
        mFree.push_back(frame);
        mBufferFreed.notify_one();
    }
}

}  // namespace OrvaneGrab
