// UTF-16 to narrow text and back: the results in several code pages, the errors and their exact messages,
// the size limits (through the seam) and the per-thread code page.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <locale.h>
#include <string>
#include <thread>

#include "orvane/codepage/code_page.h"
#include "orvane/codepage/detail/reference_conversion.h"
#include "orvane/convert/detail/text_conversion_seam.h"
#include "orvane/convert/text_conversion.h"
#include "orvane/system/exceptions.h"

namespace {

using OrvaneIFCli::toManagedText;
using OrvaneIFCli::toNarrowText;
using System::String;

// The codeset name that glibc reports for the "C" locale, which is plain ASCII.
constexpr char Ascii[] = "ANSI_X3.4-1968";

struct RoundTripCase {
    const char* charset;
    std::u16string managed;
    std::string narrow;
    std::u16string managedBack;  // what the narrow text converts back to
};

TEST(TextConversion, ConvertsInTheThreadsCodePage) {
    const RoundTripCase cases[] = {
        {"UTF-8", u"", "", u""},
        {"UTF-8", u"cam-01", "cam-01", u"cam-01"},
        {"UTF-8", u"K\u00E4mera \u65E5", "K\xC3\xA4mera \xE6\x97\xA5", u"K\u00E4mera \u65E5"},
        {"UTF-8", std::u16string(u"a\0b", 3), std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {Ascii, u"x\u00E9y", "x?y", u"x?y"},
        {"CP1252", u"\u00E9\u20AC", "\xE9\x80", u"\u00E9\u20AC"},
        // No best fit: A with macron has no exact counterpart, so it becomes the default character.
        {"CP1252", u"\u0100", "?", u"?"},
        {"CP932", u"\u65E5\u672C", "\x93\xFA\x96\x7B", u"\u65E5\u672C"},
        {"CP932", u"\u00A5", "?", u"?"},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " \"" + String(c.managed).toUtf8() + "\"");
        // The override lasts for one pass of the loop, so no case inherits the code page of the
        // one before.
        const CodePage::ScopedThreadCharset pinned(CodePage::charsetNamed(c.charset));
        EXPECT_EQ(toNarrowText(String(c.managed)), c.narrow);
        const String back = toManagedText(c.narrow);
        // The first case has an empty text, which has to come back empty and not null.
        EXPECT_FALSE(back.isNull());
        EXPECT_EQ(std::u16string(back.view()), c.managedBack);
    }
}

TEST(TextConversion, ShortAndLongTextsConvertAlike) {
    // Short texts skip the measuring pass and long ones do not; both must give the same units and bytes.
    const std::u16string piece = u"cam-\u00E9\u20AC\u65E5?";
    // The piece mixes characters that the four code pages treat differently: CP1252 has the
    // accented e and the euro sign but not the kanji, and ASCII has none of the three.
    for (const char* charset : {"UTF-8", "CP1252", "CP932", Ascii}) {
        SCOPED_TRACE(charset);
        const CodePage::ScopedThreadCharset pinned(CodePage::charsetNamed(charset));
        const std::string shortNarrow = toNarrowText(String(piece));
        std::u16string longText;
        std::string longNarrow;
        // The piece is 8 units long, so 625 copies reach 5000 units. Joining the converted pieces
        // gives the right expectation because these encodings carry no state from one character to
        // the next. In UTF-8 a piece takes 13 bytes, 8125 in all.
        while (longText.size() < 5000) {
            longText += piece;
            longNarrow += shortNarrow;
        }
        EXPECT_EQ(toNarrowText(String(longText)), longNarrow);
        const String shortBack = toManagedText(shortNarrow);
        // Repeats the short result until it is at least as long as the real one. If the real
        // length is not a whole number of pieces, the comparison below fails.
        std::u16string longBack;
        while (longBack.size() < toManagedText(longNarrow).length()) longBack += shortBack.view();
        EXPECT_EQ(toManagedText(longNarrow).view(), longBack);
    }
}

/// Repeats `piece` up to `length` units or bytes, cut off at that length.
template <typename Text>
Text repeatedTo(const Text& piece, std::size_t length) {
    Text text;
    while (text.size() < length) text.append(piece, 0, length - text.size());
    return text;
}

TEST(TextConversion, LongTextsMatchTheReferenceConversion) {
    // Long texts convert into a result sized by a bound and copied when it is loose; just above the short
    // limits (1024 units, 4096 bytes) and well above, with results that fill their bound and results far
    // shorter than it (ASCII to narrow, three-byte characters to UTF-16), with unpaired surrogates and
    // supplementary characters, and in the narrow direction with undecodable and cut-off bytes.
    const std::u16string wideKinds[] = {
        u"Exposure 10000 us on camera01; ",
        u"\u9732\u5149\u6642\u9593\u30B2\u30A4\u30F3",
        u"gain \u00E9 \u65E5 \U0001F600 \xD800 \xDC00 \u20AC ok",
        // A long ASCII run with one other character at its end, which the shorter lengths cut off.
        std::u16string(1030, u'a') + u"\u65E5",
    };
    const std::string narrowNoise[] = {"\xFF", "\x80", "\x81", "\xC3", "\xE6\x97"};
    for (const char* name : {"UTF-8", "CP1252", "CP932", "GB18030", Ascii}) {
        SCOPED_TRACE(name);
        const CodePage::Charset& charset = CodePage::charsetNamed(name);
        ASSERT_TRUE(CodePage::isAvailable(charset));
        CodePage::detail::ReferenceConversion reference(charset);
        const CodePage::ScopedThreadCharset pinned(charset);
        for (const std::u16string& kind : wideKinds) {
            for (const std::size_t length : {std::size_t{1025}, std::size_t{1031}, std::size_t{9001}}) {
                const std::u16string wide = repeatedTo(kind, length);
                SCOPED_TRACE(String(kind).toUtf8() + " to " + std::to_string(length) + " units");
                const std::optional<std::string> narrow = reference.toNarrow(wide);
                ASSERT_TRUE(narrow.has_value());
                EXPECT_EQ(toNarrowText(String(wide)), *narrow);
                std::string into = "left over";
                toNarrowText(String(wide), into);
                EXPECT_EQ(into, *narrow);

                // The reference's narrow text back, cut to just above the short limit and whole, with an
                // undecodable byte at the end.
                for (const std::size_t bytes : {std::size_t{4097}, std::size_t{4099}, narrow->size()}) {
                    if (bytes > narrow->size()) continue;
                    for (const std::string& noise : narrowNoise) {
                        const std::string text = narrow->substr(0, bytes) + noise;
                        SCOPED_TRACE(std::to_string(text.size()) + " bytes");
                        const std::optional<std::u16string> back = reference.toWide(text);
                        ASSERT_TRUE(back.has_value());
                        EXPECT_EQ(toManagedText(text).view(), *back);
                    }
                }
            }
        }
    }
}

TEST(TextConversion, LongResultsHoldLittleMoreThanTheyNeed) {
    // ASCII in UTF-8 fills a third of its narrow bound, Japanese in UTF-8 a third of its UTF-16 one;
    // neither may keep more than twice the room it needs. A UTF-16 string's room shows in whether it can
    // be rewritten in place with more units than it has.
    const CodePage::ScopedThreadCharset pinned(CodePage::charsetNamed("UTF-8"));
    const std::string narrow = toNarrowText(String(std::u16string(5000, u'a')));
    EXPECT_EQ(narrow, std::string(5000, 'a'));
    EXPECT_LE(narrow.capacity(), 2 * narrow.size());

    std::string japanese;
    for (int i = 0; i < 3000; ++i) japanese += "\xE6\x97\xA5";
    String managed = toManagedText(japanese);
    EXPECT_EQ(managed.view(), std::u16string(3000, u'\u65E5'));
    bool rewritten = managed.rewriteUpTo(6001, [](char16_t*) { return std::size_t{0}; });
    EXPECT_FALSE(rewritten);
    // A result that fills its bound is kept as converted: CP1252 takes one unit a byte.
    const CodePage::ScopedThreadCharset latin(CodePage::charsetNamed("CP1252"));
    String filled = toManagedText(std::string(5000, '\xE9'));
    EXPECT_EQ(filled.view(), std::u16string(5000, u'\u00E9'));
}

TEST(TextConversion, LongTextsRaiseTheErrorsOfShortOnes) {
    // In a code page that cannot convert, long texts fail with the message of short ones.
    {
        const CodePage::ScopedThreadCharset pinned(CodePage::charsetNamed("NO-SUCH-CODESET"));
        for (const std::size_t length : {std::size_t{1025}, std::size_t{100000}}) {
            SCOPED_TRACE(length);
            try {
                (void)toNarrowText(String(std::u16string(length, u'\u65E5')));
                FAIL() << "converted in a code page that does not exist";
            } catch (const System::ArgumentException& error) {
                EXPECT_EQ(error.Message(), String(u"Conversion from WideChar to MultiByte failed.  Please check "
                                                  u"the content of the string and/or locale settings."));
            }
            try {
                (void)toManagedText(std::string(length * 4, '\x93'));
                FAIL() << "converted in a code page that does not exist";
            } catch (const System::ArgumentException& error) {
                EXPECT_EQ(error.Message(), String(u"Conversion from MultiByte to WideChar failed.  Please check "
                                                  u"the content of the string and/or locale settings."));
            }
        }
    }
    // The limits hold for the real length, not for the bound: a bound past the limit still converts
    // when the result fits.
    const CodePage::Charset& utf8 = CodePage::charsetNamed("UTF-8");
    std::string japanese;
    for (int i = 0; i < 2000; ++i) japanese += "\xE6\x97\xA5";
    struct Case {
        const char* name;
        std::function<void()> convert;
        bool raises;
    };
    const Case cases[] = {
        {"ASCII result just within the limit",
         [&] { (void)OrvaneIFCli::detail::toNarrowText(String(std::u16string(2000, u'a')), utf8, 2001); }, false},
        {"ASCII result at the limit",
         [&] { (void)OrvaneIFCli::detail::toNarrowText(String(std::u16string(2000, u'a')), utf8, 2000); }, true},
        {"Japanese result past the limit",
         [&] { (void)OrvaneIFCli::detail::toNarrowText(String(std::u16string(2000, u'\u65E5')), utf8, 6000); }, true},
        {"units well within a limit the bytes reach",
         [&] { (void)OrvaneIFCli::detail::toManagedText(japanese, utf8, 6000); }, false},
        {"units just within the limit",
         [&] { (void)OrvaneIFCli::detail::toManagedText(std::string(5000, 'a'), utf8, 5001); }, false},
        {"units at the limit",
         [&] { (void)OrvaneIFCli::detail::toManagedText(std::string(5000, 'a'), utf8, 5000); }, true},
        {"bytes past the limit", [&] { (void)OrvaneIFCli::detail::toManagedText(japanese, utf8, 5999); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.raises) {
            EXPECT_NO_THROW(c.convert());
            continue;
        }
        try {
            c.convert();
            FAIL() << "no error";
        } catch (const System::ArgumentOutOfRangeException& error) {
            EXPECT_EQ(error.ParamName(), String(u"Size of string exceeds INT_MAX."));
        }
    }
}

TEST(TextConversion, ConversionIntoABufferGivesTheFreshResultAndKeepsItsCapacity) {
    // Longest first, so that each later text replaces more than it fills; the long ones take the measured
    // path, the short ones the stack buffer, the empty one neither.
    const std::u16string piece = u"cam-\u00E9\u20AC\u65E5?";
    std::u16string longMixed;
    while (longMixed.size() < 3000) longMixed += piece;
    const std::u16string texts[] = {longMixed, std::u16string(2000, u'a'), piece, u"cam-01", u""};
    for (const char* charset : {"UTF-8", "CP1252", "CP932", Ascii}) {
        SCOPED_TRACE(charset);
        const CodePage::ScopedThreadCharset pinned(CodePage::charsetNamed(charset));
        std::string narrow = "left over from before";
        std::size_t capacity = 0;
        for (const std::u16string& text : texts) {
            SCOPED_TRACE(text.size());
            toNarrowText(String(text), narrow);
            EXPECT_EQ(narrow, toNarrowText(String(text)));
            EXPECT_GE(narrow.capacity(), capacity);
            capacity = narrow.capacity();
        }
    }
}

TEST(TextConversion, ConversionIntoABufferRaisesTheSameErrors) {
    std::string narrow = "x";
    EXPECT_THROW(toNarrowText(String(), narrow), System::ArgumentNullException);
    const CodePage::ScopedThreadCharset pinned(CodePage::charsetNamed("NO-SUCH-CODESET"));
    EXPECT_THROW(toNarrowText(String(u"x"), narrow), System::ArgumentException);
    EXPECT_THROW(toNarrowText(String(std::u16string(2000, u'x')), narrow), System::ArgumentException);
    toNarrowText(String(u""), narrow);
    EXPECT_EQ(narrow, "");
}

TEST(TextConversion, ConversionIntoAStringGivesTheFreshResultAndWritesOnlyStorageNobodyShares) {
    std::string longMixed;
    while (longMixed.size() < 1500) longMixed += "cam-\xC3\xA9\xE6\x97\xA5-";
    // Growing, shrinking, empty, undecodable bytes, and a text past the reuse limit, in turn.
    const std::string texts[] = {"{\"frame\":1}", "{\"frame\":12345}", "x", "", "ok \xFF\xFE bytes",
                                 longMixed, "{\"frame\":2}", "\xE6\x97\xA5\xE6\x9C\xAC"};
    for (const char* charset : {"UTF-8", "CP1252", "CP932", Ascii}) {
        SCOPED_TRACE(charset);
        const CodePage::Charset& pinnedCharset = CodePage::charsetNamed(charset);
        const CodePage::ScopedThreadCharset pinned(pinnedCharset);
        String managed;
        for (const std::string& text : texts) {
            SCOPED_TRACE(text.substr(0, 20));
            const String expected = toManagedText(text);
            const char16_t* before = managed.view().data();
            const std::size_t room = managed.length();
            toManagedText(text, pinnedCharset, managed);
            EXPECT_EQ(managed, expected);
            // A text no longer than the last one, and short enough to be reused, goes into the same storage.
            if (before != nullptr && text.size() <= room && !text.empty() && text.size() <= 1024) {
                EXPECT_EQ(managed.view().data(), before);
            }
        }
        // A text somebody keeps is never written: the next conversion goes elsewhere.
        toManagedText("{\"frame\":7}", pinnedCharset, managed);
        const String kept = managed;
        toManagedText("{\"frame\":8}", pinnedCharset, managed);
        EXPECT_EQ(kept, String(u"{\"frame\":7}"));
        EXPECT_EQ(managed, String(u"{\"frame\":8}"));
        EXPECT_NE(managed.view().data(), kept.view().data());
    }
}

TEST(TextConversion, ZeroByteInTheMiddleKeepsTheCharacterCount) {
    const CodePage::ScopedThreadCharset pinned(CodePage::charsetNamed("CP1252"));
    // The explicit length of 6 keeps the bytes after the zero.
    const std::string narrow("ab\0cd\xE9", 6);
    const String managed = toManagedText(narrow);
    // An assertion, because the next check reads the unit at index 2 and needs the text to be that
    // long.
    ASSERT_EQ(managed.length(), 6u);
    EXPECT_EQ(managed.view()[2], u'\0');
    EXPECT_EQ(toNarrowText(managed), narrow);
}

TEST(TextConversion, NullTextIsRefusedWithTheConversionsParameterName) {
    try {
        (void)toNarrowText(String());
        FAIL() << "a null text converted";
    } catch (const System::ArgumentNullException& error) {
        // The whole sentence travels in the parameter name, so the message shows it after the
        // standard text and the "Parameter name:" label.
        EXPECT_EQ(error.ParamName(), String(u"NULLPTR is not supported for this conversion."));
        EXPECT_EQ(error.Message(),
                  String(u"Value cannot be null.\r\nParameter name: NULLPTR is not supported for this conversion."));
    }
}

TEST(TextConversion, CodePageThatCannotConvertRaisesTheArgumentError) {
    // Looking up and pinning an unknown name both succeed; the error comes from the conversion,
    // with a message of its own for each direction.
    const CodePage::ScopedThreadCharset pinned(CodePage::charsetNamed("NO-SUCH-CODESET"));
    try {
        (void)toNarrowText(String(u"x"));
        FAIL() << "converted in a code page that does not exist";
    } catch (const System::ArgumentException& error) {
        EXPECT_EQ(error.Message(), String(u"Conversion from WideChar to MultiByte failed.  Please check the "
                                          u"content of the string and/or locale settings."));
    }
    try {
        (void)toManagedText("x");
        FAIL() << "converted in a code page that does not exist";
    } catch (const System::ArgumentException& error) {
        EXPECT_EQ(error.Message(), String(u"Conversion from MultiByte to WideChar failed.  Please check the "
                                          u"content of the string and/or locale settings."));
    }
    // Empty texts need no conversion and stay valid everywhere.
    EXPECT_EQ(toNarrowText(String(u"")), "");
    EXPECT_EQ(toManagedText(""), String(u""));
}

TEST(TextConversion, SizeLimitsRaiseTheOutOfRangeError) {
    // The functions in the detail namespace take the charset and the limit as arguments, so a
    // limit of 4 tests the same rule without gigabytes of text.
    const CodePage::Charset& utf8 = CodePage::charsetNamed("UTF-8");
    const String sizeParam(u"Size of string exceeds INT_MAX.");
    struct Case {
        const char* name;
        std::function<void()> convert;
        bool raises;
    };
    // "abc" needs 3 + 1 = 4 and fits, "abcd" needs 5 and does not. Two accented letters are only
    // two units but four bytes, so they need 5 as well. Towards UTF-16 both sides are limited:
    // "abcde" fails on its 5 input bytes, while "abcd" passes that check and fails on 4 + 1 units.
    const Case cases[] = {
        // A narrow result of n bytes needs a buffer of n + 1.
        {"narrow buffer at the limit", [&] { (void)OrvaneIFCli::detail::toNarrowText(String(u"abc"), utf8, 4); }, false},
        {"narrow buffer past the limit", [&] { (void)OrvaneIFCli::detail::toNarrowText(String(u"abcd"), utf8, 4); }, true},
        {"multi-byte result past the limit", [&] { (void)OrvaneIFCli::detail::toNarrowText(String(u"\u00E9\u00E9"), utf8, 4); }, true},
        {"narrow text at the limit", [&] { (void)OrvaneIFCli::detail::toManagedText("\xC3\xA9\xC3\xA9", utf8, 4); }, false},
        {"narrow text past the limit", [&] { (void)OrvaneIFCli::detail::toManagedText("abcde", utf8, 4); }, true},
        {"units past the limit", [&] { (void)OrvaneIFCli::detail::toManagedText("abcd", utf8, 4); }, true},
        {"units at the limit", [&] { (void)OrvaneIFCli::detail::toManagedText("abc", utf8, 4); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases that fit only have to return without an exception; the others go on to have
        // the exception inspected.
        if (!c.raises) {
            EXPECT_NO_THROW(c.convert());
            continue;
        }
        try {
            c.convert();
            FAIL() << "no error";
        } catch (const System::ArgumentOutOfRangeException& error) {
            // The parameter name is the same whichever limit was passed, so callers cannot tell
            // the cases apart by it.
            EXPECT_EQ(error.ParamName(), sizeParam);
        }
    }
}

TEST(TextConversion, EachThreadConvertsInItsOwnLocale) {
    const String text(u"gr\u00FC\u00DFe");
    std::string inUtf8;
    std::string inC;
    auto convertIn = [&text](const char* localeName, std::string& out) {
        locale_t locale = newlocale(LC_CTYPE_MASK, localeName, static_cast<locale_t>(0));
        // A fatal assertion leaves only this lambda. The output string then stays empty, and the
        // comparison at the end of the test fails too.
        ASSERT_NE(locale, static_cast<locale_t>(0)) << localeName;
        const locale_t previous = uselocale(locale);
        // No override is pinned on this thread, so the code page comes from the locale just set.
        out = toNarrowText(text);
        // The old locale goes back first, because a locale must not be freed while a thread still
        // uses it.
        uselocale(previous);
        freelocale(locale);
    };
    // std::thread copies its arguments, so std::ref is needed for the result to reach the caller's
    // string.
    std::thread utf8Thread(convertIn, "C.UTF-8", std::ref(inUtf8));
    std::thread cThread(convertIn, "C", std::ref(inC));
    utf8Thread.join();
    cThread.join();
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \x9F escape.
    EXPECT_EQ(inUtf8, "gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(inC, "gr??e");
}

}  // namespace
