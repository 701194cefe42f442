// The ramp and the moving bar, painted row by row from rows of ready-scaled samples.
#include "frame_pattern.h"

#include <algorithm>
#include <cstring>

namespace OrvaneCameras {
namespace {

constexpr std::uint32_t RgbPhase = 85;
/// How many places the moving bar takes in one sweep of the image, one a frame.
constexpr std::int64_t MovingBarPlaces = 10;

// Digits 0-9 in a 3x5 cell font, row by row from the top, three bits a row, the high bit on the left.
constexpr std::uint16_t DigitGlyphs[10] = {
    0b111'101'101'101'111, 0b010'110'010'010'111, 0b111'001'111'100'111, 0b111'001'111'001'111,
    0b101'101'111'001'001, 0b111'100'111'001'111, 0b111'100'111'101'111, 0b111'001'001'001'001,
    0b111'101'111'101'111, 0b111'101'111'001'111,
};

void storeSample(std::uint8_t* at, std::uint32_t value, bool wide) noexcept {
    if (wide) {
        const auto sample = static_cast<std::uint16_t>(value);
        std::memcpy(at, &sample, sizeof sample);
    } else {
        *at = static_cast<std::uint8_t>(value);
    }
}

}  // namespace

std::size_t FrameLayout::rowBytes() const noexcept {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) * static_cast<std::size_t>(bitDepth / 8);
}

std::size_t FrameLayout::frameBytes() const noexcept { return rowBytes() * static_cast<std::size_t>(height); }

namespace {

/// Returns the rows after which the ramp's rows repeat: 2y mod 2^sensorBits has period 2^(sensorBits-1).
std::size_t rampPeriodRows(const FrameLayout& layout) noexcept {
    return layout.sensorBits > 1 ? std::size_t{1} << (layout.sensorBits - 1) : 1;
}

/// Tells whether the ramp painted ahead fits in little more than two frames: its period in rows, the
/// extra rows each tall image needs, at most a quarter of the frame's height (8-bit sensors from 512
/// rows, 10-bit from 2048).
bool paintsRampAhead(const FrameLayout& layout) noexcept {
    return layout.height > 0 && rampPeriodRows(layout) * 4 <= static_cast<std::size_t>(layout.height);
}

/// Returns the rows of one of the two tall images.
std::size_t aheadRows(const FrameLayout& layout) noexcept {
    return static_cast<std::size_t>(layout.height) + rampPeriodRows(layout) - 1;
}

}  // namespace

std::size_t bufferBytes(const FrameLayout& layout) noexcept {
    return paintsRampAhead(layout) ? 2 * aheadRows(layout) * layout.rowBytes() : layout.frameBytes();
}

FrameLayout layoutOf(const CameraConfig& config) noexcept {
    return FrameLayout{config.width, config.height, config.channels, config.bitDepth, config.sensorBits};
}

std::uint32_t scaleSample(std::uint32_t value, std::int32_t exposure, std::int32_t gain,
                          std::int32_t sensorBits) noexcept {
    // At most 65535 * 10^7 * 10^4, well inside 64 bits.
    const std::uint64_t scaled = static_cast<std::uint64_t>(value) * static_cast<std::uint64_t>(exposure) *
                                 static_cast<std::uint64_t>(gain) / 1000000U;
    const std::uint64_t maximum = (std::uint64_t{1} << sensorBits) - 1U;
    return static_cast<std::uint32_t>(std::min(scaled, maximum));
}

FramePainter::FramePainter(const FrameLayout& layout)
    : mLayout(layout),
      mPixelBytes(static_cast<std::size_t>(layout.channels) * static_cast<std::size_t>(layout.bitDepth / 8)),
      mModulus(std::uint32_t{1} << layout.sensorBits),
      mRampRow((static_cast<std::size_t>(layout.width) + mModulus) * mPixelBytes),
      mBackgroundRow(layout.rowBytes()),
      mBarRow(layout.rowBytes()),
      mDigitRow(layout.rowBytes()) {}

void FramePainter::fillSamples(std::vector<std::uint8_t>& row, std::size_t pixelCount,
                               const std::uint32_t* perChannel) {
    const bool wide = mLayout.bitDepth == 16;
    const std::size_t sampleBytes = wide ? 2 : 1;
    std::uint8_t* at = row.data();
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel) {
        for (std::int32_t channel = 0; channel < mLayout.channels; ++channel) {
            storeSample(at, perChannel[channel], wide);
            at += sampleBytes;
        }
    }
}

void FramePainter::rescale(std::int32_t exposure, std::int32_t gain) {
    mExposure = exposure;
    mGain = gain;
    const bool wide = mLayout.bitDepth == 16;
    const std::size_t sampleBytes = wide ? 2 : 1;
    const std::uint32_t mask = mModulus - 1U;
    const std::size_t rampPixels = static_cast<std::size_t>(mLayout.width) + mModulus;
    std::uint8_t* at = mRampRow.data();
    for (std::size_t pixel = 0; pixel < rampPixels; ++pixel) {
        for (std::int32_t channel = 0; channel < mLayout.channels; ++channel) {
            const auto value = static_cast<std::uint32_t>(pixel + RgbPhase * static_cast<std::uint32_t>(channel)) & mask;
            storeSample(at, scaleSample(value, exposure, gain, mLayout.sensorBits), wide);
            at += sampleBytes;
        }
    }

    const std::uint32_t top = mModulus - 1U;
    const std::uint32_t greyBackground[3] = {mModulus / 8U, 0, 0};
    const std::uint32_t greyBar[3] = {top - top / 4U, 0, 0};
    const std::uint32_t rgbBackground[3] = {mModulus / 8U, mModulus / 8U, mModulus / 4U};
    const std::uint32_t rgbBar[3] = {top, mModulus / 2U, mModulus / 8U};
    const std::uint32_t* background = mLayout.channels == 3 ? rgbBackground : greyBackground;
    const std::uint32_t* bar = mLayout.channels == 3 ? rgbBar : greyBar;
    std::uint32_t scaledBackground[3] = {};
    std::uint32_t scaledBar[3] = {};
    std::uint32_t scaledDigit[3] = {};
    for (std::int32_t channel = 0; channel < mLayout.channels; ++channel) {
        scaledBackground[channel] = scaleSample(background[channel], exposure, gain, mLayout.sensorBits);
        scaledBar[channel] = scaleSample(bar[channel], exposure, gain, mLayout.sensorBits);
        scaledDigit[channel] = scaleSample(top, exposure, gain, mLayout.sensorBits);
    }
    const auto width = static_cast<std::size_t>(mLayout.width);
    fillSamples(mBackgroundRow, width, scaledBackground);
    fillSamples(mBarRow, width, scaledBar);
    fillSamples(mDigitRow, width, scaledDigit);
}

void FramePainter::paint(Pattern pattern, std::uint32_t frameNumber, std::int32_t exposure, std::int32_t gain,
                         std::uint8_t* pixels) {
    if (exposure != mExposure || gain != mGain) rescale(exposure, gain);
    if (pattern == Pattern::Ramp) {
        paintRamp(frameNumber, pixels);
    } else {
        paintMoving(frameNumber, pixels);
    }
}

bool FramePainter::paintsAhead(Pattern pattern) const noexcept {
    return pattern == Pattern::Ramp && paintsRampAhead(mLayout);
}

void FramePainter::paintAhead(std::int32_t exposure, std::int32_t gain, std::uint8_t* buffer) {
    if (exposure != mExposure || gain != mGain) rescale(exposure, gain);
    const std::uint32_t mask = mModulus - 1U;
    const std::size_t rowBytes = mLayout.rowBytes();
    // Tall image p holds in row r the ramp from pixel 2r + p: frame n, of parity p, starts at row
    // (3n - p) / 2 mod the period, since 2r + p = 3n there.
    for (std::uint32_t parity = 0; parity < 2; ++parity) {
        for (std::size_t row = 0; row < aheadRows(mLayout); ++row) {
            const std::uint32_t start = (2U * static_cast<std::uint32_t>(row) + parity) & mask;
            std::memcpy(buffer, mRampRow.data() + start * mPixelBytes, rowBytes);
            buffer += rowBytes;
        }
    }
}

std::size_t FramePainter::aheadOffset(std::uint32_t frameNumber) const noexcept {
    const std::uint32_t parity = frameNumber & 1U;
    // Unsigned arithmetic wraps modulo 2^32, a multiple of the modulus, so the masked value stays exact.
    const std::uint32_t firstRow = (((3U * frameNumber) - parity) & (mModulus - 1U)) / 2U;
    return (parity * aheadRows(mLayout) + firstRow) * mLayout.rowBytes();
}

void FramePainter::paintRamp(std::uint32_t frameNumber, std::uint8_t* pixels) const {
    const std::uint32_t mask = mModulus - 1U;
    const std::size_t rowBytes = mLayout.rowBytes();
    // Unsigned arithmetic wraps modulo 2^32, a multiple of the modulus, so the masked start stays exact.
    std::uint32_t start = (3U * frameNumber) & mask;
    for (std::int32_t row = 0; row < mLayout.height; ++row) {
        std::memcpy(pixels, mRampRow.data() + start * mPixelBytes, rowBytes);
        pixels += rowBytes;
        start = (start + 2U) & mask;
    }
}

void FramePainter::paintMoving(std::uint32_t frameNumber, std::uint8_t* pixels) const {
    const std::int64_t width = mLayout.width;
    const std::int64_t height = mLayout.height;
    const std::int64_t barWidth = std::max<std::int64_t>(4, (width + height) / 16);
    // Ten places a sweep, so that the first ten frames (a default grab) show the bar cross the whole
    // image: its middle runs from a twentieth of the diagonal to nineteen twentieths.
    const std::int64_t place = static_cast<std::int64_t>(frameNumber % MovingBarPlaces);
    const std::int64_t front = barWidth / 2 + (2 * place + 1) * (width + height) / (2 * MovingBarPlaces);
    const std::size_t rowBytes = mLayout.rowBytes();
    std::uint8_t* row = pixels;
    for (std::int64_t y = 0; y < height; ++y) {
        std::memcpy(row, mBackgroundRow.data(), rowBytes);
        // The bar covers the pixels whose x + y lies in [front - barWidth, front).
        const std::int64_t first = std::max<std::int64_t>(0, front - barWidth - y);
        const std::int64_t last = std::min<std::int64_t>(width, front - y);
        if (first < last) {
            const std::size_t offset = static_cast<std::size_t>(first) * mPixelBytes;
            std::memcpy(row + offset, mBarRow.data() + offset, static_cast<std::size_t>(last - first) * mPixelBytes);
        }
        row += rowBytes;
    }
    paintDigits(frameNumber, pixels);
}

void FramePainter::paintDigits(std::uint32_t frameNumber, std::uint8_t* pixels) const {
    char digits[10];
    int digitCount = 0;
    std::uint32_t rest = frameNumber;
    do {
        digits[digitCount++] = static_cast<char>(rest % 10U);
        rest /= 10U;
    } while (rest != 0U);
    const std::int64_t cell = std::max<std::int64_t>(1, std::min(mLayout.width, mLayout.height) / 60);
    const std::int64_t boxWidth = std::min<std::int64_t>(mLayout.width, (4 * digitCount + 1) * cell);
    const std::int64_t boxHeight = std::min<std::int64_t>(mLayout.height, 7 * cell);
    const std::size_t rowBytes = mLayout.rowBytes();
    for (std::int64_t y = 0; y < boxHeight; ++y) {
        std::uint8_t* row = pixels + static_cast<std::size_t>(y) * rowBytes;
        std::memset(row, 0, static_cast<std::size_t>(boxWidth) * mPixelBytes);
        const std::int64_t glyphRow = y / cell - 1;
        if (glyphRow < 0 || glyphRow > 4) continue;
        for (int place = 0; place < digitCount; ++place) {
            const std::uint16_t glyph = DigitGlyphs[static_cast<int>(digits[digitCount - 1 - place])];
            for (int column = 0; column < 3; ++column) {
                if (((glyph >> (14 - 3 * glyphRow - column)) & 1U) == 0U) continue;
                const std::int64_t x = (4 * place + 1 + column) * cell;
                const std::int64_t end = std::min(boxWidth, x + cell);
                if (x >= end) continue;
                const std::size_t offset = static_cast<std::size_t>(x) * mPixelBytes;
                std::memcpy(row + offset, mDigitRow.data() + offset, static_cast<std::size_t>(end - x) * mPixelBytes);
            }
        }
    }
}

}  // namespace OrvaneCameras
