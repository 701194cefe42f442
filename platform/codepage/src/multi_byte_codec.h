// Owns conversions in multi-byte character sets: the BMP encode table, iconv for supplementary
// characters and for decoding; leaves building the table to charset_builder.
#pragma once

#include "charset.h"

#include <string_view>

namespace CodePage {

/// Encodes `text` into `sink`: table for BMP units, iconv (kept only when exact) for surrogate pairs,
/// the default character for the rest. Returns false when the sink is full.
template <class Sink>
[[nodiscard]] bool encodeMultiByte(const Charset& charset, std::u16string_view text, Sink& sink) noexcept;

/// Decodes `text` into `sink` through the thread's iconv descriptor, one replacement per byte iconv
/// rejects and one for a sequence cut off at the end. Returns false when the sink is full.
template <class Sink>
[[nodiscard]] bool decodeMultiByte(const Charset& charset, std::string_view text, Sink& sink) noexcept;

}  // namespace CodePage
