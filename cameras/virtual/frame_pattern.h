// The pixels of a camera's generated frames: the ramp that tests check sample by sample and the moving
// bar for people to look at. Where the pixels live (the pool) and when a frame is made belong to the camera.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "camera_config.h"

namespace OrvaneCameras {

/// Holds the shape of a camera's frames: size, channels, container depth and the sensor's bits.
struct FrameLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;
    std::int32_t bitDepth = 0;
    std::int32_t sensorBits = 0;

    /// Returns the bytes of one row.
    [[nodiscard]] std::size_t rowBytes() const noexcept;
    /// Returns the bytes of one frame.
    [[nodiscard]] std::size_t frameBytes() const noexcept;
};

/// Returns the bytes of a pool buffer for frames of `layout`: one frame, or the ramp painted ahead for
/// every frame number (see FramePainter::paintAhead) where that is small enough to be worth it.
[[nodiscard]] std::size_t bufferBytes(const FrameLayout& layout) noexcept;

/// Returns the frame layout of camera configuration `config`.
[[nodiscard]] FrameLayout layoutOf(const CameraConfig& config) noexcept;

/// Returns `min(2^sensorBits - 1, floor(value * exposure * gain / (10000 * 100)))`, the sample a sensor
/// value becomes at `exposure` microseconds and `gain` percent.
[[nodiscard]] std::uint32_t scaleSample(std::uint32_t value, std::int32_t exposure, std::int32_t gain,
                                        std::int32_t sensorBits) noexcept;

/// Paints frames of one layout. It keeps rows of ready-scaled samples, built again only when the exposure
/// or gain changes, so that a frame is a copy of rows and no frame allocates. Used by one thread at a time
/// (the camera's acquisition thread).
class FramePainter {
public:
    /// Makes a painter for frames of `layout`; allocates its rows (throws std::bad_alloc).
    explicit FramePainter(const FrameLayout& layout);

    /// Paints frame number `frameNumber` of `pattern` at `exposure` and `gain` into `pixels`, which holds
    /// `frameBytes()` bytes.
    void paint(Pattern pattern, std::uint32_t frameNumber, std::int32_t exposure, std::int32_t gain,
               std::uint8_t* pixels);

    /// Tells whether frames of `pattern` come from buffers painted ahead: the ramp, where `bufferBytes`
    /// made room for it.
    [[nodiscard]] bool paintsAhead(Pattern pattern) const noexcept;

    /// Paints the ramp ahead for every frame number at `exposure` and `gain` into `buffer`, which holds
    /// `bufferBytes()` bytes: row y of frame n is the ramp from pixel 2y + 3n, so the frames of one
    /// parity of n are windows, a whole number of rows apart, into one tall image, and the buffer holds
    /// both. Painted once, a buffer then serves every frame without a byte written.
    void paintAhead(std::int32_t exposure, std::int32_t gain, std::uint8_t* buffer);

    /// Returns where frame `frameNumber` starts in a buffer painted ahead.
    [[nodiscard]] std::size_t aheadOffset(std::uint32_t frameNumber) const noexcept;

private:
    void rescale(std::int32_t exposure, std::int32_t gain);
    void paintRamp(std::uint32_t frameNumber, std::uint8_t* pixels) const;
    void paintMoving(std::uint32_t frameNumber, std::uint8_t* pixels) const;
    void paintDigits(std::uint32_t frameNumber, std::uint8_t* pixels) const;
    void fillSamples(std::vector<std::uint8_t>& row, std::size_t pixelCount, const std::uint32_t* perChannel);

    FrameLayout mLayout;
    std::size_t mPixelBytes;
    std::uint32_t mModulus;
    std::int32_t mExposure = -1;
    std::int32_t mGain = -1;
    // Ramp samples of pixels 0 .. width + modulus - 1: row y of frame n starts at pixel (2y + 3n) mod modulus.
    std::vector<std::uint8_t> mRampRow;
    std::vector<std::uint8_t> mBackgroundRow;
    std::vector<std::uint8_t> mBarRow;
    std::vector<std::uint8_t> mDigitRow;
};

}  // namespace OrvaneCameras
