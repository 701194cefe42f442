// One camera's settings document and the state read from it.
#include "orvane/client/camera_settings.h"

#include <json/reader.h>

#include <memory>

namespace OrvaneClient {

Json::Value cameraSettings(OrvaneIFCli::OrvaneIFCli& facade, const std::string& cameraId) {
    const std::string text = facade.getCameraSetting(System::String::fromUtf8(cameraId)).toUtf8();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    if (!reader->parse(text.data(), text.data() + text.size(), &document, nullptr)) return Json::Value();
    return document;
}

std::optional<bool> grabbingState(const Json::Value& settings) {
    if (!settings.isObject() || !settings["grabbing"].isBool()) return std::nullopt;
    return settings["grabbing"].asBool();
}

std::optional<std::int64_t> statsCount(const Json::Value& settings, const char* key) {
    if (!settings.isObject() || !settings["stats"].isObject()) return std::nullopt;
    const Json::Value& value = settings["stats"][key];
    if (!value.isIntegral()) return std::nullopt;
    return value.asInt64();
}

}  // namespace OrvaneClient
