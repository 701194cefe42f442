// PNG files from pixel blocks, over libpng. Naming the files and deciding when to write belong to others.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "image_layout.h"

namespace OrvaneGrab {

/// What `writePng` does when the file is already there.
enum class ExistingFile {
    Refuse,   ///< fail with FileExistsError and leave the file as it is
    Replace,  ///< write over it
};

/// The file `writePng` was told not to replace already exists.
class FileExistsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Writes `pixels` (laid out as `layout` says, 16-bit samples in native byte order) to `path` as a PNG of
/// the same depth: grey, grey+alpha, RGB or RGBA for 1 to 4 channels; 16-bit samples are stored big-endian
/// as PNG requires. Throws FileExistsError when `path` exists and `existing` is Refuse, and
/// std::runtime_error (with the path and the cause) for a layout it cannot write or a file it cannot create
/// or finish; a file it created and could not finish is removed. May run on any thread.
void writePng(const std::filesystem::path& path, const ImageLayout& layout, const std::uint8_t* pixels,
              ExistingFile existing);

}  // namespace OrvaneGrab
