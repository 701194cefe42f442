// The GenICam camera kind's entry point: the connect configuration's "genicam" entries turned into
// cameras. Includes no Aravis header, so that the shared machinery can name the kind without Aravis.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "camera.h"

namespace OrvaneCameras {

/// Holds the `kind` text of a GenICam camera entry.
inline constexpr char GenicamKindName[] = "genicam";

/// Opens the devices that the "genicam" camera entries `entries` name, in the order given, then adds
/// those that discovery entries find (skipping devices already opened), and appends one camera per
/// device to `cameras`. Returns Ok, BadParameter for a bad key (with the reason in `error`),
/// DeviceNotFound when a named device is not there, or DeviceError when one cannot be opened. Runs on
/// the connecting thread; finding devices takes Aravis' discovery time (about a second on a network).
[[nodiscard]] ResultCode makeGenicamCameras(const std::vector<Json::Value>& entries, const CameraContext& context,
                                           std::vector<std::shared_ptr<ICamera>>& cameras, std::string& error);

}  // namespace OrvaneCameras
