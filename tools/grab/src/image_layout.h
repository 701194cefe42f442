// The geometry of one frame's pixel block as the tool stores and writes it; the pixels belong to others.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OrvaneGrab {

/// Width, height, interleaved channels and bits per sample (8, or 16 in native byte order) of a tightly
/// packed pixel block: rows follow each other without padding.
struct ImageLayout {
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
    /// Returns true for the layouts the tool can write: 1 to 4 channels of 8 or 16 bits, no empty side.
    [[nodiscard]] bool isWritable() const noexcept {
        return width > 0 && height > 0 && channels >= 1 && channels <= 4 && (bitDepth == 8 || bitDepth == 16);
    }
};

}  // namespace OrvaneGrab
