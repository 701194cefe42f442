// What an application asks the runner about one camera: its settings document, and the state it tells
// (grabbing, its counters). The runner decides what the document holds; this file only reads it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>

#include "orvane/bridge/orvane_if_cli.h"

namespace OrvaneClient {

/// Returns the settings document of camera `cameraId` as the runner gives it, or a null document when
/// the text is not JSON. Throws what the facade raises.
[[nodiscard]] Json::Value cameraSettings(OrvaneIFCli::OrvaneIFCli& facade, const std::string& cameraId);

/// Returns what `settings` say of the camera's acquisition: true while it grabs, false once it stopped
/// (by itself, at the end of its frame count), nothing when the runner does not say.
[[nodiscard]] std::optional<bool> grabbingState(const Json::Value& settings);

/// Returns the counter `key` of the settings' `stats` object ("late", "dropped"), or nothing when the
/// runner does not give it.
[[nodiscard]] std::optional<std::int64_t> statsCount(const Json::Value& settings, const char* key);

}  // namespace OrvaneClient
