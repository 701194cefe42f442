// The element's hold on one camera through the public facade: the runner's construction, connection,
// camera choice, settings, preparation, start, stop and disposal, with every failure as one error text
// that names the operation and the camera. Frames and caps belong to others.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "orvane/orvane.h"

#include "frame_layout.h"

namespace OrvaneGst {

/// A failed step of the session; `what()` names the operation, the camera and the runner's result code.
class SessionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What the element's properties ask of the session.
struct SessionOptions {
    std::string runnerName;
    std::string config;             ///< the connect configuration text; empty for the runner's default
    std::string cameraId;           ///< empty for the runner's first camera
    std::string prepareParam = "{}";
    std::string inspectParam = "{}";
    std::uint32_t scanId = 1;
    std::int32_t exposure = -1;     ///< negative: keep the camera's
    std::int32_t gain = -1;         ///< negative: keep the camera's
    OrvaneIFCli::RunMode runMode = OrvaneIFCli::RunMode::CONTINUOUS;
};

/// One runner with one chosen camera, connected and prepared on construction and disconnected and
/// disposed on destruction. Methods run on the element's state-change thread, `trigger` on any thread;
/// none runs from inside the frame callback.
class CameraSession {
public:
    /// Creates the runner `options.runnerName` with frames going to `callback`, connects it, chooses the
    /// camera, applies exposure, gain and run mode, and prepares acquisition. Throws SessionError; a failed
    /// construction leaves no runner behind.
    CameraSession(const SessionOptions& options, std::shared_ptr<OrvaneIFCli::IOrvaneCallback> callback);
    /// Disconnects and disposes (raising nothing): no frame arrives after it.
    ~CameraSession();
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    /// Returns the chosen camera's id.
    [[nodiscard]] const std::string& cameraId() const noexcept { return mCameraId; }
    /// Returns the camera's frame layout from its settings document. Throws SessionError.
    [[nodiscard]] FrameLayout layout();
    /// Starts acquisition until `stop`. Throws SessionError.
    void start();
    /// Stops acquisition; returns when no frame of the camera can follow. Throws SessionError.
    void stop();
    /// Triggers the camera by software; returns the runner's result code.
    [[nodiscard]] std::int32_t trigger();

    /// Returns "OPERATION of SUBJECT failed with result code N (Name)".
    [[nodiscard]] static std::string failure(const std::string& operation, const std::string& subject,
                                             std::int32_t result);

private:
    void check(std::int32_t result, const char* operation) const;
    void close() noexcept;

    std::unique_ptr<OrvaneIFCli::OrvaneIFCli> mFacade;
    SessionOptions mOptions;
    std::string mCameraId;
    System::String mCamera;
    bool mConnected = false;
};

}  // namespace OrvaneGst
