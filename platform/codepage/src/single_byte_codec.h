// Owns conversions in single-byte character sets, by table alone; leaves building the tables to
// charset_builder.
#pragma once

#include "charset.h"

#include <string_view>

namespace CodePage {

/// Encodes `text` into `sink`, one byte per UTF-16 unit. Returns false when the sink is full.
template <class Sink>
[[nodiscard]] bool encodeSingleByte(const CharsetTables& tables, std::u16string_view text,
                                    Sink& sink) noexcept;

/// Decodes `text` into `sink`, one UTF-16 unit per byte. Returns false when the sink is full.
template <class Sink>
[[nodiscard]] bool decodeSingleByte(const CharsetTables& tables, std::string_view text,
                                    Sink& sink) noexcept;

}  // namespace CodePage
