// UTF-16 to narrow text and back: measures through the code-page layer, sizes the result, converts into
// it, and turns the layer's results into the runtime's errors.
#include "orvane/convert/text_conversion.h"

#include <new>

#include "orvane/convert/detail/text_conversion_seam.h"
#include "orvane/system/exceptions.h"

namespace OrvaneIFCli {
namespace {

constexpr char16_t NullTextName[] = u"NULLPTR is not supported for this conversion.";
constexpr char16_t SizeExceeded[] = u"Size of string exceeds INT_MAX.";
constexpr char16_t WideToNarrowFailed[] =
    u"Conversion from WideChar to MultiByte failed.  Please check the content of the string and/or locale "
    u"settings.";
constexpr char16_t NarrowToWideFailed[] =
    u"Conversion from MultiByte to WideChar failed.  Please check the content of the string and/or locale "
    u"settings.";

/// Texts up to these sizes convert without a measuring pass.
constexpr std::size_t ShortTextUnits = 1024;
constexpr std::size_t ShortTextBytes = 4096;
/// The most bytes one UTF-16 unit takes in a character set we convert to (GB18030's four-byte forms).
constexpr std::size_t MaxBytesPerUnit = 4;

/// Returns `managed` once the conversion that filled it is known good, raising the errors of the
/// measured path otherwise.
System::String checkedWide(System::String managed, const CodePage::Result& written, std::size_t maxBuffer) {
    if (written.status != CodePage::Status::Ok || written.count == 0) {
        throw System::ArgumentException(NarrowToWideFailed);
    }
    if (written.count > maxBuffer - 1) throw System::ArgumentOutOfRangeException(SizeExceeded);
    return managed;
}

}  // namespace

namespace detail {

std::string toNarrowText(const System::String& text, const CodePage::Charset& charset, std::size_t maxBuffer) {
    if (text.isNull()) throw System::ArgumentNullException(NullTextName);
    const std::u16string_view units = text.view();
    if (units.empty()) return std::string();
    // A short text converts into a stack buffer that fits every character set we know (at most four
    // bytes a unit), skipping the measuring pass; the checks below are those of the measured path, on the
    // same count. A character set that needs more falls back to measuring.
    if (units.size() <= ShortTextUnits) {
        char buffer[ShortTextUnits * MaxBytesPerUnit];
        const CodePage::Result written = CodePage::toNarrow(charset, units, buffer, sizeof buffer);
        if (written.status != CodePage::Status::OutputTooSmall) {
            if (written.status != CodePage::Status::Ok || written.count == 0) {
                throw System::ArgumentException(WideToNarrowFailed);
            }
            if (written.count >= maxBuffer) throw System::ArgumentOutOfRangeException(SizeExceeded);
            return std::string(buffer, written.count);
        }
    }
    const CodePage::Result measured = CodePage::measureNarrow(charset, units);
    if (measured.status != CodePage::Status::Ok || measured.count == 0) {
        throw System::ArgumentException(WideToNarrowFailed);
    }
    // The conversion buffer is the measured length plus a terminator, and it may not exceed the limit.
    if (measured.count >= maxBuffer) throw System::ArgumentOutOfRangeException(SizeExceeded);
    std::string narrow(measured.count, '\0');
    const CodePage::Result written = CodePage::toNarrow(charset, units, narrow.data(), narrow.size());
    if (written.status != CodePage::Status::Ok || written.count == 0 || written.count != measured.count) {
        throw System::ArgumentException(WideToNarrowFailed);
    }
    return narrow;
}

System::String toManagedText(std::string_view text, const CodePage::Charset& charset, std::size_t maxBuffer) {
    if (text.size() > maxBuffer) throw System::ArgumentOutOfRangeException(SizeExceeded);
    if (text.empty()) return System::String(u"");
    CodePage::Result written;
    System::String managed;
    try {
        // A short text needs at most one unit a byte in every character set we know, so it converts
        // straight into a string of that capacity without measuring first (frame texts take this path);
        // a character set that needs more reports it and falls back to measuring.
        if (text.size() <= ShortTextBytes) {
            managed = System::String::createUpTo(text.size(), [&](char16_t* units) {
                written = CodePage::toWide(charset, text, units, text.size());
                return written.status == CodePage::Status::Ok ? written.count : 0;
            });
            if (written.status != CodePage::Status::OutputTooSmall) return checkedWide(std::move(managed), written, maxBuffer);
        }
        const CodePage::Result measured = CodePage::measureWide(charset, text);
        if (measured.status != CodePage::Status::Ok || measured.count == 0) {
            throw System::ArgumentException(NarrowToWideFailed);
        }
        if (measured.count > maxBuffer - 1) throw System::ArgumentOutOfRangeException(SizeExceeded);
        // The units are converted straight into the string's own buffer: one allocation, no copy.
        managed = System::String::create(measured.count, [&](char16_t* units) {
            written = CodePage::toWide(charset, text, units, measured.count);
        });
        if (written.count != measured.count) throw System::ArgumentException(NarrowToWideFailed);
    } catch (const std::bad_alloc&) {
        throw System::InsufficientMemoryException();
    }
    return checkedWide(std::move(managed), written, maxBuffer);
}

}  // namespace detail

std::string toNarrowText(const System::String& text) {
    return detail::toNarrowText(text, CodePage::threadCharset(), detail::MaxConversionBuffer);
}

System::String toManagedText(std::string_view text) {
    return detail::toManagedText(text, CodePage::threadCharset(), detail::MaxConversionBuffer);
}

System::String toManagedText(std::string_view text, const CodePage::Charset& threadCharset) {
    return detail::toManagedText(text, threadCharset, detail::MaxConversionBuffer);
}

}  // namespace OrvaneIFCli
