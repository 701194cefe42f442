// The camera kinds a connect configuration may name, and the one place that makes cameras of each kind
// from it. The runner knows the kinds only through this file.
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

/// Makes the cameras connect text `config` names (blank text: the embedded default), every kind's in
/// the order of the kinds (virtual first), each kind's in the order given. Returns Ok, BadParameter with
/// the reason in `error` (a bad key, an unknown kind, a duplicate id, more than 64 cameras), or the result
/// of a kind that could not open a device it names (DeviceNotFound, DeviceError). Runs on the connecting
/// thread; opening a device may take that kind's discovery time.
[[nodiscard]] ResultCode makeCameras(const std::string& config, const CameraContext& context, ConnectedCameras& made,
                                    std::string& error);

}  // namespace OrvaneCameras
