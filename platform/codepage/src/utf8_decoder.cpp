// Owns the UTF-8 decoder: well-formed sequences as the Unicode standard's table of them lists, U+FFFD
// for each maximal subpart; quick loops for ASCII, two-byte and three-byte text, exact steps elsewhere.
#include "utf8_decoder.h"

#include "ascii_run.h"
#include "utf8_unit_count.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CodePage {

namespace {

constexpr char32_t Replacement = U'\uFFFD';

constexpr Result tooSmall() noexcept { return Result{Status::OutputTooSmall, 0}; }

/// Decodes the character or maximal ill-formed subpart at `in[i]` and moves `i` past it; returns its
/// code point, or U+FFFD for a subpart (whose offending byte is left for the next step).
inline char32_t decodeStep(const unsigned char* in, std::size_t size, std::size_t& i) noexcept {
    const unsigned lead = in[i];
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    // How many continuation bytes the lead asks for, and the range of the first of them: narrower after
    // E0, ED, F0 and F4, which excludes overlong forms, surrogates and code points past U+10FFFF.
    int continuations = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    char32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
        codePoint = lead & 0x07;
    } else {
        ++i;
        return Replacement;
    }
    std::size_t next = i + 1;
    for (int k = 0; k < continuations; ++k, ++next) {
        if (next == size) {
            i = next;
            return Replacement;
        }
        const unsigned continuation = in[next];
        if (continuation < low || continuation > high) {
            i = next;
            return Replacement;
        }
        codePoint = (codePoint << 6) | (continuation & 0x3Fu);
        low = 0x80;
        high = 0xBF;
    }
    i = next;
    return codePoint;
}

#if !defined(__SSE2__)
constexpr std::size_t unitsOf(char32_t codePoint) noexcept { return codePoint >= 0x10000 ? 2 : 1; }
#endif

/// Returns the four bytes at `in` as one number, the first in the low byte.
inline std::uint32_t firstFour(const unsigned char* in) noexcept {
    std::uint32_t bytes;
    std::memcpy(&bytes, in, sizeof bytes);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    bytes = __builtin_bswap32(bytes);
#endif
    return bytes;
}

/// Returns the code point of the three-byte form in the low three bytes of `bytes` (lead byte lowest),
/// assuming the form's marker bits.
constexpr std::uint32_t threeByteCodePoint(std::uint32_t bytes) noexcept {
    return (bytes & 0x0F) << 12 | (bytes & 0x3F00) >> 2 | (bytes & 0x3F0000) >> 16;
}

/// Tells whether a three-byte form's code point is one it may not encode: below U+0800 (overlong) or a
/// surrogate. Those are the code points whose top five bits are 0 or 0x1B, one bit each in the mask.
constexpr bool isExcludedThreeByte(std::uint32_t codePoint) noexcept {
    return ((0x08000001u >> (codePoint >> 11)) & 1u) != 0;
}

#if defined(__SSE2__)
/// Decodes sixteen bytes that are eight well-formed two-byte characters into eight units; returns false,
/// writing nothing, for any other bytes.
inline bool decodeTwoByteBlock(const unsigned char* in, char16_t* out) noexcept {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // With the top bit flipped, signed comparisons see the unsigned order: leads C2-DF become 42-5F and
    // continuation bytes 00-3F. Little-endian lanes hold the lead byte low and its continuation high.
    const __m128i biased = _mm_xor_si128(bytes, _mm_set1_epi8(static_cast<char>(0x80)));
    const __m128i aboveLow = _mm_cmpgt_epi8(biased, _mm_set1_epi16(static_cast<short>(0xFF41)));
    const __m128i belowHigh = _mm_cmpgt_epi8(_mm_set1_epi16(0x4060), biased);
    if (_mm_movemask_epi8(_mm_and_si128(aboveLow, belowHigh)) != 0xFFFF) {
        return false;
    }
    const __m128i leadBits = _mm_slli_epi16(_mm_and_si128(bytes, _mm_set1_epi16(0x1F)), 6);
    const __m128i trailBits = _mm_and_si128(_mm_srli_epi16(bytes, 8), _mm_set1_epi16(0x3F));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(leadBits, trailBits));
    return true;
}

/// Returns four candidate three-byte characters from the twelve bytes at `in`, one per 32-bit lane,
/// lead byte lowest (the top byte is the next one's). Reads thirteen bytes.
inline __m128i fourWords(const unsigned char* in) noexcept {
    const auto word = [](const unsigned char* at) noexcept { return _mm_cvtsi32_si128(static_cast<int>(firstFour(at))); };
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(word(in), word(in + 3)), _mm_unpacklo_epi32(word(in + 6), word(in + 9)));
}

/// Returns the code points of four candidate three-byte characters, with all ones in the lanes whose
/// character is well-formed: the marker bits of a lead and two continuation bytes, and a code point
/// from U+0800 that is not a surrogate (E0 and ED also lead overlong forms and surrogates).
inline __m128i threeByteCodePoints(__m128i words, __m128i& wellFormed) noexcept {
    const __m128i codePoints = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(words, _mm_set1_epi32(0x0F)), 12),
                     _mm_srli_epi32(_mm_and_si128(words, _mm_set1_epi32(0x3F00)), 2)),
        _mm_and_si128(_mm_srli_epi32(words, 16), _mm_set1_epi32(0x3F)));
    const __m128i markers =
        _mm_cmpeq_epi32(_mm_and_si128(words, _mm_set1_epi32(0xC0C0F0)), _mm_set1_epi32(0x8080E0));
    const __m128i surrogate =
        _mm_cmpeq_epi32(_mm_and_si128(codePoints, _mm_set1_epi32(0xF800)), _mm_set1_epi32(0xD800));
    wellFormed = _mm_andnot_si128(surrogate, _mm_and_si128(markers, _mm_cmpgt_epi32(codePoints, _mm_set1_epi32(0x7FF))));
    return codePoints;
}

/// Decodes eight candidate three-byte characters from the twenty-four bytes at `in` into eight units;
/// returns a bit per character that is well-formed. Units from the first one that is not on are junk
/// for the caller to overwrite. Reads twenty-five bytes.
inline unsigned decodeThreeByteBlock(const unsigned char* in, char16_t* out) noexcept {
    __m128i firstFine;
    __m128i secondFine;
    const __m128i first = threeByteCodePoints(fourWords(in), firstFine);
    const __m128i second = threeByteCodePoints(fourWords(in + 12), secondFine);
    const unsigned fine = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(firstFine))) |
                          static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(secondFine))) << 4;
    // Moved into the signed 16-bit range, the code points pass the signed pack unchanged.
    const __m128i offset = _mm_set1_epi32(0x8000);
    const __m128i units = _mm_add_epi16(_mm_packs_epi32(_mm_sub_epi32(first, offset), _mm_sub_epi32(second, offset)),
                                        _mm_set1_epi16(static_cast<short>(0x8000)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
    return fine;
}
#endif

}  // namespace

std::size_t measureUtf8Decoding(std::string_view text) noexcept {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // Short texts are mostly ASCII throughout; one run check settles those.
    const std::size_t ascii = asciiByteRun(text.data(), size);
    if (ascii == size) {
        return size;
    }
#if defined(__SSE2__)
    return ascii + countUtf8Units(in + ascii, size - ascii);
#else
    std::size_t units = ascii;
    for (std::size_t i = ascii; i < size;) {
        units += unitsOf(decodeStep(in, size, i));
    }
    return units;
#endif
}

Result decodeUtf8(std::string_view text, char16_t* out, std::size_t capacity) noexcept {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = widenAsciiRun(text.data(), std::min(size, capacity), out);
    std::size_t o = i;
    while (i < size) {
        // ASCII, two-byte and three-byte characters (Latin, Greek, Cyrillic, CJK with its digits and
        // signs) a block at a time. Every three bytes make at least one unit, so with this much text left
        // the junk a block writes past what it takes is always overwritten.
        while (size - i >= 3 * AsciiBlock && capacity - o >= AsciiBlock) {
            if (in[i] < 0x80) {
                const unsigned nonAscii = widenAsciiBlock(text.data() + i, out + o);
                if (nonAscii == 0) {
                    // A long run: the run copy goes faster than a block at a time.
                    const std::size_t run = AsciiBlock + widenAsciiRun(text.data() + i + AsciiBlock,
                                                                       std::min(size - i, capacity - o) - AsciiBlock,
                                                                       out + o + AsciiBlock);
                    i += run;
                    o += run;
                    continue;
                }
                // As for three-byte runs: a branch per character, not the run's length, moves on.
                for (unsigned rest = nonAscii; (rest & 1) == 0; rest >>= 1) {
                    ++i;
                    ++o;
                }
                continue;
            }
#if defined(__SSE2__)
            if ((in[i] & 0xE0) == 0xC0 && decodeTwoByteBlock(in + i, out + o)) {
                i += 16;
                o += 8;
                continue;
            }
            if ((in[i] & 0xF0) != 0xE0) {
                break;
            }
            const unsigned wellFormed = decodeThreeByteBlock(in + i, out + o);
            if (wellFormed == 0xFF) {
                // A whole block: the next starts at a fixed distance, so the loop need not wait for this
                // one's checks (the branch is predicted) before it loads the next.
                i += 24;
                o += 8;
                continue;
            }
            if ((wellFormed & 1) == 0) {
                break;
            }
            // The run ends in this block. Stepping over its characters one branch each, rather than by
            // their count, lets the next block's loads start before this block's checks are done.
            for (unsigned rest = wellFormed; (rest & 1) != 0; rest >>= 1) {
                i += 3;
                ++o;
            }
#else
            break;
#endif
        }
        if (i == size) {
            break;
        }
        if (o == capacity) {
            return tooSmall();
        }
        const unsigned lead = in[i];
        if (lead < 0x80) {
            out[o++] = static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        if (size - i >= 4) {
            const std::uint32_t bytes = firstFour(in + i);
            if ((lead & 0xE0) == 0xC0) {
                const std::uint32_t codePoint = (bytes & 0x1F) << 6 | (bytes & 0x3F00) >> 8;
                if ((bytes & 0xC000) == 0x8000 && codePoint >= 0x80) {
                    out[o++] = static_cast<char16_t>(codePoint);
                    i += 2;
                    continue;
                }
            } else if ((bytes & 0xC0C0F0) == 0x8080E0 && !isExcludedThreeByte(threeByteCodePoint(bytes))) {
                out[o++] = static_cast<char16_t>(threeByteCodePoint(bytes));
                i += 3;
                continue;
            }
        }
        const char32_t codePoint = decodeStep(in, size, i);
        if (codePoint < 0x10000) {
            out[o++] = static_cast<char16_t>(codePoint);
            continue;
        }
        if (capacity - o < 2) {
            return tooSmall();
        }
        const char32_t offset = codePoint - 0x10000;
        out[o] = static_cast<char16_t>(0xD800 + (offset >> 10));
        out[o + 1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        o += 2;
    }
    return Result{Status::Ok, o};
}

}  // namespace CodePage
