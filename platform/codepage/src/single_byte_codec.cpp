// Owns table conversions for single-byte character sets; every unit and byte has an entry, so the
// loops never branch on the mapping itself, and ASCII runs are copied many at a time where the set allows.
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
    while (i < size) {
        i += narrowAsciiRun(in + i, size - i, out + i);
        for (; i < size && in[i] >= 0x80; ++i) {
            out[i] = static_cast<char>(unitToByte[in[i]]);
        }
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
    while (i < size) {
        i += widenAsciiRun(in + i, size - i, out + i);
        for (; i < size && static_cast<unsigned char>(in[i]) >= 0x80; ++i) {
            out[i] = byteToUnit[static_cast<unsigned char>(in[i])];
        }
    }
    return Result{Status::Ok, size};
}

}  // namespace CodePage
