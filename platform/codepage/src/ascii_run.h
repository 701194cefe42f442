// Owns the ASCII fast path: finding and copying runs of 7-bit bytes or units many at a time; leaves
// deciding when a charset may use it to the builder.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CodePage {

/// The bytes or units the block copies below take at a time.
inline constexpr std::size_t AsciiBlock = 16;

/// Tells whether the sixteen bytes at `in` are all ASCII.
[[nodiscard]] inline bool isAsciiByteBlock(const char* in) noexcept {
#if defined(__SSE2__)
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))) == 0;
#else
    unsigned char any = 0;
    for (std::size_t i = 0; i < AsciiBlock; ++i) {
        any |= static_cast<unsigned char>(in[i]);
    }
    return any < 0x80;
#endif
}

/// Tells whether the sixteen units at `in` are all ASCII.
[[nodiscard]] inline bool isAsciiUnitBlock(const char16_t* in) noexcept {
#if defined(__SSE2__)
    const __m128i any = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8)));
    const __m128i nonAscii = _mm_and_si128(any, _mm_set1_epi16(static_cast<short>(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(nonAscii, _mm_setzero_si128())) == 0xFFFF;
#else
    char16_t any = 0;
    for (std::size_t i = 0; i < AsciiBlock; ++i) {
        any |= in[i];
    }
    return any < 0x80;
#endif
}

/// Widens all sixteen bytes at `in` into `out` and returns a bit for each of them that is not ASCII.
/// The units from the first such byte on are junk: for text with short ASCII runs, where a call per run
/// would cost more than the run; the caller must write over them, or leave them only on failure.
[[nodiscard]] inline unsigned widenAsciiBlock(const char* in, char16_t* out) noexcept {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    return static_cast<unsigned>(_mm_movemask_epi8(bytes));
#else
    unsigned nonAscii = 0;
    for (std::size_t i = 0; i < AsciiBlock; ++i) {
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(in[i]));
        nonAscii |= (static_cast<unsigned char>(in[i]) >> 7) << i;
    }
    return nonAscii;
#endif
}

/// Narrows all sixteen units at `in` into `out` (a unit above 0xFF as 0xFF) and returns a bit for each
/// of them that is not ASCII, whose byte the caller must write over, as with `widenAsciiBlock`.
[[nodiscard]] inline unsigned narrowAsciiBlock(const char16_t* in, char* out) noexcept {
#if defined(__SSE2__)
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
    // Adding 0x7F80 with unsigned saturation sets bit 15 exactly for the units from 0x80 up, and the
    // signed pack keeps that bit as each byte's sign.
    const __m128i bias = _mm_set1_epi16(0x7F80);
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_adds_epu16(low, bias), _mm_adds_epu16(high, bias))));
#else
    unsigned nonAscii = 0;
    for (std::size_t i = 0; i < AsciiBlock; ++i) {
        out[i] = static_cast<char>(in[i] > 0xFF ? 0xFF : in[i]);
        nonAscii |= (in[i] >= 0x80 ? 1u : 0u) << i;
    }
    return nonAscii;
#endif
}

/// Returns how many of the first `count` bytes of `in` are ASCII (below 0x80), stopping at the first other.
[[nodiscard]] std::size_t asciiByteRun(const char* in, std::size_t count) noexcept;

/// Copies the leading ASCII bytes of `in` (at most `count`) to `out` as UTF-16 units; returns how many.
/// Writes nothing past the run.
[[nodiscard]] std::size_t widenAsciiRun(const char* in, std::size_t count, char16_t* out) noexcept;

/// Returns how many of the first `count` units of `in` are ASCII (below 0x80), stopping at the first other.
[[nodiscard]] std::size_t asciiUnitRun(const char16_t* in, std::size_t count) noexcept;

/// Copies the leading ASCII units of `in` (at most `count`) to `out` as bytes; returns how many. Writes
/// nothing past the run.
[[nodiscard]] std::size_t narrowAsciiRun(const char16_t* in, std::size_t count, char* out) noexcept;

}  // namespace CodePage
