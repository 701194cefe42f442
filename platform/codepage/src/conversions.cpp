// Owns the public measure and convert entry points: picks the codec by the character set's kind;
// leaves the conversions themselves to the codecs, and the short texts' ASCII prefixes to ascii_run.cpp.
#include "charset.h"
#include "double_byte_codec.h"
#include "multi_byte_codec.h"
#include "output_sink.h"
#include "single_byte_codec.h"
#include "utf8_decoder.h"
#include "utf8_encoder.h"

#include <orvane/codepage/code_page.h>

namespace CodePage {

namespace {

// Each entry point switches on the kind held in the character set's tables and hands the text to
// the matching codec. Measuring gives the count that the paired conversion would write, so a
// caller can size a buffer first and convert second. Multi-byte sets run one codec for both jobs,
// with a counting sink to measure and a writing sink to convert. Nothing is kept between calls;
// the outcome travels back only in the status and count.
constexpr Result measured(std::size_t count) noexcept { return Result{Status::Ok, count}; }

// Takes the sink by reference because callers run the codec in the first argument: the count is
// read only in the body, after the codec has finished, whichever argument is evaluated first.
template <class Sink>
Result resultOf(bool fits, const Sink& sink) noexcept {
    return fits ? Result{Status::Ok, sink.count()} : Result{Status::OutputTooSmall, 0};
}

}  // namespace

// An upper bound for sizing a buffer without measuring; an unavailable set also gives 1, so this
// does not tell whether conversion will work.
std::size_t maxNarrowBytesPerUnit(const Charset& charset) noexcept {
    switch (charset.tables().kind) {
    case CharsetKind::Unavailable:
    case CharsetKind::SingleByte:
        break;
    case CharsetKind::Utf8:
        // U+20AC is one unit and takes three bytes; a supplementary character takes four bytes but
        // spans two units, so three per unit still covers it.
        return 3;
    case CharsetKind::DoubleByte:
        // Each unit's entry holds one or two bytes, the default character's included.
        return 2;
    case CharsetKind::MultiByte:
        // A BMP unit takes at most a table sequence; a supplementary character, two units, at most as
        // many bytes as that (GB18030's four).
        return MaxTableSequence;
    }
    return 1;
}

Result measureNarrow(const Charset& charset, std::u16string_view text) noexcept {
    const CharsetTables& tables = charset.tables();
    switch (tables.kind) {
    case CharsetKind::Unavailable:
        break;
    case CharsetKind::Utf8:
        return measured(measureUtf8Encoding(text));
    case CharsetKind::SingleByte:
        return measured(text.size());
    case CharsetKind::DoubleByte:
        // Starts from one byte per unit and adds one for each table value above 0xFF: three units
        // with one such value measure 4.
        return measured(measureDoubleByteEncoding(tables, text));
    case CharsetKind::MultiByte: {
        NarrowCounter counter;
        return resultOf(encodeMultiByte(charset, text, counter), counter);
    }
    }
    // Reached only by an unavailable set, even when the text is empty.
    return Result{Status::Unavailable, 0};
}

Result toNarrow(const Charset& charset, std::u16string_view text, char* out,
                std::size_t capacity) noexcept {
    const CharsetTables& tables = charset.tables();
    switch (tables.kind) {
    case CharsetKind::Unavailable:
        break;
    case CharsetKind::Utf8:
        return encodeUtf8(text, out, capacity);
    case CharsetKind::SingleByte:
        return encodeSingleByte(tables, text, out, capacity);
    case CharsetKind::DoubleByte:
        // On OutputTooSmall the count is 0, though earlier characters may already be in the
        // buffer.
        return encodeDoubleByte(tables, text, out, capacity);
    case CharsetKind::MultiByte: {
        NarrowWriter writer(out, capacity);
        return resultOf(encodeMultiByte(charset, text, writer), writer);
    }
    }
    return Result{Status::Unavailable, 0};
}

Result measureWide(const Charset& charset, std::string_view text) noexcept {
    const CharsetTables& tables = charset.tables();
    switch (tables.kind) {
    case CharsetKind::Unavailable:
        break;
    case CharsetKind::Utf8:
        return measured(measureUtf8Decoding(text));
    case CharsetKind::SingleByte:
        return measured(text.size());
    case CharsetKind::DoubleByte:
        // A lead byte that makes no pair with the next byte counts as one unit by itself, and
        // parsing resumes at that next byte.
        return measured(measureDoubleByteDecoding(tables, text));
    case CharsetKind::MultiByte: {
        WideCounter counter;
        return resultOf(decodeMultiByte(charset, text, counter), counter);
    }
    }
    return Result{Status::Unavailable, 0};
}

Result toWide(const Charset& charset, std::string_view text, char16_t* out,
              std::size_t capacity) noexcept {
    const CharsetTables& tables = charset.tables();
    switch (tables.kind) {
    case CharsetKind::Unavailable:
        break;
    case CharsetKind::Utf8:
        return decodeUtf8(text, out, capacity);
    case CharsetKind::SingleByte:
        return decodeSingleByte(tables, text, out, capacity);
    case CharsetKind::DoubleByte:
        // Block stores may leave junk in the buffer past the returned count, so only that many
        // units are meaningful.
        return decodeDoubleByte(tables, text, out, capacity);
    case CharsetKind::MultiByte: {
        WideWriter writer(out, capacity);
        return resultOf(decodeMultiByte(charset, text, writer), writer);
    }
    }
    return Result{Status::Unavailable, 0};
}

}  // namespace CodePage
