// Owns the UTF-8 encoder: eight units at a time with SSE2 (baseline on x86-64) where a block holds no
// surrogate, one character at a time for the rest; the ASCII runs come from ascii_run.
#include "utf8_encoder.h"

#include "ascii_run.h"
#include "byte_shuffle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CodePage {

namespace {

constexpr char16_t Replacement = u'\uFFFD';

constexpr bool isSurrogate(char16_t unit) noexcept { return (unit & 0xF800) == 0xD800; }

/// Tells whether `in[i]` and the unit after it (if any) are a surrogate pair.
inline bool pairsAt(const char16_t* in, std::size_t size, std::size_t i) noexcept {
    return in[i] >= 0xD800 && in[i] <= 0xDBFF && size - i > 1 && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF;
}

/// Returns the bytes of the character at `in[i]` and moves `i` past it (two units for a pair).
inline std::size_t characterBytes(const char16_t* in, std::size_t size, std::size_t& i) noexcept {
    const char16_t unit = in[i];
    if (pairsAt(in, size, i)) {
        i += 2;
        return 4;
    }
    ++i;
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

/// Writes the character at `in[i]` and moves `i` and `o` past it; returns false, moving nothing, when
/// its bytes do not fit.
inline bool encodeCharacter(const char16_t* in, std::size_t size, std::size_t& i, char* out,
                            std::size_t capacity, std::size_t& o) noexcept {
    const char16_t unit = in[i];
    const std::size_t room = capacity - o;
    if (unit < 0x80) {
        if (room < 1) {
            return false;
        }
        out[o++] = static_cast<char>(unit);
        ++i;
        return true;
    }
    if (unit < 0x800) {
        if (room < 2) {
            return false;
        }
        out[o] = static_cast<char>(0xC0 | (unit >> 6));
        out[o + 1] = static_cast<char>(0x80 | (unit & 0x3F));
        o += 2;
        ++i;
        return true;
    }
    if (pairsAt(in, size, i)) {
        if (room < 4) {
            return false;
        }
        const std::uint32_t codePoint =
            0x10000 + ((std::uint32_t{unit} - 0xD800) << 10) + (std::uint32_t{in[i + 1]} - 0xDC00);
        out[o] = static_cast<char>(0xF0 | (codePoint >> 18));
        out[o + 1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out[o + 2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[o + 3] = static_cast<char>(0x80 | (codePoint & 0x3F));
        o += 4;
        i += 2;
        return true;
    }
    if (room < 3) {
        return false;
    }
    const char16_t encoded = isSurrogate(unit) ? Replacement : unit;
    out[o] = static_cast<char>(0xE0 | (encoded >> 12));
    out[o + 1] = static_cast<char>(0x80 | ((encoded >> 6) & 0x3F));
    out[o + 2] = static_cast<char>(0x80 | (encoded & 0x3F));
    o += 3;
    ++i;
    return true;
}

#if defined(__SSE2__)
constexpr std::size_t Block = 8;
/// The most a block writes: three bytes per unit and the spare bytes of the last one's store.
constexpr std::size_t BlockRoom = 4 * Block;
/// The spare bytes a four-byte store can leave past a block's end; as many units must follow the block,
/// so that their bytes overwrite them and nothing is left past the final count.
constexpr std::size_t SpareBytes = 3;

inline __m128i load(const char16_t* at) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
inline __m128i splat(int value) noexcept { return _mm_set1_epi16(static_cast<short>(value)); }
inline unsigned bits(__m128i mask) noexcept { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }

/// Picks `ifSet` where `mask` is all ones and `ifClear` where it is zero.
inline __m128i select(__m128i mask, __m128i ifSet, __m128i ifClear) noexcept {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

/// Encodes eight units of 0x80 to 0x7FF as sixteen bytes.
inline void encodeTwoByteBlock(__m128i units, char* out) noexcept {
    // Little-endian lanes: the lead byte low, the continuation byte high.
    const __m128i lead = _mm_srli_epi16(units, 6);
    const __m128i trail = _mm_slli_epi16(_mm_and_si128(units, splat(0x3F)), 8);
    const __m128i bytes = _mm_or_si128(_mm_or_si128(lead, trail), splat(0x80C0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

/// Encodes eight units of 0x800 and above, without surrogates (CJK, kana), as twenty-four bytes: each
/// unit's three bytes go out as one four-byte store at a fixed place, whose spare byte the next one's
/// overwrites, so no store waits for the one before to know where it goes.
inline void encodeThreeByteBlock(__m128i units, char* out) noexcept {
    const __m128i lowSix = _mm_or_si128(_mm_and_si128(units, splat(0x3F)), splat(0x80));
    const __m128i midSix = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(units, 6), splat(0x3F)), splat(0x80));
    const __m128i lead = _mm_or_si128(_mm_srli_epi16(units, 12), splat(0xE0));
    const __m128i firstTwo = _mm_or_si128(lead, _mm_slli_epi16(midSix, 8));
    alignas(16) std::uint32_t words[Block];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), _mm_unpacklo_epi16(firstTwo, lowSix));
    _mm_store_si128(reinterpret_cast<__m128i*>(words + 4), _mm_unpackhi_epi16(firstTwo, lowSix));
    for (std::size_t k = 0; k < Block; ++k) {
        std::memcpy(out + 3 * k, &words[k], sizeof words[k]);
    }
}

/// Encodes eight units without surrogates, of one, two or three bytes each; returns the bytes. Each
/// unit's bytes go out as one four-byte store, whose spare bytes the next unit overwrites.
inline std::size_t encodeMixedBlock(__m128i units, __m128i ascii, __m128i belowTwoByteEnd, char* out) noexcept {
    const __m128i lowSix = _mm_or_si128(_mm_and_si128(units, splat(0x3F)), splat(0x80));
    const __m128i midSix = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(units, 6), splat(0x3F)), splat(0x80));
    const __m128i lead2 = _mm_or_si128(_mm_srli_epi16(units, 6), splat(0xC0));
    const __m128i lead3 = _mm_or_si128(_mm_srli_epi16(units, 12), splat(0xE0));
    const __m128i first = select(ascii, units, select(belowTwoByteEnd, lead2, lead3));
    const __m128i second = select(belowTwoByteEnd, lowSix, midSix);
    const __m128i firstTwo = _mm_or_si128(first, _mm_slli_epi16(second, 8));
    alignas(16) std::uint32_t words[Block];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), _mm_unpacklo_epi16(firstTwo, lowSix));
    _mm_store_si128(reinterpret_cast<__m128i*>(words + 4), _mm_unpackhi_epi16(firstTwo, lowSix));
    // Three bytes, less one for ASCII and one more below 0x800 (the masks are -1 where they hold).
    alignas(16) std::uint16_t lengths[Block];
    _mm_store_si128(reinterpret_cast<__m128i*>(lengths), _mm_add_epi16(splat(3), _mm_add_epi16(ascii, belowTwoByteEnd)));
    std::size_t o = 0;
    for (std::size_t k = 0; k < Block; ++k) {
        std::memcpy(out + o, &words[k], sizeof words[k]);
        o += lengths[k];
    }
    return o;
}

#if defined(ORVANE_CODEPAGE_BYTE_SHUFFLE)
/// Byte shuffles that drop the continuation byte of the lanes an eight-bit mask marks ASCII from eight
/// lanes of lead and continuation bytes, one per mask, with the bytes each leaves.
struct AsciiSqueezes {
    constexpr AsciiSqueezes() noexcept {
        for (unsigned mask = 0; mask < 256; ++mask) {
            unsigned kept = 0;
            for (unsigned lane = 0; lane < Block; ++lane) {
                order[mask][kept++] = static_cast<unsigned char>(2 * lane);
                if (((mask >> lane) & 1u) == 0) {
                    order[mask][kept++] = static_cast<unsigned char>(2 * lane + 1);
                }
            }
            for (unsigned rest = kept; rest < 16; ++rest) {
                order[mask][rest] = 0x80;
            }
            count[mask] = static_cast<unsigned char>(kept);
        }
    }
    alignas(16) unsigned char order[256][16]{};
    unsigned char count[256]{};
};

constexpr AsciiSqueezes Squeezing{};

/// Encodes eight units below 0x800, ASCII among them, as their one- and two-byte forms by one shuffle;
/// returns the bytes. Writes sixteen bytes, whose spare ones the caller's next units must overwrite.
inline std::size_t encodeLatinBlock(__m128i units, __m128i ascii, char* out) noexcept {
    const __m128i lead = _mm_srli_epi16(units, 6);
    const __m128i trail = _mm_slli_epi16(_mm_and_si128(units, splat(0x3F)), 8);
    const __m128i twoBytes = _mm_or_si128(_mm_or_si128(lead, trail), splat(0x80C0));
    const unsigned asciiLanes = bits(_mm_packs_epi16(ascii, _mm_setzero_si128()));
    const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(Squeezing.order[asciiLanes]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), shuffleBytes(select(ascii, units, twoBytes), order));
    return Squeezing.count[asciiLanes];
}
#endif
#endif

}  // namespace

std::size_t measureUtf8Encoding(std::u16string_view text) noexcept {
    const char16_t* in = text.data();
    const std::size_t size = text.size();
    // Short texts are mostly ASCII throughout; one run check settles those.
    std::size_t i = asciiUnitRun(in, size);
    std::size_t bytes = i;
    if (i == size) {
        return bytes;
    }
#if defined(__SSE2__)
    // Three bytes a unit, less one per lane for each unit that is ASCII and one for each below 0x800
    // (the lanes count in -1 steps); flushed before a lane can overflow.
    const __m128i zero = _mm_setzero_si128();
    __m128i savings = zero;
    std::size_t blocksSaved = 0;
    const auto flush = [&]() noexcept {
        alignas(16) std::int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_madd_epi16(savings, _mm_set1_epi16(1)));
        bytes += 3 * Block * blocksSaved;
        bytes -= static_cast<std::size_t>(-(lanes[0] + lanes[1] + lanes[2] + lanes[3]));
        savings = zero;
        blocksSaved = 0;
    };
    // Counts the block at `at` unless it holds a surrogate, which may pair across the block's end.
    const auto countBlock = [&](const char16_t* at) noexcept {
        const __m128i units = load(at);
        const __m128i high = _mm_and_si128(units, splat(0xF800));
        if (bits(_mm_cmpeq_epi16(high, splat(0xD800))) != 0) {
            return false;
        }
        savings = _mm_add_epi16(savings, _mm_cmpeq_epi16(_mm_and_si128(units, splat(0xFF80)), zero));
        savings = _mm_add_epi16(savings, _mm_cmpeq_epi16(high, zero));
        ++blocksSaved;
        return true;
    };
    while (size - i >= Block) {
        // Four blocks at a time where the text allows: one check skips them when all are ASCII.
        const std::size_t blocks = size - i >= 4 * Block ? 4 : 1;
        if (blocks == 4) {
            const __m128i any = _mm_or_si128(_mm_or_si128(load(in + i), load(in + i + 8)),
                                             _mm_or_si128(load(in + i + 16), load(in + i + 24)));
            if (bits(_mm_cmpeq_epi16(_mm_and_si128(any, splat(0xFF80)), zero)) == 0xFFFF) {
                bytes += 4 * Block;
                i += 4 * Block;
                continue;
            }
        }
        std::size_t counted = 0;
        while (counted < blocks * Block && countBlock(in + i + counted)) {
            counted += Block;
        }
        i += counted;
        if (counted < blocks * Block) {
            for (const std::size_t end = i + Block; i < end;) {
                bytes += characterBytes(in, size, i);
            }
        }
        if (blocksSaved >= 16000) {
            flush();
        }
    }
    flush();
#endif
    while (i < size) {
        bytes += characterBytes(in, size, i);
    }
    return bytes;
}

namespace {

/// The encoder itself; `Shuffles` encodes blocks that mix ASCII with two-byte characters by SSSE3's
/// byte shuffle.
template <bool Shuffles>
Result encodeUtf8With(std::u16string_view text, char* out, std::size_t capacity) noexcept {
    const char16_t* in = text.data();
    const std::size_t size = text.size();
    std::size_t i = narrowAsciiRun(in, std::min(size, capacity), out);
    std::size_t o = i;
#if defined(__SSE2__)
    while (size - i >= Block + SpareBytes && capacity - o >= BlockRoom) {
        const __m128i units = load(in + i);
        const __m128i zero = _mm_setzero_si128();
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, splat(0xFF80)), zero);
        const unsigned asciiBits = bits(ascii);
        if (asciiBits == 0xFFFF) {
            const std::size_t taken = narrowAsciiRun(in + i, std::min(size - i, capacity - o), out + o);
            i += taken;
            o += taken;
            continue;
        }
        const __m128i high = _mm_and_si128(units, splat(0xF800));
        if (bits(_mm_cmpeq_epi16(high, splat(0xD800))) != 0) {
            for (const std::size_t end = i + Block; i < end;) {
                // The room check above covers the whole block, a pair across its end included.
                static_cast<void>(encodeCharacter(in, size, i, out, capacity, o));
            }
            continue;
        }
        const __m128i belowTwoByteEnd = _mm_cmpeq_epi16(high, zero);
        const unsigned twoByteBits = asciiBits == 0 ? bits(belowTwoByteEnd) : 1;
        if (twoByteBits == 0xFFFF) {
            encodeTwoByteBlock(units, out + o);
            o += 2 * Block;
        } else if (twoByteBits == 0) {
            // No unit below 0x800: three bytes each.
            encodeThreeByteBlock(units, out + o);
            o += 3 * Block;
        } else {
#if defined(ORVANE_CODEPAGE_BYTE_SHUFFLE)
            // ASCII and two-byte characters (Western text with accented letters): their sixteen bytes
            // squeezed by one shuffle, when eight more units follow to overwrite its spare bytes.
            if (Shuffles && bits(belowTwoByteEnd) == 0xFFFF && size - i >= 2 * Block) {
                o += encodeLatinBlock(units, ascii, out + o);
                i += Block;
                continue;
            }
#endif
            o += encodeMixedBlock(units, ascii, belowTwoByteEnd, out + o);
        }
        i += Block;
    }
#endif
    while (i < size) {
        if (!encodeCharacter(in, size, i, out, capacity, o)) {
            return Result{Status::OutputTooSmall, 0};
        }
    }
    return Result{Status::Ok, o};
}

}  // namespace

Result encodeUtf8(std::u16string_view text, char* out, std::size_t capacity) noexcept {
#if defined(ORVANE_CODEPAGE_BYTE_SHUFFLE)
    if (UseByteShuffle) {
        return encodeUtf8With<true>(text, out, capacity);
    }
#endif
    return encodeUtf8With<false>(text, out, capacity);
}

}  // namespace CodePage
