// The tests' PNG reader: decodes a file with libpng into plain samples, so that tests compare what was
// written with what was meant. Writing belongs to the tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OrvaneGrabTest {

/// A decoded PNG: its header as stored and its samples in row order, interleaved, as numbers. The
/// other formats' readers (image_decode.h) fill it too.
struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;   ///< PNG_COLOR_TYPE_*
    int channels = 0;
    int significantBits = 0;  ///< PNG's sBIT (0 without one)
    std::vector<std::uint32_t> samples;

    /// Returns the sample at column `x`, row `y`, channel `c`.
    [[nodiscard]] std::uint32_t at(std::uint32_t x, std::uint32_t y, std::uint32_t c) const {
        return samples[(static_cast<std::size_t>(y) * width + x) * static_cast<std::size_t>(channels) + c];
    }
};

/// Decodes the PNG file at `path`. Returns false, with `error` set, for a file that is missing or not a
/// valid PNG.
bool decodePng(const std::string& path, DecodedPng& image, std::string& error);

}  // namespace OrvaneGrabTest
