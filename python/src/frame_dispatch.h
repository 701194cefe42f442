// The package's frame callback: each frame goes to the frame iterator's queue of its camera, if one is
// open, then to the application's handler. The queues and the handler belong to the package's Python side.
#pragma once

#include <pybind11/pybind11.h>

namespace OrvanePython {

/// Creates the type FrameDispatch and adds it to `module` under `publicName` (the package name shown
/// in reprs). FrameDispatch(handler, queues) takes a callable or None, and a dict from camera id to an
/// object with put(camera_id, scan_id, frame_seq, image, extra_data); it calls both for every frame on
/// the runner's thread, with the GIL, and reports their errors through sys.unraisablehook under the
/// object that raised. Throws pybind11::error_already_set.
void addFrameDispatchType(pybind11::module_& module, const char* publicName);

}  // namespace OrvanePython
