// The sensor's significant bits inside a wider container, scaling to the full range, and the red-blue swap.
#include "sample_depth.h"

#include <cstring>

namespace OrvaneGrab {
namespace {

// Copies each sample out with memcpy because a byte buffer need not be aligned for 16-bit reads.
// No samples give 0.
template <typename Sample>
Sample largest(const std::uint8_t* pixels, std::size_t count) noexcept {
    Sample top = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Sample value;
        std::memcpy(&value, pixels + i * sizeof(Sample), sizeof(Sample));
        if (value > top) top = value;
    }
    return top;
}

template <typename Sample>
void scale(const std::uint8_t* pixels, std::size_t count, std::uint32_t bits, std::uint32_t depth,
           std::uint8_t* out) noexcept {
    // `bits` must be at least 1: with 0, `from` would be 0 and it is the divisor below.
    const std::uint64_t from = (std::uint64_t{1} << bits) - 1;
    const std::uint64_t to = (std::uint64_t{1} << depth) - 1;
    for (std::size_t i = 0; i < count; ++i) {
        Sample value;
        std::memcpy(&value, pixels + i * sizeof(Sample), sizeof(Sample));
        // Adding half the divisor rounds to the nearest value. With 12 bits in 16, 4095 becomes
        // 65535, and 1 becomes (65535 + 2047) / 4095 = 16, which shifted right by 4 is 1 again.
        // Samples must not exceed `from`, or the result outgrows the container and the cast cuts
        // it.
        const auto result = static_cast<Sample>((value * to + from / 2) / from);
        std::memcpy(out + i * sizeof(Sample), &result, sizeof(Sample));
    }
}

template <typename Sample>
void swapOuter(std::uint8_t* pixels, std::size_t pixelCount) noexcept {
    for (std::size_t i = 0; i < pixelCount; ++i) {
        std::uint8_t* pixel = pixels + i * 3 * sizeof(Sample);
        Sample first, third;
        // Both outer samples are read before either is written; the middle one stays untouched.
        std::memcpy(&first, pixel, sizeof(Sample));
        std::memcpy(&third, pixel + 2 * sizeof(Sample), sizeof(Sample));
        std::memcpy(pixel, &third, sizeof(Sample));
        std::memcpy(pixel + 2 * sizeof(Sample), &first, sizeof(Sample));
    }
}

std::size_t sampleCount(const FrameLayout& layout) noexcept {
    // Widening the first factor makes the whole product a std::size_t.
    return static_cast<std::size_t>(layout.width) * layout.height * layout.channels;
}

}  // namespace

std::uint32_t significantBitsOf(const FrameLayout& layout, const std::uint8_t* pixels, std::uint32_t claimed) noexcept {
    // These claims are settled without reading a pixel, and any claim that passes is a valid shift
    // count below.
    if (claimed == 0 || claimed >= layout.bitDepth) return layout.bitDepth;
    // A claim of 12 stands while the largest sample is at most 4095; a single 4096 gives the
    // container's 16.
    const std::uint32_t top = layout.bitDepth == 16 ? largest<std::uint16_t>(pixels, sampleCount(layout))
                                                    : largest<std::uint8_t>(pixels, sampleCount(layout));
    // A runner that says 12 bits but sends larger samples: trusting it would misstate the data.
    return top < (std::uint32_t{1} << claimed) ? claimed : layout.bitDepth;
}

void scaleToFullRange(const FrameLayout& layout, const std::uint8_t* pixels, std::uint32_t bits,
                      std::vector<std::uint8_t>& scaled) {
    // `pixels` must not point into `scaled`, since resizing may move its storage.
    scaled.resize(layout.byteCount());
    if (layout.bitDepth == 16) {
        scale<std::uint16_t>(pixels, sampleCount(layout), bits, 16, scaled.data());
    } else {
        scale<std::uint8_t>(pixels, sampleCount(layout), bits, 8, scaled.data());
    }
}

void swapRedAndBlue(const FrameLayout& layout, std::uint8_t* pixels) noexcept {
    if (layout.channels != 3) return;
    const std::size_t pixelCount = static_cast<std::size_t>(layout.width) * layout.height;
    if (layout.bitDepth == 16) {
        swapOuter<std::uint16_t>(pixels, pixelCount);
    } else {
        swapOuter<std::uint8_t>(pixels, pixelCount);
    }
}

}  // namespace OrvaneGrab
