// The connect document: its top level (keys, the log file, the camera entries, their kinds and ids, the
// limits) and making its cameras, each entry by its kind. The runner knows the kinds only through here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera.h"

namespace OrvaneCameras {

/// Holds what a connect text asks for: its cameras, of every kind, and its log file (empty for standard
/// error).
struct ConnectedCameras {
    std::vector<std::shared_ptr<ICamera>> cameras;
    std::string logFile;
};

/// Holds the most cameras one connect may make, of every kind together.
inline constexpr std::size_t MaxCameras = 64;

/// Makes the cameras connect text `config` names (blank text: the embedded default), every kind's in
/// the order of the registration table (virtual first), each kind's in the order given. Every entry is
/// parsed by its kind and the ids are checked before any device is opened. Returns Ok, BadParameter
/// with the reason in `error` (invalid JSON, a bad key, an unknown kind, a duplicate id, more than 64
/// cameras), or the result of a kind that could not open a device it names (DeviceNotFound,
/// DeviceError). Runs on the connecting thread; opening a device may take that kind's discovery time.
[[nodiscard]] ResultCode makeCameras(const std::string& config, const CameraContext& context, ConnectedCameras& made,
                                    std::string& error);

}  // namespace OrvaneCameras
