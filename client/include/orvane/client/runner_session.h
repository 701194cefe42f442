// An application's hold on one runner through the public facade: construction, connection, the
// camera list and choice, result checks that carry the runner's logged reason, what the runner says of a
// camera, and the disconnection and disposal on every way out. What the application does with its
// cameras belongs to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvane/bridge/orvane_callback.h"
#include "orvane/bridge/orvane_if_cli.h"
#include "orvane/client/camera_settings.h"
#include "orvane/client/frame_layout.h"
#include "orvane/client/result_check.h"
#include "orvane/client/runner_log_capture.h"

namespace OrvaneClient {

/// Returns System::String text for a UTF-8 `text`.
[[nodiscard]] inline System::String managed(const std::string& text) { return System::String::fromUtf8(text); }

/// The callback of a session that never grabs (one that lists cameras or reads the versions): frames,
/// should any come, are let go.
class IgnoringCallback final : public OrvaneIFCli::IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String&, std::int32_t, std::int32_t, const OrvaneIFCli::ImageData&,
                         const System::String&) override {}
};

/// A facade over one named runner, disposed on destruction. Connecting is a step of its own, so that
/// operations that need no connection (the versions) run without one. Use from one thread of the
/// application's own (never from a frame handler); frames arrive on the runner's threads at the callback.
class RunnerSession {
public:
    /// Creates the runner `runnerName` with frames going to `callback`. Throws ClientError "creating
    /// runner 'NAME' failed: ..." with what the facade raised.
    RunnerSession(const std::string& runnerName, std::shared_ptr<OrvaneIFCli::IOrvaneCallback> callback);
    /// Disconnects (when connected) and disposes, raising nothing: no frame arrives after it.
    ~RunnerSession();
    RunnerSession(const RunnerSession&) = delete;
    RunnerSession& operator=(const RunnerSession&) = delete;

    /// Returns the runner's name.
    [[nodiscard]] const std::string& runnerName() const noexcept { return mRunnerName; }
    /// Returns the facade, for the operations the application drives itself.
    [[nodiscard]] OrvaneIFCli::OrvaneIFCli& facade() noexcept { return *mFacade; }

    /// Connects with the configuration text `config` (empty for the runner's embedded default). Throws
    /// ResultError "connectOrvane of runner 'NAME' failed: REASON (NAME, result code N)" for a negative
    /// result, and what the facade raises. When the runner refused the text as JSON, REASON says where
    /// it broke, naming `origin` ("configuration file 'PATH'", see jsonErrorText) when given.
    void connect(const std::string& config, const std::string& origin = {});
    /// Returns the runner's camera ids in its order. Throws what the facade raises.
    [[nodiscard]] std::vector<std::string> cameraIds();
    /// Returns `wanted`, or the runner's first camera when it is empty. Throws ClientError naming an
    /// unknown camera and the runner's cameras, or saying the runner has none.
    [[nodiscard]] std::string chooseCamera(const std::string& wanted);
    /// Returns the cameras of `wanted` without repeats, or all of them when it is empty; throws as
    /// `chooseCamera` does.
    [[nodiscard]] std::vector<std::string> selectCameras(const std::vector<std::string>& wanted);

    /// Calls `call` (which returns a runner result) with standard error captured, and throws ResultError
    /// for a negative result with the reason the runner logged meanwhile: "OPERATION of camera 'ID'
    /// failed: ..." for a camera's operation, "... of runner 'NAME' ..." when `cameraId` is empty. What the
    /// runner logged otherwise goes on to standard error. Returns the result.
    template <typename Call>
    std::int32_t checked(const std::string& operation, const std::string& cameraId, Call&& call) {
        RunnerLogCapture capture;
        const std::int32_t result = call();
        if (result >= 0) return result;
        failed(result, operation, cameraId, capture.take());
    }

    /// Returns the settings document of camera `cameraId`, or a null document when it is not JSON.
    /// Throws what the facade raises.
    [[nodiscard]] Json::Value settings(const std::string& cameraId);
    /// Returns camera `cameraId`'s frame format from its settings. Throws ClientError "camera 'ID': ..."
    /// naming what the settings lack.
    [[nodiscard]] CameraFormat cameraFormat(const std::string& cameraId);

    /// Disconnects and disposes now; a negative disconnection result is thrown as ResultError after the
    /// facade is disposed. Later calls do nothing.
    void close();

private:
    [[nodiscard]] std::string reasonOf(const std::string& operation, const std::string& cameraId,
                                       const std::string& logText) const;
    [[noreturn]] void failed(std::int32_t result, const std::string& operation, const std::string& cameraId,
                             const std::string& logText) const;

    std::string mRunnerName;
    std::unique_ptr<OrvaneIFCli::OrvaneIFCli> mFacade;
    bool mConnected = false;
    bool mClosed = false;
};

}  // namespace OrvaneClient
