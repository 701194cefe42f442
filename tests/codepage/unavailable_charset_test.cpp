// Tests character sets that cannot be used: names iconv does not know, and encodings that are not a
// plain byte code; every call must answer Unavailable.
#include "conversion_test_support.h"

#include <orvane/codepage/detail/reference_conversion.h>

#include <string>

namespace {

// The parameter doubles as the name to look up and the name expected back.
class UnavailableCharset : public testing::TestWithParam<const char*> {};

TEST_P(UnavailableCharset, EveryCallAnswersUnavailable) {
    const CodePage::Charset& charset = CodePage::charsetNamed(GetParam());
    EXPECT_FALSE(CodePage::isAvailable(charset));
    // Looking up an unusable name still gives a charset object that keeps the name as it was
    // passed, "CP1252//TRANSLIT" included.
    EXPECT_EQ(CodePage::charsetName(charset), GetParam());

    // Both buffers have ample room for the four-character text, so a lack of space cannot be the
    // reason for a failure.
    char narrow[16];
    char16_t wide[16];
    // The empty text is here because a shortcut for zero length could answer success without ever
    // looking at the charset.
    for (const std::u16string_view text : {std::u16string_view(u""), std::u16string_view(u"abc\u00E9")}) {
        EXPECT_EQ(CodePage::measureNarrow(charset, text).status, CodePage::Status::Unavailable);
        EXPECT_EQ(CodePage::toNarrow(charset, text, narrow, sizeof narrow).status, CodePage::Status::Unavailable);
    }
    for (const std::string_view text : {std::string_view(""), std::string_view("abc\xE9")}) {
        EXPECT_EQ(CodePage::measureWide(charset, text).status, CodePage::Status::Unavailable);
        // The capacity counts UTF-16 units, 16 here; sizeof would give the 32 bytes.
        EXPECT_EQ(CodePage::toWide(charset, text, wide, std::size(wide)).status, CodePage::Status::Unavailable);
    }
    // The reference conversion has to agree that the charset is unusable, or comparisons against
    // it would mean nothing.
    CodePage::detail::ReferenceConversion reference(charset);
    EXPECT_FALSE(reference.toNarrow(u"abc").has_value());
    EXPECT_FALSE(reference.toWide("abc").has_value());
}

// Unknown, empty, with iconv flags, shift states (ISO-2022-JP, UTF-7), a byte-order mark (UTF-16),
// joined characters (TSCII).
const char* const UnusableNames[] = {"NO-SUCH-CHARSET", "",      "CP1252//TRANSLIT", "ISO-2022-JP",
                                     "UTF-16",          "UTF-7", "TSCII"};

INSTANTIATE_TEST_SUITE_P(Names, UnavailableCharset, testing::ValuesIn(UnusableNames),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // gtest needs a non-empty name for each instance, so the empty
                             // charset name gets a word of its own.
                             return info.param[0] == '\0' ? std::string("Empty")
                                                          : CodePageTest::charsetTestName(info);
                         });

// The parameterised tests are registered under "Names/UnavailableCharset", so this plain test can
// share the suite name without a clash.
TEST(UnavailableCharset, AThreadPinnedToOneFailsToo) {
    // Pinning does not fail by itself; the missing charset shows only when the thread's charset is
    // queried or used.
    const CodePage::ScopedThreadCharset pinned(CodePage::charsetNamed("NO-SUCH-CHARSET"));
    EXPECT_FALSE(CodePage::isAvailable(CodePage::threadCharset()));
    EXPECT_EQ(CodePage::measureWide(CodePage::threadCharset(), "x").status, CodePage::Status::Unavailable);
}

}  // namespace
