// The image files a software trigger may carry: PNG (through libpng) and binary PGM/PPM, decoded to the
// file's own size and sample depth. Delivering the decoded frame belongs to the camera.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OrvaneCameras {

/// Holds the largest width and height of an image file the runner decodes.
inline constexpr std::int32_t MaxImageSide = 16384;

/// Holds a decoded image: interleaved samples, 1 (grey) or 3 (RGB) channels, 8- or 16-bit samples in
/// native byte order, rows without padding.
struct DecodedImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;
    std::int32_t bitDepth = 0;
    std::vector<std::uint8_t> pixels;
};

/// Reads the PNG, PGM (P5) or PPM (P6) file at `path` into `image`, recognised by its first bytes. PNG
/// palettes become RGB, alpha is dropped, grey of fewer than 8 bits is widened to 8; PGM/PPM samples
/// keep their values (maxval up to 255 gives 8-bit, above it 16-bit samples). Returns false with the
/// reason in `error` for a path that holds a NUL character, a file that cannot be read, is truncated or
/// malformed (a chunk with a bad checksum included), or is larger than MaxImageSide; `image` then holds
/// whatever was read. PNG chunks other than IHDR, PLTE, tRNS, IDAT and IEND are skipped unread. Safe on any thread for distinct `image` objects.
[[nodiscard]] bool loadImageFile(const std::string& path, DecodedImage& image, std::string& error);

}  // namespace OrvaneCameras
