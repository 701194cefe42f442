// A camera's modes from its settings document, the caps they give, and the settings that choose a mode.
#include "camera_caps.h"

#include <json/reader.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace OrvaneGst {
namespace {

// Both names are written into caps and later compared with names read back from them. One side of
// each comparison is a std::string, so the text is compared and not the pointer.
constexpr const char* RawVideo = "video/x-raw";
constexpr const char* BayerVideo = "video/x-bayer";

/// Returns the caps format of a mosaic whose first two rows start with `order` ("RG"), or empty.
std::string bayerFormatOf(const std::string& order) {
    if (order == "RG") return "rggb";
    if (order == "GR") return "grbg";
    if (order == "GB") return "gbrg";
    if (order == "BG") return "bggr";
    return {};
}

/// Fills the media type and caps format of `format` from its channels, depth, name and mosaic order;
/// returns false when it has no caps (why in `why`).
bool capsFormatOf(OfferedFormat& format, const std::string& bayer, std::string& why) {
    // A mosaic order settles the matter alone: the plain video formats are not tried after it. The
    // media type and caps format are filled in before the check, so a false return leaves `format`
    // half set and the caller must drop it, as modesFromSettings does by throwing or by skipping
    // the entry.
    if (!bayer.empty()) {
        format.capsFormat = bayerFormatOf(bayer);
        format.media = BayerVideo;
        if (format.capsFormat.empty() || format.channels != 1 || format.bitDepth != 8) {
            why = "a Bayer mosaic '" + bayer + "' of " + std::to_string(format.bitDepth) + " bits has no caps here";
            return false;
        }
        return true;
    }
    // videoFormatOf takes a whole camera format, so one is made up here with a 1x1 frame; only the
    // channels, the depth and the name come from `format`.
    CameraFormat camera;
    camera.layout.width = camera.layout.height = 1;
    camera.layout.channels = static_cast<std::uint32_t>(format.channels);
    camera.layout.bitDepth = static_cast<std::uint32_t>(format.bitDepth);
    camera.pixelFormat = format.pixelFormat;
    const GstVideoFormat video = videoFormatOf(camera, why);
    if (video == GST_VIDEO_FORMAT_UNKNOWN) return false;
    format.media = RawVideo;
    format.capsFormat = gst_video_format_to_string(video);
    return true;
}

/// Returns the mosaic order a GenICam-style name gives ("BayerRG8": "RG"), or empty.
std::string bayerOfName(const std::string& name) {
    // Seven characters are "Bayer" and the two letters of the order. Only those two are cut out:
    // "BayerRG12" also gives "RG", and its depth is refused later in capsFormatOf, as are two
    // letters that are no known order.
    if (name.rfind("Bayer", 0) != 0 || name.size() < 7) return {};
    return name.substr(5, 2);
}

// An empty key is the mark of a range that cannot be set, and capsOf, setSide and settingsFor all
// test for it. The key is therefore assigned last, after each check has passed; a range returned
// early may already hold its numbers but not its key.
SettingRange rangeOf(const Json::Value& limits, const char* name) {
    SettingRange range;
    const Json::Value& entry = limits[name];
    if (!entry.isObject() || !entry["min"].isNumeric() || !entry["max"].isNumeric() || !entry["key"].isString()) {
        return range;
    }
    range.min = entry["min"].asDouble();
    range.max = entry["max"].asDouble();
    // The grid arithmetic divides by the step, so one that is missing, fractional, zero or
    // negative becomes 1.
    range.step = entry["step"].isIntegral() && entry["step"].asInt() > 0 ? entry["step"].asInt() : 1;
    if (!std::isfinite(range.min) || !std::isfinite(range.max) || range.min > range.max) return range;
    range.key = entry["key"].asString();
    return range;
}

// A field the structure lacks counts as not fixed.
bool isFixed(const GstStructure* structure, const char* field) {
    const GValue* value = gst_structure_get_value(structure, field);
    return value != nullptr && gst_value_is_fixed(value);
}

/// The values a side of `range` may be set to: `first`, `first + step`, ... up to `last`, counted from
/// the camera's minimum as it counts them and kept to what a caps field holds (1 to G_MAXINT).
struct SideValues {
    gint first = 0;
    gint last = -1;  ///< below `first`: no value fits
    gint step = 1;
};

// Works in doubles and converts at the end. With a minimum of 16, a maximum of 100 and a step of
// 32, `first` is 16 and `last` is 16 + floor(84 / 32) * 32 = 80. With a minimum of 0 and a step of
// 8, `first` becomes 0 + ceil(1 / 8) * 8 = 8. setSide and settingsFor both take their values from
// here, so what the caps offer and what may be set follow the same grid.
SideValues sideValuesOf(const SettingRange& range) {
    SideValues values;
    values.step = range.step;
    const double step = range.step;
    // Fractional ends move inward, so no value outside the camera's limits is offered. The cap at
    // G_MAXINT keeps the casts below in range.
    const double low = std::ceil(range.min);
    const double high = std::min(std::floor(range.max), static_cast<double>(G_MAXINT));
    // Values below 1 are no frame side; the first one at or above it on the camera's own grid.
    const double first = low >= 1 ? low : low + std::ceil((1 - low) / step) * step;
    // The step up from a minimum below 1 can pass the maximum: 0 to 4 in steps of 8 gives a first
    // value of 8, and so no value at all.
    if (first > high) return values;
    values.first = static_cast<gint>(first);
    values.last = static_cast<gint>(first + std::floor((high - first) / step) * step);
    return values;
}

// A list longer than this is not offered: such a side keeps the camera's current value in the caps.
constexpr gint MaxListedSides = 1024;

/// Sets `field` of `structure` to the sizes `range` reaches, or to `current` when the camera gives no
/// range or one caps cannot hold. A stepped caps range holds only multiples of its step, and the camera
/// counts its steps from its minimum, so a minimum off that grid gives a list; one value gives an int.
void setSide(GstStructure* structure, const char* field, const SettingRange& range, std::uint32_t current) {
    const SideValues values = sideValuesOf(range);
    // `first` is at least 1 when any value fits, so the count cannot overflow even for a range
    // that ends at G_MAXINT. For 16 to 80 in steps of 32 it is 64 / 32 + 1 = 3.
    const gint count = values.last >= values.first ? (values.last - values.first) / values.step + 1 : 0;
    // 16 is no multiple of 32, so that range becomes the list 16, 48, 80; a minimum of 64 with the
    // same step can be a stepped range. The limit on the count applies to lists only, since a
    // range takes the same room whatever its length.
    const bool onGrid = values.first % values.step == 0;
    if (range.key.empty() || count == 0 || (!onGrid && count > MaxListedSides)) {
        gst_structure_set(structure, field, G_TYPE_INT, static_cast<gint>(current), nullptr);
        return;
    }
    if (count == 1) {
        gst_structure_set(structure, field, G_TYPE_INT, values.first, nullptr);
        return;
    }
    GValue value = G_VALUE_INIT;
    if (onGrid) {
        // A stepped range needs its start below its end and both as multiples of the step; the
        // single value handled above and `onGrid` see to that.
        g_value_init(&value, GST_TYPE_INT_RANGE);
        gst_value_set_int_range_step(&value, values.first, values.last, values.step);
    } else {
        g_value_init(&value, GST_TYPE_LIST);
        // The end is tested after the append and before the next addition, so `side` never steps
        // past `last`, where it could overflow near G_MAXINT. `last` lies on the grid, so the
        // equality is reached.
        for (gint side = values.first;; side += values.step) {
            GValue each = G_VALUE_INIT;
            g_value_init(&each, G_TYPE_INT);
            g_value_set_int(&each, side);
            gst_value_list_append_and_take_value(&value, &each);
            if (side == values.last) break;
        }
    }
    // The structure takes over the value and what it holds, so it must not be unset here.
    gst_structure_take_value(structure, field, &value);
}

/// Sets the frame rate of `structure` to the range of `modes`: a fraction range, or one fraction when
/// its ends meet (a fraction range must not be empty).
void setRateRange(GstStructure* structure, const CameraModes& modes) {
    // The ends are compared as fractions and not as doubles, because two rates that differ
    // slightly may convert to the same fraction.
    gint lowN = 0, lowD = 1, highN = 0, highD = 1;
    gst_util_double_to_fraction(modes.frameRate.min, &lowN, &lowD);
    gst_util_double_to_fraction(modes.frameRate.max, &highN, &highD);
    if (gst_util_fraction_compare(lowN, lowD, highN, highD) >= 0) {
        gst_structure_set(structure, "framerate", GST_TYPE_FRACTION, lowN, lowD, nullptr);
    } else {
        gst_structure_set(structure, "framerate", GST_TYPE_FRACTION_RANGE, lowN, lowD, highN, highD, nullptr);
    }
}

}  // namespace

// Reads the current mode first, then the optional limits. A current format without caps throws, as
// capsOf has to put that mode in front; an offered format without caps is only left out.
CameraModes modesFromSettings(const std::string& settings) {
    CameraModes modes;
    const CameraFormat camera = OrvaneClient::cameraFormatFromSettings(settings);
    modes.current = camera.layout;
    // A rate that is zero, negative or not finite leaves the fraction at its default.
    if (camera.frameRate > 0 && std::isfinite(camera.frameRate)) {
        gst_util_double_to_fraction(camera.frameRate, &modes.rateNumerator, &modes.rateDenominator);
    }
    OfferedFormat& current = modes.currentFormat;
    current.pixelFormat = camera.pixelFormat;
    current.channels = static_cast<std::int32_t>(camera.layout.channels);
    current.bitDepth = static_cast<std::int32_t>(camera.layout.bitDepth);
    std::string why;
    if (!capsFormatOf(current, bayerOfName(camera.pixelFormat), why)) throw std::runtime_error(why);

    // Read a second time for the limits, which the client layer's format leaves aside; it parsed above.
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    reader->parse(settings.data(), settings.data() + settings.size(), &document, &errors);
    const Json::Value& limits = document["limits"];
    // Without limits the keys and the list of formats stay empty, and capsOf then offers the
    // current mode alone.
    if (!limits.isObject()) return modes;
    modes.width = rangeOf(limits, "width");
    modes.height = rangeOf(limits, "height");
    modes.frameRate = rangeOf(limits, "frameRate");
    for (const Json::Value& entry : limits["pixelFormats"]) {
        if (!entry.isObject() || !entry["channels"].isIntegral() || !entry["bitDepth"].isIntegral() ||
            !entry["set"].isObject()) {
            continue;
        }
        OfferedFormat format;
        format.pixelFormat = entry["pixelFormat"].isString() ? entry["pixelFormat"].asString() : "";
        format.channels = entry["channels"].asInt();
        format.bitDepth = entry["bitDepth"].asInt();
        // The settings that select this format; settingsFor copies them when the caps choose it.
        format.set = entry["set"];
        // An order the entry states itself goes before the one read from its name.
        const std::string bayer = entry["bayer"].isString() ? entry["bayer"].asString() : bayerOfName(format.pixelFormat);
        std::string ignored;
        if (capsFormatOf(format, bayer, ignored)) modes.formats.push_back(std::move(format));
    }
    return modes;
}

// With `fixedRate` the given rate stands in every structure; otherwise the arguments are
// overwritten with the camera's own rate. The caller owns the returned caps.
GstCaps* capsOf(const CameraModes& modes, bool fixedRate, gint rateN, gint rateD) {
    if (!fixedRate) {
        rateN = modes.rateNumerator;
        rateD = modes.rateDenominator;
    }
    GstCaps* caps = gst_caps_new_empty();
    const auto structureFor = [&](const char* media) {
        GstStructure* structure = gst_structure_new_empty(media);
        if (std::string(media) == RawVideo) {
            gst_structure_set(structure, "interlace-mode", G_TYPE_STRING, "progressive", nullptr);
        }
        gst_structure_set(structure, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        return structure;
    };
    // What the camera gives now, first.
    GstStructure* now = structureFor(modes.currentFormat.media.c_str());
    gst_structure_set(now, "format", G_TYPE_STRING, modes.currentFormat.capsFormat.c_str(), "width", G_TYPE_INT,
                      static_cast<gint>(modes.current.width), "height", G_TYPE_INT,
                      static_cast<gint>(modes.current.height), "framerate", GST_TYPE_FRACTION, rateN, rateD, nullptr);
    gst_caps_append_structure(caps, now);

    // Then every mode it may be set to, one structure per media type.
    std::vector<const OfferedFormat*> formats{&modes.currentFormat};
    // The current format goes into the list too, so that it can be combined with other sizes and
    // rates even when the camera does not list it. The pointers stay good because `modes` is not
    // changed here.
    for (const OfferedFormat& format : modes.formats) formats.push_back(&format);
    if (modes.width.key.empty() && modes.height.key.empty() && modes.frameRate.key.empty() && modes.formats.empty()) {
        return caps;
    }
    for (const char* media : {RawVideo, BayerVideo}) {
        GValue list = G_VALUE_INIT;
        g_value_init(&list, GST_TYPE_LIST);
        for (const OfferedFormat* format : formats) {
            if (format->media != media) continue;
            bool seen = false;
            // Several pixel formats may share one caps format, which is then listed once;
            // settingsFor takes the first offered one that matches.
            for (guint i = 0; i < gst_value_list_get_size(&list); ++i) {
                seen = seen || format->capsFormat == g_value_get_string(gst_value_list_get_value(&list, i));
            }
            if (seen) continue;
            GValue text = G_VALUE_INIT;
            g_value_init(&text, G_TYPE_STRING);
            g_value_set_string(&text, format->capsFormat.c_str());
            gst_value_list_append_and_take_value(&list, &text);
        }
        // An empty list is not handed to a structure, so it has to be released here.
        if (gst_value_list_get_size(&list) == 0) {
            g_value_unset(&list);
            continue;
        }
        GstStructure* structure = structureFor(media);
        gst_structure_take_value(structure, "format", &list);
        setSide(structure, "width", modes.width, modes.current.width);
        setSide(structure, "height", modes.height, modes.current.height);
        if (fixedRate || modes.frameRate.key.empty()) {
            gst_structure_set(structure, "framerate", GST_TYPE_FRACTION, rateN, rateD, nullptr);
        } else {
            setRateRange(structure, modes);
        }
        gst_caps_append_structure(caps, structure);
    }
    // Not simplified: that would merge the current mode into the ranges and lose its place in front.
    return caps;
}

// Needs caps that are writable and not empty, and settles the first structure only. Each open
// field goes to the value nearest the current mode: with a current width of 640 and a range of 64
// to 512, the width becomes 512.
void fixateNearCurrent(const CameraModes& modes, GstCaps* caps) {
    GstStructure* structure = gst_caps_get_structure(caps, 0);
    gst_structure_fixate_field_nearest_int(structure, "width", static_cast<int>(modes.current.width));
    gst_structure_fixate_field_nearest_int(structure, "height", static_cast<int>(modes.current.height));
    if (!isFixed(structure, "framerate")) {
        gst_structure_fixate_field_nearest_fraction(structure, "framerate", modes.rateNumerator,
                                                    modes.rateDenominator);
    }
    // Picks the current format where it is among the choices, else the first one listed.
    gst_structure_fixate_field_string(structure, "format", modes.currentFormat.capsFormat.c_str());
    gst_structure_fixate_field_nearest_fraction(structure, "pixel-aspect-ratio", 1, 1);
}

// Returns false for null or empty caps, another media type, or a format or side that is missing or
// not yet fixed. `frame` may be partly filled by then.
bool capsFrameOf(const GstCaps* caps, CapsFrame& frame) {
    if (caps == nullptr || gst_caps_get_size(caps) == 0) return false;
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    frame.media = gst_structure_get_name(structure);
    const gchar* format = gst_structure_get_string(structure, "format");
    if (format == nullptr || (frame.media != RawVideo && frame.media != BayerVideo)) return false;
    frame.capsFormat = format;
    if (!gst_structure_get_int(structure, "width", &frame.width) ||
        !gst_structure_get_int(structure, "height", &frame.height)) {
        return false;
    }
    // Caps without a fixed rate are read as 0/1, the form used for no steady rate.
    if (!gst_structure_get_fraction(structure, "framerate", &frame.rateN, &frame.rateD)) {
        frame.rateN = 0;
        frame.rateD = 1;
    }
    return true;
}

namespace {

// Compares exactly, by value and not by form: 60/2 equals 30/1. A denominator that is not positive
// is read as 1.
bool sameRate(gint aN, gint aD, gint bN, gint bD) {
    return gst_util_fraction_compare(aN, aD > 0 ? aD : 1, bN, bD > 0 ? bD : 1) == 0;
}

// 30000/1001 and 2997/100 are different to sameRate though they lie only about one part in a
// million apart. Here the difference is held against a share of the larger rate, and two rates of
// zero are close.
bool closeRate(gint aN, gint aD, gint bN, gint bD) {
    double a = 0, b = 0;
    gst_util_fraction_to_double(aN, aD > 0 ? aD : 1, &a);
    gst_util_fraction_to_double(bN, bD > 0 ? bD : 1, &b);
    return std::fabs(a - b) <= SettledRateTolerance * std::max(std::fabs(a), std::fabs(b));
}

bool givesLayout(const CameraModes& modes, const CapsFrame& frame) {
    return frame.media == modes.currentFormat.media && frame.capsFormat == modes.currentFormat.capsFormat &&
           frame.width == static_cast<gint>(modes.current.width) &&
           frame.height == static_cast<gint>(modes.current.height);
}

}  // namespace

// When this holds, settingsFor has nothing to change and returns an empty object.
bool givesNow(const CameraModes& modes, const CapsFrame& frame, bool fixedRate) {
    return givesLayout(modes, frame) &&
           (fixedRate || sameRate(frame.rateN, frame.rateD, modes.rateNumerator, modes.rateDenominator));
}

// Differs from givesNow only in the rate, which may be off by the tolerance; the format and both
// sides must still match exactly.
bool settledOn(const CameraModes& modes, const CapsFrame& frame, bool fixedRate) {
    return givesLayout(modes, frame) &&
           (fixedRate || closeRate(frame.rateN, frame.rateD, modes.rateNumerator, modes.rateDenominator));
}

std::string describeMode(const CameraModes& modes, bool withRate) {
    std::string text = std::to_string(modes.current.width) + "x" + std::to_string(modes.current.height) + " " +
                       modes.currentFormat.capsFormat;
    if (!withRate) return text;
    if (modes.rateNumerator == 0) return text + " at no steady rate";
    double rate = 0;
    gst_util_fraction_to_double(modes.rateNumerator, modes.rateDenominator, &rate);
    char figure[32];
    // Six significant digits without trailing zeros: 30/1 reads "30" and 30000/1001 reads "29.97".
    std::snprintf(figure, sizeof figure, "%g", rate);
    return text + " at " + figure + " fps";
}

// Collects only what differs from the current mode, and throws when the camera cannot reach the
// frame, so the caller gets either a complete set of changes or none.
Json::Value settingsFor(const CameraModes& modes, const CapsFrame& frame, bool fixedRate) {
    Json::Value settings(Json::objectValue);
    const auto side = [&](const SettingRange& range, gint wanted, gint now, const char* what) {
        // A side that stays as it is needs no range, so a camera with a fixed size passes.
        if (wanted == now) return;
        const SideValues values = sideValuesOf(range);
        // With a first value of 16 and a step of 32, 48 passes and 50 is refused, since 34 % 32 is
        // 2. When no value fits, `last` is below `first` and every wanted size is refused.
        if (range.key.empty() || wanted < values.first || wanted > values.last ||
            (wanted - values.first) % values.step != 0) {
            throw std::runtime_error(std::string("its ") + what + " cannot be set to " + std::to_string(wanted));
        }
        settings[range.key] = wanted;
    };
    side(modes.width, frame.width, static_cast<gint>(modes.current.width), "width");
    side(modes.height, frame.height, static_cast<gint>(modes.current.height), "height");
    if (frame.media != modes.currentFormat.media || frame.capsFormat != modes.currentFormat.capsFormat) {
        const auto chosen = std::find_if(modes.formats.begin(), modes.formats.end(), [&](const OfferedFormat& format) {
            return format.media == frame.media && format.capsFormat == frame.capsFormat;
        });
        if (chosen == modes.formats.end()) {
            throw std::runtime_error("it has no pixel format for " + frame.media + " " + frame.capsFormat);
        }
        // One format may need several settings. They are written after the sides, so a key used by
        // both ends with the format's value.
        for (const std::string& key : chosen->set.getMemberNames()) settings[key] = chosen->set[key];
    }
    if (!fixedRate &&
        !sameRate(frame.rateN, frame.rateD, modes.rateNumerator, modes.rateDenominator)) {
        if (modes.frameRate.key.empty()) throw std::runtime_error("its frame rate cannot be set");
        double rate = 0;
        gst_util_fraction_to_double(frame.rateN, frame.rateD > 0 ? frame.rateD : 1, &rate);
        // The rate goes out as a decimal number, which the camera may round; closeRate allows for
        // such a difference.
        settings[modes.frameRate.key] = rate;
    }
    return settings;
}

// A mosaic is described as GRAY8, because its caps names are no video formats and capsFormatOf
// admits only one channel of 8 bits, one byte a pixel. The row stride then follows GStreamer's
// rule for GRAY8, rounded up to 4 bytes: a width of 641 gives 644.
bool bufferInfoOf(const CapsFrame& frame, GstVideoInfo& info) {
    const GstVideoFormat format =
        frame.media == BayerVideo ? GST_VIDEO_FORMAT_GRAY8 : gst_video_format_from_string(frame.capsFormat.c_str());
    if (format == GST_VIDEO_FORMAT_UNKNOWN || frame.width <= 0 || frame.height <= 0) return false;
    gst_video_info_init(&info);
    if (!gst_video_info_set_format(&info, format, static_cast<guint>(frame.width), static_cast<guint>(frame.height))) {
        return false;
    }
    // Written after the format, because setting the format initializes the whole info again and
    // would lose the rate.
    GST_VIDEO_INFO_FPS_N(&info) = frame.rateN;
    GST_VIDEO_INFO_FPS_D(&info) = frame.rateD;
    return true;
}

}  // namespace OrvaneGst
