// Owns encoding UTF-16 as UTF-8 (an algorithm, so no tables and no iconv); leaves choosing it to the
// conversion entry points.
#pragma once

#include <orvane/codepage/code_page.h>

#include <cstddef>
#include <string_view>

namespace CodePage {

/// Returns the bytes of `text` in UTF-8: surrogate pairs as four bytes, unpaired surrogates as U+FFFD.
[[nodiscard]] std::size_t measureUtf8Encoding(std::u16string_view text) noexcept;

/// Encodes `text` as UTF-8 into `out` (room for `capacity` bytes) by the rules of the measure. Returns
/// the bytes written, or OutputTooSmall when they do not fit.
[[nodiscard]] Result encodeUtf8(std::u16string_view text, char* out, std::size_t capacity) noexcept;

}  // namespace CodePage
