// The runner: the runner interface over a table of cameras of any kind, the connect configuration,
// the version records and the injected call fault. The registry of runners by name belongs to the factory.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "orvane/runner/orvane_runner.h"
#include "runner_log.h"
#include "camera.h"

namespace OrvaneCameras {

/// A runner with cameras of any kind (ICamera). Every operation is safe on any thread, from a callback too,
/// except the two that wait for acquisition threads (`stopGrab`, `disconnectOrvane`), which refuse with
/// FromCallback on an acquisition thread of any runner of this library: a callback never waits for a
/// callback thread, so no two callbacks can wait for each other. The runner's lock is never held while a
/// camera is stopped or a callback runs.
class CameraRunner final : public OrvaneIF::IOrvaneRunner {
public:
    /// Makes an unconnected runner named `name` that delivers frames to `callback` (may be null).
    CameraRunner(std::string name, OrvaneIF::IOrvaneRunnerCallback* callback);
    /// Stops every camera as `shutDown` does.
    ~CameraRunner();
    CameraRunner(const CameraRunner&) = delete;
    CameraRunner& operator=(const CameraRunner&) = delete;

    /// Stops every camera, waiting for callbacks under way, and forgets them; no callback follows. Must not
    /// run on an acquisition thread.
    void shutDown();

    /// Writes one line to the runner's log.
    void writeLog(const std::string& message) noexcept { mLog.write(message); }

    /// The runner operations, each as docs/virtual_cameras.md tells it: a result code (0 or negative) or the
    /// value asked for. Each may raise std::runtime_error("injected fault") once after `raiseOnNextCall`.
    std::int32_t connectOrvane(const std::string& config) override;
    std::int32_t disconnectOrvane() override;
    std::string getInterfaceVersion() override;
    const OrvaneIF::VersionInfo& getAdapterVersion() override;
    std::int32_t getCameraList(std::vector<std::string>& cameraList) override;
    std::int32_t prepareGrab(const std::string& cameraId, const Json::Value& param) override;
    std::int32_t startGrab(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameCount,
                           const Json::Value& inspectParam) override;
    std::int32_t stopGrab(const std::string& cameraId) override;
    std::int32_t swtrigger(const std::string& cameraId, const std::string& imagePath) override;
    std::int32_t swtrigger(const std::string& cameraId) override;
    std::int32_t setExposure(const std::string& cameraId, std::int32_t value) override;
    std::int32_t getExposure(const std::string& cameraId) override;
    std::int32_t setGain(const std::string& cameraId, std::int32_t value) override;
    std::int32_t getGain(const std::string& cameraId) override;
    std::int32_t setCameraSetting(const std::string& cameraId, const Json::Value& param) override;
    Json::Value getCameraSetting(const std::string& cameraId) override;
    std::int32_t changeRunMode(const std::string& cameraId, const OrvaneIF::RunMode& mode) override;
    OrvaneIF::RunMode getRunMode(const std::string& cameraId) override;
    std::int32_t hookCommand(const std::string& cameraId, const Json::Value& param) override;
    void logging(const std::string& message) override;

private:
    void raiseIfAsked();
    [[nodiscard]] std::shared_ptr<ICamera> findCamera(const std::string& cameraId, std::int32_t& result) const;
    [[nodiscard]] std::vector<std::shared_ptr<ICamera>> takeCameras();

    const std::string mName;
    OrvaneIF::IOrvaneRunnerCallback* const mCallback;
    RunnerLog mLog;
    const OrvaneIF::VersionInfo mVersion;
    std::atomic<bool> mRaiseOnNextCall{false};

    // Guards the connection and the camera table. Cameras are shared out of it, so an operation under way
    // keeps its camera alive while a disconnect forgets it.
    mutable std::mutex mMutex;
    bool mConnected = false;
    std::vector<std::shared_ptr<ICamera>> mCameras;
};

}  // namespace OrvaneCameras
