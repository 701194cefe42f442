// The ImageData type: a plain CPython heap type, because a frame must cost an object allocation and no
// more; the numpy array of the pixels (a copy of the runner's buffer) is made only when a handler asks
// for `.array`.
#include "frame_image.h"

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <structmember.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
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

/// A frame at least this large is copied without the GIL: handing the GIL over costs microseconds, the
/// copy of a large frame hundreds of them.
constexpr std::size_t LargeCopyBytes = 256 * 1024;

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
    const std::size_t sampleBytes = image.bitDepth > 8 ? 2 : 1;
    std::size_t frameBytes = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(image.width), static_cast<std::size_t>(image.height), &frameBytes) ||
        __builtin_mul_overflow(frameBytes, static_cast<std::size_t>(image.channel) * sampleBytes, &frameBytes) ||
        frameBytes > static_cast<std::size_t>(PY_SSIZE_T_MAX)) {
        return PyErr_Format(PyExc_ValueError, "a frame of %d x %d pixels with %d channels is too large for an array",
                            image.width, image.height, image.channel);
    }
    // The array gets its own copy of the pixels: a view of the runner's buffer would outlive the callback
    // in any array or view the handler kept, and read memory the runner reuses or frees (a crash after
    // close). An immutable bytes object holds the copy, so numpy can never make the array writeable.
    PyObject* pixels = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(frameBytes));
    if (pixels == nullptr) return nullptr;
    char* copy = PyBytes_AS_STRING(pixels);
    if (frameBytes >= LargeCopyBytes) {
        // The other threads (another camera's callback, the application's) run while a large frame is
        // copied; the bytes object is this thread's alone until it returns.
        Py_BEGIN_ALLOW_THREADS
        std::memcpy(copy, image.address, frameBytes);
        Py_END_ALLOW_THREADS
    } else {
        std::memcpy(copy, image.address, frameBytes);
    }
    npy_intp dims[3] = {image.height, image.width, image.channel};
    const int dimensions = image.channel == 1 ? 2 : 3;
    const int sampleType = image.bitDepth > 8 ? NPY_UINT16 : NPY_UINT8;
    // Without NPY_ARRAY_WRITEABLE: the frame's pixels are not the handler's to change.
    PyObject* array = PyArray_New(&PyArray_Type, dimensions, dims, sampleType, nullptr, copy, 0,
                                  NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_ALIGNED, nullptr);
    if (array == nullptr) {
        Py_DECREF(pixels);
        return nullptr;
    }
    // The array owns the bytes from here (the reference is stolen, even on failure).
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array), pixels) < 0) {
        Py_DECREF(array);
        return nullptr;
    }
    return array;
}

PyObject* frameImageArray(PyObject* self, void* /*closure*/) {
    FrameImageObject& image = *asFrameImage(self);
    if (image.expired) {
        PyErr_SetString(PyExc_RuntimeError,
                        "the frame's pixels can be read only during its callback; keep image.array (or a "
                        "copy() of it) read inside the callback instead");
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
     const_cast<char*>("A read-only numpy array of the frame's pixels, its own copy of the runner's buffer "
                       "made at the first read: shape (height, width) for one channel, else (height, width, "
                       "channel); dtype uint8, or uint16 above 8 bits. Read it during the callback that "
                       "received the image (afterwards reading image.array raises RuntimeError); the array "
                       "itself may be kept and read at any time. image.array.copy() gives a writeable one."),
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
    // The array, if any, holds its own pixels: whoever kept it may go on reading it.
    Py_CLEAR(image.array);
}

}  // namespace OrvanePython
