// UTF-16 to narrow text and back: sizes the result by an upper bound (or, where that does not serve, by
// measuring through the code-page layer), converts into it, and turns the layer's results into the
// runtime's errors.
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
/// A long text's result that leaves more than this share of its bound's allocation unused (one part in
/// this many) is copied into an exact one: a kept text then holds at most twice what it needs, no more
/// than a string grown by appending may hold, and the texts that fill between half and all of their
/// bound (most mixed texts, Japanese to CP932, Latin text to UTF-16) skip the copy. ASCII to UTF-8 and
/// Japanese from UTF-8, a third of the bound, are copied.
constexpr std::size_t SlackDivisor = 2;

/// Tells whether `count` of `bound` units leave so much unused that the result is better copied.
constexpr bool tooLoose(std::size_t count, std::size_t bound) noexcept { return bound - count > bound / SlackDivisor; }

/// Raises the error of a conversion to narrow text that wrote nothing, failed, or whose result is too long.
[[noreturn, gnu::cold, gnu::noinline]] void failNarrow(const CodePage::Result& written) {
    if (written.status != CodePage::Status::Ok || written.count == 0) throw System::ArgumentException(WideToNarrowFailed);
    throw System::ArgumentOutOfRangeException(SizeExceeded);
}

/// Raises the error of a conversion to UTF-16 that wrote nothing, failed, or whose result is too long.
[[noreturn, gnu::cold, gnu::noinline]] void failWide(const CodePage::Result& written) {
    if (written.status != CodePage::Status::Ok || written.count == 0) throw System::ArgumentException(NarrowToWideFailed);
    throw System::ArgumentOutOfRangeException(SizeExceeded);
}

/// Tells whether a conversion wrote a result the callers may have: something, and less than the limit.
inline bool usable(const CodePage::Result& written, std::size_t limit) noexcept {
    return written.status == CodePage::Status::Ok && written.count != 0 && written.count < limit;
}

/// Converts by measuring first into `narrow`, for texts too long for the short paths and character sets
/// that need more room than they give.
[[gnu::noinline]] void measuredNarrow(std::u16string_view units, const CodePage::Charset& charset,
                                      std::size_t maxBuffer, std::string& narrow) {
    const CodePage::Result measured = CodePage::measureNarrow(charset, units);
    if (measured.status != CodePage::Status::Ok || measured.count == 0) {
        throw System::ArgumentException(WideToNarrowFailed);
    }
    // The conversion buffer is the measured length plus a terminator, and it may not exceed the limit.
    if (measured.count >= maxBuffer) throw System::ArgumentOutOfRangeException(SizeExceeded);
    narrow.resize(measured.count);
    const CodePage::Result written = CodePage::toNarrow(charset, units, narrow.data(), narrow.size());
    if (written.status != CodePage::Status::Ok || written.count == 0 || written.count != measured.count) {
        throw System::ArgumentException(WideToNarrowFailed);
    }
}

/// Converts by measuring first into a fresh string; see the overload above.
[[gnu::noinline]] std::string measuredNarrow(std::u16string_view units, const CodePage::Charset& charset,
                                             std::size_t maxBuffer) {
    std::string narrow;
    measuredNarrow(units, charset, maxBuffer, narrow);
    return narrow;
}

/// Tells how many bytes bound the conversion of `units` in `charset`, or returns 0 when that bound would
/// reach `maxBuffer` (or overflow), so that only a measurement can tell whether the result fits.
inline std::size_t narrowBound(std::u16string_view units, const CodePage::Charset& charset,
                               std::size_t maxBuffer) noexcept {
    const std::size_t perUnit = CodePage::maxNarrowBytesPerUnit(charset);
    // units * perUnit < maxBuffer, tested by division so that the product is formed only when it fits.
    if (maxBuffer == 0 || units.size() > (maxBuffer - 1) / perUnit) return 0;
    return units.size() * perUnit;
}

/// Converts a long text into `narrow`, resized to `bound` bytes first; returns false, with `narrow` of no
/// use, when the character set needs more room and the caller must measure. Below the limit by the bound,
/// so only a failed conversion raises.
bool boundedNarrowInto(std::u16string_view units, const CodePage::Charset& charset, std::size_t bound,
                       std::string& narrow) {
    // Cleared first, so that growing copies none of the old text.
    narrow.clear();
    narrow.resize(bound);
    const CodePage::Result written = CodePage::toNarrow(charset, units, narrow.data(), bound);
    if (written.status == CodePage::Status::OutputTooSmall) return false;
    if (written.status != CodePage::Status::Ok || written.count == 0) failNarrow(written);
    narrow.resize(written.count);
    return true;
}

/// Converts a long text into a fresh string sized by its bound, copied into an exact one when the bound
/// left much unused; measures first where the bound does not serve.
[[gnu::noinline]] std::string longNarrow(std::u16string_view units, const CodePage::Charset& charset,
                                         std::size_t maxBuffer) {
    const std::size_t bound = narrowBound(units, charset, maxBuffer);
    if (bound == 0) return measuredNarrow(units, charset, maxBuffer);
    // A text whose first short run is ASCII may be ASCII throughout (settings, names, paths): as every
    // unit takes a byte at least, it fills a string of one byte a unit exactly, and the rest of any other
    // converts after its ASCII run into the room its own bound needs. A text with other characters from
    // the start converts into its whole bound at once, with no string sized for ASCII thrown away.
    char head[ShortTextUnits];
    if (CodePage::narrowAsciiPrefix(charset, units.substr(0, sizeof head), head) != sizeof head) {
        std::string narrow;
        if (!boundedNarrowInto(units, charset, bound, narrow)) return measuredNarrow(units, charset, maxBuffer);
        if (tooLoose(narrow.size(), bound)) return std::string(narrow.data(), narrow.size());
        return narrow;
    }
    std::string narrow(units.size(), '\0');
    const std::size_t ascii = CodePage::narrowAsciiPrefix(charset, units, narrow.data());
    if (ascii == units.size()) return narrow;
    const std::size_t restBound = (units.size() - ascii) * (bound / units.size());
    narrow.resize(ascii);
    narrow.resize(ascii + restBound);
    const CodePage::Result written =
        CodePage::toNarrow(charset, units.substr(ascii), narrow.data() + ascii, restBound);
    if (written.status == CodePage::Status::OutputTooSmall) return measuredNarrow(units, charset, maxBuffer);
    if (written.status != CodePage::Status::Ok) failNarrow(written);
    narrow.resize(ascii + written.count);
    if (tooLoose(narrow.size(), ascii + restBound)) return std::string(narrow.data(), narrow.size());
    return narrow;
}

/// Converts a long text into a caller's string, which keeps the capacity of the bound: such a string is
/// reused for one text after another, so the room serves the next long one.
[[gnu::noinline]] void longNarrowInto(std::u16string_view units, const CodePage::Charset& charset,
                                      std::size_t maxBuffer, std::string& narrow) {
    const std::size_t bound = narrowBound(units, charset, maxBuffer);
    if (bound != 0 && boundedNarrowInto(units, charset, bound, narrow)) return;
    measuredNarrow(units, charset, maxBuffer, narrow);
}

/// Converts by measuring first; see `measuredNarrow`.
[[gnu::noinline]] System::String measuredWide(std::string_view text, const CodePage::Charset& charset,
                                              std::size_t maxBuffer) {
    const CodePage::Result measured = CodePage::measureWide(charset, text);
    if (measured.status != CodePage::Status::Ok || measured.count == 0) {
        throw System::ArgumentException(NarrowToWideFailed);
    }
    if (measured.count > maxBuffer - 1) throw System::ArgumentOutOfRangeException(SizeExceeded);
    // The units are converted straight into the string's own buffer: one allocation, no copy.
    CodePage::Result written;
    System::String managed = System::String::create(measured.count, [&](char16_t* units) {
        written = CodePage::toWide(charset, text, units, measured.count);
    });
    if (written.status != CodePage::Status::Ok || written.count != measured.count) {
        throw System::ArgumentException(NarrowToWideFailed);
    }
    return managed;
}

/// Converts a long text straight into a string of one unit a byte, which bounds the result in every
/// character set we know (each undecodable byte becomes at most one replacement unit, and no character
/// takes fewer bytes than units); copied into an exact string when the bound left much unused. Measures
/// first where the bound could reach the limit or the character set needs more room.
[[gnu::noinline]] System::String longWide(std::string_view text, const CodePage::Charset& charset,
                                          std::size_t maxBuffer) {
    if (text.size() >= maxBuffer) return measuredWide(text, charset, maxBuffer);
    CodePage::Result written;
    System::String managed = System::String::createUpTo(text.size(), [&](char16_t* units) {
        written = CodePage::toWide(charset, text, units, text.size());
        return written.status == CodePage::Status::Ok ? written.count : 0;
    });
    if (written.status == CodePage::Status::OutputTooSmall) return measuredWide(text, charset, maxBuffer);
    if (written.status != CodePage::Status::Ok || written.count == 0) failWide(written);
    if (tooLoose(written.count, text.size())) return System::String(managed.view());
    return managed;
}

/// Converts a short text into `buffer` (room for every character set we know: at most four bytes a
/// unit), skipping the measuring pass; the checks are those of the measured path, on the same count.
/// Returns the bytes written, or 0 when the character set needs more room and the caller must measure.
[[gnu::always_inline]] inline std::size_t shortNarrow(std::u16string_view units, const CodePage::Charset& charset,
                                                      std::size_t maxBuffer, char* buffer, std::size_t capacity) {
    // Most short texts are ASCII throughout: one run copy settles them, and the rest of any other
    // continues where it stopped.
    const std::size_t ascii = CodePage::narrowAsciiPrefix(charset, units, buffer);
    CodePage::Result written{CodePage::Status::Ok, ascii};
    if (ascii != units.size()) {
        written = CodePage::toNarrow(charset, units.substr(ascii), buffer + ascii, capacity - ascii);
        written.count += ascii;
    }
    if (usable(written, maxBuffer)) return written.count;
    if (written.status != CodePage::Status::OutputTooSmall) failNarrow(written);
    return 0;
}

/// The conversion to narrow text, inlined into each entry point so that a short text pays no call for it.
[[gnu::always_inline]] inline std::string narrowText(const System::String& text, const CodePage::Charset& charset,
                                                     std::size_t maxBuffer) {
    if (text.isNull()) throw System::ArgumentNullException(NullTextName);
    const std::u16string_view units = text.view();
    if (units.empty()) return std::string();
    // A character set that needs more than the short buffer falls back to measuring.
    if (units.size() <= ShortTextUnits) {
        char buffer[ShortTextUnits * MaxBytesPerUnit];
        const std::size_t count = shortNarrow(units, charset, maxBuffer, buffer, sizeof buffer);
        if (count != 0) return std::string(buffer, count);
        return measuredNarrow(units, charset, maxBuffer);
    }
    return longNarrow(units, charset, maxBuffer);
}

/// The conversion to narrow text into a caller's string, by the same paths as `narrowText`.
void narrowTextInto(const System::String& text, const CodePage::Charset& charset, std::size_t maxBuffer,
                    std::string& narrow) {
    if (text.isNull()) throw System::ArgumentNullException(NullTextName);
    const std::u16string_view units = text.view();
    if (units.size() <= ShortTextUnits) {
        if (units.empty()) {
            narrow.clear();
            return;
        }
        char buffer[ShortTextUnits * MaxBytesPerUnit];
        const std::size_t count = shortNarrow(units, charset, maxBuffer, buffer, sizeof buffer);
        if (count != 0) {
            narrow.assign(buffer, count);
            return;
        }
        measuredNarrow(units, charset, maxBuffer, narrow);
        return;
    }
    longNarrowInto(units, charset, maxBuffer, narrow);
}

/// Finishes a short text's conversion to UTF-16 after its leading `ascii` bytes, into `units` (room for
/// one unit a byte). Returns the units of the whole text, or 0 when the character set needs more room
/// and the caller must measure (or the text is empty); raises the errors of a failed conversion.
/// Out of line: an all-ASCII text, the common short one, never gets here.
[[gnu::noinline]] std::size_t finishShortWide(std::string_view text, const CodePage::Charset& charset,
                                              std::size_t maxBuffer, char16_t* units, std::size_t ascii) {
    if (text.empty()) return 0;
    CodePage::Result written{CodePage::Status::Ok, ascii};
    if (ascii != text.size()) {
        written = CodePage::toWide(charset, text.substr(ascii), units + ascii, text.size() - ascii);
        written.count += ascii;
    }
    if (usable(written, maxBuffer)) return written.count;
    if (written.status != CodePage::Status::OutputTooSmall) failWide(written);
    return 0;
}

/// The conversion to UTF-16, inlined likewise; the callers turn std::bad_alloc into the runtime's error.
/// One named result on every path and no try block around it, so that it is built in the caller's
/// place and never moved.
[[gnu::always_inline]] inline System::String managedText(std::string_view text, const CodePage::Charset& charset,
                                                         std::size_t maxBuffer) {
    if (text.size() > maxBuffer) throw System::ArgumentOutOfRangeException(SizeExceeded);
    // A short text needs at most one unit a byte in every character set we know, so it converts
    // straight into a string of that capacity without measuring first (frame texts take this path);
    // a character set that needs more reports it and falls back to measuring.
    const bool isShort = text.size() <= ShortTextBytes;
    System::String managed = isShort ? System::String::createUpTo(text.size(), [&](char16_t* units) {
        // As for narrow text: the ASCII run first, the rest where it stopped.
        const std::size_t ascii = CodePage::widenAsciiPrefix(charset, text, units);
        if (ascii == text.size() && ascii != 0 && ascii < maxBuffer) return ascii;
        return finishShortWide(text, charset, maxBuffer, units, ascii);
    })
                                     : System::String();
    // A usable result is never empty, so an empty one from a short text that is not means measuring; an
    // empty text converts to an empty string, which is no error.
    if (managed.length() == 0 && !text.empty()) {
        managed = isShort ? measuredWide(text, charset, maxBuffer) : longWide(text, charset, maxBuffer);
    }
    return managed;
}

/// Raises the runtime's error for a result that could not be allocated.
[[noreturn, gnu::cold, gnu::noinline]] void failAllocation() { throw System::InsufficientMemoryException(); }

/// Texts up to this size convert into the caller's string's storage; a longer one gets a string of its
/// own, since a caller should not hold large buffers for good, and a long text's conversion costs far more
/// than its allocation.
constexpr std::size_t ReusedTextBytes = 1024;
/// Room left over in a new buffer for reuse, so that a text that gains a few digits (a frame number, a
/// clock) still fits the next time.
constexpr std::size_t SpareUnits = 32;

/// The conversion to UTF-16 into `managed`: its own buffer rewritten when nobody shares it and it has
/// room, else a new string with room to spare; the short path's conversion and checks either way, and
/// `managedText` for what that path does not settle.
void managedTextInto(std::string_view text, const CodePage::Charset& charset, std::size_t maxBuffer,
                     System::String& managed) {
    if (!text.empty() && text.size() <= ReusedTextBytes && text.size() <= maxBuffer) {
        const auto fill = [&](char16_t* units) {
            const std::size_t ascii = CodePage::widenAsciiPrefix(charset, text, units);
            if (ascii == text.size() && ascii < maxBuffer) return ascii;
            return finishShortWide(text, charset, maxBuffer, units, ascii);
        };
        if (!managed.rewriteUpTo(text.size(), fill)) {
            managed = System::String::createUpTo(text.size() + SpareUnits, fill);
        }
        // Empty only where the character set needs more room than one unit a byte.
        if (managed.length() != 0) return;
    }
    managed = managedText(text, charset, maxBuffer);
}

}  // namespace

namespace detail {

std::string toNarrowText(const System::String& text, const CodePage::Charset& charset, std::size_t maxBuffer) {
    return narrowText(text, charset, maxBuffer);
}

System::String toManagedText(std::string_view text, const CodePage::Charset& charset, std::size_t maxBuffer) {
    try {
        return managedText(text, charset, maxBuffer);
    } catch (const std::bad_alloc&) {
        failAllocation();
    }
}

}  // namespace detail

std::string toNarrowText(const System::String& text) {
    return narrowText(text, CodePage::threadCharset(), detail::MaxConversionBuffer);
}

void toNarrowText(const System::String& text, std::string& narrow) {
    narrowTextInto(text, CodePage::threadCharset(), detail::MaxConversionBuffer, narrow);
}

System::String toManagedText(std::string_view text) {
    const CodePage::Charset& charset = CodePage::threadCharset();
    try {
        return managedText(text, charset, detail::MaxConversionBuffer);
    } catch (const std::bad_alloc&) {
        failAllocation();
    }
}

System::String toManagedText(std::string_view text, const CodePage::Charset& threadCharset) {
    try {
        return managedText(text, threadCharset, detail::MaxConversionBuffer);
    } catch (const std::bad_alloc&) {
        failAllocation();
    }
}

void toManagedText(std::string_view text, const CodePage::Charset& threadCharset, System::String& managed) {
    try {
        managedTextInto(text, threadCharset, detail::MaxConversionBuffer, managed);
    } catch (const std::bad_alloc&) {
        failAllocation();
    }
}

}  // namespace OrvaneIFCli
