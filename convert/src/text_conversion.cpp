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

}  // namespace

namespace detail {

std::string toNarrowText(const System::String& text, const CodePage::Charset& charset, std::size_t maxBuffer) {
    if (text.isNull()) throw System::ArgumentNullException(NullTextName);
    const std::u16string_view units = text.view();
    if (units.empty()) return std::string();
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
    const CodePage::Result measured = CodePage::measureWide(charset, text);
    if (measured.status != CodePage::Status::Ok || measured.count == 0) {
        throw System::ArgumentException(NarrowToWideFailed);
    }
    if (measured.count > maxBuffer - 1) throw System::ArgumentOutOfRangeException(SizeExceeded);
    // The units are converted straight into the string's own buffer: one allocation, no copy.
    CodePage::Result written;
    System::String managed;
    try {
        managed = System::String::create(measured.count, [&](char16_t* units) {
            written = CodePage::toWide(charset, text, units, measured.count);
        });
    } catch (const std::bad_alloc&) {
        throw System::InsufficientMemoryException();
    }
    if (written.status != CodePage::Status::Ok || written.count != measured.count) {
        throw System::ArgumentException(NarrowToWideFailed);
    }
    return managed;
}

}  // namespace detail

std::string toNarrowText(const System::String& text) {
    return detail::toNarrowText(text, CodePage::threadCharset(), detail::MaxConversionBuffer);
}

System::String toManagedText(std::string_view text) {
    return detail::toManagedText(text, CodePage::threadCharset(), detail::MaxConversionBuffer);
}

}  // namespace OrvaneIFCli
