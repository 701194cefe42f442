// Owns conversions in single-byte character sets, by table alone; leaves building the tables to
// charset_builder.
#pragma once

#include "charset.h"

#include <orvane/codepage/code_page.h>

#include <string_view>

namespace CodePage {

/// Encodes `text` into `out` (room for `capacity` bytes), one byte per UTF-16 unit. Returns the bytes
/// written, or OutputTooSmall with nothing written when they do not fit.
[[nodiscard]] Result encodeSingleByte(const CharsetTables& tables, std::u16string_view text, char* out,
                                      std::size_t capacity) noexcept;

/// Decodes `text` into `out` (room for `capacity` units), one UTF-16 unit per byte. Returns the units
/// written, or OutputTooSmall with nothing written when they do not fit.
[[nodiscard]] Result decodeSingleByte(const CharsetTables& tables, std::string_view text, char16_t* out,
                                      std::size_t capacity) noexcept;

}  // namespace CodePage
