// A camera's frame format read from its settings document.
#include "orvane/client/frame_layout.h"

#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <memory>

#include "orvane/client/result_check.h"

namespace OrvaneClient {
namespace {

std::uint32_t positiveKey(const Json::Value& document, const char* key) {
    const Json::Value& value = document[key];
    // The runner may write integers as integral reals, as its configuration allows.
    const double number = value.isNumeric() ? value.asDouble() : 0.5;
    if (!std::isfinite(number) || number != std::floor(number)) {
        throw ClientError(std::string("the camera settings have no integer '") + key + "'");
    }
    if (number <= 0 || number > 4294967295.0) {
        throw ClientError(std::string("the camera settings give '") + key + "' as " + value.asString());
    }
    return static_cast<std::uint32_t>(number);
}

}  // namespace

std::string channelCountText(std::int64_t channels) {
    return std::to_string(channels) + (channels == 1 ? " channel" : " channels");
}

std::string layoutText(const FrameLayout& layout) {
    return std::to_string(layout.width) + "x" + std::to_string(layout.height) + ", " + channelCountText(layout.channels) +
           ", " + std::to_string(layout.bitDepth) + " bits";
}

CameraFormat cameraFormatFromSettings(const std::string& settings) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    if (!reader->parse(settings.data(), settings.data() + settings.size(), &document, &errors) || !document.isObject()) {
        throw ClientError("the camera settings are not a JSON object");
    }
    CameraFormat format;
    format.layout.width = positiveKey(document, "width");
    format.layout.height = positiveKey(document, "height");
    format.layout.channels = positiveKey(document, "channels");
    format.layout.bitDepth = positiveKey(document, "bitDepth");
    const Json::Value& rate = document["frameRate"];
    if (rate.isNumeric() && std::isfinite(rate.asDouble()) && rate.asDouble() > 0) format.frameRate = rate.asDouble();
    const Json::Value& pixelFormat = document["pixelFormat"];
    if (pixelFormat.isString()) format.pixelFormat = pixelFormat.asString();
    const Json::Value& sensorBits = document["sensorBits"];
    if (sensorBits.isUInt()) format.sensorBits = sensorBits.asUInt();
    return format;
}

}  // namespace OrvaneClient
