// The frame path into Python: GIL, arguments, the handler call, reporting its error and expiring the
// image. It runs once per frame, so it allocates only the Python objects the call itself needs.
#include "python_frame_route.h"

#include "frame_image.h"
#include "python_text.h"
#include "runner_thread_gil.h"

namespace OrvanePython {

PythonFrameRoute::PythonFrameRoute(PyObject* handler) noexcept : mHandler(handler) { Py_XINCREF(mHandler); }

PythonFrameRoute::~PythonFrameRoute() {
    if (mHandler == nullptr && mCachedCameraIdText == nullptr) return;
    // Not reached when the owner cleared the route; a last resort that never touches a dying interpreter.
    if (!pythonAcceptsCalls()) return;
    const PyGILState_STATE state = PyGILState_Ensure();
    clearHandler();
    PyGILState_Release(state);
}

void PythonFrameRoute::OnGrabCompleted(const System::String& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                                       const OrvaneIFCli::ImageData& imageData, const System::String& extraData) {
    if (!pythonAcceptsCalls()) return;
    const RunnerThreadGil gil;
    if (mHandler == nullptr) return;
    // Our own reference: clearHandler() may run on another thread while the handler releases the GIL.
    PyObject* const handler = mHandler;
    Py_INCREF(handler);

    PyObject* image = newFrameImage(imageData);
    // Slot 0 is free for the callee (PY_VECTORCALL_ARGUMENTS_OFFSET), so a bound method costs no tuple.
    PyObject* args[6] = {nullptr, cameraIdText(cameraId), PyLong_FromLong(scanId), PyLong_FromLong(frameSeq),
                         image, toPythonText(extraData)};
    bool argsMade = true;
    for (int i = 1; i < 6; ++i) argsMade = argsMade && args[i] != nullptr;
    if (argsMade) {
        PyObject* const result = PyObject_Vectorcall(handler, args + 1, 5 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr);
        if (result == nullptr) PyErr_WriteUnraisable(handler);
        Py_XDECREF(result);
    } else {
        PyErr_WriteUnraisable(handler);
    }
    // After the error was reported: a traceback would otherwise still hold the handler's locals.
    if (image != nullptr) expireFrameImage(image);
    for (int i = 1; i < 6; ++i) Py_XDECREF(args[i]);
    Py_DECREF(handler);
}

PyObject* PythonFrameRoute::cameraIdText(const System::String& cameraId) noexcept {
    if (mCachedCameraIdText == nullptr || cameraId.isNull() || cameraId.view() != mCachedCameraId.view()) {
        PyObject* text = toPythonText(cameraId);
        if (text == nullptr) return nullptr;
        Py_XSETREF(mCachedCameraIdText, text);
        mCachedCameraId = cameraId;
    }
    Py_INCREF(mCachedCameraIdText);
    return mCachedCameraIdText;
}

void PythonFrameRoute::clearHandler() noexcept {
    Py_CLEAR(mCachedCameraIdText);
    Py_CLEAR(mHandler);
}

int PythonFrameRoute::traverse(visitproc visit, void* arg) const noexcept {
    Py_VISIT(mHandler);
    return 0;
}

}  // namespace OrvanePython
