// The ImageData type: a plain CPython heap type, because a frame must cost an object allocation and no
// more; the numpy array over the runner's pixels is made only when a handler asks for `.array`.
#include "frame_image.h"

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <structmember.h>

#include <cstdint>
#include <string>

namespace OrvanePython {
namespace {

struct FrameImageObject {
    PyObject_HEAD
    std::int32_t width;
    std::int32_t height;
    std::int32_t channel;
    std::int32_t bitDepth;
    void* address;
    /// The array handed out by `.array`, owned here until the image expires; null before the first read.
    PyObject* array;
    bool expired;
};

/// The type, owned by the module for the life of the process (module objects are never unloaded).
PyTypeObject* sFrameImageType = nullptr;

FrameImageObject* asFrameImage(PyObject* self) noexcept { return reinterpret_cast<FrameImageObject*>(self); }

void frameImageDealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    Py_CLEAR(asFrameImage(self)->array);
    PyObject_Free(self);
    Py_DECREF(type);  // Instances of heap types own a reference to their type.
}

PyObject* makeArray(FrameImageObject& image) {
    if (image.width < 0 || image.height < 0 || image.channel < 1) {
        return PyErr_Format(PyExc_ValueError, "a frame of %d x %d pixels with %d channels has no array shape",
                            image.width, image.height, image.channel);
    }
    if (image.bitDepth < 1 || image.bitDepth > 16) {
        return PyErr_Format(PyExc_ValueError, "a frame of bit depth %d has no numpy sample type (1 to 16 bits)",
                            image.bitDepth);
    }
    if (image.address == nullptr) return PyErr_Format(PyExc_ValueError, "the frame has no pixel address");
    npy_intp dims[3] = {image.height, image.width, image.channel};
    const int dimensions = image.channel == 1 ? 2 : 3;
    const int sampleType = image.bitDepth > 8 ? NPY_UINT16 : NPY_UINT8;
    // Without NPY_ARRAY_WRITEABLE: the runner's buffer is not the handler's to change. numpy neither
    // copies nor frees `address`.
    PyObject* array = PyArray_New(&PyArray_Type, dimensions, dims, sampleType, nullptr, image.address, 0,
                                  NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED, nullptr);
    if (array == nullptr) return nullptr;
    // A base that exports no buffer keeps numpy from ever making the view writeable again. The type
    // serves: it outlives every array and names where the array came from, and the image itself would
    // make a reference cycle with its cached array.
    Py_INCREF(sFrameImageType);
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array), reinterpret_cast<PyObject*>(sFrameImageType)) < 0) {
        Py_DECREF(array);
        return nullptr;
    }
    return array;
}

PyObject* frameImageArray(PyObject* self, void* /*closure*/) {
    FrameImageObject& image = *asFrameImage(self);
    if (image.expired) {
        PyErr_SetString(PyExc_RuntimeError,
                        "the frame's pixels were valid only during its callback; keep image.array.copy() "
                        "made inside the callback instead");
        return nullptr;
    }
    if (image.array == nullptr) {
        image.array = makeArray(image);
        if (image.array == nullptr) return nullptr;
    }
    Py_INCREF(image.array);
    return image.array;
}

PyObject* frameImageAddress(PyObject* self, void* /*closure*/) { return PyLong_FromVoidPtr(asFrameImage(self)->address); }

PyObject* frameImageRepr(PyObject* self) {
    const FrameImageObject& image = *asFrameImage(self);
    return PyUnicode_FromFormat("<%s %dx%d, %d channel(s), %d bit(s)%s>", Py_TYPE(self)->tp_name, image.width,
                                image.height, image.channel, image.bitDepth, image.expired ? ", expired" : "");
}

PyMemberDef sFrameImageMembers[] = {
    {const_cast<char*>("width"), T_INT, offsetof(FrameImageObject, width), READONLY,
     const_cast<char*>("Width in pixels.")},
    {const_cast<char*>("height"), T_INT, offsetof(FrameImageObject, height), READONLY,
     const_cast<char*>("Height in pixels.")},
    {const_cast<char*>("channel"), T_INT, offsetof(FrameImageObject, channel), READONLY,
     const_cast<char*>("Channels per pixel: 1 grey, 3 interleaved RGB.")},
    {const_cast<char*>("bit_depth"), T_INT, offsetof(FrameImageObject, bitDepth), READONLY,
     const_cast<char*>("Bits per sample; above 8 the samples are native-order uint16.")},
    {nullptr, 0, 0, 0, nullptr},
};

PyGetSetDef sFrameImageGetSets[] = {
    {const_cast<char*>("address"), frameImageAddress, nullptr,
     const_cast<char*>("Address of the first pixel byte in the runner's buffer, as an int."), nullptr},
    {const_cast<char*>("array"), frameImageArray, nullptr,
     const_cast<char*>("A read-only numpy view of the runner's pixels, without a copy: shape (height, width) "
                       "for one channel, else (height, width, channel); dtype uint8, or uint16 above 8 bits. "
                       "Valid only during the callback that received the image; afterwards reading it raises "
                       "RuntimeError. Keep a frame with image.array.copy()."),
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

void addFrameImageType(pybind11::module_& module, const char* publicName) {
    // numpy's C API table, resolved once per extension (the import_array macro would return NULL).
    if (_import_array() < 0) throw pybind11::error_already_set();

    static std::string typeName = std::string(publicName) + ".ImageData";
    static PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(frameImageDealloc)},
        {Py_tp_repr, reinterpret_cast<void*>(frameImageRepr)},
        {Py_tp_members, sFrameImageMembers},
        {Py_tp_getset, sFrameImageGetSets},
        {Py_tp_doc, const_cast<char*>(
                        "One frame as a callback receives it: geometry, pixel address and a numpy view of the "
                        "pixels. Made by the module for each frame, never by the application.")},
        {0, nullptr},
    };
    static PyType_Spec spec = {typeName.c_str(), sizeof(FrameImageObject), 0,
                               Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                               slots};
    PyObject* type = PyType_FromSpec(&spec);
    if (type == nullptr) throw pybind11::error_already_set();
    sFrameImageType = reinterpret_cast<PyTypeObject*>(type);  // The module's reference, kept for good.
    module.add_object("ImageData", pybind11::reinterpret_borrow<pybind11::object>(type));
}

PyObject* newFrameImage(const OrvaneIFCli::ImageData& imageData) noexcept {
    FrameImageObject* image = PyObject_New(FrameImageObject, sFrameImageType);
    if (image == nullptr) return nullptr;
    image->width = imageData.width;
    image->height = imageData.height;
    image->channel = imageData.channel;
    image->bitDepth = imageData.bitDepth;
    image->address = imageData.image.ToPointer();
    image->array = nullptr;
    image->expired = false;
    return reinterpret_cast<PyObject*>(image);
}

void expireFrameImage(PyObject* self) noexcept {
    FrameImageObject& image = *asFrameImage(self);
    image.expired = true;
    if (image.array == nullptr) return;
    // Anyone but the image still holding the array (or a view of it, which holds the array) keeps
    // pixels the runner is about to reuse.
    const bool kept = Py_REFCNT(image.array) > 1;
    Py_CLEAR(image.array);
    if (kept && PyErr_WarnEx(PyExc_RuntimeWarning,
                             "a frame's image.array was kept after its callback returned; its pixels may "
                             "change or vanish. Keep image.array.copy() instead.",
                             1) < 0) {
        PyErr_WriteUnraisable(self);
    }
}

}  // namespace OrvanePython
