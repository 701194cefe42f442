// FrameDispatch: a plain CPython type called through vectorcall, because it sits on every frame's path
// and a Python function there would cost a frame of its own; it allocates nothing per frame.
#include "frame_dispatch.h"

#include <structmember.h>

#include <cstddef>
#include <string>

namespace OrvanePython {
namespace {

struct FrameDispatchObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    /// The application's callable, or null for none.
    PyObject* handler;
    /// The dict of open frame iterators' queues by camera id, shared with the facade's Python side.
    PyObject* queues;
};

/// The interned name "put", owned for the life of the process.
PyObject* sPutName = nullptr;

FrameDispatchObject* asDispatch(PyObject* self) noexcept { return reinterpret_cast<FrameDispatchObject*>(self); }

PyObject* frameDispatchCall(PyObject* self, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    const Py_ssize_t count = PyVectorcall_NARGS(nargsf);
    if (count != 5 || (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0)) {
        PyErr_SetString(PyExc_TypeError,
                        "FrameDispatch takes (camera_id, scan_id, frame_seq, image, extra_data) by position");
        return nullptr;
    }
    FrameDispatchObject& dispatch = *asDispatch(self);
    if (dispatch.queues != nullptr && PyDict_GET_SIZE(dispatch.queues) != 0) {
        PyObject* queue = PyDict_GetItemWithError(dispatch.queues, args[0]);
        if (queue != nullptr) {
            // Our own reference: put() may release the GIL, and the dict may drop the queue meanwhile.
            Py_INCREF(queue);
            PyObject* const putArgs[6] = {queue, args[0], args[1], args[2], args[3], args[4]};
            PyObject* result = PyObject_VectorcallMethod(sPutName, putArgs, 6, nullptr);
            if (result == nullptr) PyErr_WriteUnraisable(queue);
            Py_XDECREF(result);
            Py_DECREF(queue);
        } else if (PyErr_Occurred() != nullptr) {
            PyErr_WriteUnraisable(self);  // A camera id that cannot be hashed: the handler still runs.
        }
    }
    if (dispatch.handler != nullptr) {
        PyObject* const handler = dispatch.handler;
        Py_INCREF(handler);
        // The caller's slot before args stays free for the callee (PY_VECTORCALL_ARGUMENTS_OFFSET).
        PyObject* result = PyObject_Vectorcall(handler, args, nargsf, nullptr);
        // Reported here, under the handler itself, as the facade's route reports a handler of its own.
        if (result == nullptr) PyErr_WriteUnraisable(handler);
        Py_XDECREF(result);
        Py_DECREF(handler);
    }
    Py_RETURN_NONE;
}

PyObject* frameDispatchNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"handler", "queues", nullptr};
    PyObject* handler = nullptr;
    PyObject* queues = nullptr;
    if (PyArg_ParseTupleAndKeywords(args, kwargs, "OO!:FrameDispatch", const_cast<char**>(keywords), &handler,
                                    &PyDict_Type, &queues) == 0) {
        return nullptr;
    }
    if (handler != Py_None && PyCallable_Check(handler) == 0) {
        PyErr_SetString(PyExc_TypeError, "FrameDispatch's handler must be callable or None");
        return nullptr;
    }
    auto* dispatch = reinterpret_cast<FrameDispatchObject*>(type->tp_alloc(type, 0));
    if (dispatch == nullptr) return nullptr;
    dispatch->vectorcall = frameDispatchCall;
    dispatch->handler = handler == Py_None ? nullptr : Py_NewRef(handler);
    dispatch->queues = Py_NewRef(queues);
    return reinterpret_cast<PyObject*>(dispatch);
}

int frameDispatchTraverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(asDispatch(self)->handler);
    Py_VISIT(asDispatch(self)->queues);
    return 0;
}

int frameDispatchClear(PyObject* self) {
    Py_CLEAR(asDispatch(self)->handler);
    Py_CLEAR(asDispatch(self)->queues);
    return 0;
}

void frameDispatchDealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    frameDispatchClear(self);
    type->tp_free(self);
    Py_DECREF(type);  // Instances of heap types own a reference to their type.
}

PyObject* frameDispatchRepr(PyObject* self) {
    PyObject* handler = asDispatch(self)->handler;
    return PyUnicode_FromFormat("<%s to %R>", Py_TYPE(self)->tp_name, handler != nullptr ? handler : Py_None);
}

PyMemberDef sFrameDispatchMembers[] = {
    {const_cast<char*>("__vectorcalloffset__"), T_PYSSIZET, offsetof(FrameDispatchObject, vectorcall), READONLY,
     nullptr},
    {const_cast<char*>("handler"), T_OBJECT, offsetof(FrameDispatchObject, handler), READONLY,
     const_cast<char*>("The application's callable, or None.")},
    {nullptr, 0, 0, 0, nullptr},
};

}  // namespace

void addFrameDispatchType(pybind11::module_& module, const char* publicName) {
    sPutName = PyUnicode_InternFromString("put");
    if (sPutName == nullptr) throw pybind11::error_already_set();
    static std::string typeName = std::string(publicName) + ".FrameDispatch";
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(frameDispatchNew)},
        {Py_tp_dealloc, reinterpret_cast<void*>(frameDispatchDealloc)},
        {Py_tp_traverse, reinterpret_cast<void*>(frameDispatchTraverse)},
        {Py_tp_clear, reinterpret_cast<void*>(frameDispatchClear)},
        {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
        {Py_tp_repr, reinterpret_cast<void*>(frameDispatchRepr)},
        {Py_tp_members, sFrameDispatchMembers},
        {Py_tp_doc, const_cast<char*>(
                        "FrameDispatch(handler, queues): the facade's frame callback in the package. Gives each "
                        "frame to queues[camera_id].put(...) when the camera has an open frame iterator, then "
                        "to handler (a callable or None); errors go to sys.unraisablehook.")},
        {0, nullptr},
    };
    static PyType_Spec spec = {typeName.c_str(), sizeof(FrameDispatchObject), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                                   Py_TPFLAGS_IMMUTABLETYPE,
                               slots};
    PyObject* type = PyType_FromSpec(&spec);
    if (type == nullptr) throw pybind11::error_already_set();
    module.add_object("FrameDispatch", pybind11::reinterpret_steal<pybind11::object>(type));
}

}  // namespace OrvanePython
