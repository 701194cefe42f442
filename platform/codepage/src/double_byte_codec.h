// Owns conversions in double-byte character sets (CP932 and its like), by table alone; leaves building
// the tables from iconv to charset_builder.
#pragma once

#include "charset.h"

#include <orvane/codepage/code_page.h>

#include <cstddef>
#include <string_view>

namespace CodePage {

/// Returns the bytes `text` encodes to: one or two per UTF-16 unit, the default character for units
/// without an exact mapping (surrogates included, which no double-byte set can pair exactly).
[[nodiscard]] std::size_t measureDoubleByteEncoding(const CharsetTables& tables,
                                                    std::u16string_view text) noexcept;

/// Encodes `text` into `out` (room for `capacity` bytes) by the rules of the measure. Returns the bytes
/// written, or OutputTooSmall when they do not fit.
[[nodiscard]] Result encodeDoubleByte(const CharsetTables& tables, std::u16string_view text, char* out,
                                      std::size_t capacity) noexcept;

/// Returns the UTF-16 units `text` decodes to: one per lead and trail byte that make a character, one
/// per other byte (a lead byte without a fitting trail byte stands alone).
[[nodiscard]] std::size_t measureDoubleByteDecoding(const CharsetTables& tables,
                                                    std::string_view text) noexcept;

/// Decodes `text` into `out` (room for `capacity` units) by the rules of the measure. Returns the units
/// written, or OutputTooSmall when they do not fit.
[[nodiscard]] Result decodeDoubleByte(const CharsetTables& tables, std::string_view text, char16_t* out,
                                      std::size_t capacity) noexcept;

}  // namespace CodePage
