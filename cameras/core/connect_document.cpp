// Reading the connect document's top level and handing each camera entry to its kind; the checks across
// kinds (unique ids, the camera limit) are made here, once.
#include "connect_document.h"

#include <set>
#include <utility>

#include <json/reader.h>

#include "camera_kind.h"
#include "orvane/cameras/result_codes.h"

namespace OrvaneCameras {
namespace {

bool isBlank(const std::string& text) noexcept {
    for (const char character : text) {
        if (character != ' ' && character != '\t' && character != '\n' && character != '\r') return false;
    }
    return true;
}

bool readDocument(const std::string& text, Json::Value& root, std::string& error) {
    const std::string& source = isBlank(text) ? std::string(DefaultConfigText) : text;
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string parseErrors;
    try {
        if (!reader->parse(source.data(), source.data() + source.size(), &root, &parseErrors)) {
            error = "invalid JSON: " + parseErrors;
            return false;
        }
    } catch (const Json::Exception& tooDeep) {
        // The strict reader raises, rather than reports, a text nested deeper than its stack limit.
        error = std::string("invalid JSON: ") + tooDeep.what();
        return false;
    }
    if (!root.isObject()) {
        error = "the configuration must be a JSON object";
        return false;
    }
    return true;
}

bool readLogFile(const Json::Value& root, std::string& logFile, std::string& error) {
    for (const std::string& key : root.getMemberNames()) {
        if (key != "cameras" && key != "logFile") {
            error = "unknown top-level key '" + key + "'";
            return false;
        }
    }
    if (!root.isMember("logFile")) return true;
    const Json::Value& value = root["logFile"];
    if (!value.isString() || value.asString().empty()) {
        error = "key 'logFile': expected a non-empty path";
        return false;
    }
    // The system would open the path only up to its first NUL.
    if (value.asString().find('\0') != std::string::npos) {
        error = "key 'logFile': the path holds a NUL character";
        return false;
    }
    logFile = value.asString();
    return true;
}

std::string unknownKindError(const std::string& kind) {
    const std::vector<CameraKind>& kinds = registeredCameraKinds();
    if (kinds.size() == 1) {
        return "unknown camera kind '" + kind + "' (this build has only \"" + kinds[0].name + "\" cameras)";
    }
    std::string names;
    for (const CameraKind& known : kinds) names += (names.empty() ? "\"" : ", \"") + std::string(known.name) + "\"";
    return "unknown camera kind '" + kind + "' (kinds: " + names + ")";
}

// Sorts the entries of `cameras` by kind (one list per row of the table), checking what every entry has
// in common: an object, a known kind, an id that is a non-empty text when given.
bool sortByKind(const Json::Value& cameras, std::vector<std::vector<CameraEntry>>& byKind, std::string& error) {
    const std::vector<CameraKind>& kinds = registeredCameraKinds();
    byKind.assign(kinds.size(), {});
    for (Json::ArrayIndex index = 0; index < cameras.size(); ++index) {
        const Json::Value& entry = cameras[index];
        const std::string place = "camera #" + std::to_string(index);
        if (!entry.isObject()) {
            error = place + ": expected an object";
            return false;
        }
        const Json::Value& id = entry["id"];
        // Named by its id in messages about its other keys, whichever order they come in.
        CameraEntry sorted{entry, id.isString() && !id.asString().empty() ? "camera '" + id.asString() + "'" : place};
        if (entry.isMember("id") && !(id.isString() && !id.asString().empty())) {
            error = sorted.name + ", key 'id': expected a non-empty text";
            return false;
        }
        std::size_t kind = 0;
        if (entry.isMember("kind")) {
            if (!entry["kind"].isString()) {
                error = sorted.name + ", key 'kind': expected a text naming the camera's kind";
                return false;
            }
            const std::string name = entry["kind"].asString();
            while (kind < kinds.size() && name != kinds[kind].name) ++kind;
            if (kind == kinds.size()) {
                error = unknownKindError(name);
                return false;
            }
            sorted.keys.removeMember("kind");
        }
        byKind[kind].push_back(std::move(sorted));
    }
    return true;
}

bool checkUniqueIds(const std::vector<std::string>& ids, std::string& error) {
    std::set<std::string> seen;
    for (const std::string& id : ids) {
        if (!seen.insert(id).second) {
            error = "camera '" + id + "', key 'id': duplicate id";
            return false;
        }
    }
    return true;
}

}  // namespace

ResultCode makeCameras(const std::string& config, const CameraContext& context, ConnectedCameras& made,
                      std::string& error) {
    Json::Value root;
    ConnectedCameras cameras;
    if (!readDocument(config, root, error) || !readLogFile(root, cameras.logFile, error)) return BadParameter;
    const Json::Value& entries = root["cameras"];
    if (!entries.isArray() || entries.empty() || entries.size() > MaxCameras) {
        error = "key 'cameras': expected an array of 1 to 64 camera objects";
        return BadParameter;
    }
    std::vector<std::vector<CameraEntry>> byKind;
    if (!sortByKind(entries, byKind, error)) return BadParameter;

    // Every entry parsed and every id known before the first device is opened: a refused document
    // costs no device's time and leaves every device as it was.
    const std::vector<CameraKind>& kinds = registeredCameraKinds();
    std::vector<std::unique_ptr<ICameraPlan>> plans;
    std::vector<std::string> ids;
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        if (byKind[kind].empty()) continue;
        std::unique_ptr<ICameraPlan> plan = kinds[kind].plan(byKind[kind], error);
        if (plan == nullptr) return BadParameter;
        for (std::string& id : plan->knownIds()) ids.push_back(std::move(id));
        plans.push_back(std::move(plan));
    }
    if (!checkUniqueIds(ids, error)) return BadParameter;

    for (const std::unique_ptr<ICameraPlan>& plan : plans) {
        const ResultCode result = plan->make(context, cameras.cameras, error);
        if (result != Ok) return result;
    }
    // Discovery may have added cameras past the limit, or under an id another entry has.
    if (cameras.cameras.size() > MaxCameras) {
        error = "key 'cameras': " + std::to_string(cameras.cameras.size()) + " cameras, more than 64";
        return BadParameter;
    }
    ids.clear();
    for (const std::shared_ptr<ICamera>& camera : cameras.cameras) ids.push_back(camera->id());
    if (!checkUniqueIds(ids, error)) return BadParameter;
    made = std::move(cameras);
    return Ok;
}

}  // namespace OrvaneCameras
