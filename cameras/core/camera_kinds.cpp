// Making the cameras of a connect configuration: the virtual cameras from the configuration's own parse,
// every other kind's entries handed to that kind, then the checks across kinds (unique ids, the limit).
#include "camera_kinds.h"

#include <set>
#include <utility>

#include "camera_config.h"
#include "virtual_camera.h"
#ifdef ORVANE_HAVE_GENICAM
#include "genicam_kind.h"
#endif

namespace OrvaneCameras {
namespace {

// Turns a connect text into a list of camera objects, or into a result code with a reason. Virtual
// cameras are built first, then the entries of other kinds are sorted by their kind text and
// passed on together, and last the whole list is checked for size and repeated ids. Everything
// gathers in a local result, so the caller's `made` changes only on success.
constexpr std::size_t MaxCameras = 64;

}  // namespace

ResultCode makeCameras(const std::string& config, const CameraContext& context, ConnectedCameras& made,
                      std::string& error) {
    ConnectConfig parsed;
    if (!parseConnectConfig(config, parsed, error)) return BadParameter;
    ConnectedCameras cameras;
    cameras.logFile = std::move(parsed.logFile);
    for (CameraConfig& camera : parsed.cameras) {
        cameras.cameras.push_back(std::make_shared<VirtualCamera>(std::move(camera), context));
    }
    std::vector<Json::Value> genicamEntries;
    for (const Json::Value& entry : parsed.otherKinds) {
        const std::string kind = entry["kind"].asString();
#ifdef ORVANE_HAVE_GENICAM
        // Entries are collected rather than made one by one, so an unknown kind later in the list
        // is refused before makeGenicamCameras is called.
        if (kind == GenicamKindName) {
            genicamEntries.push_back(entry);
            continue;
        }
        error = "unknown camera kind '" + kind + "' (kinds: \"virtual\", \"genicam\")";
#else
        error = "unknown camera kind '" + kind + "' (this build has only \"virtual\" cameras)";
#endif
        return BadParameter;
    }
#ifdef ORVANE_HAVE_GENICAM
    if (!genicamEntries.empty()) {
        const ResultCode result = makeGenicamCameras(genicamEntries, context, cameras.cameras, error);
        if (result != Ok) return result;
    }
#endif
    // Counted over all kinds together: 60 virtual cameras and 5 others make 65 and are refused.
    if (cameras.cameras.size() > MaxCameras) {
        error = "key 'cameras': " + std::to_string(cameras.cameras.size()) + " cameras, more than 64";
        return BadParameter;
    }
    std::set<std::string> ids;
    for (const std::shared_ptr<ICamera>& camera : cameras.cameras) {
        // insert reports false when the id is already in the set, so the second holder of an id is
        // the one that fails, even when the two are of different kinds.
        if (!ids.insert(camera->id()).second) {
            error = "camera '" + camera->id() + "', key 'id': duplicate id";
            return BadParameter;
        }
    }
    made = std::move(cameras);
    return Ok;
}

}  // namespace OrvaneCameras
