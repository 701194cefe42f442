// Owns the ASCII runs: SSE2 (baseline on x86-64) sixteen at a time, eight-byte words elsewhere; the
// scalar tails finish where the wide steps stop.
#include "ascii_run.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CodePage {

#if !defined(__SSE2__)
namespace {

constexpr std::uint64_t ByteHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t UnitNonAsciiBits = 0xFF80FF80FF80FF80ULL;

}  // namespace
#endif

std::size_t asciiByteRun(const char* in, std::size_t count) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= count; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(block) != 0) {
            break;
        }
    }
#else
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, in + i, sizeof word);
        if ((word & ByteHighBits) != 0) {
            break;
        }
    }
#endif
    while (i < count && static_cast<unsigned char>(in[i]) < 0x80) {
        ++i;
    }
    return i;
}

std::size_t widenAsciiRun(const char* in, std::size_t count, char16_t* out) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(block) != 0) {
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(block, zero));
    }
#else
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, in + i, sizeof word);
        if ((word & ByteHighBits) != 0) {
            break;
        }
        for (std::size_t k = 0; k < 8; ++k) {
            out[i + k] = static_cast<char16_t>(static_cast<unsigned char>(in[i + k]));
        }
    }
#endif
    for (; i < count && static_cast<unsigned char>(in[i]) < 0x80; ++i) {
        out[i] = static_cast<char16_t>(in[i]);
    }
    return i;
}

std::size_t asciiUnitRun(const char16_t* in, std::size_t count) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= count; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i high = _mm_and_si128(block, nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) != 0xFFFF) {
            break;
        }
    }
#else
    for (; i + 4 <= count; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, in + i, sizeof word);
        if ((word & UnitNonAsciiBits) != 0) {
            break;
        }
    }
#endif
    while (i < count && in[i] < 0x80) {
        ++i;
    }
    return i;
}

std::size_t narrowAsciiRun(const char16_t* in, std::size_t count, char* out) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
        const __m128i either = _mm_and_si128(_mm_or_si128(low, high), nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(either, zero)) != 0xFFFF) {
            break;
        }
        // Every unit is below 0x80, so the saturating pack is a plain narrowing.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#else
    for (; i + 4 <= count; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, in + i, sizeof word);
        if ((word & UnitNonAsciiBits) != 0) {
            break;
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out[i + k] = static_cast<char>(in[i + k]);
        }
    }
#endif
    for (; i < count && in[i] < 0x80; ++i) {
        out[i] = static_cast<char>(in[i]);
    }
    return i;
}

}  // namespace CodePage
