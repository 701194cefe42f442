// Owns the public measure and convert entry points: picks the codec by kind and the sink by purpose;
// leaves the conversions themselves to the codecs.
#include "charset.h"
#include "multi_byte_codec.h"
#include "output_sink.h"
#include "single_byte_codec.h"
#include "utf8_codec.h"

#include <orvane/codepage/code_page.h>

namespace CodePage {

namespace {

template <class Sink>
Status narrowInto(const Charset& charset, std::u16string_view text, Sink& sink) noexcept {
    const CharsetTables& tables = charset.tables();
    bool fits = true;
    switch (tables.kind) {
    case CharsetKind::Unavailable:
        return Status::Unavailable;
    case CharsetKind::Utf8:
        fits = encodeUtf8(text, sink);
        break;
    case CharsetKind::SingleByte:
        fits = encodeSingleByte(tables, text, sink);
        break;
    case CharsetKind::MultiByte:
        fits = encodeMultiByte(charset, text, sink);
        break;
    }
    return fits ? Status::Ok : Status::OutputTooSmall;
}

template <class Sink>
Status wideInto(const Charset& charset, std::string_view text, Sink& sink) noexcept {
    const CharsetTables& tables = charset.tables();
    bool fits = true;
    switch (tables.kind) {
    case CharsetKind::Unavailable:
        return Status::Unavailable;
    case CharsetKind::Utf8:
        fits = decodeUtf8(text, sink);
        break;
    case CharsetKind::SingleByte:
        fits = decodeSingleByte(tables, text, sink);
        break;
    case CharsetKind::MultiByte:
        fits = decodeMultiByte(charset, text, sink);
        break;
    }
    return fits ? Status::Ok : Status::OutputTooSmall;
}

template <class Sink>
Result resultOf(Status status, const Sink& sink) noexcept {
    return status == Status::Ok ? Result{status, sink.count()} : Result{status, 0};
}

}  // namespace

Result measureNarrow(const Charset& charset, std::u16string_view text) noexcept {
    if (charset.tables().kind == CharsetKind::SingleByte) {
        return Result{Status::Ok, text.size()};
    }
    NarrowCounter counter;
    const Status status = narrowInto(charset, text, counter);
    return resultOf(status, counter);
}

Result toNarrow(const Charset& charset, std::u16string_view text, char* out,
                std::size_t capacity) noexcept {
    NarrowWriter writer(out, capacity);
    const Status status = narrowInto(charset, text, writer);
    return resultOf(status, writer);
}

Result measureWide(const Charset& charset, std::string_view text) noexcept {
    if (charset.tables().kind == CharsetKind::SingleByte) {
        return Result{Status::Ok, text.size()};
    }
    WideCounter counter;
    const Status status = wideInto(charset, text, counter);
    return resultOf(status, counter);
}

Result toWide(const Charset& charset, std::string_view text, char16_t* out,
              std::size_t capacity) noexcept {
    WideWriter writer(out, capacity);
    const Status status = wideInto(charset, text, writer);
    return resultOf(status, writer);
}

}  // namespace CodePage
