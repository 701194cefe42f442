// Owns table conversions for double-byte character sets: a unit's one or two bytes from one table
// entry, a lead and trail byte's unit from a row per lead byte; sixteen-wide ASCII blocks skip the tables.
#include "double_byte_codec.h"

#include "ascii_run.h"

#include <algorithm>
#include <cstring>

namespace CodePage {

namespace {

constexpr Result tooSmall() noexcept { return Result{Status::OutputTooSmall, 0}; }

/// Tells whether a `unitToDoubleByte` value holds two bytes.
constexpr bool isPair(std::uint16_t value) noexcept { return value > 0xFF; }

/// Returns the unit the bytes at `in[i]` make and moves `i` past them: the lead and trail byte's unit
/// when they make one, else the byte's own (which stands for a lead byte left without a trail). The
/// tables hold ASCII too, so this serves every byte.
inline char16_t decodeAt(const CharsetTables& tables, const unsigned char* in, std::size_t size,
                         std::size_t& i) noexcept {
    const unsigned char byte = in[i];
    if (size - i > 1) {
        // Bytes that lead nothing look up row 0, which pairs with no trail byte.
        const char16_t unit = tables.pairToUnit[std::size_t{tables.leadRow[byte]} << 8 | in[i + 1]];
        if (unit != NoPair) {
            i += 2;
            return unit;
        }
    }
    ++i;
    return tables.byteToUnit[byte];
}

/// Writes the byte or two of `value` at `out` as one two-byte store: after a single byte the second is
/// junk, which the next unit's bytes overwrite. Returns how many count.
inline std::size_t putTwo(std::uint16_t value, char* out) noexcept {
    const unsigned char bytes[2] = {static_cast<unsigned char>(isPair(value) ? value >> 8 : value),
                                    static_cast<unsigned char>(value & 0xFF)};
    std::memcpy(out, bytes, sizeof bytes);
    return isPair(value) ? 2 : 1;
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
        for (const std::size_t end = i + AsciiBlock; i < end; ++i) {
            bytes += isPair(unitToDoubleByte[in[i]]) ? 1 : 0;
        }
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
    // A unit must follow each block: its bytes overwrite the junk after the block's last single byte.
    while (size - i > AsciiBlock && capacity - o >= 2 * AsciiBlock) {
        if (tables.asciiCompatible && isAsciiUnitBlock(in + i)) {
            const std::size_t run = narrowAsciiRun(in + i, std::min(size - i, capacity - o), out + o);
            i += run;
            o += run;
            continue;
        }
        for (const std::size_t end = i + AsciiBlock; i < end; ++i) {
            o += putTwo(unitToDoubleByte[in[i]], out + o);
        }
    }
    for (; i < size; ++i) {
        const std::uint16_t value = unitToDoubleByte[in[i]];
        const std::size_t length = isPair(value) ? 2 : 1;
        if (capacity - o < length) {
            return tooSmall();
        }
        if (length == 2) {
            out[o] = static_cast<char>(value >> 8);
            out[o + 1] = static_cast<char>(value & 0xFF);
        } else {
            out[o] = static_cast<char>(value);
        }
        o += length;
    }
    return Result{Status::Ok, o};
}

std::size_t measureDoubleByteDecoding(const CharsetTables& tables, std::string_view text) noexcept {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t units = 0;
    // Byte by byte: whether this byte is the trail of the character before. Stepping a character at a
    // time instead would put three table look-ups between one step and the next.
    bool trail = false;
    std::size_t i = 0;
    while (size - i > AsciiBlock) {
        if (!trail && tables.asciiCompatible && isAsciiByteBlock(text.data() + i)) {
            // No ASCII byte leads, so the run ends on a character boundary.
            const std::size_t run = asciiByteRun(text.data() + i, size - i);
            i += run;
            units += run;
            continue;
        }
        for (const std::size_t end = i + AsciiBlock; i < end; ++i) {
            const bool pairs = tables.pairToUnit[std::size_t{tables.leadRow[in[i]]} << 8 | in[i + 1]] != NoPair;
            units += trail ? 0 : 1;
            trail = !trail && pairs;
        }
    }
    for (; i < size; ++i) {
        const bool pairs =
            size - i > 1 && tables.pairToUnit[std::size_t{tables.leadRow[in[i]]} << 8 | in[i + 1]] != NoPair;
        units += trail ? 0 : 1;
        trail = !trail && pairs;
    }
    return units;
}

Result decodeDoubleByte(const CharsetTables& tables, std::string_view text, char16_t* out,
                        std::size_t capacity) noexcept {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    std::size_t o = 0;
    // A block of sixteen bytes makes at most sixteen units.
    while (size - i >= AsciiBlock && capacity - o >= AsciiBlock) {
        if (tables.asciiCompatible && isAsciiByteBlock(text.data() + i)) {
            const std::size_t run = widenAsciiRun(text.data() + i, std::min(size - i, capacity - o), out + o);
            i += run;
            o += run;
            continue;
        }
        for (const std::size_t end = i + AsciiBlock; i < end;) {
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
