// Owns table conversions for single-byte character sets; every unit and byte has an entry, so the
// loops never branch on the mapping itself. Where the set keeps ASCII as itself, sixteen bytes or units
// go at a time: copied as ASCII when they all are, else all looked up, however short the runs.
#include "single_byte_codec.h"

#include "ascii_run.h"

namespace CodePage {

Result encodeSingleByte(const CharsetTables& tables, std::u16string_view text, char* out,
                        std::size_t capacity) noexcept {
    const std::size_t size = text.size();
    // One byte per unit, so the size is known before anything is written.
    if (capacity < size) {
        return Result{Status::OutputTooSmall, 0};
    }
    const unsigned char* unitToByte = tables.unitToByte.data();
    const char16_t* in = text.data();
    if (!tables.asciiCompatible) {
        for (std::size_t i = 0; i < size; ++i) {
            out[i] = static_cast<char>(unitToByte[in[i]]);
        }
        return Result{Status::Ok, size};
    }
    std::size_t i = 0;
    while (size - i >= AsciiBlock) {
        const unsigned others = narrowAsciiBlock(in + i, out + i);
        if (others == 0) {
            i += AsciiBlock;
            // A long run goes faster by the run copy.
            i += narrowAsciiRun(in + i, size - i, out + i);
            continue;
        }
        // The table holds ASCII too: sixteen look-ups that do not wait on each other beat a step per
        // other unit, however many of them the block holds.
        for (const std::size_t end = i + AsciiBlock; i < end; ++i) {
            out[i] = static_cast<char>(unitToByte[in[i]]);
        }
    }
    for (; i < size; ++i) {
        out[i] = static_cast<char>(unitToByte[in[i]]);
    }
    return Result{Status::Ok, size};
}

Result decodeSingleByte(const CharsetTables& tables, std::string_view text, char16_t* out,
                        std::size_t capacity) noexcept {
    const std::size_t size = text.size();
    if (capacity < size) {
        return Result{Status::OutputTooSmall, 0};
    }
    const char16_t* byteToUnit = tables.byteToUnit.data();
    const char* in = text.data();
    if (!tables.asciiCompatible) {
        for (std::size_t i = 0; i < size; ++i) {
            out[i] = byteToUnit[static_cast<unsigned char>(in[i])];
        }
        return Result{Status::Ok, size};
    }
    std::size_t i = 0;
    while (size - i >= AsciiBlock) {
        const unsigned others = widenAsciiBlock(in + i, out + i);
        if (others == 0) {
            i += AsciiBlock;
            i += widenAsciiRun(in + i, size - i, out + i);
            continue;
        }
        for (const std::size_t end = i + AsciiBlock; i < end; ++i) {
            out[i] = byteToUnit[static_cast<unsigned char>(in[i])];
        }
    }
    for (; i < size; ++i) {
        out[i] = byteToUnit[static_cast<unsigned char>(in[i])];
    }
    return Result{Status::Ok, size};
}

}  // namespace CodePage
