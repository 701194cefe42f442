// Tests that every fast path (ASCII runs, tables, UTF-8 codec, iconv runs) gives exactly what the
// slow per-character reference path gives, over exhaustive and seeded random inputs.
#include "conversion_test_support.h"

#include <orvane/codepage/detail/reference_conversion.h>

#include <string>

namespace {

using CodePageTest::dumpBytes;
using CodePageTest::dumpUnits;
using CodePageTest::narrowOf;
using CodePageTest::wideOf;

// Each test builds one reference converter for its character set and hands it to the helpers,
// which compare its result with the public API's for one text at a time.
class ReferenceEquivalence : public testing::TestWithParam<const char*> {
protected:
    const CodePage::Charset& charset() const { return CodePage::charsetNamed(GetParam()); }

    // An ASSERT in this helper leaves only the helper, not the calling test, so the caller's loop
    // goes on to the next text. The has_value checks must come before the dereferences.
    void expectSameNarrow(CodePage::detail::ReferenceConversion& reference, std::u16string_view text) {
        const auto expected = reference.toNarrow(text);
        ASSERT_TRUE(expected.has_value());
        // narrowOf also reports a measure that disagrees with the conversion, so that contract is
        // tested on each text as well.
        const auto actual = narrowOf(charset(), text);
        ASSERT_TRUE(actual.has_value());
        EXPECT_EQ(*actual, *expected) << "text " << dumpUnits(text) << "\n fast " << dumpBytes(*actual)
                                      << "\n reference " << dumpBytes(*expected);
    }

    void expectSameWide(CodePage::detail::ReferenceConversion& reference, std::string_view text) {
        const auto expected = reference.toWide(text);
        ASSERT_TRUE(expected.has_value());
        const auto actual = wideOf(charset(), text);
        ASSERT_TRUE(actual.has_value());
        EXPECT_EQ(*actual, *expected) << "text " << dumpBytes(text) << "\n fast " << dumpUnits(*actual)
                                      << "\n reference " << dumpUnits(*expected);
    }
};

TEST_P(ReferenceEquivalence, EverySingleByte) {
    CodePage::detail::ReferenceConversion reference(charset());
    for (int byte = 0; byte < 256; ++byte) {
        // The count-and-character constructor keeps byte 0 as a text of length one; a C string
        // would end there and give an empty text.
        expectSameWide(reference, std::string(1, static_cast<char>(byte)));
    }
}

TEST_P(ReferenceEquivalence, EverySingleUnit) {
    CodePage::detail::ReferenceConversion reference(charset());
    // The counter is an int because a char16_t could never reach 0x10000 and would wrap to 0
    // forever. The range takes in D800 to DFFF, so each surrogate is also tried unpaired.
    for (int unit = 0; unit < 0x10000; ++unit) {
        expectSameNarrow(reference, std::u16string(1, static_cast<char16_t>(unit)));
    }
}

TEST_P(ReferenceEquivalence, RandomWideTexts) {
    CodePage::detail::ReferenceConversion reference(charset());
    CodePageTest::RandomWideText texts(20240611);
    for (int round = 0; round < 3000; ++round) {
        const std::u16string text = texts.next();
        expectSameNarrow(reference, text);
        // What the fast path wrote is realistic narrow text; it must decode the same way too.
        if (const auto narrow = narrowOf(charset(), text)) {
            expectSameWide(reference, *narrow);
        }
    }
}

TEST_P(ReferenceEquivalence, RandomNarrowTexts) {
    CodePage::detail::ReferenceConversion reference(charset());
    CodePageTest::RandomNarrowText texts(20240612);
    for (int round = 0; round < 3000; ++round) {
        expectSameWide(reference, texts.next());
    }
}

INSTANTIATE_TEST_SUITE_P(CoreCharsets, ReferenceEquivalence, testing::ValuesIn(CodePageTest::CoreCharsets),
                         CodePageTest::charsetTestName);

// Sets that take the other paths: no ASCII fast path (SHIFT_JIS maps 0x5C to U+00A5; UTF-16LE),
// sequences of three and four bytes (EUC-JP, GB18030), a decoder that composes when run (CP1255).
const char* const OtherCharsets[] = {"SHIFT_JIS", "UTF-16LE", "EUC-JP", "GB18030", "CP1255"};

// Instantiations of one suite need different prefixes, which keep their test names apart. The name
// function turns "UTF-16LE" into "UTF_16LE", since test names cannot hold a hyphen.
INSTANTIATE_TEST_SUITE_P(OtherCharsets, ReferenceEquivalence, testing::ValuesIn(OtherCharsets),
                         CodePageTest::charsetTestName);

TEST(ReferenceEquivalenceCp932, EveryTwoByteSequence) {
    const CodePage::Charset& charset = CodePage::charsetNamed("CP932");
    CodePage::detail::ReferenceConversion reference(charset);
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            // The braces choose the initializer-list constructor, so both bytes become elements
            // even when one is 0. The 65,536 pairs also include two single-byte characters, such
            // as 41 42, and leads with an unsuitable second byte.
            const std::string text = {static_cast<char>(first), static_cast<char>(second)};
            const auto expected = reference.toWide(text);
            ASSERT_TRUE(expected.has_value());
            const auto actual = wideOf(charset, text);
            ASSERT_TRUE(actual.has_value());
            // This ASSERT stands in the test body itself, so the first mismatch ends the whole
            // test instead of printing up to 65,536 failures.
            ASSERT_EQ(*actual, *expected) << "text " << dumpBytes(text) << "\n fast " << dumpUnits(*actual)
                                          << "\n reference " << dumpUnits(*expected);
        }
    }
}

}  // namespace
