// The bench runner library: a runner that does nothing but remember, so that what a bench measures is
// the bridge's own cost. It provides the runner factory and hands the bench the bridge's callback object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

#include "orvane/runner/orvane_runner.h"

namespace OrvaneBench {

/// A runner whose operations answer at once from what the bench programmed. Programmed before the bench
/// measures and not meant to be reprogrammed while another thread calls it.
class BenchRunner final : public OrvaneIF::IOrvaneRunner {
public:
    /// Makes a runner that would send its frames to `callback` (the bridge's callback object).
    explicit BenchRunner(OrvaneIF::IOrvaneRunnerCallback* callback) noexcept : mCallback(callback) {}

    /// Returns the callback object the bridge handed to the factory. A bench calls its `onGrabCompleted`
    /// as a runner's acquisition thread does, with arguments that stay valid for the call.
    [[nodiscard]] OrvaneIF::IOrvaneRunnerCallback& callback() const noexcept { return *mCallback; }

    /// Sets what `getCameraList` lists.
    void setCameraList(std::vector<std::string> cameras);
    /// Sets what `getCameraSetting` returns.
    void setCameraSetting(Json::Value document);
    /// Returns the value the last `setExposure` stored.
    [[nodiscard]] std::int32_t exposure() const noexcept { return mExposure; }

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
    OrvaneIF::IOrvaneRunnerCallback* const mCallback;
    std::vector<std::string> mCameraList;
    Json::Value mCameraSetting;
    OrvaneIF::VersionInfo mVersion{"OrvaneBench", {"BenchAdapter", 1, 0}};
    OrvaneIF::RunMode mRunMode = OrvaneIF::RunMode::CONTINUOUS;
    std::int32_t mExposure = 10000;
    std::int32_t mGain = 100;
};

/// Returns the live runner the factory made under `name`, or null. The runner stays valid until the
/// facade that made it is disposed. Any thread.
[[nodiscard]] BenchRunner* benchRunnerNamed(const std::string& name);

/// Runs `body` on a new thread of the runner library's own, one that never set a locale, and returns when
/// it finished: the thread a runner's frames arrive on. Whatever `body` raises is raised here again.
void runOnAcquisitionThread(const std::function<void()>& body);

}  // namespace OrvaneBench
