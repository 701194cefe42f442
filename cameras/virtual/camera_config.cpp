// A virtual camera entry's parsing and every camera key's type and range checks; the virtual camera
// applies the result and decides when a key may change.
#include "camera_config.h"

#include <cmath>
#include <utility>

namespace OrvaneCameras {
namespace {

// Turns the JSON keys of a camera into a CameraConfig and writes one back as JSON. New entries and
// later changes go through the same loop in applyCameraKeys; parseCameraEntry only supplies a
// default configuration and insists on an id. The loop fills a copy that replaces the caller's
// configuration after the last check. describeCamera and describeLimits go the other way with the
// same key names and bounds, so a key added to the loop has to be added there by hand.
constexpr std::int32_t MaxSide = 16384;

std::string keyError(const std::string& camera, const std::string& key, const std::string& reason) {
    return "camera '" + camera + "', key '" + key + "': " + reason;
}

// Both bounds are included, and out is written only on success. For a width, 16384 passes, 16385
// fails the range and 640.5 already fails isInt.
bool readInteger(const Json::Value& value, std::int32_t low, std::int32_t high, std::int32_t& out) {
    // isInt also holds for a real with an integral value (640.0), which is still the number meant.
    if (!value.isInt()) return false;
    const std::int32_t number = value.asInt();
    if (number < low || number > high) return false;
    out = number;
    return true;
}

// A rate of 0 is accepted. NaN compares false with both bounds, so isfinite is what refuses it.
bool readRate(const Json::Value& value, double& out) {
    // isDouble holds for every JSON number and never for booleans.
    if (!value.isDouble()) return false;
    const double number = value.asDouble();
    if (!std::isfinite(number) || number < 0.0 || number > MaxRate) return false;
    out = number;
    return true;
}

}  // namespace

bool applyCameraKeys(const Json::Value& keys, bool allowId, CameraConfig& config, std::string& error) {
    // Every early return below leaves config as it was, because the readers write into this copy.
    CameraConfig changed = config;
    // Messages use the id from before the change, even when keys brings a new one.
    const std::string camera = config.id.empty() ? std::string("(no id)") : config.id;
    // getMemberNames throws on a number, text or array, so the type is settled first.
    if (!keys.isObject()) {
        error = "camera '" + camera + "': expected an object of camera keys";
        return false;
    }
    bool sensorBitsGiven = false;
    for (const std::string& key : keys.getMemberNames()) {
        const Json::Value& value = keys[key];
        // With allowId unset, an id falls through to the last branch and is reported as an unknown
        // key.
        if (key == "id" && allowId) {
            // The type is tested first because asString would also turn a number such as 7 into
            // "7".
            if (!value.isString() || value.asString().empty()) {
                error = keyError(camera, key, "expected a non-empty text");
                return false;
            }
            changed.id = value.asString();
        } else if (key == "width" || key == "height") {
            std::int32_t& side = key == "width" ? changed.width : changed.height;
            if (!readInteger(value, 1, MaxSide, side)) {
                // The limit is spelled out in this text, so it has to change together with
                // MaxSide; the rate message below depends on MaxRate in the same way.
                error = keyError(camera, key, "expected an integer from 1 to 16384");
                return false;
            }
        } else if (key == "channels") {
            if (!value.isInt() || (value.asInt() != 1 && value.asInt() != 3)) {
                error = keyError(camera, key, "expected 1 (grey) or 3 (RGB)");
                return false;
            }
            changed.channels = value.asInt();
        } else if (key == "bitDepth") {
            if (!value.isInt() || (value.asInt() != 8 && value.asInt() != 16)) {
                error = keyError(camera, key, "expected 8 or 16");
                return false;
            }
            changed.bitDepth = value.asInt();
        } else if (key == "sensorBits") {
            // Only the widest range is checked here, since bitDepth may still change in a later
            // round of the loop. The comparison with the final depth follows after it.
            if (!readInteger(value, 1, 16, changed.sensorBits)) {
                error = keyError(camera, key, "expected an integer from 1 to bitDepth");
                return false;
            }
            sensorBitsGiven = true;
        } else if (key == "frameRate" || key == "triggerRate") {
            double& rate = key == "frameRate" ? changed.frameRate : changed.triggerRate;
            if (!readRate(value, rate)) {
                error = keyError(camera, key, "expected a number from 0 to 1000000");
                return false;
            }
        } else if (key == "pattern") {
            if (value.isString() && value.asString() == "ramp") {
                changed.pattern = Pattern::Ramp;
            } else if (value.isString() && value.asString() == "moving") {
                changed.pattern = Pattern::Moving;
            } else {
                error = keyError(camera, key, "expected \"ramp\" or \"moving\"");
                return false;
            }
        } else if (key == "poolSize") {
            if (!readInteger(value, 1, 64, changed.poolSize)) {
                error = keyError(camera, key, "expected an integer from 1 to 64");
                return false;
            }
        } else {
            // A misspelt key fails the whole call instead of being ignored. `kind` has no branch
            // either, so an entry must arrive without it.
            error = keyError(camera, key, "unknown key");
            return false;
        }
    }
    // A camera at 16 bits with 12 significant ones that is given only bitDepth 8 ends at 8 and 8;
    // keeping the 12 would make the next check fail.
    if (keys.isMember("bitDepth") && !sensorBitsGiven) changed.sensorBits = changed.bitDepth;
    if (changed.sensorBits > changed.bitDepth) {
        error = keyError(camera, "sensorBits", "expected an integer from 1 to bitDepth");
        return false;
    }
    config = std::move(changed);
    return true;
}

bool parseCameraEntry(const Json::Value& keys, const std::string& name, CameraConfig& config, std::string& error) {
    if (!keys.isMember("id")) {
        error = name + ", key 'id': required";
        return false;
    }
    CameraConfig camera;
    // Set before the keys are applied so that their error messages can name the camera. The id is
    // checked in applyCameraKeys: a number 7 becomes "7" here and is refused there.
    camera.id = keys["id"].asString();
    // Defaults first, so that a sensorBits left out follows the camera's own bitDepth.
    if (!applyCameraKeys(keys, true, camera, error)) return false;
    if (!keys.isMember("sensorBits")) camera.sensorBits = camera.bitDepth;
    config = std::move(camera);
    return true;
}

bool isLayoutKey(const std::string& key) noexcept {
    return key == "width" || key == "height" || key == "channels" || key == "bitDepth" || key == "sensorBits" ||
           key == "poolSize";
}

// Pattern is written as the word applyCameraKeys reads, so the members written here can be applied
// again as keys when allowId is set.
void describeCamera(const CameraConfig& config, Json::Value& document) {
    document["id"] = config.id;
    document["width"] = config.width;
    document["height"] = config.height;
    document["channels"] = config.channels;
    document["bitDepth"] = config.bitDepth;
    document["sensorBits"] = config.sensorBits;
    document["frameRate"] = config.frameRate;
    document["pattern"] = patternName(config.pattern);
    document["triggerRate"] = config.triggerRate;
    document["poolSize"] = config.poolSize;
}

void describeLimits(Json::Value& limits) {
    const auto range = [&limits](const char* name, double low, double high, const char* key) {
        Json::Value& entry = limits[name];
        entry["min"] = low;
        entry["max"] = high;
        // Rates may be fractions such as 29.97, so frameRate gets no step, while the sides move in
        // whole pixels.
        if (std::string(name) != "frameRate") entry["step"] = 1;
        entry["key"] = key;
    };
    range("width", 1, MaxSide, "width");
    range("height", 1, MaxSide, "height");
    range("frameRate", 0, MaxRate, "frameRate");
    Json::Value& formats = limits["pixelFormats"];
    // Starting from an empty array keeps a second call on the same limits from listing the formats
    // twice.
    formats = Json::Value(Json::arrayValue);
    // These are all four pairs of the channels and bitDepth values that applyCameraKeys accepts.
    static const struct {
        const char* name;
        int channels;
        int bitDepth;
    } Formats[] = {{"Mono8", 1, 8}, {"Mono16", 1, 16}, {"RGB8", 3, 8}, {"RGB16", 3, 16}};
    for (const auto& format : Formats) {
        Json::Value entry(Json::objectValue);
        entry["pixelFormat"] = format.name;
        entry["channels"] = format.channels;
        entry["bitDepth"] = format.bitDepth;
        entry["sensorBits"] = format.bitDepth;
        // sensorBits is left out of `set` because applying bitDepth alone already resets it:
        // choosing Mono16 gives 16 significant bits.
        entry["set"]["channels"] = format.channels;
        entry["set"]["bitDepth"] = format.bitDepth;
        formats.append(entry);
    }
}

// Whatever is not Ramp reads as "moving", so a new pattern needs its own case here and in
// applyCameraKeys.
const char* patternName(Pattern pattern) noexcept { return pattern == Pattern::Ramp ? "ramp" : "moving"; }

}  // namespace OrvaneCameras
