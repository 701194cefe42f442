// Owns the ASCII fast path: finding and copying runs of 7-bit bytes or units many at a time; leaves
// deciding when a charset may use it to the builder.
#pragma once

#include <cstddef>

namespace CodePage {

/// Returns how many of the first `count` bytes of `in` are ASCII (below 0x80), stopping at the first other.
[[nodiscard]] std::size_t asciiByteRun(const char* in, std::size_t count) noexcept;

/// Copies the leading ASCII bytes of `in` (at most `count`) to `out` as UTF-16 units; returns how many.
[[nodiscard]] std::size_t widenAsciiRun(const char* in, std::size_t count, char16_t* out) noexcept;

/// Returns how many of the first `count` units of `in` are ASCII (below 0x80), stopping at the first other.
[[nodiscard]] std::size_t asciiUnitRun(const char16_t* in, std::size_t count) noexcept;

/// Copies the leading ASCII units of `in` (at most `count`) to `out` as bytes; returns how many.
[[nodiscard]] std::size_t narrowAsciiRun(const char16_t* in, std::size_t count, char* out) noexcept;

}  // namespace CodePage
