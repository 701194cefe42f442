// Tests the conversion rules case by case for UTF-8, the C locale's ASCII, CP1252 and CP932; the
// exhaustive comparisons with the reference path live in reference_equivalence_test.
#include "conversion_test_support.h"

#include <string>

namespace {

using namespace std::string_literals;
using CodePageTest::dumpBytes;
using CodePageTest::dumpUnits;
using CodePageTest::narrowOf;
using CodePageTest::wideOf;

/// A text that converts to `narrow` and back to `wide` unchanged.
struct RoundTripCase {
    const char* charset;
    // Only a label for the failure trace; it has no part in the conversion.
    const char* what;
    std::u16string wide;
    std::string narrow;
};

/// A UTF-16 text and the bytes it must become (not necessarily back again).
struct ToNarrowCase {
    const char* charset;
    const char* what;
    std::u16string wide;
    // Where a unit has no counterpart, UTF-8 rows expect EF BF BD, the encoding of U+FFFD, and the
    // other charsets expect '?'.
    std::string narrow;
};

/// Bytes and the UTF-16 text they must become (not necessarily back again).
struct ToWideCase {
    const char* charset;
    const char* what;
    std::string narrow;
    std::u16string wide;
};

// Must match LongAsciiBytes character for character: in the charsets that use the pair, each of
// its 56 units becomes one byte of the same value.
const std::u16string LongAscii = u"The quick brown fox jumps over the lazy dog, 0123456789!";
const std::string LongAsciiBytes = "The quick brown fox jumps over the lazy dog, 0123456789!";

// Texts with a zero in the middle carry the s suffix, which keeps the length at 3; a plain literal
// would end at the zero and leave "a". In the CP932 trail-byte row, U+30BD becomes 83 5C, whose
// second byte equals a backslash. The real backslash and x follow, so the bytes are 83 5C 5C 78,
// and the way back must take the first 5C as part of the pair.
const RoundTripCase RoundTripCases[] = {
    {"UTF-8", "empty", u"", ""},
    {"UTF-8", "ASCII", LongAscii, LongAsciiBytes},
    {"UTF-8", "zero byte in the middle", u"a\0b"s, "a\0b"s},
    {"UTF-8", "two, three and four bytes", u"\u00E9\u20AC\u3042\U0001F600",
     "\xC3\xA9\xE2\x82\xAC\xE3\x81\x82\xF0\x9F\x98\x80"},
    {"UTF-8", "last code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    {"ANSI_X3.4-1968", "empty", u"", ""},
    {"ANSI_X3.4-1968", "ASCII", LongAscii, LongAsciiBytes},
    {"ANSI_X3.4-1968", "zero byte in the middle", u"a\0b"s, "a\0b"s},
    {"CP1252", "empty", u"", ""},
    {"CP1252", "ASCII", LongAscii, LongAsciiBytes},
    {"CP1252", "zero byte in the middle", u"a\0b"s, "a\0b"s},
    {"CP1252", "Latin and the euro", u"caf\u00E9 \u20AC\u00FF", "caf\xE9 \x80\xFF"},
    {"CP1252", "undefined bytes pass through", u"\u0081\u008D\u008F\u0090\u009D", "\x81\x8D\x8F\x90\x9D"},
    {"WINDOWS-1252", "undefined bytes pass through under an alias", u"\u0081\u009D", "\x81\x9D"},
    {"CP1250", "undefined bytes pass through", u"\u0081\u0083\u0088\u0090\u0098", "\x81\x83\x88\x90\x98"},
    {"CP932", "empty", u"", ""},
    {"CP932", "ASCII", LongAscii, LongAsciiBytes},
    {"CP932", "zero byte in the middle", u"a\0b"s, "a\0b"s},
    {"CP932", "kana and kanji", u"\u3042\u6F22", "\x82\xA0\x8A\xBF"},
    {"CP932", "ASCII trail byte before ASCII", u"\u30BD\\x", "\x83\x5C\\x"},
    {"CP932", "half-width katakana", u"\uFF71\uFF9F", "\xB1\xDF"},
    {"CP932", "backslash and tilde stay ASCII", u"\\~", "\\~"},
    {"CP932", "extras glibc lacks", u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3", "\x80\xA0\xFD\xFE\xFF"},
    {"WINDOWS-31J", "extras under an alias", u"\u0080\uF8F3", "\x80\xFF"},
};

const ToNarrowCase ToNarrowCases[] = {
    {"UTF-8", "unpaired high surrogate", {u'a', 0xD800, u'b'}, "a\xEF\xBF\xBD" "b"},
    {"UTF-8", "unpaired low surrogate", {u'a', 0xDC00, u'b'}, "a\xEF\xBF\xBD" "b"},
    {"UTF-8", "high surrogate at the end", {u'a', 0xDBFF}, "a\xEF\xBF\xBD"},
    {"UTF-8", "surrogates in the wrong order", {0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"ANSI_X3.4-1968", "non-ASCII is the default character", u"caf\u00E9", "caf?"},
    {"ANSI_X3.4-1968", "U+FFFD has no byte", u"\uFFFD", "?"},
    {"ANSI_X3.4-1968", "unpaired high surrogate", {u'a', 0xD800, u'b'}, "a?b"},
    {"ANSI_X3.4-1968", "unpaired low surrogate", {u'a', 0xDC00, u'b'}, "a?b"},
    {"ANSI_X3.4-1968", "pair outside the set is one ? per unit", u"\U0001F600", "??"},
    {"CP1252", "no look-alike for A with macron", u"\u0100", "?"},
    {"CP1252", "no look-alike inside text", u"x\u0100y\u2212z", "x?y?z"},
    {"CP1252", "unpaired high surrogate", {u'a', 0xD800, u'b'}, "a?b"},
    {"CP1252", "unpaired low surrogate", {u'a', 0xDFFF, u'b'}, "a?b"},
    {"CP1252", "pair outside the set is one ? per unit", u"\U0001F600", "??"},
    {"CP932", "yen sign has no exact byte", u"\u00A5", "?"},
    {"CP932", "overline has no exact byte", u"\u203E", "?"},
    {"CP932", "U+FFFD has no byte", u"\uFFFD", "?"},
    {"CP932", "unpaired high surrogate", {u'a', 0xD800, u'b'}, "a?b"},
    {"CP932", "unpaired low surrogate", {u'a', 0xDC00, u'b'}, "a?b"},
    {"CP932", "pair outside the set is one ? per unit", u"\U0001F600", "??"},
};

// In UTF-8, a cut sequence that was valid so far gives one U+FFFD: E3 81 before A yields U+FFFD
// and A. Bytes that can never form a sequence count singly, so C0 80 gives two and F4 90 80 80
// gives four. In CP932, 81 20 gives U+30FB and keeps the space, since only the lead byte is
// replaced. Literals are split before a letter such as A because a hex escape would take it as
// another digit.
const ToWideCase ToWideCases[] = {
    {"UTF-8", "two stray continuation bytes", "\x80\xBF", u"\uFFFD\uFFFD"},
    {"UTF-8", "three-byte sequence cut after two", "\xE3\x81", u"\uFFFD"},
    {"UTF-8", "three-byte sequence cut before ASCII", "\xE3\x81" "A", u"\uFFFDA"},
    {"UTF-8", "four-byte sequence cut after three", "\xF0\x9F\x98" "A", u"\uFFFDA"},
    {"UTF-8", "overlong two bytes", "\xC0\x80", u"\uFFFD\uFFFD"},
    {"UTF-8", "overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"UTF-8", "encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"UTF-8", "above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"UTF-8", "lead byte that never leads", "\xF5\x80" "a", u"\uFFFD\uFFFDa"},
    {"UTF-8", "the standard's example of maximal subparts",
     "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
    {"ANSI_X3.4-1968", "high bytes are U+FFFD", "a\x80\xFF" "b", u"a\uFFFD\uFFFDb"},
    {"CP1252", "euro sign", "\x80", u"\u20AC"},
    {"CP932", "invalid trail byte", "\x81\x20", u"\u30FB "},
    {"CP932", "lead byte cut off at the end", "a\x81", u"a\u30FB"},
    {"CP932", "lead byte alone", "\xE0", u"\u30FB"},
    {"WINDOWS-31J", "alias replaces with U+30FB too", "\x81\x20", u"\u30FB "},
    {"SHIFT_JIS", "other Japanese sets replace with U+FFFD", "\x81\x20", u"\uFFFD "},
};

TEST(ConversionCases, RoundTrips) {
    for (const RoundTripCase& c : RoundTripCases) {
        SCOPED_TRACE(std::string(c.charset) + ": " + c.what);
        const CodePage::Charset& charset = CodePage::charsetNamed(c.charset);
        // Fatal, so a charset missing on the system ends the test here with a clear cause instead
        // of a run of conversion failures.
        ASSERT_TRUE(CodePage::isAvailable(charset));
        const auto narrow = narrowOf(charset, c.wide);
        ASSERT_TRUE(narrow.has_value());
        EXPECT_EQ(*narrow, c.narrow) << dumpBytes(*narrow);
        // Starts from the row's own bytes, not from the result above, so a fault in one direction
        // cannot hide or cause one in the other.
        const auto wide = wideOf(charset, c.narrow);
        ASSERT_TRUE(wide.has_value());
        EXPECT_EQ(*wide, c.wide) << dumpUnits(*wide);
    }
}

TEST(ConversionCases, ToNarrow) {
    for (const ToNarrowCase& c : ToNarrowCases) {
        SCOPED_TRACE(std::string(c.charset) + ": " + c.what);
        // One direction only, because replacement loses the original: "caf?" would come back with
        // a question mark, not with U+00E9.
        const auto narrow = narrowOf(CodePage::charsetNamed(c.charset), c.wide);
        ASSERT_TRUE(narrow.has_value());
        EXPECT_EQ(*narrow, c.narrow) << dumpBytes(*narrow);
    }
}

TEST(ConversionCases, ToWide) {
    for (const ToWideCase& c : ToWideCases) {
        SCOPED_TRACE(std::string(c.charset) + ": " + c.what);
        const auto wide = wideOf(CodePage::charsetNamed(c.charset), c.narrow);
        // The conversion returns an optional, so it has to be checked before the dereference
        // below.
        ASSERT_TRUE(wide.has_value());
        EXPECT_EQ(*wide, c.wide) << dumpUnits(*wide);
    }
}

TEST(ConversionCases, EveryCp1252ByteRoundTrips) {
    const CodePage::Charset& charset = CodePage::charsetNamed("CP1252");
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        // Built by count, so byte 0 also gives a string of length 1. Parentheses are needed: with
        // braces, the 1 would become a character of its own.
        const std::string narrow(1, static_cast<char>(byte));
        const auto wide = wideOf(charset, narrow);
        ASSERT_TRUE(wide.has_value());
        ASSERT_EQ(wide->size(), 1u);
        // The five bytes CP1252 leaves undefined, 81, 8D, 8F, 90 and 9D, must also get a unit of
        // their own; U+FFFD would lose which byte it was.
        EXPECT_NE((*wide)[0], u'\uFFFD');
        // An empty optional is unequal to any string, so a failed conversion is reported here
        // without a separate check.
        EXPECT_EQ(narrowOf(charset, *wide), narrow);
    }
}

TEST(ConversionCases, NamesAreKeptAndSharedByTheRegistry) {
    const CodePage::Charset& first = CodePage::charsetNamed("CP932");
    // Addresses are compared, not contents: asking twice for one name must return the same object.
    EXPECT_EQ(&first, &CodePage::charsetNamed("CP932"));
    EXPECT_EQ(CodePage::charsetName(first), "CP932");
    // An alias gets its own entry and, as the next line checks, keeps the name it was requested by
    // instead of being folded into CP932.
    EXPECT_NE(&first, &CodePage::charsetNamed("WINDOWS-31J"));
    EXPECT_EQ(CodePage::charsetName(CodePage::charsetNamed("WINDOWS-31J")), "WINDOWS-31J");
}

}  // namespace
