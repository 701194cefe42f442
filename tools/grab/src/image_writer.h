// One frame written as an image file of the format its name asks for, under a temporary name renamed
// into place when complete. Naming the files and deciding when to write belong to others.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "image_format.h"
#include "writable_layout.h"
#include "sample_depth.h"
#include "temporary_file.h"

namespace OrvaneGrab {

/// Writes `pixels` (laid out as `layout` says, 16-bit samples in native byte order) to `path` as
/// `format`. The sensor's significant bits in `depth` are recorded where the format can say so truthfully
/// (PNG's sBIT for samples scaled to the full range, TIFF's MaxSampleValue and PGM/PPM's maximum for
/// samples as they are, the raw sidecar in both cases); `depth.fullRange` scales the samples first. Raw
/// also writes the sidecar `path` + ".json". Nothing appears under a final name before it is complete.
/// Throws FileExistsError when a file exists and `existing` is Refuse (leaving it as it is), and
/// std::runtime_error with the path and the cause for a layout the format cannot hold or a file that cannot
/// be written; nothing of a failed write is left. May run on any thread.
void writeImage(const std::filesystem::path& path, ImageFormat format, const FrameLayout& layout,
                const std::uint8_t* pixels, const SampleDepth& depth, ExistingFile existing);

/// Returns the files a write of `path` as `format` creates: the image, and the sidecar for raw.
[[nodiscard]] std::vector<std::filesystem::path> writtenFiles(const std::filesystem::path& path, ImageFormat format);

}  // namespace OrvaneGrab
