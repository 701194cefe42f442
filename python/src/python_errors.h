// The Python side of the facade's errors: the module's exception classes and the translator that maps
// the runtime's, jsoncpp's and the runner's C++ exceptions onto them. Raising them is the facade's job.
#pragma once

#include <pybind11/pybind11.h>

namespace OrvanePython {

/// Creates OrvaneError, InvalidOperationError, ObjectDisposedError and OutOfMemoryError in `module`
/// (shown under `publicName`) and registers the module-local translator:
/// ArgumentNullException -> TypeError, other ArgumentException -> ValueError,
/// ObjectDisposedException -> ObjectDisposedError, InvalidOperationException -> InvalidOperationError,
/// OutOfMemoryException -> OutOfMemoryError (also a MemoryError), any other System::Exception ->
/// OrvaneError, all with the exception's Message(); std::bad_alloc -> MemoryError; any other
/// std::exception (Json::RuntimeError and the runner's errors included) -> RuntimeError with what().
/// Throws pybind11::error_already_set.
void addErrorTypes(pybind11::module_& module, const char* publicName);

}  // namespace OrvanePython
