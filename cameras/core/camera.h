// The camera-kind interface: what the runner asks of every camera, whatever its kind (virtual, GenICam),
// and what a camera borrows from its runner. Finding cameras by id and the callback-thread refusals
// belong to the runner; acquiring and delivering frames belong to each kind.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <json/value.h>

#include "orvane/runner/orvane_runner.h"
#include "orvane/cameras/result_codes.h"
#include "runner_log.h"

namespace OrvaneCameras {

/// Holds what a camera borrows from its runner, which outlives every camera it made.
struct CameraContext {
    /// Names the runner, so that the runner can tell its acquisition threads from others. A camera marks
    /// every thread that calls the callback with it (CallbackThreadMark).
    const void* owner = nullptr;
    /// Receives the frames; may be null (frames are then made and counted, not delivered).
    OrvaneIF::IOrvaneRunnerCallback* callback = nullptr;
    /// Takes the camera's log lines; never null.
    RunnerLog* log = nullptr;
    /// Set by a camera's `raiseOnNextCall` command: the runner's next call raises. Never null.
    std::atomic<bool>* raiseOnNextCall = nullptr;
};

/// A camera of any kind, as the runner drives it. Every operation is safe on any thread at any time,
/// from inside the runner's callback too, except `stop` and `retire`, which wait for the camera's
/// acquisition thread and so must not run on it. Results are ResultCode codes (0 or negative).
class ICamera {
public:
    virtual ~ICamera() = default;

    /// Returns the camera's id, as getCameraList reports it.
    [[nodiscard]] virtual const std::string& id() const noexcept = 0;

    /// Readies the camera for acquisition with the keys of `param` (null or an object).
    [[nodiscard]] virtual ResultCode prepare(const Json::Value& param) = 0;
    /// Starts delivering `frameCount` frames (0 = until stopped) of scan `scanId`.
    [[nodiscard]] virtual ResultCode start(std::uint32_t scanId, std::uint32_t frameCount) = 0;
    /// Ends the acquisition; returns when no callback of this camera can follow.
    virtual void stop() = 0;
    /// Stops as `stop` does and refuses every later start (the runner forgets the camera).
    virtual void retire() = 0;

    /// Triggers one frame by software.
    [[nodiscard]] virtual ResultCode softwareTrigger() = 0;
    /// Delivers the image file at `path` as one frame, where the kind can.
    [[nodiscard]] virtual ResultCode imageTrigger(const std::string& path) = 0;

    /// Sets the exposure in µs.
    [[nodiscard]] virtual ResultCode setExposure(std::int32_t value) = 0;
    /// Returns the exposure in µs, or a negative result code.
    [[nodiscard]] virtual std::int32_t exposure() const = 0;
    /// Sets the gain in the kind's documented integer unit.
    [[nodiscard]] virtual ResultCode setGain(std::int32_t value) = 0;
    /// Returns the gain in the kind's integer unit, or a negative result code.
    [[nodiscard]] virtual std::int32_t gain() const = 0;

    /// Changes the settings named in object `param`.
    [[nodiscard]] virtual ResultCode applySettings(const Json::Value& param) = 0;
    /// Returns the camera's settings document.
    [[nodiscard]] virtual Json::Value describe() const = 0;

    /// Changes the run mode.
    [[nodiscard]] virtual ResultCode changeRunMode(OrvaneIF::RunMode mode) = 0;
    /// Returns the run mode.
    [[nodiscard]] virtual OrvaneIF::RunMode runMode() const = 0;

    /// Runs the command document `param` of hookCommand.
    [[nodiscard]] virtual ResultCode hookCommand(const Json::Value& param) = 0;
};

}  // namespace OrvaneCameras
