// What a camera kind gives the connect document and takes from it: the entries of its kind, the cameras
// it will make of them, and the registration table of every kind. The core reads the document's top
// level; each kind reads only its own entries' keys.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "camera.h"

namespace OrvaneCameras {

/// Holds one camera entry of the connect document, as the core hands it to the entry's kind.
struct CameraEntry {
    /// The entry's keys but `kind`. When `id` is among them, the core has checked that it is a non-empty
    /// text; whether an entry needs one, or may have one, is the kind's to say.
    Json::Value keys;
    /// Names the entry in messages: "camera 'ID'", or "camera #N" (its place in `cameras`) without an id.
    std::string name;
};

/// The cameras one kind will make for a connect document: its entries parsed and checked, no device
/// opened yet. Made and used on the connecting thread.
class ICameraPlan {
public:
    virtual ~ICameraPlan() = default;

    /// Returns the ids of the cameras the plan will make for certain, in order. Cameras found only once
    /// devices are opened (by discovery) are left out; the core checks those after `make`.
    [[nodiscard]] virtual std::vector<std::string> knownIds() const = 0;

    /// Makes the cameras and appends them to `cameras`, which holds the cameras of the kinds before this
    /// one. Returns Ok, or the kind's result (BadParameter, DeviceNotFound, DeviceError, ...) with the
    /// reason in `error`; the cameras already appended are then dropped by the caller.
    [[nodiscard]] virtual ResultCode make(const CameraContext& context, std::vector<std::shared_ptr<ICamera>>& cameras,
                                         std::string& error) = 0;
};

/// Parses and checks `entries`, every entry of the document of one kind, in document order. Returns the
/// plan, or null with the reason naming the entry and the key in `error` (the connect then fails with
/// BadParameter). Opens no device; pure but for what the kind documents.
using PlanCameras = std::unique_ptr<ICameraPlan> (*)(const std::vector<CameraEntry>& entries, std::string& error);

/// Names one camera kind: the `kind` text of its entries and the function that plans their cameras.
struct CameraKind {
    const char* name;
    PlanCameras plan;
};

/// Returns every camera kind of this build, in the order their cameras are made and listed; an entry
/// without `kind` is of the first. The table is in registered_kinds.cpp, the only file of the core that
/// knows the kinds: a new kind adds its row there (and its sources to cameras/CMakeLists.txt).
[[nodiscard]] const std::vector<CameraKind>& registeredCameraKinds();

}  // namespace OrvaneCameras
