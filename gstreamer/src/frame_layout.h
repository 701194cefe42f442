// A camera's frame layout as the element streams it: read from the camera's settings document, turned
// into raw video caps. Talking to the camera and copying pixels belong to others.
#pragma once

#include <gst/video/video.h>

#include <cstdint>
#include <string>

namespace OrvaneGst {

/// The geometry and pace of one camera's frames: tightly packed rows of interleaved samples of 8 bits,
/// or 16 bits in the machine's byte order.
struct FrameLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;
    std::int32_t bitDepth = 0;
    gint rateNumerator = 0;    ///< frames per second as a fraction; 0/1 when the pace is not fixed
    gint rateDenominator = 1;
    bool blueFirst = false;    ///< three channels in B, G, R order (a camera's BGR pixel format)

    /// Returns the bytes of one tightly packed row.
    [[nodiscard]] std::size_t rowBytes() const noexcept {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) * (bitDepth > 8 ? 2u : 1u);
    }
};

/// Reads width, height, channels, bitDepth and frameRate from the settings document text `settings`, and
/// from a `pixelFormat` that starts with "BGR" the channel order.
/// Throws std::runtime_error naming the missing or unusable key.
[[nodiscard]] FrameLayout layoutFromSettings(const std::string& settings);

/// Returns the raw video format of `layout`: GRAY8, GRAY16 (machine order), RGB or BGR. Returns
/// GST_VIDEO_FORMAT_UNKNOWN for layouts raw video has no format for (16-bit RGB among them: GStreamer's
/// 16-bit RGB formats are 5-6-5 packings or carry an alpha channel) and sets `why` to the reason.
[[nodiscard]] GstVideoFormat videoFormatOf(const FrameLayout& layout, std::string& why);

/// Fills `info` for `layout` (with the camera's frame rate). Throws std::runtime_error saying why a
/// layout has no caps.
void videoInfoOf(const FrameLayout& layout, GstVideoInfo& info);

}  // namespace OrvaneGst
