// Well-formed UTF-8 by the table of well-formed byte sequences, written apart from the code under test
// so that the fuzz targets can tell which texts must survive a round trip.
#pragma once

#include <cstddef>
#include <string_view>

namespace OrvaneFuzz {

/// Tells whether `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
/// no sequence cut off. Zero bytes are well-formed.
inline bool isWellFormedUtf8(std::string_view text) noexcept {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        // Only the first trail byte has a narrowed range, and only after these lead bytes.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (text.size() - at < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto trail = static_cast<unsigned char>(text[at + i]);
            if (trail < (i == 1 ? low : 0x80) || trail > (i == 1 ? high : 0xBF)) return false;
        }
        at += length;
    }
    return true;
}

}  // namespace OrvaneFuzz
