// The element's hold on one camera: the client layer's runner session with the camera chosen, its
// exposure, gain and run mode applied and acquisition prepared, then started, stopped and triggered.
// Frames and caps belong to others.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orvane/client/acquisition_account.h"
#include "orvane/client/runner_session.h"
#include "orvane/orvane.h"

#include "frame_layout.h"

namespace OrvaneGst {

/// What the element's properties ask of the session.
struct SessionOptions {
    std::string runnerName;
    std::string config;             ///< the connect configuration text; empty for the runner's default
    std::string configOrigin;       ///< where `config` came from, for a JSON error; empty: the property
    std::string cameraId;           ///< empty for the runner's first camera
    std::string prepareParam = "{}";
    std::string inspectParam = "{}";
    std::uint32_t scanId = 1;
    std::int32_t exposure = -1;     ///< negative: keep the camera's
    std::int32_t gain = -1;         ///< negative: keep the camera's
    OrvaneIFCli::RunMode runMode = OrvaneIFCli::RunMode::CONTINUOUS;
};

/// One runner with one chosen camera, connected and prepared on construction and disconnected and
/// disposed on destruction. Every failure is an OrvaneClient::ClientError whose text names the operation,
/// the camera (or the runner), the runner's logged reason and the result code's name. Methods run on the
/// element's state-change thread, `trigger` and `acquisition` on any thread; none runs from inside the
/// frame callback.
class CameraSession {
public:
    /// Creates the runner `options.runnerName` with frames going to `callback`, connects it, chooses the
    /// camera, applies exposure, gain and run mode, and prepares acquisition. Throws ClientError; a failed
    /// construction leaves no runner behind.
    CameraSession(const SessionOptions& options, std::shared_ptr<OrvaneIFCli::IOrvaneCallback> callback);
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    /// Returns the chosen camera's id.
    [[nodiscard]] const std::string& cameraId() const noexcept { return mCameraId; }
    /// Returns the runner's name.
    [[nodiscard]] const std::string& runnerName() const noexcept { return mRunner.runnerName(); }
    /// Returns what the runner says became of the camera's acquisition (a settings document: ask when the
    /// camera is quiet). Runs on any thread; throws what the facade raises.
    [[nodiscard]] OrvaneClient::AcquisitionAccount acquisition();
    /// Returns the camera's frame format from its settings document text `settings` (see `settings`).
    /// Throws ClientError "camera 'ID': ..." naming what they lack.
    [[nodiscard]] CameraFormat format(const std::string& settings) const;
    /// Returns the camera's settings document text. Throws ClientError.
    [[nodiscard]] std::string settings();
    /// Changes the camera's settings with the JSON object text `param` (setCameraSetting) while it does
    /// not acquire. Throws ClientError with the reason the runner logged.
    void changeSettings(const std::string& param);
    /// Starts acquisition until `stop`. Throws ClientError.
    void start();
    /// Stops acquisition; returns when no frame of the camera can follow. Throws ClientError.
    void stop();
    /// Triggers the camera by software; returns the runner's result code.
    [[nodiscard]] std::int32_t trigger();

private:
    /// Runs one step with what the facade raises put in ClientError naming the operation and the camera
    /// (the runner, before a camera is chosen).
    template <typename Step>
    void step(const char* operation, Step&& run);

    // Destroyed last: disconnects and disposes, after which no frame arrives.
    OrvaneClient::RunnerSession mRunner;
    SessionOptions mOptions;
    std::string mCameraId;
    System::String mCamera;
};

}  // namespace OrvaneGst
