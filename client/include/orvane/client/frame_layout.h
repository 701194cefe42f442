// The geometry of a camera's frames as every application stores, writes or streams them, and the frame
// format a camera's settings document gives. Talking to the camera and the pixels belong to others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace OrvaneClient {

/// Width, height, interleaved channels and bits per sample (8, or 16 in the machine's byte order) of a
/// tightly packed pixel block: rows follow each other without padding. Plain data, cheap to copy on the
/// frame path.
struct FrameLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 0;
    std::uint32_t bitDepth = 0;

    /// Returns the bytes one sample takes: 1 up to 8 bits, 2 above.
    [[nodiscard]] std::size_t bytesPerSample() const noexcept { return bitDepth > 8 ? 2 : 1; }
    /// Returns the bytes of one row.
    [[nodiscard]] std::size_t rowBytes() const noexcept {
        return static_cast<std::size_t>(width) * channels * bytesPerSample();
    }
    /// Returns the bytes of the whole block.
    [[nodiscard]] std::size_t byteCount() const noexcept { return rowBytes() * height; }

    friend bool operator==(const FrameLayout& a, const FrameLayout& b) noexcept {
        return a.width == b.width && a.height == b.height && a.channels == b.channels && a.bitDepth == b.bitDepth;
    }
    friend bool operator!=(const FrameLayout& a, const FrameLayout& b) noexcept { return !(a == b); }
};

/// What a camera's settings document says about its frames.
struct CameraFormat {
    FrameLayout layout;
    double frameRate = 0;      ///< frames per second; 0 when the camera has no steady pace
    std::string pixelFormat;   ///< the camera's pixel format name ("Mono8", "BGR8", "BayerRG8"), or empty
    std::uint32_t sensorBits = 0;  ///< the sensor's significant bits per sample when given, else 0

    /// Tells whether three channels come in B, G, R order (a camera's BGR pixel format).
    [[nodiscard]] bool blueFirst() const noexcept { return pixelFormat.rfind("BGR", 0) == 0; }
};

/// Returns "1 channel" or "N channels", for error lines.
[[nodiscard]] std::string channelCountText(std::int64_t channels);

/// Returns "WxH, N channels, B bits" ("1 channel" for one), for error lines.
[[nodiscard]] std::string layoutText(const FrameLayout& layout);

/// Reads `width`, `height`, `channels` and `bitDepth` (positive integers; integral reals count),
/// `frameRate`, `pixelFormat` and `sensorBits` from the settings document text `settings`. Throws
/// ClientError naming the missing or unusable key, or saying the text is not a JSON object.
[[nodiscard]] CameraFormat cameraFormatFromSettings(const std::string& settings);

}  // namespace OrvaneClient
