// Owns table conversions for double-byte character sets: a unit's one or two bytes from one table
// entry, the character at any boundary from one entry indexed by its two bytes; sixteen-wide ASCII blocks
// skip the tables, blocks of mixed text find their lead bytes 64 at a time, SSSE3's byte shuffle packs
// mixed blocks in both directions, and where the processor has AVX-512 its permutes check a block's pairs
// by trail runs and its compresses and expands pack blocks both ways, with only the characters beyond
// ASCII looked up. Leaves the choice of instructions to byte_shuffle and byte_permute.
#include "double_byte_codec.h"

#include "ascii_run.h"
#include "byte_permute.h"
#include "byte_shuffle.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(ORVANE_CODEPAGE_BYTE_PERMUTE)
#include <immintrin.h>
#endif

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

/// The lead bytes and the bytes from 0x80 up of a block of `MixedBlock` bytes, a bit for each.
struct BlockBits {
    std::uint64_t leads = 0;
    std::uint64_t nonAscii = 0;
};

/// Finds the lead bytes of the `MixedBlock` bytes at `in` by the tables' lead ranges, and the other
/// bytes that are not ASCII.
inline BlockBits blockBitsAt(const CharsetTables& tables, const unsigned char* in) noexcept {
    BlockBits bits;
#if defined(__SSE2__)
    const auto& ranges = tables.leadRanges;
    for (std::size_t k = 0; k < MixedBlock; k += AsciiBlock) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        // A byte lies in [first, last] exactly when byte - first, wrapping, saturates to zero on taking
        // away last - first.
        const auto inRange = [bytes](std::uint8_t first, std::uint8_t last) {
            const __m128i above = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(first)));
            const __m128i beyond = _mm_subs_epu8(above, _mm_set1_epi8(static_cast<char>(last - first)));
            return _mm_cmpeq_epi8(beyond, _mm_setzero_si128());
        };
        const __m128i leads = _mm_or_si128(inRange(ranges[0], ranges[1]), inRange(ranges[2], ranges[3]));
        bits.leads |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(leads))} << k;
        bits.nonAscii |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(bytes))} << k;
    }
#else
    for (std::size_t k = 0; k < MixedBlock; ++k) {
        bits.leads |= std::uint64_t{tables.leadBytes[in[k]]} << k;
        bits.nonAscii |= std::uint64_t{in[k] >> 7} << k;
    }
#endif
    return bits;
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

#if defined(__SSE2__)
/// Returns the entries of `table` at the eight `keys`, one to a 16-bit lane: scalar loads, each inserted
/// into its lane.
template <class Entry, class Key>
inline __m128i entriesAtEight(const Entry* table, const Key* keys) noexcept {
    __m128i entries = _mm_cvtsi32_si128(table[keys[0]]);
    entries = _mm_insert_epi16(entries, table[keys[1]], 1);
    entries = _mm_insert_epi16(entries, table[keys[2]], 2);
    entries = _mm_insert_epi16(entries, table[keys[3]], 3);
    entries = _mm_insert_epi16(entries, table[keys[4]], 4);
    entries = _mm_insert_epi16(entries, table[keys[5]], 5);
    entries = _mm_insert_epi16(entries, table[keys[6]], 6);
    return _mm_insert_epi16(entries, table[keys[7]], 7);
}
#endif

#if defined(ORVANE_CODEPAGE_BYTE_PERMUTE)
#define ORVANE_CODEPAGE_PERMUTE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2")))

/// Returns a bit for each of the 64 `values` in [first, last].
ORVANE_CODEPAGE_PERMUTE_TARGET inline std::uint64_t bytesInRange(__m512i values, std::uint8_t first,
                                                                  std::uint8_t last) noexcept {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(values, _mm512_set1_epi8(static_cast<char>(first))),
                                  _mm512_set1_epi8(static_cast<char>(last - first)));
}

/// Returns, for each of the 64 `bytes` from 0x80 up, its entry in the row of 128 at `row`: a permute picks
/// by the low seven bits.
ORVANE_CODEPAGE_PERMUTE_TARGET inline __m512i entriesOf(const std::uint8_t* row, __m512i bytes) noexcept {
    return _mm512_permutex2var_epi8(_mm512_loadu_si512(row), bytes, _mm512_loadu_si512(row + 64));
}

/// Returns the leading bytes of the `MixedBlock` bytes at `in` (as `leadingBits` of their lead bytes),
/// and in `unsure` those of them whose next byte lies in neither of their trail runs, which alone need
/// a look-up to tell whether they pair. Only where `UseBytePermute` and `tables.trailRangesUsable` hold;
/// reads the byte after the block.
ORVANE_CODEPAGE_PERMUTE_TARGET std::uint64_t permutedLeadingBits(const CharsetTables& tables,
                                                                 const unsigned char* in,
                                                                 std::uint64_t& unsure) noexcept {
    const __m512i bytes = _mm512_loadu_si512(in);
    const __m512i next = _mm512_loadu_si512(in + 1);
    const auto& ranges = tables.leadRanges;
    const std::uint64_t leading =
        leadingBits(bytesInRange(bytes, ranges[0], ranges[1]) | bytesInRange(bytes, ranges[2], ranges[3]));
    const std::uint8_t* limits = tables.trailRanges.data();
    const std::uint64_t inRuns =
        (_mm512_cmpge_epu8_mask(next, entriesOf(limits, bytes)) & _mm512_cmple_epu8_mask(next, entriesOf(limits + 128, bytes))) |
        (_mm512_cmpge_epu8_mask(next, entriesOf(limits + 256, bytes)) & _mm512_cmple_epu8_mask(next, entriesOf(limits + 384, bytes)));
    const auto& trailSet = tables.trailSet;
    const std::uint64_t trailBytes = bytesInRange(next, trailSet[0], trailSet[1]) | bytesInRange(next, trailSet[2], trailSet[3]);
    unsure = leading & ~(inRuns & trailBytes);
    return leading;
}

/// Returns the entries of `table` at the first `count` (at most 32) of `keys`, one to a 16-bit lane, eight
/// at a time: on processors whose gathers cost more than that many scalar loads, and where a vector
/// loaded from entries just stored one by one would wait for all the stores, inserting each into its
/// lane is the cheapest way into a vector. Reads the keys up to the next multiple of eight, which must
/// be in the table.
template <class Entry, class Key>
ORVANE_CODEPAGE_PERMUTE_TARGET inline __m512i entriesAtUpTo32(const Entry* table, const Key* keys,
                                                               unsigned count) noexcept {
    __m512i entries = _mm512_zextsi128_si512(entriesAtEight(table, keys));
    if (count > 8) {
        entries = _mm512_inserti32x4(entries, entriesAtEight(table, keys + 8), 1);
        if (count > 16) {
            entries = _mm512_inserti32x4(entries, entriesAtEight(table, keys + 16), 2);
            if (count > 24) {
                entries = _mm512_inserti32x4(entries, entriesAtEight(table, keys + 24), 3);
            }
        }
    }
    return entries;
}

/// Returns the 32 bytes at `in`, each widened to a 16-bit lane.
ORVANE_CODEPAGE_PERMUTE_TARGET inline __m512i widenedAt(const unsigned char* in) noexcept {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)));
}

/// Returns the 16-bit `pairToUnit` indexes of the pairs the `leading` bytes among the 32 `bytes` lead
/// (each widened to a lane, `next` the bytes one on), packed to the front: sixteen lanes hold them, as
/// a lead byte leads at most every other byte.
ORVANE_CODEPAGE_PERMUTE_TARGET inline __m256i pairIndexesOf(__m512i bytes, __m512i next,
                                                            std::uint32_t leading) noexcept {
    return _mm512_maskz_extracti64x4_epi64(
        0x0F, _mm512_maskz_compress_epi16(leading, _mm512_or_si512(_mm512_slli_epi16(bytes, 8), next)), 0);
}

/// Returns the 32 `bytes` (each widened to a lane) packed to their `starts`, with the lanes of the lead
/// bytes among them (`leading`) taken in order from `pairUnits`.
ORVANE_CODEPAGE_PERMUTE_TARGET inline __m512i decodedHalf(__m512i bytes, std::uint32_t starts, std::uint32_t leading,
                                                          __m512i pairUnits) noexcept {
    return _mm512_mask_expand_epi16(_mm512_maskz_compress_epi16(starts, bytes), _pext_u32(leading, starts), pairUnits);
}

/// Decodes a block of `MixedBlock` bytes at `in` that starts on a character boundary, where every lead
/// byte's next byte lies in one of its trail runs and no byte but ASCII, lead and trail bytes stands for
/// anything: the bytes widened and packed to the characters they start, the pairs' units looked up and
/// spread to theirs. Returns the units written, or 0 (nothing decoded) for any other block; sets
/// `leadingOut` to the block's leading bytes. Writes up to `MixedBlock` units, and may leave up to
/// sixteen units of junk after those it counts. Reads the byte after the block.
ORVANE_CODEPAGE_PERMUTE_TARGET std::size_t decodePermutedBlock(const CharsetTables& tables, const unsigned char* in,
                                                              char16_t* out, std::uint64_t& leadingOut) noexcept {
    std::uint64_t unsure;
    const std::uint64_t leading = permutedLeadingBits(tables, in, unsure);
    const __m512i bytes = _mm512_loadu_si512(in);
    const std::uint64_t trails = leading << 1;
    const std::uint64_t nonAscii = _mm512_movepi8_mask(bytes);
    const auto& ranges = tables.leadRanges;
    const std::uint64_t leads = bytesInRange(bytes, ranges[0], ranges[1]) | bytesInRange(bytes, ranges[2], ranges[3]);
    leadingOut = leading;
    if (unsure != 0 || (nonAscii & ~leads & ~trails) != 0) {
        return 0;
    }
    const __m512i lowBytes = widenedAt(in);
    const __m512i highBytes = widenedAt(in + 32);
    const auto lowLeading = static_cast<std::uint32_t>(leading);
    const auto highLeading = static_cast<std::uint32_t>(leading >> 32);
    // The pairs' indexes in order, the high half's after the low half's, then zeros (whose entry is
    // there to read) up to a multiple of eight.
    alignas(32) std::uint16_t indexes[48];
    const auto lowPairs = static_cast<unsigned>(__builtin_popcount(lowLeading));
    _mm256_store_si256(reinterpret_cast<__m256i*>(indexes), pairIndexesOf(lowBytes, widenedAt(in + 1), lowLeading));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(indexes + lowPairs), pairIndexesOf(highBytes, widenedAt(in + 33), highLeading));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(indexes + lowPairs + 16), _mm256_setzero_si256());
    const __m512i pairUnits = entriesAtUpTo32(tables.pairToUnit.data(), indexes,
                                              static_cast<unsigned>(__builtin_popcountll(leading)));
    const __m512i highPairUnits = _mm512_permutexvar_epi16(
        _mm512_add_epi16(_mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12,
                                          11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                         _mm512_set1_epi16(static_cast<short>(lowPairs))),
        pairUnits);
    const std::uint64_t starts = ~trails;
    const auto lowStarts = static_cast<std::uint32_t>(starts);
    const auto highStarts = static_cast<std::uint32_t>(starts >> 32);
    const auto low = static_cast<std::size_t>(__builtin_popcount(lowStarts));
    _mm512_storeu_si512(out, decodedHalf(lowBytes, lowStarts, lowLeading, pairUnits));
    _mm512_storeu_si512(out + low, decodedHalf(highBytes, highStarts, highLeading, highPairUnits));
    return low + static_cast<std::size_t>(__builtin_popcount(highStarts));
}

/// The units an encoded block takes at a time: their table values fill one 64-byte vector.
constexpr std::size_t PermutedUnits = 32;

/// Encodes the `PermutedUnits` units at `in` into `out` with one 64-byte store, where ASCII stands for
/// itself: the units above ASCII packed together and looked up, their values spread back to their lanes,
/// then each value's first byte, and its second where it has one, packed together. Returns the bytes
/// that count; the rest of the 64 are junk.
ORVANE_CODEPAGE_PERMUTE_TARGET inline std::size_t encodePermutedBlock(const std::uint16_t* unitToDoubleByte,
                                                                      const char16_t* in, char* out) noexcept {
    const __m512i units = _mm512_loadu_si512(in);
    const __mmask32 others = _mm512_cmpgt_epu16_mask(units, _mm512_set1_epi16(0x7F));
    // Lanes past the last are 0, whose value is there to read.
    alignas(64) char16_t packed[PermutedUnits];
    _mm512_store_si512(packed, _mm512_maskz_compress_epi16(others, units));
    const __m512i values = _mm512_mask_expand_epi16(
        units, others, entriesAtUpTo32(unitToDoubleByte, packed, static_cast<unsigned>(__builtin_popcount(others))));
    const std::uint32_t pairs = _mm512_cmpgt_epu16_mask(values, _mm512_set1_epi16(0xFF));
    const std::uint64_t kept = 0x5555555555555555u | _pdep_u64(pairs, 0xAAAAAAAAAAAAAAAAu);
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, values));
    return PermutedUnits + static_cast<std::size_t>(__builtin_popcount(pairs));
}
#endif

#if defined(__SSE2__)
/// Returns the table values of the eight units at `in`, one to a 16-bit lane.
inline __m128i tableValuesOf(const std::uint16_t* unitToDoubleByte, const char16_t* in) noexcept {
    return entriesAtEight(unitToDoubleByte, in);
}

/// Returns a bit for each of the eight `values` that holds a single byte.
inline unsigned singleBytesOf(__m128i values) noexcept {
    const __m128i single = _mm_cmpeq_epi16(_mm_srli_epi16(values, 8), _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(single, single))) & 0xFF;
}
#endif

#if defined(ORVANE_CODEPAGE_BYTE_SHUFFLE)
/// For each pattern of trail bytes among eight widened bytes (bit k for unit k), the byte order that packs
/// the other units to the front, and how many they are.
struct UnitPacking {
    std::array<std::array<std::uint8_t, 16>, 256> order{};
    std::array<std::uint8_t, 256> kept{};
};

constexpr UnitPacking makeUnitPacking() noexcept {
    UnitPacking packing;
    for (unsigned trails = 0; trails < 256; ++trails) {
        std::size_t next = 0;
        for (unsigned unit = 0; unit < 8; ++unit) {
            if ((trails >> unit & 1) == 0) {
                packing.order[trails][next++] = static_cast<std::uint8_t>(2 * unit);
                packing.order[trails][next++] = static_cast<std::uint8_t>(2 * unit + 1);
            }
        }
        packing.kept[trails] = static_cast<std::uint8_t>(next / 2);
        for (; next < 16; ++next) {
            packing.order[trails][next] = 0x80;
        }
    }
    return packing;
}

constexpr UnitPacking UnitPackings = makeUnitPacking();

/// For each pattern of single-byte units among eight two-byte table values (bit k for value k), the byte
/// order that keeps both bytes of each pair and the first of each single, and how many bytes those are.
struct BytePacking {
    std::array<std::array<std::uint8_t, 16>, 256> order{};
    std::array<std::uint8_t, 256> kept{};
};

constexpr BytePacking makeBytePacking() noexcept {
    BytePacking packing;
    for (unsigned singles = 0; singles < 256; ++singles) {
        std::size_t next = 0;
        for (unsigned value = 0; value < 8; ++value) {
            packing.order[singles][next++] = static_cast<std::uint8_t>(2 * value);
            if ((singles >> value & 1) == 0) {
                packing.order[singles][next++] = static_cast<std::uint8_t>(2 * value + 1);
            }
        }
        packing.kept[singles] = static_cast<std::uint8_t>(next);
        for (; next < 16; ++next) {
            packing.order[singles][next] = 0x80;
        }
    }
    return packing;
}

constexpr BytePacking BytePackings = makeBytePacking();

/// Encodes the eight units at `in` into `out` with one shuffle and one sixteen-byte store. Returns the
/// bytes that count; the rest of the sixteen are junk for the bytes after them to overwrite.
inline std::size_t encodeShuffledEight(const std::uint16_t* unitToDoubleByte, const char16_t* in,
                                       char* out) noexcept {
    const __m128i values = tableValuesOf(unitToDoubleByte, in);
    const unsigned singles = singleBytesOf(values);
    const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(BytePackings.order[singles].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), shuffleBytes(values, order));
    return BytePackings.kept[singles];
}

/// Decodes a block of `MixedBlock` bytes at `in` that starts on a character boundary and whose bytes
/// are all ASCII, lead or trail bytes, given its `leading` bytes: every byte widened, the trail bytes'
/// units packed out, then each lead byte's unit looked up in its place. Returns the units written, or 0
/// when a lead byte does not pair with its trail. Writes up to `MixedBlock` units, and may leave up to
/// four units of junk after those it counts.
inline std::size_t decodeShuffledBlock(const char16_t* pairToUnit, const unsigned char* in,
                                       std::uint64_t leading, char16_t* out) noexcept {
    const std::uint64_t trails = leading << 1;
    const __m128i zero = _mm_setzero_si128();
    // The pairToUnit index of the two bytes at each offset, for the look-ups below.
    alignas(16) std::uint16_t indexes[MixedBlock];
    std::size_t o = 0;
    for (std::size_t k = 0; k < MixedBlock; k += AsciiBlock) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + 1));
        _mm_store_si128(reinterpret_cast<__m128i*>(indexes + k), _mm_unpacklo_epi8(next, bytes));
        _mm_store_si128(reinterpret_cast<__m128i*>(indexes + k + 8), _mm_unpackhi_epi8(next, bytes));
        const unsigned low = static_cast<unsigned>(trails >> k) & 0xFF;
        const unsigned high = static_cast<unsigned>(trails >> (k + 8)) & 0xFF;
        const auto order = [](unsigned pattern) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(UnitPackings.order[pattern].data()));
        };
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), shuffleBytes(_mm_unpacklo_epi8(bytes, zero), order(low)));
        o += UnitPackings.kept[low];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), shuffleBytes(_mm_unpackhi_epi8(bytes, zero), order(high)));
        o += UnitPackings.kept[high];
    }
    // The unit of the lead byte at p follows one unit for each byte before it but the trail bytes, one
    // for each lead byte before it.
    char16_t broken = 0;
    std::size_t before = 0;
    for (std::uint64_t rest = leading; rest != 0; rest &= rest - 1, ++before) {
        const std::size_t p = static_cast<std::size_t>(__builtin_ctzll(rest));
        const char16_t unit = pairToUnit[indexes[p]];
        out[p - before] = unit;
        broken |= static_cast<char16_t>(unit == NoPair);
    }
    return broken == 0 ? o : 0;
}
#endif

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
#if defined(__SSE2__)
        const unsigned singles = singleBytesOf(tableValuesOf(unitToDoubleByte, in + i)) |
                                 singleBytesOf(tableValuesOf(unitToDoubleByte, in + i + 8)) << 8;
        bytes += AsciiBlock - countBits(singles);
#else
        for (std::size_t k = 0; k < AsciiBlock; ++k) {
            bytes += isPair(unitToDoubleByte[in[i + k]]) ? 1 : 0;
        }
#endif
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
#if defined(ORVANE_CODEPAGE_BYTE_PERMUTE)
    if (UseBytePermute && tables.asciiCompatible) {
        // The junk after a block's bytes (at most 32) is overwritten by the bytes of the 32 or more units
        // still to come; the loop below takes the rest.
        while (size - i >= 2 * PermutedUnits && capacity - o >= 2 * PermutedUnits) {
            if (isAsciiUnitBlock(in + i)) {
                const std::size_t run = narrowAsciiRun(in + i, std::min(size - i, capacity - o), out + o);
                i += run;
                o += run;
                continue;
            }
            o += encodePermutedBlock(unitToDoubleByte, in + i, out + o);
            i += PermutedUnits;
        }
    }
#endif
    // A unit must follow each block: its bytes overwrite the 0 after the block's last single byte.
    while (size - i > AsciiBlock && capacity - o >= 2 * AsciiBlock) {
        if (tables.asciiCompatible && isAsciiUnitBlock(in + i)) {
            const std::size_t run = narrowAsciiRun(in + i, std::min(size - i, capacity - o), out + o);
            i += run;
            o += run;
            continue;
        }
#if defined(ORVANE_CODEPAGE_BYTE_SHUFFLE)
        // Eight units a store; the junk after the second eight's bytes (at most eight) is overwritten
        // by the bytes of the eight or more units still to come.
        if (UseByteShuffle && size - i >= AsciiBlock + AsciiBlock / 2) {
            o += encodeShuffledEight(unitToDoubleByte, in + i, out + o);
            o += encodeShuffledEight(unitToDoubleByte, in + i + 8, out + o);
            i += AsciiBlock;
            continue;
        }
#endif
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
            // The parse holds only if every lead byte makes a character with its trail byte.
            std::uint64_t leading;
            std::uint64_t unsure;
#if defined(ORVANE_CODEPAGE_BYTE_PERMUTE)
            if (UseBytePermute && tables.trailRangesUsable) {
                leading = permutedLeadingBits(tables, in + i, unsure);
            } else
#endif
            {
                leading = leadingBits(blockBitsAt(tables, in + i).leads);
                unsure = leading;
            }
            char16_t broken = 0;
            for (std::uint64_t rest = unsure; rest != 0; rest &= rest - 1) {
                broken |= static_cast<char16_t>(tables.pairToUnit[pairIndexAt(in + i + __builtin_ctzll(rest))] == NoPair);
            }
            if (broken == 0) {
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
#if defined(ORVANE_CODEPAGE_BYTE_PERMUTE)
        if (UseBytePermute && tables.trailRangesUsable && tables.leadRangesExact && tables.asciiCompatible &&
            size - i >= 3 * MixedBlock && capacity - o >= MixedBlock) {
            std::uint64_t leading = 0;
            const std::size_t written = decodePermutedBlock(tables, in + i, out + o, leading);
            if (written != 0) {
                o += written;
                i += MixedBlock + (leading >> 63);
                continue;
            }
        }
#endif
#if defined(ORVANE_CODEPAGE_BYTE_SHUFFLE)
        if (UseByteShuffle && tables.leadRangesExact && tables.asciiCompatible && size - i >= 3 * MixedBlock &&
            capacity - o >= MixedBlock) {
            const BlockBits bits = blockBitsAt(tables, in + i);
            const std::uint64_t leading = leadingBits(bits.leads);
            // Where no byte but ASCII, lead and trail bytes stands for anything, and the lead bytes leave
            // room for ASCII, shuffles widen the block. The junk they may leave after it is overwritten by
            // the units of the bytes still to come, of which there are enough.
            const std::uint64_t singles = bits.nonAscii & ~bits.leads & ~(leading << 1);
            if (singles == 0 && countBits(leading) <= MixedBlock * 3 / 8) {
                const std::size_t written = decodeShuffledBlock(pairToUnit, in + i, leading, out + o);
                if (written != 0) {
                    o += written;
                    i += MixedBlock + (leading >> 63);
                    continue;
                }
            }
            end = i + MixedBlock;
        }
#endif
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
