// The adapter: holds the runner that the runner library's factory made under a name, forwards each
// operation to it with narrow text and documents, and destroys it by that name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "orvane/runner/orvane_runner.h"

namespace OrvaneIFCli {

/// Owns a runner by name (the runner itself belongs to the factory). Each operation calls the runner
/// operation of the same name with its arguments unchanged and returns its result unchanged.
class OrvaneIFCaller {
public:
    /// Asks the factory for the runner `name`, handing it `callback`. Throws InvalidOperationException
    /// when the factory returns no runner, and passes on whatever the factory raises.
    OrvaneIFCaller(const std::string& name, OrvaneIF::IOrvaneRunnerCallback* callback);
    /// Destroys the runner by name; when this returns no callback of it can follow.
    ~OrvaneIFCaller();

    OrvaneIFCaller(const OrvaneIFCaller&) = delete;
    OrvaneIFCaller& operator=(const OrvaneIFCaller&) = delete;

    std::int32_t connectOrvane(const std::string& config);
    std::int32_t disconnectOrvane();
    std::int32_t getCameraList(std::vector<std::string>& cameraList);
    std::int32_t prepareGrab(const std::string& cameraId, const Json::Value& param);
    std::int32_t startGrab(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameCount,
                           const Json::Value& inspectParam);
    std::int32_t stopGrab(const std::string& cameraId);
    std::int32_t swtrigger(const std::string& cameraId, const std::string& imagePath);
    std::int32_t swtrigger(const std::string& cameraId);

    std::int32_t setExposure(const std::string& cameraId, std::int32_t value);
    std::int32_t getExposure(const std::string& cameraId);
    std::int32_t setGain(const std::string& cameraId, std::int32_t value);
    std::int32_t getGain(const std::string& cameraId);
    std::int32_t setCameraSetting(const std::string& cameraId, const Json::Value& param);
    Json::Value getCameraSetting(const std::string& cameraId);
    std::int32_t changeRunMode(const std::string& cameraId, const OrvaneIF::RunMode& mode);
    OrvaneIF::RunMode getRunMode(const std::string& cameraId);
    std::int32_t hookCommand(const std::string& cameraId, const Json::Value& param);
    std::string getInterfaceVersion();
    /// Formats the runner's version record as name, "_", adapter name, ".", major, ".", minor, with the
    /// classic locale's number formatting whatever the global locale is.
    std::string getAdapterVersion();
    void logging(const std::string& message);

private:
    OrvaneIF::IOrvaneRunner* mRunner = nullptr;
    std::string mRunnerName;
};

}  // namespace OrvaneIFCli
