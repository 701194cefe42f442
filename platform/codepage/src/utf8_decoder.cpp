// Owns the UTF-8 decoder: well-formed sequences as the Unicode standard's table of them lists, U+FFFD
// for each maximal subpart; quick loops for ASCII, two-byte and three-byte text, exact steps elsewhere.
#include "utf8_decoder.h"

#include "ascii_run.h"
#include "byte_shuffle.h"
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

#if defined(ORVANE_CODEPAGE_BYTE_SHUFFLE)
/// As `fourWords`, by one load and one byte shuffle (the top byte of each word zero). Reads sixteen bytes.
inline __m128i fourWordsShuffled(const unsigned char* in) noexcept {
    const __m128i order = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    return shuffleBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), order);
}
#endif

/// Decodes eight candidate three-byte characters from the twenty-four bytes at `in` into eight units;
/// returns a bit per character that is well-formed. Units from the first one that is not on are junk
/// for the caller to overwrite. Reads twenty-five bytes, or twenty-eight with `Shuffles`.
template <bool Shuffles>
inline unsigned decodeThreeByteBlock(const unsigned char* in, char16_t* out) noexcept {
    __m128i firstFine;
    __m128i secondFine;
#if defined(ORVANE_CODEPAGE_BYTE_SHUFFLE)
    const auto words = [](const unsigned char* at) noexcept {
        if constexpr (Shuffles) {
            return fourWordsShuffled(at);
        } else {
            return fourWords(at);
        }
    };
#else
    const auto words = [](const unsigned char* at) noexcept { return fourWords(at); };
#endif
    const __m128i first = threeByteCodePoints(words(in), firstFine);
    const __m128i second = threeByteCodePoints(words(in + 12), secondFine);
    const unsigned fine = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(firstFine))) |
                          static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(secondFine))) << 4;
    // Moved into the signed 16-bit range, the code points pass the signed pack unchanged.
    const __m128i offset = _mm_set1_epi32(0x8000);
    const __m128i units = _mm_add_epi16(_mm_packs_epi32(_mm_sub_epi32(first, offset), _mm_sub_epi32(second, offset)),
                                        _mm_set1_epi16(static_cast<short>(0x8000)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
    return fine;
}

#if defined(ORVANE_CODEPAGE_BYTE_SHUFFLE)
/// Byte shuffles that gather the characters starting in eight positions of one- and two-byte text into
/// 16-bit lanes, in order, one shuffle per layout: a two-byte character's lead byte low and its
/// continuation byte high, an ASCII character's byte high with zero low. A layout is indexed by the
/// positions' lead bytes, with bit 8 set when the first position continues a character from before.
struct LatinGathers {
    constexpr LatinGathers() noexcept {
        for (unsigned layout = 0; layout < 512; ++layout) {
            unsigned kept = 0;
            for (unsigned position = 0; position < 8; ++position) {
                const bool continues = position == 0 ? (layout >> 8) != 0 : ((layout >> (position - 1)) & 1u) != 0;
                if (continues) {
                    continue;
                }
                const bool leads = ((layout >> position) & 1u) != 0;
                order[layout][2 * kept] = static_cast<unsigned char>(leads ? position : 0x80);
                order[layout][2 * kept + 1] = static_cast<unsigned char>(leads ? position + 1 : position);
                ++kept;
            }
            for (unsigned rest = 2 * kept; rest < 16; ++rest) {
                order[layout][rest] = 0x80;
            }
            count[layout] = static_cast<unsigned char>(kept);
        }
    }
    alignas(16) unsigned char order[512][16]{};
    unsigned char count[512]{};
};

constexpr LatinGathers Gathers{};
#endif

/// Decodes the characters that start in the sixteen bytes at `in` when all of them are well-formed and of
/// one or two bytes (ASCII with Latin, Greek or Cyrillic between), however they mix: every byte is
/// classified at once, each position decoded as if a character started there, and the units of the
/// positions that do start one are packed together. Writes the units at `out` (sixteen units of room;
/// one past the count may be junk for the caller to overwrite), sets `consumed` to the bytes taken
/// (sixteen, or seventeen for a character that the block's last byte begins) and returns the units;
/// returns -1, writing nothing useful, for anything else (malformed bytes, longer characters, a block
/// that begins inside a character), which the exact steps then take. Reads seventeen bytes, or
/// twenty-four with `Shuffles`, where the characters are gathered by byte shuffles and junk may reach
/// the sixteenth unit.
template <bool Shuffles>
inline int decodeLatinBlock(const unsigned char* in, char16_t* out, std::size_t& consumed) noexcept {
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const auto bits = [](__m128i mask) noexcept { return static_cast<unsigned>(_mm_movemask_epi8(mask)); };
    // As signed bytes, continuation bytes 80-BF lie below C0 (-64); leads C2-DF from C2 (-62) to DF (-33).
    const auto continuationsOf = [](__m128i bytes) noexcept {
        return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(0xC0)), bytes);
    };
    const __m128i continuationBytes = continuationsOf(b0);
    const unsigned continuing = bits(continuationBytes);
    const unsigned leads = bits(_mm_and_si128(_mm_cmpgt_epi8(b0, _mm_set1_epi8(static_cast<char>(0xC1))),
                                              _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(0xE0)), b0)));
    // Every byte ASCII, a lead or a continuation; a continuation byte exactly after each lead (in the
    // block, and the byte after it for a lead at its end) and nowhere else.
    const bool mixedOnly = (bits(b0) & ~(continuing | leads)) == 0 && continuing == ((leads << 1) & 0xFFFF);
#if defined(ORVANE_CODEPAGE_BYTE_SHUFFLE)
    if constexpr (Shuffles) {
        // Each half's characters gathered by one shuffle and decoded by one multiply-add: the lead's five
        // bits times 64 plus the continuation's six, or the ASCII byte times one. The second half's bytes
        // come from a load eight bytes on, whose ninth byte is the one after the block.
        const __m128i b8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
        const unsigned afterLast = (bits(continuationsOf(b8)) >> 8) & 1u;
        if (!mixedOnly || ((leads >> 15) & ~afterLast) != 0) {
            return -1;
        }
        const unsigned firstLayout = leads & 0xFF;
        const unsigned lastLayout = (leads >> 8) | ((leads << 1) & 0x100);
        const auto decodeHalf = [](__m128i bytes, unsigned layout) noexcept {
            const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(Gathers.order[layout]));
            const __m128i pairs = _mm_and_si128(shuffleBytes(bytes, order), _mm_set1_epi16(0x7F1F));
            return multiplyAddBytes(pairs, _mm_set1_epi16(0x0140));
        };
        const unsigned firstCount = Gathers.count[firstLayout];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), decodeHalf(b0, firstLayout));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + firstCount), decodeHalf(b8, lastLayout));
        // The last byte is a lead exactly when it is from C0 on, so the next block's position waits on
        // one byte load, not on the classification of the whole block.
        consumed = 16 + ((in[15] + 0x40u) >> 8);
        return static_cast<int>(firstCount + Gathers.count[lastLayout]);
    }
#endif
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 1));
    const unsigned nextContinuing = bits(continuationsOf(b1));
    if (!mixedOnly || (leads & ~nextContinuing) != 0) {
        return -1;
    }
    if (continuing == 0xAAAA && decodeTwoByteBlock(in, out)) {
        // Eight two-byte characters and no ASCII (Latin-1 letters, Greek, Cyrillic): nothing to pack.
        consumed = 16;
        return 8;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i low6 = _mm_set1_epi16(0x3F);
    const __m128i low5 = _mm_set1_epi16(0x1F);
    const auto decodeHalf = [&](__m128i lead, __m128i next) noexcept {
        const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(lead, low5), 6), _mm_and_si128(next, low6));
        const __m128i isAscii = _mm_cmpgt_epi16(_mm_set1_epi16(0x80), lead);
        return _mm_or_si128(_mm_and_si128(isAscii, lead), _mm_andnot_si128(isAscii, two));
    };
    const __m128i firstUnits = decodeHalf(_mm_unpacklo_epi8(b0, zero), _mm_unpacklo_epi8(b1, zero));
    const __m128i lastUnits = decodeHalf(_mm_unpackhi_epi8(b0, zero), _mm_unpackhi_epi8(b1, zero));
    alignas(16) char16_t units[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(units), firstUnits);
    _mm_store_si128(reinterpret_cast<__m128i*>(units + 8), lastUnits);
    // Packs the units of the positions that start a character. Each position's place is the count of
    // starts before it, summed across the vector, so the sixteen stores wait on nothing but their own
    // data: a continuation position writes junk where the next start, if any, then writes its unit.
    const __m128i start = _mm_andnot_si128(continuationBytes, _mm_set1_epi8(1));
    __m128i place = _mm_add_epi8(start, _mm_slli_si128(start, 1));
    place = _mm_add_epi8(place, _mm_slli_si128(place, 2));
    place = _mm_add_epi8(place, _mm_slli_si128(place, 4));
    place = _mm_add_epi8(place, _mm_slli_si128(place, 8));
    // The places go to registers, not to memory: a byte array would be one that the unit stores might
    // alias, and the compiler would store and reload it around every one of them.
    const __m128i before = _mm_sub_epi8(place, start);
    const auto firstPlaces = static_cast<std::uint64_t>(_mm_cvtsi128_si64(before));
    const auto lastPlaces = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(before, before)));
    for (std::size_t position = 0; position < 8; ++position) {
        out[(firstPlaces >> (8 * position)) & 0xFF] = units[position];
    }
    for (std::size_t position = 0; position < 8; ++position) {
        out[(lastPlaces >> (8 * position)) & 0xFF] = units[8 + position];
    }
    consumed = 16 + (leads >> 15);
    return _mm_extract_epi16(place, 7) >> 8;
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

namespace {

/// The decoder itself; `Shuffles` packs mixed one- and two-byte blocks with SSSE3's byte shuffle.
template <bool Shuffles>
Result decodeUtf8With(std::string_view text, char16_t* out, std::size_t capacity) noexcept {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = widenAsciiRun(text.data(), std::min(size, capacity), out);
    std::size_t o = i;
    while (i < size) {
        // ASCII, two-byte and three-byte characters (Latin, Greek, Cyrillic, CJK with its digits and
        // signs) a block at a time. Every three bytes make at least one unit, so with this much text left
        // the junk a block writes past what it takes is always overwritten.
        while (size - i >= 3 * AsciiBlock && capacity - o >= AsciiBlock) {
#if defined(__SSE2__)
            if ((in[i] & 0xE0) == 0xC0 && (in[i + 2] & 0xE0) == 0xC0 && decodeTwoByteBlock(in + i, out + o)) {
                // Two-byte text throughout (Latin-1 letters, Greek, Cyrillic): a test that mixed text,
                // with ASCII two bytes on, fails nearly always, so its branch stays predicted.
                i += 16;
                o += 8;
                continue;
            }
            if ((in[i] & 0xF0) != 0xE0) {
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
                const std::size_t run = static_cast<std::size_t>(__builtin_ctz(nonAscii));
                if (run != 0 && in[i + run] >= 0xE0) {
                    // ASCII before a longer character (digits and signs in CJK text), which the mixed
                    // step would only refuse: the run is widened already.
                    i += run;
                    o += run;
                    continue;
                }
                // ASCII with accented letters between, or Greek or Cyrillic: sixteen bytes a step, however
                // short the runs, and whether a block begins with one or the other (a branch on that
                // would be a coin toss in such text).
                std::size_t consumed = 0;
                const int units = decodeLatinBlock<Shuffles>(in + i, out + o, consumed);
                if (units >= 0) {
                    i += consumed;
                    o += static_cast<std::size_t>(units);
                    if constexpr (Shuffles) {
                        // Mixed text tends to go on mixing: the next blocks try the same step first,
                        // without the tests for other kinds of block.
                        while (size - i >= 3 * AsciiBlock && capacity - o >= AsciiBlock) {
                            const int more = decodeLatinBlock<Shuffles>(in + i, out + o, consumed);
                            if (more < 0) {
                                break;
                            }
                            i += consumed;
                            o += static_cast<std::size_t>(more);
                        }
                    }
                    continue;
                }
                if (in[i] >= 0x80) {
                    break;
                }
                // ASCII before something longer or malformed: the run is widened already, and the exact
                // steps take over at its end.
                i += run;
                o += run;
                continue;
            }
            const unsigned wellFormed = decodeThreeByteBlock<Shuffles>(in + i, out + o);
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
            if (in[i] >= 0x80) {
                break;
            }
            const unsigned nonAscii = widenAsciiBlock(text.data() + i, out + o);
            if (nonAscii == 0) {
                const std::size_t run = AsciiBlock + widenAsciiRun(text.data() + i + AsciiBlock,
                                                                   std::min(size - i, capacity - o) - AsciiBlock,
                                                                   out + o + AsciiBlock);
                i += run;
                o += run;
                continue;
            }
            // A branch per character, not the run's length, moves on.
            for (unsigned rest = nonAscii; (rest & 1) == 0; rest >>= 1) {
                ++i;
                ++o;
            }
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

}  // namespace

Result decodeUtf8(std::string_view text, char16_t* out, std::size_t capacity) noexcept {
#if defined(ORVANE_CODEPAGE_BYTE_SHUFFLE)
    if (UseByteShuffle) {
        return decodeUtf8With<true>(text, out, capacity);
    }
#endif
    return decodeUtf8With<false>(text, out, capacity);
}

}  // namespace CodePage
