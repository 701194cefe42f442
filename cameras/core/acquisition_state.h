// What happened to a camera's acquisition, told the same way by every kind: the phase it is in, why it
// ended, and the frame timeout after which a stream that delivers nothing is called silent. Each kind sets
// the phase at its transitions; the settings document carries it to the front ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include <json/value.h>

#include "orvane/runner/orvane_runner.h"

namespace OrvaneCameras {

/// Where a camera's acquisition stands.
enum class AcquisitionPhase {
    Idle,        ///< never started, or ended by stopGrab
    Grabbing,    ///< started, frames arriving (or none expected yet)
    Ended,       ///< ended by itself: its frame count was sent
    DeviceLost,  ///< ended by itself: the device vanished
    Silent,      ///< still started, but no frame came for the frame timeout
    Failed,      ///< ended by itself: the runner could not go on (the reason says why)
};

/// Returns the phase's name in the settings document: "idle", "grabbing", "ended", "deviceLost", "silent",
/// "failed".
[[nodiscard]] const char* phaseName(AcquisitionPhase phase) noexcept;

/// One camera's acquisition phase and its reason. Set only at transitions (start, end, loss, silence),
/// never per frame, under a lock of its own that is held for nothing else. Safe on any thread.
class AcquisitionState {
public:
    /// Marks a new acquisition as grabbing, its reason cleared.
    void begin();
    /// Sets `phase` with the reason `reason` (a sentence without the camera's name; may be empty).
    void set(AcquisitionPhase phase, std::string reason);
    /// Returns the phase.
    [[nodiscard]] AcquisitionPhase phase() const;

    /// Adds the object `acquisition` to the settings document: `state`, `frames` (delivered), `missing`
    /// (frames the device sent that were not delivered), `reason` and `frameTimeout` (ms; 0: none).
    void describeInto(Json::Value& document, std::uint64_t frames, std::uint64_t missing,
                      std::chrono::milliseconds frameTimeout) const;

private:
    mutable std::mutex mMutex;
    AcquisitionPhase mPhase = AcquisitionPhase::Idle;
    std::string mReason;
};

/// The longest a free-running camera may go without a frame, when its frame timeout is derived: ten
/// frame intervals, but never less than one second (a stream's first frame takes its start-up). A frame's
/// interval is the longer of the frame rate's period and the exposure: a camera cannot send frames faster
/// than it exposes them, whatever its frame rate says.
inline constexpr std::chrono::milliseconds ShortestDerivedFrameTimeout{1000};
inline constexpr int FrameIntervalsBeforeSilence = 10;
/// The frame timeout a setting may give, in ms: up to a day.
inline constexpr std::int64_t LongestFrameTimeoutMs = 86'400'000;

/// Returns the frame timeout of an acquisition: `setting` (ms) when it is positive; otherwise, derived, in
/// CONTINUOUS mode from the frame interval, the longer of `frameRate`'s period (frames per second) and
/// `exposureUs` (µs), each 0 or less when the camera has none (neither: the shortest derived timeout), and
/// none (0) in the trigger modes, whose frames wait on triggers.
[[nodiscard]] std::chrono::milliseconds frameTimeoutOf(std::int64_t setting, OrvaneIF::RunMode mode,
                                                       double frameRate, double exposureUs) noexcept;

/// Reads the `frameTimeout` key's value (ms, 0 = derived, up to LongestFrameTimeoutMs) into `ms`; tells
/// whether it was one.
[[nodiscard]] bool readFrameTimeout(const Json::Value& value, std::int64_t& ms) noexcept;

}  // namespace OrvaneCameras
