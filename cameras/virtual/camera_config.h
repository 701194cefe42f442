// A virtual camera's configuration: its entry's keys in the connect document, their defaults and limits,
// and the settings document that describes them. Which keys may change while grabbing is decided by the camera, not here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

namespace OrvaneCameras {

/// Names what a camera draws in its free-running and triggered frames.
enum class Pattern { Ramp, Moving };

/// Holds one camera's keys with the defaults of the connect configuration.
struct CameraConfig {
    std::string id;
    std::int32_t width = 640;
    std::int32_t height = 480;
    std::int32_t channels = 1;
    std::int32_t bitDepth = 8;
    std::int32_t sensorBits = 8;
    double frameRate = 30;
    Pattern pattern = Pattern::Ramp;
    double triggerRate = 0;
    std::int32_t poolSize = 4;
};

/// Holds the largest frame and trigger rate a camera accepts, in events per second.
inline constexpr double MaxRate = 1000000.0;

/// Parses the keys of virtual camera entry `keys` (all but `kind`; an `id`, when given, a non-empty
/// text) into `config`: the defaults, then the entry's keys. Returns false with a reason naming the
/// camera (`name` while it has no id) and the key in `error` for a missing id, an unknown key, a wrong
/// type or an impossible value. Pure; safe on any thread.
[[nodiscard]] bool parseCameraEntry(const Json::Value& keys, const std::string& name, CameraConfig& config,
                                    std::string& error);

/// Applies the camera keys of object `keys` to `config`, all or nothing: on failure `config` is unchanged
/// and `error` names the key. `id` is accepted only when `allowId` is set. A `bitDepth` given without
/// `sensorBits` resets `sensorBits` to the new depth. Pure; safe on any thread.
[[nodiscard]] bool applyCameraKeys(const Json::Value& keys, bool allowId, CameraConfig& config, std::string& error);

/// Tells whether camera key `key` changes the frame layout or the pixel pool (and so needs an idle camera).
[[nodiscard]] bool isLayoutKey(const std::string& key) noexcept;

/// Writes every camera key of `config` as members of object `document`.
void describeCamera(const CameraConfig& config, Json::Value& document);

/// Writes what a virtual camera's frames may be made as into object `limits`: the ranges of `width`,
/// `height` and `frameRate` with the camera key that sets each, and `pixelFormats` (named like GenICam's:
/// Mono8, Mono16, RGB8, RGB16) with the keys that choose each under `set`.
void describeLimits(Json::Value& limits);

/// Returns the configuration name of `pattern` ("ramp", "moving"); the text is static.
[[nodiscard]] const char* patternName(Pattern pattern) noexcept;

}  // namespace OrvaneCameras
