// What a camera can stream as caps, read from its settings document (the layout it gives now and the
// `limits` it may be set to), and the settings that make it give the caps negotiation settled on.
// Talking to the camera and copying frames belong to others.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>
#include <json/value.h>

#include <string>
#include <vector>

#include "frame_layout.h"

namespace OrvaneGst {

/// One pixel format a camera offers and the caps format it streams as.
struct OfferedFormat {
    std::string pixelFormat;  ///< the camera's own name ("Mono8", "BayerRG8"); may be empty
    std::string media;        ///< "video/x-raw" or "video/x-bayer"
    std::string capsFormat;   ///< "GRAY8", "GRAY16_LE", "RGB", "BGR", or "rggb", "grbg", "gbrg", "bggr"
    std::int32_t channels = 0;
    std::int32_t bitDepth = 0;
    Json::Value set;          ///< the settings that choose it (null for the camera's current format alone)
};

/// A range a frame side or the frame rate may be set in, with the settings key that sets it.
struct SettingRange {
    double min = 0;
    double max = 0;
    int step = 1;     ///< the values are min, min + step, ... up to max, as a GenICam camera counts them
    std::string key;  ///< empty: the camera gives no range, only its current value
};

/// What a camera gives now and what it may be set to.
struct CameraModes {
    FrameLayout current;
    gint rateNumerator = 0;  ///< the current frame rate as a fraction; 0/1 when the camera has no steady pace
    gint rateDenominator = 1;
    OfferedFormat currentFormat;
    SettingRange width;
    SettingRange height;
    SettingRange frameRate;
    std::vector<OfferedFormat> formats;  ///< the formats it may be set to that have caps, in its order
};

/// Reads the modes from settings document text `settings`: the current format as the client layer's
/// `cameraFormatFromSettings` reads it (layout, frame rate, `pixelFormat`), and the optional `limits` object (`width`, `height`, `frameRate` each
/// with `min`, `max`, `step`, `key`; `pixelFormats`, each with `pixelFormat`, `channels`, `bitDepth`,
/// `bayer` and the settings `set` that choose it). Formats without caps are left out. Throws
/// OrvaneClient::ClientError naming what is missing or unusable, std::runtime_error when the current
/// format has no caps.
[[nodiscard]] CameraModes modesFromSettings(const std::string& settings);

/// Returns the caps of what the camera gives now (first, so that unconstrained negotiation keeps it) and
/// then of every size, format and rate it may be set to. With `fixedRate` the frame rate is
/// `rateN/rateD` in every structure (a triggered camera: its trigger rate, or 0/1). The caller owns them.
[[nodiscard]] GstCaps* capsOf(const CameraModes& modes, bool fixedRate, gint rateN, gint rateD);

/// Fixes the fields of `caps` (writable, one structure) that are not fixed yet nearest the camera's
/// current width, height, rate and format, so that asking for one field changes no other one.
void fixateNearCurrent(const CameraModes& modes, GstCaps* caps);

/// The frame that fixed caps describe.
struct CapsFrame {
    std::string media;
    std::string capsFormat;
    gint width = 0;
    gint height = 0;
    gint rateN = 0;
    gint rateD = 1;
};

/// Reads fixed `caps` into `frame`; returns false when they are not caps of the element.
[[nodiscard]] bool capsFrameOf(const GstCaps* caps, CapsFrame& frame);

/// Returns the settings object that makes the camera give `frame`: only the keys that change (an empty
/// object when it gives it already). The rate is left alone with `fixedRate`. Throws
/// std::runtime_error when `frame` is none of the camera's modes.
[[nodiscard]] Json::Value settingsFor(const CameraModes& modes, const CapsFrame& frame, bool fixedRate);

/// Returns true when the camera gives `frame` now (the rate too unless `fixedRate`).
[[nodiscard]] bool givesNow(const CameraModes& modes, const CapsFrame& frame, bool fixedRate);

/// Returns what the camera gives now in words ("64x32 GRAY8", with `withRate` "64x32 GRAY8 at 99.998 fps").
[[nodiscard]] std::string describeMode(const CameraModes& modes, bool withRate);

/// The relative difference a set frame rate may show: cameras round the rate to their clock (100 may
/// read back as 99.998).
constexpr double SettledRateTolerance = 1e-3;

/// Returns true when the camera, just set to `frame`, gives it: as givesNow, but a rate within
/// SettledRateTolerance of the asked one counts as given.
[[nodiscard]] bool settledOn(const CameraModes& modes, const CapsFrame& frame, bool fixedRate);

/// Fills `info` with the geometry buffers of `frame` have: raw video's, and for a Bayer mosaic that of
/// GRAY8 (one byte a sample, rows padded to four bytes, as bayer2rgb reads them). Returns false for
/// caps that raw video cannot lay out.
[[nodiscard]] bool bufferInfoOf(const CapsFrame& frame, GstVideoInfo& info);

}  // namespace OrvaneGst
