// Tests that the block-wise fast paths (sixteen-wide ASCII runs, UTF-8 blocks, double-byte tables) give
// exactly what the reference path gives over long texts, whose runs cross every block boundary and
// leave every tail length, and that they write nothing past the units they count.
#include "conversion_test_support.h"

#include <orvane/codepage/detail/reference_conversion.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using CodePageTest::dumpBytes;
using CodePageTest::dumpUnits;
using CodePageTest::narrowOf;
using CodePageTest::wideOf;

/// Makes long texts as runs of one kind each, with run lengths around the block sizes (8, 12, 16, 32
/// and 64) so that every run boundary falls at every offset of a block.
class RunMaker {
public:
    explicit RunMaker(std::uint32_t seed) : mEngine(seed) {}

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(mEngine); }

    int runLength() {
        constexpr int NearBlocks[] = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 31, 32, 33, 63, 64, 65};
        return pick(0, 2) == 0 ? pick(1, 80) : NearBlocks[pick(0, static_cast<int>(std::size(NearBlocks)) - 1)];
    }

    /// Returns a UTF-16 text of up to `maxUnits` units: ASCII, Latin, CJK and kana, the CP932 extras,
    /// supplementary characters, unpaired surrogates and anything at all, in runs.
    std::u16string wide(int maxUnits) {
        std::u16string text;
        const int target = pick(0, maxUnits);
        while (static_cast<int>(text.size()) < target) {
            const int kind = pick(0, 9);
            for (int n = runLength(); n > 0; --n) {
                switch (kind) {
                case 0:
                case 1:
                    text += static_cast<char16_t>(pick(0x00, 0x7F));
                    break;
                case 2:
                    text += static_cast<char16_t>(pick(0x80, 0x7FF));
                    break;
                case 3:
                    text += static_cast<char16_t>(pick(0xA0, 0xFF));
                    break;
                case 4:
                    text += static_cast<char16_t>(pick(0, 1) == 0 ? pick(0x3000, 0x30FF) : pick(0x4E00, 0x9FFF));
                    break;
                case 5:
                    text += static_cast<char16_t>(pick(0, 3) == 0 ? pick(0x00, 0x7F) : pick(0x4E00, 0x9FFF));
                    break;
                case 6: {
                    const std::uint32_t offset = static_cast<std::uint32_t>(pick(0, 0xFFFFF));
                    text += static_cast<char16_t>(0xD800 + (offset >> 10));
                    text += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
                    break;
                }
                case 7:
                    text += static_cast<char16_t>(pick(0, 4) == 0 ? pick(0xD800, 0xDFFF) : pick(0x20, 0x7E));
                    break;
                case 8: {
                    constexpr char16_t Notable[] = {0x0080, 0x00A5, 0x203E, 0xF8F0, 0xF8F3, 0xFFFD, 0x30FB,
                                                     0x0081, 0x20AC, 0xFF61, 0xFF9F, 0x0800, 0xFFFF, 0xE000};
                    text += Notable[pick(0, static_cast<int>(std::size(Notable)) - 1)];
                    break;
                }
                default:
                    text += static_cast<char16_t>(pick(0x0000, 0xFFFF));
                    break;
                }
            }
        }
        return text;
    }

    /// Returns a byte text of up to `maxBytes` bytes: ASCII, well-formed UTF-8 of every length (the
    /// narrow ranges after E0, ED, F0 and F4 both kept and broken), cut and stray sequences, double-byte
    /// pairs and anything at all, in runs.
    std::string narrow(int maxBytes) {
        std::string text;
        const int target = pick(0, maxBytes);
        while (static_cast<int>(text.size()) < target) {
            const int kind = pick(0, 11);
            for (int n = runLength(); n > 0; --n) {
                switch (kind) {
                case 0:
                case 1:
                    text += static_cast<char>(pick(0x00, 0x7F));
                    break;
                case 2:
                    appendCodePoint(text, static_cast<std::uint32_t>(pick(0x80, 0x7FF)));
                    break;
                case 3:
                    appendCodePoint(text, static_cast<std::uint32_t>(pick(0x3000, 0x9FFF)));
                    break;
                case 4:
                    if (pick(0, 2) == 0) {
                        text += static_cast<char>(pick(0x30, 0x39));
                    } else {
                        appendCodePoint(text, static_cast<std::uint32_t>(pick(0x3000, 0x9FFF)));
                    }
                    break;
                case 5:
                    appendCodePoint(text, static_cast<std::uint32_t>(pick(0x10000, 0x10FFFF)));
                    break;
                case 6: {
                    // Around the edges of the narrow ranges: E0 A0/9F, ED 9F/A0, F0 90/8F, F4 8F/90.
                    constexpr unsigned char Leads[] = {0xE0, 0xED, 0xF0, 0xF4, 0xC0, 0xC1, 0xC2, 0xF5, 0xFF};
                    text += static_cast<char>(Leads[pick(0, static_cast<int>(std::size(Leads)) - 1)]);
                    for (int k = pick(0, 3); k > 0; --k) {
                        text += static_cast<char>(pick(0x80, 0xBF));
                    }
                    break;
                }
                case 7: {
                    // A sequence cut short.
                    const int lead = pick(0xC2, 0xF4);
                    text += static_cast<char>(lead);
                    const int tail = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
                    for (int k = pick(0, tail - 1); k > 0; --k) {
                        text += static_cast<char>(pick(0x80, 0xBF));
                    }
                    break;
                }
                case 8:
                    text += static_cast<char>(pick(0x80, 0xBF));
                    break;
                case 9: {
                    const int lead = pick(0, 1) == 0 ? pick(0x81, 0x9F) : pick(0xE0, 0xFC);
                    text += static_cast<char>(lead);
                    text += static_cast<char>(pick(0, 5) == 0 ? pick(0x00, 0xFF) : pick(0x40, 0xFC));
                    break;
                }
                case 10:
                    text += static_cast<char>(pick(0xA1, 0xFE));
                    break;
                default:
                    text += static_cast<char>(pick(0x00, 0xFF));
                    break;
                }
            }
        }
        return text;
    }

private:
    static void appendCodePoint(std::string& text, std::uint32_t codePoint) {
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            codePoint = 0xFFFD;
        }
        if (codePoint < 0x80) {
            text += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            text += static_cast<char>(0xC0 | (codePoint >> 6));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            text += static_cast<char>(0xE0 | (codePoint >> 12));
            text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (codePoint >> 18));
            text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }

    std::mt19937 mEngine;
};

constexpr int LongTextUnits = 1500;
constexpr int LongTexts = 120;
constexpr std::size_t Slack = 64;
constexpr char NarrowGuard = '\x5A';
constexpr char16_t WideGuard = u'\xA55A';

class LongTextEquivalence : public testing::TestWithParam<const char*> {
protected:
    const CodePage::Charset& charset() const { return CodePage::charsetNamed(GetParam()); }

    void expectSameNarrow(CodePage::detail::ReferenceConversion& reference, std::u16string_view text) {
        const auto expected = reference.toNarrow(text);
        ASSERT_TRUE(expected.has_value());
        const auto actual = narrowOf(charset(), text);
        ASSERT_TRUE(actual.has_value());
        ASSERT_EQ(*actual, *expected) << "text " << dumpUnits(text) << "\n fast " << dumpBytes(*actual)
                                      << "\n reference " << dumpBytes(*expected);
        // With room to spare the result is the same, and nothing lands past it.
        std::vector<char> roomy(expected->size() + Slack, NarrowGuard);
        const CodePage::Result result = CodePage::toNarrow(charset(), text, roomy.data(), roomy.size());
        ASSERT_EQ(result.status, CodePage::Status::Ok);
        ASSERT_EQ(std::string(roomy.data(), result.count), *expected) << dumpUnits(text);
        for (std::size_t i = result.count; i < roomy.size(); ++i) {
            ASSERT_EQ(roomy[i], NarrowGuard) << "byte " << i << " of " << dumpUnits(text);
        }
    }

    void expectSameWide(CodePage::detail::ReferenceConversion& reference, std::string_view text) {
        const auto expected = reference.toWide(text);
        ASSERT_TRUE(expected.has_value());
        const auto actual = wideOf(charset(), text);
        ASSERT_TRUE(actual.has_value());
        ASSERT_EQ(*actual, *expected) << "text " << dumpBytes(text) << "\n fast " << dumpUnits(*actual)
                                      << "\n reference " << dumpUnits(*expected);
        std::vector<char16_t> roomy(expected->size() + Slack, WideGuard);
        const CodePage::Result result = CodePage::toWide(charset(), text, roomy.data(), roomy.size());
        ASSERT_EQ(result.status, CodePage::Status::Ok);
        ASSERT_EQ(std::u16string(roomy.data(), result.count), *expected) << dumpBytes(text);
        for (std::size_t i = result.count; i < roomy.size(); ++i) {
            ASSERT_EQ(roomy[i], WideGuard) << "unit " << i << " of " << dumpBytes(text);
        }
    }
};

TEST_P(LongTextEquivalence, LongWideTextsInRuns) {
    CodePage::detail::ReferenceConversion reference(charset());
    RunMaker maker(20250101);
    for (int round = 0; round < LongTexts; ++round) {
        const std::u16string text = maker.wide(LongTextUnits);
        expectSameNarrow(reference, text);
        // What the fast path wrote is realistic narrow text of this set; it must decode the same way.
        if (const auto narrow = narrowOf(charset(), text)) {
            expectSameWide(reference, *narrow);
        }
    }
}

TEST_P(LongTextEquivalence, LongNarrowTextsInRuns) {
    CodePage::detail::ReferenceConversion reference(charset());
    RunMaker maker(20250102);
    for (int round = 0; round < LongTexts; ++round) {
        expectSameWide(reference, maker.narrow(2 * LongTextUnits));
    }
}

TEST_P(LongTextEquivalence, OneShortOfALongTextIsTooSmallAndLeavesTheRestAlone) {
    RunMaker maker(20250103);
    for (int round = 0; round < LongTexts; ++round) {
        const std::u16string wide = maker.wide(LongTextUnits);
        const CodePage::Result narrowNeed = CodePage::measureNarrow(charset(), wide);
        ASSERT_EQ(narrowNeed.status, CodePage::Status::Ok);
        if (narrowNeed.count > 0) {
            std::vector<char> out(narrowNeed.count - 1 + Slack, NarrowGuard);
            const CodePage::Result result = CodePage::toNarrow(charset(), wide, out.data(), narrowNeed.count - 1);
            ASSERT_EQ(result.status, CodePage::Status::OutputTooSmall) << dumpUnits(wide);
            for (std::size_t i = narrowNeed.count - 1; i < out.size(); ++i) {
                ASSERT_EQ(out[i], NarrowGuard) << "byte " << i << " of " << dumpUnits(wide);
            }
        }
        const std::string narrow = maker.narrow(2 * LongTextUnits);
        const CodePage::Result wideNeed = CodePage::measureWide(charset(), narrow);
        ASSERT_EQ(wideNeed.status, CodePage::Status::Ok);
        if (wideNeed.count > 0) {
            std::vector<char16_t> out(wideNeed.count - 1 + Slack, WideGuard);
            const CodePage::Result result = CodePage::toWide(charset(), narrow, out.data(), wideNeed.count - 1);
            ASSERT_EQ(result.status, CodePage::Status::OutputTooSmall) << dumpBytes(narrow);
            for (std::size_t i = wideNeed.count - 1; i < out.size(); ++i) {
                ASSERT_EQ(out[i], WideGuard) << "unit " << i << " of " << dumpBytes(narrow);
            }
        }
    }
}

TEST_P(LongTextEquivalence, JoinedPiecesConvertAsTheirConversionsJoined) {
    // Long enough for every per-lane count in the measures to be flushed several times; each piece ends
    // in ASCII, so no character, ill-formed piece or surrogate pair spans a join.
    constexpr std::size_t WideUnits = 300000;
    constexpr std::size_t NarrowBytes = 100000;
    RunMaker maker(20250104);
    std::u16string wide;
    std::string expectedNarrow;
    while (wide.size() < WideUnits) {
        const std::u16string piece = maker.wide(LongTextUnits) + u'.';
        const auto narrow = narrowOf(charset(), piece);
        ASSERT_TRUE(narrow.has_value());
        wide += piece;
        expectedNarrow += *narrow;
    }
    const auto narrow = narrowOf(charset(), wide);
    ASSERT_TRUE(narrow.has_value());
    ASSERT_TRUE(*narrow == expectedNarrow) << "the joined text converts differently";

    std::string bytes;
    std::u16string expectedWide;
    while (bytes.size() < NarrowBytes) {
        const std::string piece = maker.narrow(2 * LongTextUnits) + '.';
        const auto decoded = wideOf(charset(), piece);
        ASSERT_TRUE(decoded.has_value());
        bytes += piece;
        expectedWide += *decoded;
    }
    const auto decoded = wideOf(charset(), bytes);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_TRUE(*decoded == expectedWide) << "the joined bytes decode differently";
}

TEST_P(LongTextEquivalence, MixedTextsWithEveryKindEveryOtherCharacterOrFewer) {
    // ASCII with one other character every second, third or fourth place: the block paths take such
    // text sixteen bytes or units at a time, so each kind sits at every offset of a block.
    const std::u16string Others[] = {u"\u00E9", u"\u00E9\u00FC\u00B0\u00B5", u"\u0394\u0436\u05D0",
                                     u"\u3042\u9732\u5149", u"\uFF71\uFF9F", u"\u20AC\u0081\u00A5",
                                     u"\U0001F600", u"\xD800", u"\u0800\uFFFF\uE000"};
    CodePage::detail::ReferenceConversion reference(charset());
    const std::u16string_view ascii = u"Exposure 10000 us on camera01, gain 100 %; ";
    for (const std::u16string& others : Others) {
        for (std::size_t every = 2; every <= 4; ++every) {
            SCOPED_TRACE(dumpUnits(others) + " every " + std::to_string(every));
            std::u16string text;
            for (std::size_t index = 0, other = 0; text.size() < 700; ++index) {
                if (index % every == every - 1) {
                    // A pair counts as one character here.
                    const bool pair = (others[other % others.size()] & 0xFC00) == 0xD800 && others.size() > 1 &&
                                      (others[(other + 1) % others.size()] & 0xFC00) == 0xDC00;
                    text += others[other++ % others.size()];
                    if (pair) text += others[other++ % others.size()];
                } else {
                    text += ascii[index % ascii.size()];
                }
            }
            expectSameNarrow(reference, text);
            if (const auto narrow = narrowOf(charset(), text)) {
                expectSameWide(reference, *narrow);
            }
        }
    }
}

TEST_P(LongTextEquivalence, AsciiAndTwoByteCharactersMixedAtRandom) {
    // Each character ASCII or not by a coin toss, so that the blocks of mixed text meet every pattern of
    // the two (the shuffle paths pick their packing by it), with an occasional longer character.
    const std::u16string_view Others = u"\u00E9\u00FC\u00B0\u00B5\u0394\u0436\u07FF\u0080";
    CodePage::detail::ReferenceConversion reference(charset());
    std::mt19937 engine(13);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::u16string text;
        while (text.size() < 3000) {
            const unsigned pick = engine() % 64;
            if (pick < 32) {
                text += static_cast<char16_t>(0x20 + engine() % 0x5F);
            } else if (pick < 63) {
                text += Others[engine() % Others.size()];
            } else {
                text += u'\u3042';
            }
        }
        expectSameNarrow(reference, text);
        if (const auto narrow = narrowOf(charset(), text)) {
            expectSameWide(reference, *narrow);
        }
    }
}

TEST_P(LongTextEquivalence, OddBytesAndUnitsAtEveryOffsetAroundBlockEdges) {
    // A byte or unit that breaks a block's pattern (malformed, stray, cut off, a lead without its trail)
    // at each offset of the first three blocks of mixed text, where a block must hand over to the exact
    // steps and take over again after them.
    const std::string Odd[] = {"\x80", "\xBF", "\xC0", "\xC1", "\xC2", "\xDF", "\xE0", "\xE0\x80", "\xE0\xA0",
                               "\xED\xA0\x80", "\xEF\xBF", "\xF0\x90\x80\x80", "\xF4\x90", "\xF5", "\xFF",
                               "\x81", "\x82", "\x9F\x40", "\xA0", "\xE0\x7F", "\xFC\xFC", "\x00"};
    const std::u16string OddUnits[] = {u"\xD800", u"\xDC00", u"\xDBFF\xDFFF", u"\u0080", u"\uFFFD", u"\uF8F0"};
    CodePage::detail::ReferenceConversion reference(charset());
    std::u16string mixed;
    for (std::size_t index = 0; mixed.size() < 120; ++index) {
        mixed += index % 2 == 1 ? (index % 4 == 1 ? u'\u00E9' : u'\u3042') : static_cast<char16_t>(u'a' + index % 26);
    }
    const auto mixedNarrow = narrowOf(charset(), mixed);
    ASSERT_TRUE(mixedNarrow.has_value());
    for (std::size_t offset = 0; offset < 50; ++offset) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        for (const std::string& odd : Odd) {
            std::string text = *mixedNarrow;
            text.insert(std::min(offset, text.size()), odd);
            expectSameWide(reference, text);
        }
        for (const std::u16string& odd : OddUnits) {
            std::u16string text = mixed;
            text.insert(std::min(offset, text.size()), odd);
            expectSameNarrow(reference, text);
        }
    }
}

TEST_P(LongTextEquivalence, DoubleByteOddBytesAtEveryOffsetOfLongMixedText) {
    // Double-byte text is decoded 64 bytes at a time, and packed by shuffles only where enough text
    // follows, so the odd bytes go into a text long enough for that, at every offset of its first
    // blocks: a lead byte as a block's last byte, a lead without a trail, trail bytes that fit no lead,
    // pairs no character has, half-width katakana and the Windows extras 0x80, 0xA0 and 0xFD-0xFF.
    const std::string Odd[] = {"\x81",     "\x81\x20", "\x81\x7F", "\x82\xFD", "\x85\x40", "\xEB\x40",
                               "\xFC\xFC", "\xB1",     "\xDF\xA1", "\x80",     "\xA0",     "\xFD",
                               "\xFE",     "\xFF",     "\x83\x5C\x5C", "\x88\x9F\x88"};
    CodePage::detail::ReferenceConversion reference(charset());
    const std::u16string_view ascii = u"Exposure 10000 us on camera01, gain 100 %; ";
    const std::u16string_view others = u"\u9732\u5149\u6642\u9593\u30B2\u30A4\u30F3\u8A2D\u5B9A";
    std::u16string mixed;
    for (std::size_t index = 0; mixed.size() < 400; ++index) {
        mixed += index % 2 == 1 ? others[(index / 2) % others.size()] : ascii[index % ascii.size()];
    }
    const auto mixedNarrow = narrowOf(charset(), mixed);
    ASSERT_TRUE(mixedNarrow.has_value());
    for (std::size_t offset = 0; offset < 200; ++offset) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        for (const std::string& odd : Odd) {
            std::string text = *mixedNarrow;
            text.insert(std::min(offset, text.size()), odd);
            expectSameWide(reference, text);
        }
    }
    // Cut at every length: a pair split by the end leaves its lead byte alone there.
    for (std::size_t length = 180; length <= mixedNarrow->size(); ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        expectSameWide(reference, std::string_view(*mixedNarrow).substr(0, length));
    }
}

TEST_P(LongTextEquivalence, DoubleByteOddUnitsAtEveryOffsetOfLongMixedText) {
    // The other way, eight units a shuffle: units without an exact byte, half-width katakana, the
    // extras' units and unpaired surrogates at every offset of long mixed text.
    const std::u16string OddUnits[] = {u"\xD800", u"\xDC00", u"\u00E9", u"\u00A5", u"\uFF71\uFF9F",
                                       u"\u0080",  u"\uF8F0", u"\uF8F3", u"\uE000", u"\U0001F600"};
    CodePage::detail::ReferenceConversion reference(charset());
    const std::u16string_view ascii = u"Exposure 10000 us on camera01, gain 100 %; ";
    const std::u16string_view others = u"\u9732\u5149\u6642\u9593\u30B2\u30A4\u30F3\u8A2D\u5B9A";
    std::u16string mixed;
    for (std::size_t index = 0; mixed.size() < 120; ++index) {
        mixed += index % 2 == 1 ? others[(index / 2) % others.size()] : ascii[index % ascii.size()];
    }
    for (std::size_t offset = 0; offset < 60; ++offset) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        for (const std::u16string& odd : OddUnits) {
            std::u16string text = mixed;
            text.insert(std::min(offset, text.size()), odd);
            expectSameNarrow(reference, text);
        }
    }
    for (std::size_t length = 0; length <= mixed.size(); ++length) {
        expectSameNarrow(reference, std::u16string_view(mixed).substr(0, length));
    }
}

TEST_P(LongTextEquivalence, DoubleByteLongMixedTextIntoEveryTooSmallBuffer) {
    // The block paths write whole vectors a block at a time, past the units or bytes they count: into a
    // buffer of any size too small, every block that starts near its end must leave what follows alone.
    const std::u16string_view ascii = u"Exposure 10000 us on camera01, gain 100 %; ";
    const std::u16string_view others = u"\u9732\u5149\u6642\u9593\u30B2\u30A4\u30F3\u8A2D\u5B9A";
    for (std::size_t every = 2; every <= 4; every += 2) {
        std::u16string wide;
        for (std::size_t index = 0; wide.size() < 600; ++index) {
            wide += index % every == every - 1 ? others[(index / every) % others.size()] : ascii[index % ascii.size()];
        }
        const auto narrow = narrowOf(charset(), wide);
        ASSERT_TRUE(narrow.has_value());
        const std::size_t narrowNeed = CodePage::measureNarrow(charset(), wide).count;
        for (std::size_t capacity = 0; capacity < narrowNeed; ++capacity) {
            std::vector<char> out(capacity + Slack, NarrowGuard);
            const CodePage::Result result = CodePage::toNarrow(charset(), wide, out.data(), capacity);
            ASSERT_EQ(result.status, CodePage::Status::OutputTooSmall) << "capacity " << capacity;
            for (std::size_t i = capacity; i < out.size(); ++i) {
                ASSERT_EQ(out[i], NarrowGuard) << "byte " << i << " of capacity " << capacity << ", every " << every;
            }
        }
        const std::size_t wideNeed = CodePage::measureWide(charset(), *narrow).count;
        for (std::size_t capacity = 0; capacity < wideNeed; ++capacity) {
            std::vector<char16_t> out(capacity + Slack, WideGuard);
            const CodePage::Result result = CodePage::toWide(charset(), *narrow, out.data(), capacity);
            ASSERT_EQ(result.status, CodePage::Status::OutputTooSmall) << "capacity " << capacity;
            for (std::size_t i = capacity; i < out.size(); ++i) {
                ASSERT_EQ(out[i], WideGuard) << "unit " << i << " of capacity " << capacity << ", every " << every;
            }
        }
    }
}

// The core sets, the double-byte sets the table path takes (JOHAB without the ASCII fast path) and one
// that stays with iconv.
const char* const LongTextCharsets[] = {"UTF-8", "ANSI_X3.4-1968", "CP1252", "CP932", "SHIFT_JIS",
                                        "EUC-KR",  "GBK",            "BIG5",   "JOHAB", "EUC-JP"};

INSTANTIATE_TEST_SUITE_P(Charsets, LongTextEquivalence, testing::ValuesIn(LongTextCharsets),
                         CodePageTest::charsetTestName);

TEST(Utf8UniformTexts, CountsHoldWhereEveryBlockFillsTheSameLanes) {
    // The measures keep per-lane counts that are flushed before they can overflow; periodic texts
    // put the same kind of byte or unit into the same lane block after block, which fills them fastest.
    const std::u16string Cycles[] = {u"\u00E9", u"a\u00E9", u"ab\u00E9", u"\u3042", u"a\u3042",
                                     u"\U0001F600", u"a\U0001F600", u"\u0800", u"\uD7FF",
                                     u"\U00010000", u"\U0010FFFF", u"\u00E9\u3042\U0001F600a"};
    constexpr std::size_t Units = 300000;
    const CodePage::Charset& charset = CodePage::charsetNamed("UTF-8");
    for (const std::u16string& cycle : Cycles) {
        SCOPED_TRACE(dumpUnits(cycle));
        const auto cycleBytes = narrowOf(charset, cycle);
        ASSERT_TRUE(cycleBytes.has_value());
        std::u16string wide;
        std::string expected;
        while (wide.size() < Units) {
            wide += cycle;
            expected += *cycleBytes;
        }
        const auto narrow = narrowOf(charset, wide);
        ASSERT_TRUE(narrow.has_value());
        ASSERT_TRUE(*narrow == expected);
        const auto back = wideOf(charset, *narrow);
        ASSERT_TRUE(back.has_value());
        ASSERT_TRUE(*back == wide);
    }
}

TEST(Utf8WindowEquivalence, EveryFourBytesOfRepresentativeBytesAcrossABlockBoundary) {
    // The UTF-8 paths look at most three bytes back, and within a byte's range class (as the table of
    // well-formed sequences draws them) every byte acts alike; so four-byte windows of one byte per
    // class edge, put at each offset around a block boundary, cover every case.
    constexpr unsigned char Representatives[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                                 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                                 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    constexpr std::size_t Count = std::size(Representatives);
    const CodePage::Charset& charset = CodePage::charsetNamed("UTF-8");
    CodePage::detail::ReferenceConversion reference(charset);
    std::size_t round = 0;
    for (std::size_t a = 0; a < Count; ++a) {
        for (std::size_t b = 0; b < Count; ++b) {
            for (std::size_t c = 0; c < Count; ++c) {
                for (std::size_t d = 0; d < Count; ++d, ++round) {
                    const std::string window = {static_cast<char>(Representatives[a]), static_cast<char>(Representatives[b]),
                                                static_cast<char>(Representatives[c]), static_cast<char>(Representatives[d])};
                    const auto decoded = reference.toWide(window);
                    ASSERT_TRUE(decoded.has_value());
                    // ASCII around the window ends whatever it left open the same way the text's end does.
                    const std::size_t before = 13 + round % 4;
                    const std::string text = std::string(before, 'a') + window + std::string(20, 'b');
                    const std::u16string expected = std::u16string(before, u'a') + *decoded + std::u16string(20, u'b');
                    const auto actual = wideOf(charset, text);
                    ASSERT_TRUE(actual.has_value());
                    ASSERT_EQ(*actual, expected) << "text " << dumpBytes(text);
                }
            }
        }
    }
}

class DoubleByteEquivalence : public testing::TestWithParam<const char*> {};

TEST_P(DoubleByteEquivalence, EveryTwoByteSequenceAndEveryUnit) {
    const CodePage::Charset& charset = CodePage::charsetNamed(GetParam());
    CodePage::detail::ReferenceConversion reference(charset);
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const std::string text = {static_cast<char>(first), static_cast<char>(second)};
            const auto expected = reference.toWide(text);
            ASSERT_TRUE(expected.has_value());
            const auto actual = wideOf(charset, text);
            ASSERT_TRUE(actual.has_value());
            ASSERT_EQ(*actual, *expected) << "text " << dumpBytes(text);
        }
    }
    for (int unit = 0; unit < 0x10000; ++unit) {
        const std::u16string text(1, static_cast<char16_t>(unit));
        const auto expected = reference.toNarrow(text);
        ASSERT_TRUE(expected.has_value());
        const auto actual = narrowOf(charset, text);
        ASSERT_TRUE(actual.has_value());
        ASSERT_EQ(*actual, *expected) << "unit " << dumpUnits(text);
    }
}

// CP932 and SHIFT_JIS have theirs in reference_equivalence_test.
const char* const MoreDoubleByteCharsets[] = {"EUC-KR", "GBK", "BIG5", "CP949", "JOHAB"};

INSTANTIATE_TEST_SUITE_P(Charsets, DoubleByteEquivalence, testing::ValuesIn(MoreDoubleByteCharsets),
                         CodePageTest::charsetTestName);

}  // namespace
