// Owns multi-byte conversions; iconv is only reached for characters the tables cannot answer, through
// descriptors that belong to the calling thread.
#include "multi_byte_codec.h"

#include "output_sink.h"
#include "thread_descriptors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace CodePage {

namespace {

bool isHighSurrogate(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

/// The bytes iconv gives a surrogate pair, kept only if they decode back to exactly that pair.
struct PairEncoding {
    std::size_t length = 0;
    char bytes[16] = {};
};

PairEncoding encodePair(DescriptorPair& descriptors, const char16_t* pair) noexcept {
    PairEncoding encoding;
    if (!descriptors.toNarrow.isOpen() || !descriptors.toWide.isOpen()) {
        return encoding;
    }
    const PieceOutcome encoded =
        descriptors.toNarrow.convertPiece(pair, 2 * sizeof(char16_t), encoding.bytes, sizeof encoding.bytes);
    if (encoded.error != 0 || encoded.written == 0) {
        return encoding;
    }
    char16_t decoded[8];
    const PieceOutcome back =
        descriptors.toWide.convertPiece(encoding.bytes, encoded.written, decoded, sizeof decoded);
    if (back.error == 0 && back.written == 2 * sizeof(char16_t) && decoded[0] == pair[0] &&
        decoded[1] == pair[1]) {
        encoding.length = encoded.written;
    }
    return encoding;
}

template <class Sink>
bool putSequence(Sink& sink, const NarrowSequence& sequence) noexcept {
    const std::size_t length = sequence.length;
    char* out = sink.claim(length);
    if (out == nullptr) {
        return false;
    }
    for (std::size_t k = 0; k < length; ++k) {
        out[k] = sequence.bytes[k];
    }
    return true;
}

}  // namespace

template <class Sink>
bool encodeMultiByte(const Charset& charset, std::u16string_view text, Sink& sink) noexcept {
    const CharsetTables& tables = charset.tables();
    const NarrowSequence* unitToSequence = tables.unitToSequence.data();
    const char16_t* in = text.data();
    const std::size_t size = text.size();
    DescriptorPair fallback;
    DescriptorPair* descriptors = nullptr;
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
        if (isHighSurrogate(unit) && i + 1 < size && isLowSurrogate(in[i + 1])) {
            // Looked up only now: most text never leaves the BMP.
            if (descriptors == nullptr) {
                descriptors = &threadDescriptors(charset, fallback);
            }
            const PairEncoding encoding = encodePair(*descriptors, in + i);
            const bool written =
                encoding.length != 0
                    ? sink.put(encoding.bytes, encoding.length)
                    : putSequence(sink, tables.defaultSequence) && putSequence(sink, tables.defaultSequence);
            if (!written) {
                return false;
            }
            i += 2;
            continue;
        }
        const NarrowSequence& sequence = unitToSequence[unit];
        if (!putSequence(sink, sequence.length != 0 ? sequence : tables.defaultSequence)) {
            return false;
        }
        ++i;
    }
    return true;
}

template <class Sink>
bool decodeMultiByte(const Charset& charset, std::string_view text, Sink& sink) noexcept {
    const CharsetTables& tables = charset.tables();
    const char* in = text.data();
    const std::size_t size = text.size();
    const auto failedAt = [&](std::size_t at) noexcept {
        const char16_t supplement = tables.byteSupplement[static_cast<unsigned char>(in[at])];
        return supplement != 0 ? supplement : tables.replacement;
    };
    DescriptorPair fallback;
    IconvDescriptor* decoder = nullptr;
    std::size_t i = 0;
    while (i < size) {
        if (tables.asciiCompatible && static_cast<unsigned char>(in[i]) < 0x80) {
            const std::size_t taken = takeAsciiBytes(sink, in + i, size - i);
            if (taken == 0) {
                return false;
            }
            i += taken;
            continue;
        }
        if (decoder == nullptr) {
            decoder = &threadDescriptors(charset, fallback).toWide;
            decoder->reset();
        }
        if (!decoder->isOpen()) {
            // Only when the process is out of descriptors or memory: every byte is undecodable then.
            if (!sink.put(failedAt(i))) {
                return false;
            }
            ++i;
            continue;
        }
        // iconv gets the run of non-ASCII bytes plus as many bytes as the last of its characters can
        // reach into the ASCII that follows (trail bytes may be ASCII), so the fast path takes over
        // at the next character boundary.
        std::size_t runEnd = size;
        if (tables.asciiCompatible) {
            runEnd = i + 1;
            while (runEnd < size && static_cast<unsigned char>(in[runEnd]) >= 0x80) {
                ++runEnd;
            }
        }
        std::size_t limit = std::min(size, runEnd + tables.maxSequence - 1);
        for (;;) {
            std::size_t room = 0;
            char16_t* out = sink.window(room);
            const IconvStep step = decoder->convert(in + i, limit - i, out, room * sizeof(char16_t));
            sink.advance(step.written / sizeof(char16_t));
            i += step.consumed;
            if (step.error == 0) {
                break;
            }
            if (step.error == E2BIG) {
                if constexpr (Sink::Bounded) {
                    return false;
                } else {
                    continue;
                }
            }
            if (step.error == EINVAL && limit == size) {
                // A character cut off by the end of the text is one replacement, however many bytes it has.
                if (!sink.put(size - i == 1 ? failedAt(i) : tables.replacement)) {
                    return false;
                }
                i = size;
                break;
            }
            if (step.error == EINVAL) {
                if (i < runEnd) {
                    // A character longer than any the encode table holds: let iconv see the rest.
                    limit = size;
                    continue;
                }
                break;
            }
            // EILSEQ (or anything else, to keep moving): one replacement for one byte.
            if (!sink.put(failedAt(i))) {
                return false;
            }
            ++i;
            break;
        }
    }
    if (decoder != nullptr && decoder->isOpen()) {
        std::size_t room = 0;
        char16_t* out = sink.window(room);
        const IconvStep closing = decoder->finish(out, room * sizeof(char16_t));
        if (closing.error == E2BIG) {
            decoder->reset();
            return false;
        }
        sink.advance(closing.written / sizeof(char16_t));
    }
    return true;
}

template bool encodeMultiByte(const Charset&, std::u16string_view, NarrowCounter&) noexcept;
template bool encodeMultiByte(const Charset&, std::u16string_view, NarrowWriter&) noexcept;
template bool decodeMultiByte(const Charset&, std::string_view, WideCounter&) noexcept;
template bool decodeMultiByte(const Charset&, std::string_view, WideWriter&) noexcept;

}  // namespace CodePage
