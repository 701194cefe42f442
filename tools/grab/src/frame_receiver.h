// The tool's callback: takes each frame on the runner's thread, measures it, and hands a copy to the
// frame sink. Driving the runner and printing the results belong to others.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvane/bridge/orvane_callback.h"

#include "frame_sink.h"
#include "grab_statistics.h"
#include "latency_histogram.h"

namespace OrvaneGrab {

/// What one camera's frames looked like on arrival.
struct CameraTally {
    std::uint64_t received = 0;
    std::uint64_t lost = 0;         ///< frame numbers skipped
    std::uint64_t nextFrameSeq = 0; ///< one past the highest frame number seen
    std::uint64_t bytes = 0;
    std::uint64_t unwritable = 0;   ///< frames whose layout or address the tool cannot store
    std::string firstUnwritable;
    double firstArrivalSeconds = 0; ///< since the receiver's start time
    double lastArrivalSeconds = 0;
    LatencyHistogram latencies;     ///< arrival minus the frame's `timestampNs`, of each frame that has one
};

/// How far one camera has come, cheap to ask while it grabs.
struct CameraProgress {
    std::uint64_t received = 0;
    std::uint64_t nextFrameSeq = 0;
};

/// When the follower of a grab wants to hear of one camera's frames: once it has received this many, or
/// its frame numbers reach this far. The largest value means never.
struct FrameWake {
    std::uint64_t received = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t nextFrameSeq = std::numeric_limits<std::uint64_t>::max();
};

/// Receives the frames of the cameras named in `begin`; frames of other cameras are ignored. With a sink,
/// every frame the tool can store is copied into it (waiting when its pool is empty); without one, frames
/// are only counted. Safe for callbacks on several runner threads at once.
class FrameReceiver final : public OrvaneIFCli::IOrvaneCallback {
public:
    FrameReceiver() = default;

    /// Prepares tallies for `cameraIds`; `sink` (may be null) must outlive every callback, and `start` is
    /// the time arrivals are measured from. Called once, before any of these cameras starts grabbing
    /// (starting an acquisition is what publishes the tallies to the runner's threads).
    void begin(const std::vector<std::string>& cameraIds, FrameSink* sink, std::chrono::steady_clock::time_point start);

    /// Takes one frame on the runner's thread. Raises nothing: a frame it cannot store is counted.
    void OnGrabCompleted(const System::String& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                         const OrvaneIFCli::ImageData& imageData, const System::String& extraData) override;

    /// Returns a copy of the tally of camera `index` (in the constructor's order).
    [[nodiscard]] CameraTally tally(std::size_t index) const;
    /// Returns how far camera `index` has come, without copying its tally.
    [[nodiscard]] CameraProgress progress(std::size_t index) const;
    /// Waits until a camera reached what `wakes` (one per camera, in `begin`'s order) asks for, or until
    /// `deadline`; returns at once when one already has. Only the frame that reaches it pays for the
    /// wake-up, so the frames in between cost nothing. Call from one thread at a time.
    void waitForFrames(const std::vector<FrameWake>& wakes, std::chrono::steady_clock::time_point deadline);
    /// Ends the current (or the next) `waitForFrames` early, as a frame that reaches its wake would. Safe
    /// on any thread.
    void interruptWait() { wake(); }

    /// Returns the frames received from all cameras.
    [[nodiscard]] std::uint64_t totalReceived() const noexcept { return mTotalReceived.load(); }
    /// Returns the frames lost (numbers skipped) by all cameras.
    [[nodiscard]] std::uint64_t totalLost() const noexcept { return mTotalLost.load(); }

private:
    struct Camera {
        std::string id;
        mutable std::mutex mutex;
        CameraTally tally;
        FrameSequence sequence;
        std::atomic<std::uint64_t> wakeReceived{std::numeric_limits<std::uint64_t>::max()};
        std::atomic<std::uint64_t> wakeNextFrameSeq{std::numeric_limits<std::uint64_t>::max()};
    };

    Camera* find(const System::String& cameraId) const;
    void wake();

    void store(Camera& camera, std::int32_t scanId, std::int32_t frameSeq,
               const OrvaneIFCli::ImageData& imageData);

    std::map<std::string, std::size_t> mIndexOf;
    std::map<std::u16string, std::size_t, std::less<>> mIndexOfUnits;  ///< the same ids, as the facade gives them
    std::vector<std::unique_ptr<Camera>> mCameras;
    FrameSink* mSink = nullptr;
    std::chrono::steady_clock::time_point mStart;
    std::atomic<std::uint64_t> mTotalReceived{0};
    std::atomic<std::uint64_t> mTotalLost{0};
    std::atomic<bool> mWoken{false};
    std::mutex mWakeMutex;
    std::condition_variable mWakeUp;
};

}  // namespace OrvaneGrab
