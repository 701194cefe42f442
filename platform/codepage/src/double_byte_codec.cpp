// Owns table conversions for double-byte character sets: a unit's one or two bytes from one table
// entry, the character at any boundary from one entry indexed by its two bytes; sixteen-wide ASCII blocks
// skip the tables, and blocks of mixed text find their lead bytes sixteen at a time.
#include "double_byte_codec.h"

#include "ascii_run.h"

#include <algorithm>
#include <cstring>

namespace CodePage {

namespace {

constexpr Result tooSmall() noexcept { return Result{Status::OutputTooSmall, 0}; }

/// Tells whether a `unitToDoubleByte` value holds two bytes.
constexpr bool isPair(std::uint16_t value) noexcept { return value > 0xFF; }

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool LittleEndian = true;
#else
constexpr bool LittleEndian = false;
#endif

/// Writes both bytes of `value` at `out`, first byte first, as one store: after a single byte the
/// second is 0, which the next character's bytes overwrite. Returns how many count.
inline std::size_t putTwo(std::uint16_t value, char* out) noexcept {
    if (LittleEndian) {
        std::memcpy(out, &value, sizeof value);
    } else {
        out[0] = static_cast<char>(value & 0xFF);
        out[1] = static_cast<char>(value >> 8);
    }
    return isPair(value) ? 2 : 1;
}

/// Returns the `pairToUnit` index of the two bytes at `in`, which must both be readable.
inline std::size_t pairIndexAt(const unsigned char* in) noexcept {
    if (LittleEndian) {
        std::uint16_t both;
        std::memcpy(&both, in, sizeof both);
        return static_cast<std::uint16_t>(both << 8 | both >> 8);
    }
    return std::size_t{in[0]} << 8 | std::size_t{in[1]};
}

/// Returns the unit the bytes at `in[i]` make and moves `i` past them: the lead and trail byte's unit
/// when they make one, else the byte's own (which stands for a lead byte left without a trail). The
/// tables hold ASCII too, so this serves every byte.
inline char16_t decodeAt(const CharsetTables& tables, const unsigned char* in, std::size_t size,
                         std::size_t& i) noexcept {
    const unsigned char byte = in[i];
    if (tables.leadBytes[byte] != 0 && size - i > 1) {
        const char16_t unit = tables.pairToUnit[pairIndexAt(in + i)];
        if (unit != NoPair) {
            i += 2;
            return unit;
        }
    }
    ++i;
    return tables.byteToUnit[byte];
}

/// Tells whether the bytes at `in[i]` and `in[i + 1]` (which must be readable) make one character.
inline bool pairsAt(const CharsetTables& tables, const unsigned char* in, std::size_t i) noexcept {
    return tables.leadBytes[in[i]] != 0 && tables.pairToUnit[pairIndexAt(in + i)] != NoPair;
}

/// The bytes a block of mixed text takes at a time: a bit each in one 64-bit word, so that the character
/// boundary carried from block to block, and the one loop exit that varies, come once for 64 bytes.
constexpr std::size_t MixedBlock = 64;

/// Returns how many bits of `bits` are set (no call to a library routine on processors without a
/// population count).
constexpr unsigned countBits(std::uint64_t bits) noexcept {
    bits = bits - ((bits >> 1) & 0x5555555555555555u);
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>((bits * 0x0101010101010101u) >> 56);
}

/// Returns a bit for each of the sixteen bytes at `in` that is a lead byte, by the tables' lead ranges.
inline std::uint64_t leadByteBits16(const CharsetTables& tables, const unsigned char* in) noexcept {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const auto& ranges = tables.leadRanges;
    // A byte lies in [first, last] exactly when byte - first, wrapping, saturates to zero on taking
    // away last - first.
    const auto inRange = [bytes](std::uint8_t first, std::uint8_t last) {
        const __m128i above = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(first)));
        const __m128i beyond = _mm_subs_epu8(above, _mm_set1_epi8(static_cast<char>(last - first)));
        return _mm_cmpeq_epi8(beyond, _mm_setzero_si128());
    };
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(inRange(ranges[0], ranges[1]), inRange(ranges[2], ranges[3]))));
#else
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < AsciiBlock; ++k) {
        bits |= std::uint64_t{tables.leadBytes[in[k]]} << k;
    }
    return bits;
#endif
}

/// Returns a bit for each of the `MixedBlock` bytes at `in` that is a lead byte.
inline std::uint64_t leadByteBits(const CharsetTables& tables, const unsigned char* in) noexcept {
    return leadByteBits16(tables, in) | leadByteBits16(tables, in + 16) << 16 |
           leadByteBits16(tables, in + 32) << 32 | leadByteBits16(tables, in + 48) << 48;
}

/// Returns, of the lead bytes `leads` of a block that starts on a character boundary, those that lead a
/// character, supposing each pairs with the byte after it: in every run of lead bytes the first, third,
/// fifth and so on, the others being trail bytes. The top bit means the block's last character ends in
/// the byte after it.
constexpr std::uint64_t leadingBits(std::uint64_t leads) noexcept {
    constexpr std::uint64_t Even = 0x5555555555555555u;
    constexpr std::uint64_t Odd = ~Even;
    const std::uint64_t runStarts = leads & ~(leads << 1);
    // Adding a run's first bit carries through the whole run and clears it, so this leaves exactly the
    // runs that start at an even bit (a carry out of the top bit is lost, which clears that run too).
    const std::uint64_t evenRuns = leads & ~(leads + (runStarts & Even));
    const std::uint64_t oddRuns = leads & ~evenRuns;
    return (evenRuns & Even) | (oddRuns & Odd);
}

/// Tells whether the two bytes of `pairToUnit` index `index` make one character, by `pairBits`.
inline bool pairsByBits(const CharsetTables& tables, std::size_t index) noexcept {
    return (tables.pairBits[index / 64] >> (index % 64) & 1) != 0;
}

}  // namespace

std::size_t measureDoubleByteEncoding(const CharsetTables& tables, std::u16string_view text) noexcept {
    const std::uint16_t* unitToDoubleByte = tables.unitToDoubleByte.data();
    const char16_t* in = text.data();
    const std::size_t size = text.size();
    std::size_t bytes = size;
    std::size_t i = 0;
    while (size - i >= AsciiBlock) {
        if (tables.asciiCompatible && isAsciiUnitBlock(in + i)) {
            // A unit a byte, to the end of the run.
            i += asciiUnitRun(in + i, size - i);
            continue;
        }
        std::size_t pairs = 0;
        for (std::size_t k = 0; k < AsciiBlock; ++k) {
            pairs += unitToDoubleByte[in[i + k]] >> 8 != 0 ? 1 : 0;
        }
        bytes += pairs;
        i += AsciiBlock;
    }
    for (; i < size; ++i) {
        bytes += isPair(unitToDoubleByte[in[i]]) ? 1 : 0;
    }
    return bytes;
}

Result encodeDoubleByte(const CharsetTables& tables, std::u16string_view text, char* out,
                        std::size_t capacity) noexcept {
    const std::uint16_t* unitToDoubleByte = tables.unitToDoubleByte.data();
    const char16_t* in = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    std::size_t o = 0;
    // A unit must follow each block: its bytes overwrite the 0 after the block's last single byte.
    while (size - i > AsciiBlock && capacity - o >= 2 * AsciiBlock) {
        if (tables.asciiCompatible && isAsciiUnitBlock(in + i)) {
            const std::size_t run = narrowAsciiRun(in + i, std::min(size - i, capacity - o), out + o);
            i += run;
            o += run;
            continue;
        }
        for (std::size_t k = 0; k < AsciiBlock; ++k) {
            o += putTwo(unitToDoubleByte[in[i + k]], out + o);
        }
        i += AsciiBlock;
    }
    for (; i < size; ++i) {
        const std::uint16_t value = unitToDoubleByte[in[i]];
        const std::size_t length = isPair(value) ? 2 : 1;
        if (capacity - o < length) {
            return tooSmall();
        }
        out[o] = static_cast<char>(value & 0xFF);
        if (length == 2) {
            out[o + 1] = static_cast<char>(value >> 8);
        }
        o += length;
    }
    return Result{Status::Ok, o};
}

std::size_t measureDoubleByteDecoding(const CharsetTables& tables, std::string_view text) noexcept {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t units = 0;
    std::size_t i = 0;
    // Each block starts on a character boundary; a mixed block also reads the byte after it, which its
    // last lead byte may pair with.
    while (size - i > AsciiBlock) {
        if (tables.asciiCompatible && isAsciiByteBlock(text.data() + i)) {
            // No ASCII byte leads, so the run ends on a character boundary.
            const std::size_t run = asciiByteRun(text.data() + i, size - i);
            i += run;
            units += run;
            continue;
        }
        std::size_t end = i + AsciiBlock;
        if (tables.leadRangesExact && size - i > MixedBlock) {
            const std::uint64_t leading = leadingBits(leadByteBits(tables, in + i));
            // The parse holds only if every lead byte makes a character with its trail byte.
            bool paired = true;
            for (std::uint64_t rest = leading; rest != 0; rest &= rest - 1) {
                paired &= pairsByBits(tables, pairIndexAt(in + i + __builtin_ctzll(rest)));
            }
            if (paired) {
                // Each lead byte but a last one has its trail byte inside the block.
                units += MixedBlock - countBits(leading & ~std::uint64_t{0} >> 1);
                i += MixedBlock + (leading >> 63);
                continue;
            }
            end = i + MixedBlock;
        }
        for (; i < end; ++units) {
            i += pairsAt(tables, in, i) ? 2 : 1;
        }
    }
    while (i < size) {
        i += size - i > 1 && pairsAt(tables, in, i) ? 2 : 1;
        ++units;
    }
    return units;
}

Result decodeDoubleByte(const CharsetTables& tables, std::string_view text, char16_t* out,
                        std::size_t capacity) noexcept {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const char16_t* pairToUnit = tables.pairToUnit.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    std::size_t o = 0;
    // A block makes at most a unit a byte, and a mixed one reads the byte after it (see the measure).
    while (size - i > AsciiBlock && capacity - o >= AsciiBlock) {
        if (tables.asciiCompatible && isAsciiByteBlock(text.data() + i)) {
            const std::size_t run = widenAsciiRun(text.data() + i, std::min(size - i, capacity - o), out + o);
            i += run;
            o += run;
            continue;
        }
        std::size_t end = i + AsciiBlock;
        if (tables.leadRangesExact && size - i > MixedBlock && capacity - o >= MixedBlock) {
            const std::uint64_t leading = leadingBits(leadByteBits(tables, in + i));
            const std::size_t blockOut = o;
            char16_t broken = 0;
            // One look-up for each character, at each byte no lead byte claims as its trail.
            for (std::uint64_t starts = ~(leading << 1); starts != 0; starts &= starts - 1) {
                const char16_t unit = pairToUnit[pairIndexAt(in + i + __builtin_ctzll(starts))];
                out[o++] = unit;
                broken |= static_cast<char16_t>(unit == NoPair);
            }
            if (broken == 0) {
                i += MixedBlock + (leading >> 63);
                continue;
            }
            // A lead byte without a fitting trail stands alone: the block again, a character at a time.
            o = blockOut;
            end = i + MixedBlock;
        }
        while (i < end) {
            out[o++] = decodeAt(tables, in, size, i);
        }
    }
    while (i < size) {
        if (o == capacity) {
            return tooSmall();
        }
        out[o++] = decodeAt(tables, in, size, i);
    }
    return Result{Status::Ok, o};
}

}  // namespace CodePage
