// The GenICam camera kind's entry point: the connect document's "genicam" entries turned into
// cameras. Includes no Aravis header, so that the shared machinery can name the kind without Aravis.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera_kind.h"

namespace OrvaneCameras {

/// Holds the `kind` text of a GenICam camera entry.
inline constexpr char GenicamKindName[] = "genicam";

/// Parses the "genicam" camera entries `entries` (see camera_kind.h) without touching Aravis' devices.
/// Returns their plan, or null with the reason in `error` for a bad key. The plan's ids are those of the
/// named entries (their `id`, or the value of `deviceId`, `serial` or `address`); its `make` opens the
/// named devices in the order given, then adds those that discovery entries find (skipping devices
/// already opened), one camera per device, and returns Ok, BadParameter (a refused `settings`),
/// DeviceNotFound when a named device is not there, or DeviceError when one cannot be opened. Finding
/// devices takes Aravis' discovery time (about a second on a network). Connecting thread.
[[nodiscard]] std::unique_ptr<ICameraPlan> planGenicamCameras(const std::vector<CameraEntry>& entries,
                                                              std::string& error);

}  // namespace OrvaneCameras
