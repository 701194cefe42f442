// The virtual camera kind's entry point: the connect document's "virtual" entries (and those that name
// no kind) turned into virtual cameras.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera_kind.h"

namespace OrvaneCameras {

/// Holds the `kind` text of a virtual camera entry.
inline constexpr char VirtualKindName[] = "virtual";

/// Parses the virtual camera entries `entries` (see camera_kind.h). Returns their plan, whose ids are
/// every entry's own, or null with the reason in `error`. Pure; safe on any thread.
[[nodiscard]] std::unique_ptr<ICameraPlan> planVirtualCameras(const std::vector<CameraEntry>& entries,
                                                              std::string& error);

}  // namespace OrvaneCameras
