// Owns the UTF-8 codec: well-formed sequences as the Unicode standard's table of them lists, and
// U+FFFD substitution of maximal subparts; the ASCII runs come from ascii_run.
#include "utf8_codec.h"

#include "output_sink.h"

#include <cstdint>

namespace CodePage {

namespace {

constexpr char16_t Replacement = u'\uFFFD';

/// What a lead byte asks of the bytes after it: how many continuation bytes follow (0 for a byte that
/// cannot lead), the valid range of the first of them (narrower after E0, ED, F0 and F4, which
/// excludes overlongs, surrogates and code points past U+10FFFF), and the code point bits it carries.
/// Kept in separate locals by the caller: returned as one small struct, its byte fields cost a
/// store-forwarding stall per character.
inline int leadByte(unsigned char byte, unsigned& low, unsigned& high, std::uint32_t& bits) noexcept {
    low = 0x80;
    high = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
        bits = byte & 0x1Fu;
        return 1;
    }
    if (byte >= 0xE0 && byte <= 0xEF) {
        low = byte == 0xE0 ? 0xA0 : 0x80;
        high = byte == 0xED ? 0x9F : 0xBF;
        bits = byte & 0x0Fu;
        return 2;
    }
    if (byte >= 0xF0 && byte <= 0xF4) {
        low = byte == 0xF0 ? 0x90 : 0x80;
        high = byte == 0xF4 ? 0x8F : 0xBF;
        bits = byte & 0x07u;
        return 3;
    }
    bits = 0;
    return 0;
}

template <class Sink>
bool putCodePoint(Sink& sink, std::uint32_t codePoint) noexcept {
    if (codePoint < 0x10000) {
        return sink.put(static_cast<char16_t>(codePoint));
    }
    const std::uint32_t offset = codePoint - 0x10000;
    const char16_t pair[2] = {static_cast<char16_t>(0xD800 + (offset >> 10)),
                              static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
    return sink.put(pair, 2);
}

}  // namespace

template <class Sink>
bool encodeUtf8(std::u16string_view text, Sink& sink) noexcept {
    const char16_t* in = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const char16_t unit = in[i];
        if (unit < 0x80) {
            const std::size_t taken = takeAsciiUnits(sink, in + i, size - i);
            if (taken == 0) {
                return false;
            }
            i += taken;
            continue;
        }
        if (unit < 0x800) {
            char* out = sink.claim(2);
            if (out == nullptr) {
                return false;
            }
            out[0] = static_cast<char>(0xC0 | (unit >> 6));
            out[1] = static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size && in[i + 1] >= 0xDC00 &&
                   in[i + 1] <= 0xDFFF) {
            const std::uint32_t codePoint =
                0x10000 + ((std::uint32_t{unit} - 0xD800) << 10) + (std::uint32_t{in[i + 1]} - 0xDC00);
            char* out = sink.claim(4);
            if (out == nullptr) {
                return false;
            }
            out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
            out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
            ++i;
        } else {
            const char16_t encoded = (unit >= 0xD800 && unit <= 0xDFFF) ? Replacement : unit;
            char* out = sink.claim(3);
            if (out == nullptr) {
                return false;
            }
            out[0] = static_cast<char>(0xE0 | (encoded >> 12));
            out[1] = static_cast<char>(0x80 | ((encoded >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (encoded & 0x3F));
        }
        ++i;
    }
    return true;
}

template <class Sink>
bool decodeUtf8(std::string_view text, Sink& sink) noexcept {
    const char* in = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char byte = static_cast<unsigned char>(in[i]);
        if (byte < 0x80) {
            const std::size_t taken = takeAsciiBytes(sink, in + i, size - i);
            if (taken == 0) {
                return false;
            }
            i += taken;
            continue;
        }
        unsigned low = 0;
        unsigned high = 0;
        std::uint32_t codePoint = 0;
        const int continuations = leadByte(byte, low, high, codePoint);
        std::size_t next = i + 1;
        bool complete = continuations > 0;
        for (int k = 0; complete && k < continuations; ++k, ++next) {
            if (next == size) {
                complete = false;
                break;
            }
            const unsigned continuation = static_cast<unsigned char>(in[next]);
            if (continuation < low || continuation > high) {
                complete = false;
                break;
            }
            codePoint = (codePoint << 6) | (continuation & 0x3Fu);
            low = 0x80;
            high = 0xBF;
        }
        // Either way the bytes up to `next` are one unit of output: a character, or the maximal
        // subpart that a single U+FFFD stands for (the offending byte itself is left for the next turn).
        const bool written = complete ? putCodePoint(sink, codePoint) : sink.put(Replacement);
        if (!written) {
            return false;
        }
        i = next;
    }
    return true;
}

template bool encodeUtf8(std::u16string_view, NarrowCounter&) noexcept;
template bool encodeUtf8(std::u16string_view, NarrowWriter&) noexcept;
template bool decodeUtf8(std::string_view, WideCounter&) noexcept;
template bool decodeUtf8(std::string_view, WideWriter&) noexcept;

}  // namespace CodePage
