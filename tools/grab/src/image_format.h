// The image file formats the tool writes, told by the file name's extension; encoding each belongs to
// its writer.
#pragma once

#include <string>

#include "writable_layout.h"

namespace OrvaneGrab {

/// A file format the tool writes.
enum class ImageFormat {
    Png,   ///< .png: 8/16-bit grey, grey+alpha, RGB, RGBA
    Tiff,  ///< .tif, .tiff: 8/16-bit, 1 to 4 channels, uncompressed
    Pgm,   ///< .pgm: binary grey (P5), one channel
    Ppm,   ///< .ppm: binary RGB (P6), three channels
    Pnm,   ///< .pnm: P5 or P6 by the channels
    Raw,   ///< .raw: the samples as they are, with a JSON sidecar NAME.json
};

/// Returns the format of a file name by its extension (any letter case). Throws ToolError naming the
/// name and the known extensions for a name without one of them.
[[nodiscard]] ImageFormat imageFormatOf(const std::string& fileName);

/// Returns an empty text when `format` can hold `layout`, else why not ("PGM holds one channel").
[[nodiscard]] std::string unfitReason(ImageFormat format, const FrameLayout& layout);

}  // namespace OrvaneGrab
