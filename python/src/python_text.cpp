// The str <-> UTF-16 conversions: both directions work on Python's own storage kinds, so neither goes
// through a codec lookup or an intermediate bytes object. The caster itself lives in the header.
#include "python_text.h"

#include <cstddef>
#include <cstring>

namespace OrvanePython {
namespace {

constexpr bool isHighSurrogate(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool isLowSurrogate(char16_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

/// Calls `visit(codePoint)` for each character of `units`, joining valid pairs and passing lone surrogates.
template <typename Visit>
void forEachCodePoint(std::u16string_view units, Visit&& visit) {
    const std::size_t count = units.size();
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        // The bound is tested before units[i + 1] is read, so a high half at the very end passes
        // alone, as does one followed by anything but a low half.
        if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(units[i + 1])) {
            // For D83D DE00, 0x3D << 10 is 0xF400; adding 0x200 and 0x10000 gives U+1F600.
            visit(0x10000 + ((static_cast<Py_UCS4>(unit) - 0xD800) << 10) + (static_cast<Py_UCS4>(units[i + 1]) - 0xDC00));
            // Steps over the low half, which would otherwise be visited again as a lone surrogate.
            ++i;
        } else {
            visit(static_cast<Py_UCS4>(unit));
        }
    }
}

}  // namespace

System::String toSystemString(PyObject* text) {
#if PY_VERSION_HEX < 0x030C0000
    // Before 3.12 a str could still lack its final storage, and the length, kind and data macros
    // below are valid only once it is ready.
    if (PyUnicode_READY(text) < 0) throw pybind11::error_already_set();
#endif
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    const void* data = PyUnicode_DATA(text);
    switch (PyUnicode_KIND(text)) {
        case PyUnicode_1BYTE_KIND:
            return System::String::create(static_cast<std::size_t>(length), [&](char16_t* units) {
                const auto* source = static_cast<const Py_UCS1*>(data);
                // Code points up to 0xFF equal their UTF-16 units, so widening each byte is
                // enough.
                for (Py_ssize_t i = 0; i < length; ++i) units[i] = source[i];
            });
        case PyUnicode_2BYTE_KIND:
            // Python keeps lone surrogates as they are in this kind, which is exactly 'surrogatepass'.
            return System::String::create(static_cast<std::size_t>(length), [&](char16_t* units) {
                std::memcpy(units, data, static_cast<std::size_t>(length) * sizeof(char16_t));
            });
        default: {
            const auto* source = static_cast<const Py_UCS4*>(data);
            std::size_t unitCount = static_cast<std::size_t>(length);
            // Must count exactly what the fill below writes, since create gets the size first: 'a'
            // followed by U+1F600 is two characters but three units.
            for (Py_ssize_t i = 0; i < length; ++i) unitCount += source[i] > 0xFFFF ? 1 : 0;
            return System::String::create(unitCount, [&](char16_t* units) {
                std::size_t out = 0;
                for (Py_ssize_t i = 0; i < length; ++i) {
                    const Py_UCS4 codePoint = source[i];
                    if (codePoint > 0xFFFF) {
                        // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give D83D and
                        // its low ten, 0x200, give DE00.
                        units[out++] = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
                        units[out++] = static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
                    } else {
                        units[out++] = static_cast<char16_t>(codePoint);
                    }
                }
            });
        }
    }
}

PyObject* toPythonText(const System::String& text) noexcept {
    if (text.isNull()) Py_RETURN_NONE;
    const std::u16string_view units = text.view();
    Py_UCS4 maxChar = 0;
    // OR never clears a bit, so the result is below 0x80 exactly when every unit is; an empty text
    // leaves 0 and takes the ASCII path as well.
    for (const char16_t unit : units) maxChar |= unit;
    if (maxChar < 0x80) {
        // The common case (identifiers, JSON): one pass, one byte per unit.
        PyObject* result = PyUnicode_New(static_cast<Py_ssize_t>(units.size()), 0x7F);
        if (result == nullptr) return nullptr;
        auto* target = static_cast<Py_UCS1*>(PyUnicode_DATA(result));
        for (std::size_t i = 0; i < units.size(); ++i) target[i] = static_cast<Py_UCS1>(units[i]);
        return result;
    }
    Py_ssize_t length = 0;
    // Starts again because the OR sees single units and cannot show a joined pair; PyUnicode_New
    // picks the storage width from this maximum, e.g. four bytes per character for U+1F600.
    maxChar = 0;
    forEachCodePoint(units, [&](Py_UCS4 codePoint) {
        ++length;
        if (codePoint > maxChar) maxChar = codePoint;
    });
    PyObject* result = PyUnicode_New(length, maxChar);
    if (result == nullptr) return nullptr;
    const int kind = PyUnicode_KIND(result);
    void* target = PyUnicode_DATA(result);
    Py_ssize_t index = 0;
    // PyUnicode_WRITE checks no bounds; this repeats the counting walk over the same units, so
    // index stops at length.
    forEachCodePoint(units, [&](Py_UCS4 codePoint) { PyUnicode_WRITE(kind, target, index++, codePoint); });
    return result;
}

pybind11::object toPythonStr(const System::String& text) {
    PyObject* result = toPythonText(text);
    if (result == nullptr) throw pybind11::error_already_set();
    return pybind11::reinterpret_steal<pybind11::object>(result);
}

}  // namespace OrvanePython
