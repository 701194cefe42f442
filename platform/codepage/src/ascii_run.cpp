// Owns the ASCII runs: SSE2 (baseline on x86-64) sixteen to sixty-four at a time, the last few as one
// block that overlaps the ones before it; plain loops where SSE2 is missing and for texts under a block.
// Also the public ASCII prefixes of short texts, which expand the runs in place so that a short text pays
// one call for its run; whether a character set allows them is the charset's own flag.
#include "ascii_run.h"

#include <orvane/codepage/code_page.h>

#include "charset.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CodePage {

namespace {

constexpr std::size_t Block = 16;

#if defined(__SSE2__)
inline __m128i load(const void* at) noexcept { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }
inline void store(void* at, __m128i value) noexcept { _mm_storeu_si128(static_cast<__m128i*>(at), value); }

inline unsigned firstBit(unsigned mask) noexcept { return static_cast<unsigned>(__builtin_ctz(mask)); }

inline unsigned highBits(__m128i bytes) noexcept { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }

/// Returns one bit for each of the sixteen units in `low` and `high` that is not ASCII.
inline unsigned nonAsciiUnits(__m128i low, __m128i high) noexcept {
    // Adding 0x7F80 with unsigned saturation sets bit 15 exactly for the units from 0x80 up, and the
    // signed pack keeps that bit as each byte's sign.
    const __m128i bias = _mm_set1_epi16(0x7F80);
    return highBits(_mm_packs_epi16(_mm_adds_epu16(low, bias), _mm_adds_epu16(high, bias)));
}

/// Tells whether every unit of the vector is ASCII.
inline bool asciiUnits(__m128i units) noexcept {
    const __m128i nonAscii = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
    return highBits(_mm_cmpeq_epi16(nonAscii, _mm_setzero_si128())) == 0xFFFF;
}

/// Widens the ASCII bytes of a block that stops being ASCII after `count` (below 16) of them.
inline void widenPart(__m128i bytes, const char* in, std::size_t count, char16_t* out) noexcept {
    std::size_t i = 0;
    if (count >= 8) {
        store(out, _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
        i = 8;
    }
    for (; i < count; ++i) {
        out[i] = static_cast<char16_t>(in[i]);
    }
}

/// Narrows the ASCII units of a block that stops being ASCII after `count` (below 16) of them.
inline void narrowPart(__m128i packed, const char16_t* in, std::size_t count, char* out) noexcept {
    std::size_t i = 0;
    if (count >= 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
        i = 8;
    }
    for (; i < count; ++i) {
        out[i] = static_cast<char>(in[i]);
    }
}
#endif

}  // namespace

// The run loops are the whole cost of long ASCII texts. Each starts on a 64-byte boundary, so that code
// added elsewhere in the library cannot move a loop across a fetch boundary: a 48-byte shift cost 15%
// on 1 Mi-unit texts.
[[gnu::aligned(64)]] std::size_t asciiByteRun(const char* in, std::size_t count) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (count >= Block) {
        for (; count - i >= 4 * Block; i += 4 * Block) {
            const __m128i any = _mm_or_si128(_mm_or_si128(load(in + i), load(in + i + 16)),
                                             _mm_or_si128(load(in + i + 32), load(in + i + 48)));
            if (highBits(any) != 0) {
                break;
            }
        }
        for (; count - i >= Block; i += Block) {
            if (const unsigned mask = highBits(load(in + i))) {
                return i + firstBit(mask);
            }
        }
        if (i == count) {
            return i;
        }
        // The bytes before `i` are ASCII, so the overlapping block's first high bit is the run's end.
        const std::size_t last = count - Block;
        const unsigned mask = highBits(load(in + last));
        return mask != 0 ? last + firstBit(mask) : count;
    }
#endif
    while (i < count && static_cast<unsigned char>(in[i]) < 0x80) {
        ++i;
    }
    return i;
}

namespace {

/// The body of `widenAsciiRun`, expanded in place in it and in `widenAsciiPrefix`.
[[gnu::always_inline]] inline std::size_t widenRun(const char* in, std::size_t count, char16_t* out) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (count >= Block) {
        const __m128i zero = _mm_setzero_si128();
        // Four blocks a step while they last, then two: fewer loop steps for the short texts of frames.
        for (; count - i >= 4 * Block; i += 4 * Block) {
            const __m128i first = load(in + i);
            const __m128i second = load(in + i + 16);
            const __m128i third = load(in + i + 32);
            const __m128i fourth = load(in + i + 48);
            if (highBits(_mm_or_si128(_mm_or_si128(first, second), _mm_or_si128(third, fourth))) != 0) {
                break;
            }
            store(out + i, _mm_unpacklo_epi8(first, zero));
            store(out + i + 8, _mm_unpackhi_epi8(first, zero));
            store(out + i + 16, _mm_unpacklo_epi8(second, zero));
            store(out + i + 24, _mm_unpackhi_epi8(second, zero));
            store(out + i + 32, _mm_unpacklo_epi8(third, zero));
            store(out + i + 40, _mm_unpackhi_epi8(third, zero));
            store(out + i + 48, _mm_unpacklo_epi8(fourth, zero));
            store(out + i + 56, _mm_unpackhi_epi8(fourth, zero));
        }
        for (; count - i >= 2 * Block; i += 2 * Block) {
            const __m128i first = load(in + i);
            const __m128i second = load(in + i + 16);
            if (highBits(_mm_or_si128(first, second)) != 0) {
                break;
            }
            store(out + i, _mm_unpacklo_epi8(first, zero));
            store(out + i + 8, _mm_unpackhi_epi8(first, zero));
            store(out + i + 16, _mm_unpacklo_epi8(second, zero));
            store(out + i + 24, _mm_unpackhi_epi8(second, zero));
        }
        for (; count - i >= Block; i += Block) {
            const __m128i bytes = load(in + i);
            if (const unsigned mask = highBits(bytes)) {
                widenPart(bytes, in + i, firstBit(mask), out + i);
                return i + firstBit(mask);
            }
            store(out + i, _mm_unpacklo_epi8(bytes, zero));
            store(out + i + 8, _mm_unpackhi_epi8(bytes, zero));
        }
        if (i == count) {
            return i;
        }
        const std::size_t last = count - Block;
        const __m128i bytes = load(in + last);
        if (const unsigned mask = highBits(bytes)) {
            const std::size_t end = last + firstBit(mask);
            for (; i < end; ++i) {
                out[i] = static_cast<char16_t>(in[i]);
            }
            return end;
        }
        // Rewrites the units before `i` with the same values.
        store(out + last, _mm_unpacklo_epi8(bytes, zero));
        store(out + last + 8, _mm_unpackhi_epi8(bytes, zero));
        return count;
    }
#endif
    for (; i < count && static_cast<unsigned char>(in[i]) < 0x80; ++i) {
        out[i] = static_cast<char16_t>(in[i]);
    }
    return i;
}

}  // namespace

[[gnu::aligned(64)]] std::size_t widenAsciiRun(const char* in, std::size_t count, char16_t* out) noexcept { return widenRun(in, count, out); }

std::size_t widenAsciiPrefix(const Charset& charset, std::string_view text, char16_t* out) noexcept {
    return charset.splitsAfterAscii() ? widenRun(text.data(), text.size(), out) : 0;
}

[[gnu::aligned(64)]] std::size_t asciiUnitRun(const char16_t* in, std::size_t count) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (count >= Block) {
        for (; count - i >= 2 * Block; i += 2 * Block) {
            const __m128i any = _mm_or_si128(_mm_or_si128(load(in + i), load(in + i + 8)),
                                             _mm_or_si128(load(in + i + 16), load(in + i + 24)));
            if (!asciiUnits(any)) {
                break;
            }
        }
        for (; count - i >= Block; i += Block) {
            if (const unsigned mask = nonAsciiUnits(load(in + i), load(in + i + 8))) {
                return i + firstBit(mask);
            }
        }
        if (i == count) {
            return i;
        }
        const std::size_t last = count - Block;
        const unsigned mask = nonAsciiUnits(load(in + last), load(in + last + 8));
        return mask != 0 ? last + firstBit(mask) : count;
    }
#endif
    while (i < count && in[i] < 0x80) {
        ++i;
    }
    return i;
}

namespace {

/// The body of `narrowAsciiRun`, expanded in place in it and in `narrowAsciiPrefix`.
[[gnu::always_inline]] inline std::size_t narrowRun(const char16_t* in, std::size_t count, char* out) noexcept {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (count >= Block) {
        for (; count - i >= 2 * Block; i += 2 * Block) {
            const __m128i a = load(in + i);
            const __m128i b = load(in + i + 8);
            const __m128i c = load(in + i + 16);
            const __m128i d = load(in + i + 24);
            if (!asciiUnits(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) {
                break;
            }
            // Every unit is below 0x80, so the saturating pack is a plain narrowing.
            store(out + i, _mm_packus_epi16(a, b));
            store(out + i + 16, _mm_packus_epi16(c, d));
        }
        for (; count - i >= Block; i += Block) {
            const __m128i low = load(in + i);
            const __m128i high = load(in + i + 8);
            const __m128i packed = _mm_packus_epi16(low, high);
            if (const unsigned mask = nonAsciiUnits(low, high)) {
                narrowPart(packed, in + i, firstBit(mask), out + i);
                return i + firstBit(mask);
            }
            store(out + i, packed);
        }
        if (i == count) {
            return i;
        }
        const std::size_t last = count - Block;
        const __m128i low = load(in + last);
        const __m128i high = load(in + last + 8);
        if (const unsigned mask = nonAsciiUnits(low, high)) {
            const std::size_t end = last + firstBit(mask);
            for (; i < end; ++i) {
                out[i] = static_cast<char>(in[i]);
            }
            return end;
        }
        store(out + last, _mm_packus_epi16(low, high));
        return count;
    }
#endif
    for (; i < count && in[i] < 0x80; ++i) {
        out[i] = static_cast<char>(in[i]);
    }
    return i;
}

}  // namespace

[[gnu::aligned(64)]] std::size_t narrowAsciiRun(const char16_t* in, std::size_t count, char* out) noexcept {
    return narrowRun(in, count, out);
}

std::size_t narrowAsciiPrefix(const Charset& charset, std::u16string_view text, char* out) noexcept {
    return charset.splitsAfterAscii() ? narrowRun(text.data(), text.size(), out) : 0;
}

}  // namespace CodePage
