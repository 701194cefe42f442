// Owns the hand-written UTF-8 codec (an algorithm, so no tables and no iconv); leaves choosing it to
// the conversion entry points.
#pragma once

#include <string_view>

namespace CodePage {

/// Encodes `text` as UTF-8 into `sink`: surrogate pairs as four bytes, unpaired surrogates as U+FFFD.
/// Returns false when the sink is full.
template <class Sink>
[[nodiscard]] bool encodeUtf8(std::u16string_view text, Sink& sink) noexcept;

/// Decodes the UTF-8 `text` into `sink`, one U+FFFD per maximal ill-formed subsequence.
/// Returns false when the sink is full.
template <class Sink>
[[nodiscard]] bool decodeUtf8(std::string_view text, Sink& sink) noexcept;

}  // namespace CodePage
