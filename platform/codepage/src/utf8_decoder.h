// Owns decoding UTF-8 into UTF-16 (an algorithm, so no tables and no iconv); leaves choosing it to the
// conversion entry points.
#pragma once

#include <orvane/codepage/code_page.h>

#include <cstddef>
#include <string_view>

namespace CodePage {

/// Returns the UTF-16 units the UTF-8 `text` decodes to, one U+FFFD per maximal ill-formed subsequence.
[[nodiscard]] std::size_t measureUtf8Decoding(std::string_view text) noexcept;

/// Decodes the UTF-8 `text` into `out` (room for `capacity` units) by the rules of the measure. Returns
/// the units written, or OutputTooSmall when they do not fit.
[[nodiscard]] Result decodeUtf8(std::string_view text, char16_t* out, std::size_t capacity) noexcept;

}  // namespace CodePage
