// Owns table conversions for single-byte character sets; every unit and byte has an entry, so the
// loops never branch on the mapping itself.
#include "single_byte_codec.h"

#include "output_sink.h"

namespace CodePage {

template <class Sink>
bool encodeSingleByte(const CharsetTables& tables, std::u16string_view text, Sink& sink) noexcept {
    const unsigned char* unitToByte = tables.unitToByte.data();
    const char16_t* in = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const char16_t unit = in[i];
        if (unit < 0x80 && tables.asciiCompatible) {
            const std::size_t taken = takeAsciiUnits(sink, in + i, size - i);
            if (taken == 0) {
                return false;
            }
            i += taken;
            continue;
        }
        if (!sink.put(static_cast<char>(unitToByte[unit]))) {
            return false;
        }
        ++i;
    }
    return true;
}

template <class Sink>
bool decodeSingleByte(const CharsetTables& tables, std::string_view text, Sink& sink) noexcept {
    const char* in = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char byte = static_cast<unsigned char>(in[i]);
        if (byte < 0x80 && tables.asciiCompatible) {
            const std::size_t taken = takeAsciiBytes(sink, in + i, size - i);
            if (taken == 0) {
                return false;
            }
            i += taken;
            continue;
        }
        if (!sink.put(tables.byteToUnit[byte])) {
            return false;
        }
        ++i;
    }
    return true;
}

template bool encodeSingleByte(const CharsetTables&, std::u16string_view, NarrowCounter&) noexcept;
template bool encodeSingleByte(const CharsetTables&, std::u16string_view, NarrowWriter&) noexcept;
template bool decodeSingleByte(const CharsetTables&, std::string_view, WideCounter&) noexcept;
template bool decodeSingleByte(const CharsetTables&, std::string_view, WideWriter&) noexcept;

}  // namespace CodePage
