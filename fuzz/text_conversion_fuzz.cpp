// Fuzz target for the text conversions: UTF-16 to narrow text and back in five code pages, checked
// against the code-page layer's slow reference path, the round trips the rules guarantee and the sizes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_invariant.h"
#include "orvane/codepage/code_page.h"
#include "orvane/codepage/detail/reference_conversion.h"
#include "orvane/convert/detail/text_conversion_seam.h"
#include "orvane/convert/text_conversion.h"
#include "orvane/system/exceptions.h"
#include "orvane/system/string.h"
#include "well_formed_utf8.h"

namespace {

using OrvaneFuzz::failInvariant;
using OrvaneFuzz::hexText;
using OrvaneFuzz::hexUnits;
using OrvaneFuzz::isWellFormedUtf8;

enum class Width { Utf8, SingleByte, DoubleByte };

struct CharsetCase {
    const char* name;
    Width width;
    /// Every byte string decodes to units that encode back to exactly it (no byte is undecodable).
    bool everyByteRoundTrips;
};

// The first input byte picks one of these (modulo their count), so seeds keep their meaning only while
// the order stays: append, never reorder.
constexpr std::array<CharsetCase, 5> Charsets = {{
    {"UTF-8", Width::Utf8, false},
    {"ANSI_X3.4-1968", Width::SingleByte, false},
    {"CP1252", Width::SingleByte, true},
    {"CP932", Width::DoubleByte, false},
    {"CP1250", Width::SingleByte, true},
}};

struct Subject {
    const CharsetCase& charsetCase;
    const CodePage::Charset& charset;
    CodePage::detail::ReferenceConversion& reference;
};

/// Returns the reference objects, made once: the reference path holds iconv descriptors of its own, and
/// opening them for every input would spend the fuzzing time on iconv_open.
CodePage::detail::ReferenceConversion& referenceFor(std::size_t index) {
    static std::array<std::unique_ptr<CodePage::detail::ReferenceConversion>, Charsets.size()> references;
    if (!references[index]) {
        references[index] = std::make_unique<CodePage::detail::ReferenceConversion>(
            CodePage::charsetNamed(Charsets[index].name));
    }
    return *references[index];
}

std::string describe(const Subject& subject, std::string_view what) {
    return std::string(subject.charsetCase.name) + ": " + std::string(what);
}

std::string narrowOf(const Subject& subject, std::u16string_view units) {
    try {
        return OrvaneIFCli::detail::toNarrowText(System::String(units), subject.charset,
                                                 OrvaneIFCli::detail::MaxConversionBuffer);
    } catch (const std::exception& error) {
        failInvariant(describe(subject, "toNarrowText raised for a convertible text"),
                      std::string(error.what()) + "\nunits: " + hexUnits(units));
    }
}

std::u16string wideOf(const Subject& subject, std::string_view bytes) {
    try {
        const System::String managed = OrvaneIFCli::detail::toManagedText(
            bytes, subject.charset, OrvaneIFCli::detail::MaxConversionBuffer);
        if (managed.isNull()) failInvariant(describe(subject, "toManagedText gave a null string"));
        return std::u16string(managed.view());
    } catch (const std::exception& error) {
        failInvariant(describe(subject, "toManagedText raised for a convertible text"),
                      std::string(error.what()) + "\nbytes: " + hexText(bytes));
    }
}

void checkNarrowSize(const Subject& subject, std::u16string_view units, const std::string& narrow) {
    const std::size_t count = units.size();
    bool fits = true;
    switch (subject.charsetCase.width) {
    case Width::Utf8:
        fits = narrow.size() <= 3 * count;
        break;
    case Width::SingleByte:
        fits = narrow.size() == count;
        break;
    case Width::DoubleByte:
        fits = narrow.size() <= 2 * count;
        break;
    }
    // Every unit gives at least one byte, even one without a counterpart.
    if (!fits || narrow.size() < count) {
        failInvariant(describe(subject, "narrow text size out of bounds"),
                      "units: " + hexUnits(units) + "\nnarrow: " + hexText(narrow));
    }
}

void checkWideSize(const Subject& subject, std::string_view bytes, const std::u16string& units) {
    // A character takes at most 4 bytes in UTF-8 and 2 in CP932 and gives at least one unit; no byte
    // gives more than one unit (a 4-byte sequence gives a surrogate pair).
    const std::size_t longest = subject.charsetCase.width == Width::Utf8         ? 4
                                : subject.charsetCase.width == Width::DoubleByte ? 2
                                                                                 : 1;
    const bool fits = units.size() <= bytes.size() && units.size() >= (bytes.size() + longest - 1) / longest;
    if (!fits || (subject.charsetCase.width == Width::SingleByte && units.size() != bytes.size())) {
        failInvariant(describe(subject, "UTF-16 text size out of bounds"),
                      "bytes: " + hexText(bytes) + "\nunits: " + hexUnits(units));
    }
}

/// The buffer limit: a result that needs exactly the limit (its terminator would not fit) is refused
/// with ArgumentOutOfRangeException, one more unit of room lets it through unchanged.
void checkNarrowLimit(const Subject& subject, std::u16string_view units, const std::string& narrow) {
    const System::String text(units);
    bool refused = false;
    try {
        (void)OrvaneIFCli::detail::toNarrowText(text, subject.charset, narrow.size());
    } catch (const System::ArgumentOutOfRangeException&) {
        refused = true;
    }
    if (!refused) failInvariant(describe(subject, "toNarrowText ignored a limit one byte too small"));
    if (OrvaneIFCli::detail::toNarrowText(text, subject.charset, narrow.size() + 1) != narrow) {
        failInvariant(describe(subject, "toNarrowText changed its result at the smallest limit"));
    }
}

/// The limit of `toManagedText` covers both the input bytes and the units plus a terminator.
void checkWideLimit(const Subject& subject, std::string_view bytes, const std::u16string& units) {
    const std::size_t limit = bytes.size() > units.size() + 1 ? bytes.size() : units.size() + 1;
    bool refused = false;
    try {
        (void)OrvaneIFCli::detail::toManagedText(bytes, subject.charset, limit - 1);
    } catch (const System::ArgumentOutOfRangeException&) {
        refused = true;
    }
    if (!refused) failInvariant(describe(subject, "toManagedText ignored a limit one unit too small"));
    if (OrvaneIFCli::detail::toManagedText(bytes, subject.charset, limit).view() != units) {
        failInvariant(describe(subject, "toManagedText changed its result at the smallest limit"));
    }
}

/// UTF-16 to narrow text, checked against the reference, then the round trips. Narrow text that came
/// out of a UTF-16 conversion is made only of exact encodings, supplement bytes and default characters
/// ('?', or U+FFFD in UTF-8), each of which decodes to a unit that encodes back to the same bytes, and
/// whose pieces cannot run together (a lone byte is never a CP932 lead byte); so
/// narrow(wide(narrow(x))) == narrow(x) holds in every code page. The units wide(narrow(x)) all have
/// exact mappings, so they survive the trip through narrow text unchanged. Nothing stronger holds for x
/// itself: a unit without a counterpart becomes '?'.
void checkWideToNarrow(const Subject& subject, std::u16string_view units) {
    const std::string narrow = narrowOf(subject, units);
    const std::optional<std::string> expected = subject.reference.toNarrow(units);
    if (!expected) failInvariant(describe(subject, "the reference path is unavailable"));
    if (narrow != *expected) {
        failInvariant(describe(subject, "toNarrowText differs from the reference path"),
                      "units: " + hexUnits(units) + "\nfast: " + hexText(narrow) +
                          "\nreference: " + hexText(*expected));
    }
    checkNarrowSize(subject, units, narrow);
    if (narrow.empty()) return;
    checkNarrowLimit(subject, units, narrow);

    const std::u16string exact = wideOf(subject, narrow);
    const std::string narrowAgain = narrowOf(subject, exact);
    if (narrowAgain != narrow) {
        failInvariant(describe(subject, "narrow(wide(narrow(x))) != narrow(x)"),
                      "units: " + hexUnits(units) + "\nnarrow: " + hexText(narrow) +
                          "\nwide: " + hexUnits(exact) + "\nnarrow again: " + hexText(narrowAgain));
    }
    const std::u16string exactAgain = wideOf(subject, narrowAgain);
    if (exactAgain != exact) {
        failInvariant(describe(subject, "exactly mapped units did not survive a round trip"),
                      "units: " + hexUnits(exact) + "\nnarrow: " + hexText(narrowAgain) +
                          "\nback: " + hexUnits(exactAgain));
    }
}

/// Narrow text to UTF-16, checked against the reference, then back. Bytes come back unchanged where
/// every byte decodes to a character of its own: always in CP1252 and CP1250 (Windows passes their
/// undefined bytes through as C1 controls), in UTF-8 only for well-formed text, in ASCII only below 0x80.
/// CP932 promises no such trip even for valid text: some characters have two byte sequences (the NEC and
/// IBM rows), and the way back picks one.
void checkNarrowToWide(const Subject& subject, std::string_view bytes) {
    const std::u16string units = wideOf(subject, bytes);
    const std::optional<std::u16string> expected = subject.reference.toWide(bytes);
    if (!expected) failInvariant(describe(subject, "the reference path is unavailable"));
    if (units != *expected) {
        failInvariant(describe(subject, "toManagedText differs from the reference path"),
                      "bytes: " + hexText(bytes) + "\nfast: " + hexUnits(units) +
                          "\nreference: " + hexUnits(*expected));
    }
    checkWideSize(subject, bytes, units);
    if (bytes.empty()) return;
    checkWideLimit(subject, bytes, units);

    bool mustRoundTrip = subject.charsetCase.everyByteRoundTrips;
    if (subject.charsetCase.width == Width::Utf8) mustRoundTrip = isWellFormedUtf8(bytes);
    if (subject.charsetCase.width == Width::SingleByte && !subject.charsetCase.everyByteRoundTrips) {
        mustRoundTrip = true;
        for (const char byte : bytes) {
            mustRoundTrip = mustRoundTrip && static_cast<unsigned char>(byte) < 0x80;
        }
    }
    const std::string back = narrowOf(subject, units);
    if (mustRoundTrip && back != bytes) {
        failInvariant(
            describe(subject, "narrow(wide(x)) != x for text that decodes exactly"),
            "bytes: " + hexText(bytes) + "\nunits: " + hexUnits(units) + "\nback: " + hexText(back));
    }
    checkWideToNarrow(subject, units);
}

/// The public conversions read the thread's code page; pinned, they must agree with the seam.
void checkThreadCodePage(const Subject& subject, std::string_view bytes) {
    const CodePage::ScopedThreadCharset pinned(subject.charset);
    const System::String managed = OrvaneIFCli::toManagedText(bytes);
    if (managed.view() != wideOf(subject, bytes) ||
        OrvaneIFCli::toNarrowText(managed) != narrowOf(subject, managed.view())) {
        failInvariant(describe(subject, "the thread's code page converts unlike the same code page given"));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t index = data[0] % Charsets.size();
    const Subject subject{Charsets[index], CodePage::charsetNamed(Charsets[index].name), referenceFor(index)};
    if (!CodePage::isAvailable(subject.charset)) {
        failInvariant(describe(subject, "code page unavailable on this machine"));
    }

    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // Little-endian unit pairs; an odd last byte is left out of this half.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }

    checkWideToNarrow(subject, units);
    checkNarrowToWide(subject, bytes);
    checkThreadCodePage(subject, bytes);
    return 0;
}
