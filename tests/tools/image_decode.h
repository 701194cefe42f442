// The tests' readers of the tool's other image formats: TIFF through libtiff, PGM/PPM and the raw files
// with their JSON sidecar parsed by hand, so that tests compare what was written with what was meant.
#pragma once

#include <string>

#include "png_decode.h"

namespace OrvaneGrabTest {

/// What a reader found beside the samples: TIFF's MaxSampleValue or PGM/PPM's maximum (0 when absent),
/// and for raw files the sidecar's text.
struct ImageExtras {
    std::uint32_t maxSampleValue = 0;
    std::string sidecar;
};

/// Decodes a TIFF file (contiguous samples of 8 or 16 bits, any strip layout) with libtiff.
bool decodeTiff(const std::string& path, DecodedPng& image, ImageExtras& extras, std::string& error);

/// Decodes a binary PGM (P5) or PPM (P6) file, checking every sample against the maximum.
bool decodePnm(const std::string& path, DecodedPng& image, ImageExtras& extras, std::string& error);

/// Decodes a raw file through its sidecar PATH.json (width, height, channels, depth, stride, byteOrder).
bool decodeRaw(const std::string& path, DecodedPng& image, ImageExtras& extras, std::string& error);

/// Decodes `path` by its extension (.png, .tif, .tiff, .pgm, .ppm, .pnm, .raw).
bool decodeImage(const std::string& path, DecodedPng& image, ImageExtras& extras, std::string& error);

}  // namespace OrvaneGrabTest
