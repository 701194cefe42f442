// The application callback the facade is given: it carries each frame from the runner's thread into the
// Python handler under the GIL. The facade decides when frames flow; the handler belongs to Python.
#pragma once

#include <Python.h>

#include <cstdint>

#include "orvane/bridge/orvane_callback.h"
#include "orvane/system/string.h"

namespace OrvanePython {

/// Calls a Python handler `handler(camera_id, scan_id, frame_seq, image, extra_data)` for every frame.
/// The route owns one reference to the handler until clearHandler(); every member that touches it
/// needs the GIL, except OnGrabCompleted, which takes the GIL itself for the call only.
class PythonFrameRoute final : public OrvaneIFCli::IOrvaneCallback {
public:
    /// Takes a new reference to `handler` (a callable). Needs the GIL.
    explicit PythonFrameRoute(PyObject* handler) noexcept;
    /// Releases the handler if clearHandler() did not; the owner clears it first, under the GIL.
    ~PythonFrameRoute() override;
    PythonFrameRoute(const PythonFrameRoute&) = delete;
    PythonFrameRoute& operator=(const PythonFrameRoute&) = delete;

    /// Runs on the runner's thread without the GIL. Calls the handler with a fresh ImageData that
    /// expires when the call returns; an error the handler raises goes to sys.unraisablehook. Does
    /// nothing once the handler was cleared or the interpreter is exiting. Never throws.
    void OnGrabCompleted(const System::String& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                         const OrvaneIFCli::ImageData& imageData, const System::String& extraData) override;

    /// Drops the handler, so later frames are skipped; a call under way keeps its own reference. Needs the GIL.
    void clearHandler() noexcept;
    /// Visits the handler for the cycle collector. Needs the GIL.
    int traverse(visitproc visit, void* arg) const noexcept;

private:
    [[nodiscard]] PyObject* cameraIdText(const System::String& cameraId) noexcept;

    PyObject* mHandler;
    /// The last camera id and its str, reused while frames keep coming from that camera.
    System::String mCachedCameraId;
    PyObject* mCachedCameraIdText = nullptr;
};

}  // namespace OrvanePython
