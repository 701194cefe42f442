// Owns SSSE3's byte shuffle for the SSE2 codecs: whether this processor has it, and the instructions
// themselves (the shuffle and the multiply-add of byte pairs), chosen at run time so that the library still runs on processors without it.
#pragma once

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>
#define ORVANE_CODEPAGE_BYTE_SHUFFLE 1
#endif

namespace CodePage {

#if defined(ORVANE_CODEPAGE_BYTE_SHUFFLE)
/// True where the processor has SSSE3's byte shuffle, unless ORVANE_CODEPAGE_NO_SSSE3 is set in the
/// environment (so that tests can run the SSE2 paths on a processor that has it). False until set, for
/// code that runs before static initialisation is done.
extern const bool UseByteShuffle;

/// Returns `bytes` reordered by `order`: each byte of the result is the byte of `bytes` its byte of
/// `order` names, or zero where that has its top bit set. Only where `UseByteShuffle` holds. Written
/// out, so that the files that use it need no compiler flag of their own.
[[nodiscard]] inline __m128i shuffleBytes(__m128i bytes, __m128i order) noexcept {
    __asm__("pshufb %1, %0" : "+x"(bytes) : "xm"(order));
    return bytes;
}

/// Returns, in each 16-bit lane, the sum of the lane's two bytes of `bytes` (unsigned) times the two
/// bytes of `factors` (signed), saturated to the signed 16-bit range. Only where `UseByteShuffle` holds.
[[nodiscard]] inline __m128i multiplyAddBytes(__m128i bytes, __m128i factors) noexcept {
    __asm__("pmaddubsw %1, %0" : "+x"(bytes) : "xm"(factors));
    return bytes;
}
#endif

}  // namespace CodePage
