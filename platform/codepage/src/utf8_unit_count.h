// Owns counting the UTF-16 units that UTF-8 text decodes to, sixteen bytes at a time; leaves decoding
// to the decoder, whose replacement rules the count follows.
#pragma once

#include <cstddef>

namespace CodePage {

#if defined(__SSE2__)
/// Returns the UTF-16 units that the `size` bytes at `in` decode to, one U+FFFD per maximal ill-formed
/// subsequence. Only with SSE2; without it the decoder counts by its own steps.
[[nodiscard]] std::size_t countUtf8Units(const unsigned char* in, std::size_t size) noexcept;
#endif

}  // namespace CodePage
