// Exception classes and translation for the facade's errors. The classes are made once per extension
// and kept for the life of the process, because the translator is a plain function that needs them.
#include "python_errors.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "orvane/system/exceptions.h"
#include "python_text.h"

namespace OrvanePython {
namespace {

// Strong references owned by this extension for good: a translator may run until the interpreter ends,
// and a static py::object would be released after it ended.
PyObject* sOrvaneError = nullptr;
PyObject* sInvalidOperationError = nullptr;
PyObject* sObjectDisposedError = nullptr;
PyObject* sOutOfMemoryError = nullptr;

PyObject* newErrorType(pybind11::module_& module, const char* publicName, const char* name, const char* doc,
                       PyObject* bases) {
    const std::string qualified = std::string(publicName) + "." + name;
    PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases, nullptr);
    if (type == nullptr) throw pybind11::error_already_set();
    module.add_object(name, pybind11::reinterpret_borrow<pybind11::object>(type));
    return type;
}

void raiseWithMessage(PyObject* type, const System::String& message) {
    PyObject* text = toPythonText(message);
    if (text == nullptr) return;  // The conversion's own error (memory) stands instead.
    PyErr_SetObject(type, text);
    Py_DECREF(text);
}

void raiseWithWhat(PyObject* type, const char* what) {
    // Runner messages are narrow texts in the locale's code page; undecodable bytes survive as escapes.
    PyObject* text = PyUnicode_DecodeLocale(what, "surrogateescape");
    if (text == nullptr) {
        PyErr_Clear();
        text = PyUnicode_DecodeUTF8(what, static_cast<Py_ssize_t>(std::strlen(what)), "replace");
        if (text == nullptr) return;
    }
    PyErr_SetObject(type, text);
    Py_DECREF(text);
}

void translate(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const pybind11::error_already_set&) {
        throw;  // pybind11's own errors go on to its own translators.
    } catch (const pybind11::builtin_exception&) {
        throw;
    } catch (const System::ArgumentNullException& exception) {
        raiseWithMessage(PyExc_TypeError, exception.Message());
    } catch (const System::ArgumentException& exception) {
        raiseWithMessage(PyExc_ValueError, exception.Message());
    } catch (const System::ObjectDisposedException& exception) {
        raiseWithMessage(sObjectDisposedError, exception.Message());
    } catch (const System::InvalidOperationException& exception) {
        raiseWithMessage(sInvalidOperationError, exception.Message());
    } catch (const System::OutOfMemoryException& exception) {
        raiseWithMessage(sOutOfMemoryError, exception.Message());
    } catch (const System::Exception& exception) {
        raiseWithMessage(sOrvaneError, exception.Message());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& exception) {
        raiseWithWhat(PyExc_RuntimeError, exception.what());
    }
}

}  // namespace

void addErrorTypes(pybind11::module_& module, const char* publicName) {
    sOrvaneError = newErrorType(module, publicName, "OrvaneError",
                                "Raised for an error of the facade or its runtime that is not an argument error.",
                                PyExc_RuntimeError);
    sInvalidOperationError = newErrorType(module, publicName, "InvalidOperationError",
                                          "Raised for a call that is not valid in the facade's current state, "
                                          "e.g. a runner the runner library would not create.",
                                          sOrvaneError);
    sObjectDisposedError = newErrorType(module, publicName, "ObjectDisposedError",
                                        "Raised for an operation on a facade that was closed.", sInvalidOperationError);
    pybind11::tuple memoryBases = pybind11::make_tuple(pybind11::handle(sOrvaneError), pybind11::handle(PyExc_MemoryError));
    sOutOfMemoryError = newErrorType(module, publicName, "OutOfMemoryError",
                                     "Raised when the facade could not get the memory a result needs.", memoryBases.ptr());
    pybind11::register_local_exception_translator(translate);
}

}  // namespace OrvanePython
