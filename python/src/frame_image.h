// The Python image record a frame callback receives: the facade's ImageData fields and a lazily made,
// read-only numpy array holding a copy of the pixels. The runner's buffer belongs to the runner; this file
// only reads it, during the callback.
#pragma once

#include <pybind11/pybind11.h>

#include "orvane/bridge/image_data.h"

namespace OrvanePython {

/// Creates the `ImageData` type, imports numpy's C API and adds the type to `module` under `publicName`
/// (the package name shown in reprs). Throws pybind11::error_already_set.
void addFrameImageType(pybind11::module_& module, const char* publicName);

/// Returns a new ImageData over `image`, valid until expireFrameImage(); a new reference, or null with a
/// Python error set. Needs the GIL.
[[nodiscard]] PyObject* newFrameImage(const OrvaneIFCli::ImageData& image) noexcept;

/// Ends the image's validity once its callback returned: later `.array` reads raise (the runner's buffer
/// may be reused or gone); an array read before stays valid, since it holds its own copy. Needs the GIL;
/// leaves no Python error set.
void expireFrameImage(PyObject* image) noexcept;

}  // namespace OrvanePython
