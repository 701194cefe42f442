// The tool's callback: takes each frame on the runner's thread, measures it, and hands a copy to the
// frame sink. Driving the runner and printing the results belong to others.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvane/bridge/orvane_callback.h"

#include "frame_sink.h"
#include "grab_statistics.h"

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
    std::vector<std::int64_t> latenciesNs;  ///< arrival minus the frame's `timestampNs`, per frame that has one
};

/// How far one camera has come, cheap to ask while it grabs.
struct CameraProgress {
    std::uint64_t received = 0;
    std::uint64_t nextFrameSeq = 0;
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
    /// Returns the frames received from all cameras.
    [[nodiscard]] std::uint64_t totalReceived() const noexcept { return mTotalReceived.load(); }

private:
    struct Camera {
        mutable std::mutex mutex;
        CameraTally tally;
        FrameSequence sequence;
    };

    void store(Camera& camera, const std::string& cameraId, std::int32_t scanId, std::int32_t frameSeq,
               const OrvaneIFCli::ImageData& imageData);

    std::map<std::string, std::size_t> mIndexOf;
    std::vector<std::unique_ptr<Camera>> mCameras;
    FrameSink* mSink = nullptr;
    std::chrono::steady_clock::time_point mStart;
    std::atomic<std::uint64_t> mTotalReceived{0};
};

}  // namespace OrvaneGrab
