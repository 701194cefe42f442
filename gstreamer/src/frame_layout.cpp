// A camera's frame layout from its settings document, and the raw video caps it maps to.
#include "frame_layout.h"

#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace OrvaneGst {
namespace {

std::int32_t positiveKey(const Json::Value& document, const char* key) {
    const Json::Value& value = document[key];
    // The runner may write integers as integral reals, as its configuration allows.
    if (!value.isNumeric() || !value.isConvertibleTo(Json::intValue) || value.asDouble() != std::floor(value.asDouble())) {
        throw std::runtime_error(std::string("the camera settings have no integer '") + key + "'");
    }
    const std::int32_t number = value.asInt();
    if (number <= 0) throw std::runtime_error(std::string("the camera settings give '") + key + "' as " + std::to_string(number));
    return number;
}

}  // namespace

FrameLayout layoutFromSettings(const std::string& settings) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    if (!reader->parse(settings.data(), settings.data() + settings.size(), &document, &errors) || !document.isObject()) {
        throw std::runtime_error("the camera settings are not a JSON object");
    }
    FrameLayout layout;
    layout.width = positiveKey(document, "width");
    layout.height = positiveKey(document, "height");
    layout.channels = positiveKey(document, "channels");
    layout.bitDepth = positiveKey(document, "bitDepth");
    const Json::Value& rate = document["frameRate"];
    if (rate.isNumeric() && rate.asDouble() > 0 && std::isfinite(rate.asDouble())) {
        gst_util_double_to_fraction(rate.asDouble(), &layout.rateNumerator, &layout.rateDenominator);
    }
    const Json::Value& format = document["pixelFormat"];
    layout.blueFirst = format.isString() && format.asString().rfind("BGR", 0) == 0;
    return layout;
}

GstVideoFormat videoFormatOf(const FrameLayout& layout, std::string& why) {
    if (layout.bitDepth != 8 && layout.bitDepth != 16) {
        why = "samples of " + std::to_string(layout.bitDepth) + " bits have no raw video format";
        return GST_VIDEO_FORMAT_UNKNOWN;
    }
    const bool wide = layout.bitDepth == 16;
    if (layout.channels == 1) {
        return wide ? (G_BYTE_ORDER == G_LITTLE_ENDIAN ? GST_VIDEO_FORMAT_GRAY16_LE : GST_VIDEO_FORMAT_GRAY16_BE)
                    : GST_VIDEO_FORMAT_GRAY8;
    }
    if (layout.channels == 3) {
        if (!wide) return layout.blueFirst ? GST_VIDEO_FORMAT_BGR : GST_VIDEO_FORMAT_RGB;
        why = "16-bit RGB without alpha has no raw video format (RGB16 is a 5-6-5 packing)";
        return GST_VIDEO_FORMAT_UNKNOWN;
    }
    why = std::to_string(layout.channels) + " channels have no raw video format here";
    return GST_VIDEO_FORMAT_UNKNOWN;
}

void videoInfoOf(const FrameLayout& layout, GstVideoInfo& info) {
    std::string why;
    const GstVideoFormat format = videoFormatOf(layout, why);
    if (format == GST_VIDEO_FORMAT_UNKNOWN) throw std::runtime_error(why);
    gst_video_info_init(&info);
    if (!gst_video_info_set_format(&info, format, static_cast<guint>(layout.width), static_cast<guint>(layout.height))) {
        throw std::runtime_error("a frame of " + std::to_string(layout.width) + "x" + std::to_string(layout.height) +
                                 " is too large for raw video");
    }
    GST_VIDEO_INFO_FPS_N(&info) = layout.rateNumerator;
    GST_VIDEO_INFO_FPS_D(&info) = layout.rateDenominator;
}

}  // namespace OrvaneGst
