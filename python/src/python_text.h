// Exact conversion between Python's str and the facade's UTF-16 System::String, and the pybind11 caster
// that uses it for every text argument and result. Code pages are the facade's business, not this file's.
#pragma once

#include <pybind11/pybind11.h>

#include "orvane/system/string.h"

namespace OrvanePython {

/// Converts the str `text` to UTF-16 units as 'utf-16-le' with 'surrogatepass' would: characters above
/// U+FFFF become surrogate pairs and lone surrogates pass as single units. Needs the GIL. Throws
/// std::bad_alloc, or pybind11::error_already_set when `text` is not a ready str.
[[nodiscard]] System::String toSystemString(PyObject* text);

/// Returns a new str for `text` (None for a null string), decoding as 'utf-16-le' with 'surrogatepass':
/// a valid pair becomes one character, a lone surrogate stays a lone surrogate. Needs the GIL. Returns
/// a new reference, or null with a Python error set.
[[nodiscard]] PyObject* toPythonText(const System::String& text) noexcept;

/// Returns `text` decoded as toPythonText does, as an owned object. Throws pybind11::error_already_set.
[[nodiscard]] pybind11::object toPythonStr(const System::String& text);

}  // namespace OrvanePython

namespace pybind11::detail {

/// Lets bound functions take and return System::String: a str converts exactly, None is the null string
/// (so the facade's own ArgumentNullException stays reachable), anything else does not match.
template <>
struct type_caster<System::String> {
    PYBIND11_TYPE_CASTER(System::String, const_name("str | None"));

    bool load(handle source, bool /*convert*/) {
        if (source.is_none()) {
            value = System::String();
            return true;
        }
        if (!PyUnicode_Check(source.ptr())) return false;
        value = OrvanePython::toSystemString(source.ptr());
        return true;
    }

    static handle cast(const System::String& text, return_value_policy /*policy*/, handle /*parent*/) {
        PyObject* result = OrvanePython::toPythonText(text);
        if (result == nullptr) throw error_already_set();
        return result;
    }
};

}  // namespace pybind11::detail
