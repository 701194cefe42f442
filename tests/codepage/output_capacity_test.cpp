// Tests the measure/convert contract: measuring gives the exact count, a buffer one unit short gives
// OutputTooSmall, and nothing is ever written past the capacity.
#include "conversion_test_support.h"

#include <string>
#include <vector>

namespace {

using CodePageTest::dumpBytes;
using CodePageTest::dumpUnits;

// Units added behind the capacity passed to a call. They belong to the vector, so a write of up to
// eight units past the capacity shows up as a changed guard value rather than touching foreign
// memory.
constexpr std::size_t GuardUnits = 8;
constexpr char NarrowGuard = '\x5A';
constexpr char16_t WideGuard = u'\xA55A';

class OutputCapacity : public testing::TestWithParam<const char*> {
protected:
    const CodePage::Charset& charset() const { return CodePage::charsetNamed(GetParam()); }
};

// The fixed seeds give the same texts on each run with a given standard library, so a failure can
// be repeated. The guard check starts at the capacity itself; what a failed call leaves below it
// is not examined.
TEST_P(OutputCapacity, OneShortIsTooSmallAndLeavesTheRestAlone) {
    CodePageTest::RandomWideText wideTexts(7);
    CodePageTest::RandomNarrowText narrowTexts(8);
    for (int round = 0; round < 1000; ++round) {
        const std::u16string wide = wideTexts.next();
        const CodePage::Result narrowNeed = CodePage::measureNarrow(charset(), wide);
        ASSERT_EQ(narrowNeed.status, CodePage::Status::Ok);
        // The generators can return an empty text, which needs no units, so there is no capacity
        // one below the need.
        if (narrowNeed.count > 0) {
            SCOPED_TRACE(dumpUnits(wide));
            // With a need of 5 the call is told 4, the vector holds 4 + 8 = 12 units, and indexes
            // 4 to 11 must still hold the guard.
            std::vector<char> out(narrowNeed.count - 1 + GuardUnits, NarrowGuard);
            const CodePage::Result result = CodePage::toNarrow(charset(), wide, out.data(), narrowNeed.count - 1);
            // EXPECT rather than ASSERT, so the guard units are still checked when the status is
            // wrong.
            EXPECT_EQ(result.status, CodePage::Status::OutputTooSmall);
            for (std::size_t i = narrowNeed.count - 1; i < out.size(); ++i) {
                ASSERT_EQ(out[i], NarrowGuard) << "byte " << i;
            }
        }

        const std::string narrow = narrowTexts.next();
        const CodePage::Result wideNeed = CodePage::measureWide(charset(), narrow);
        ASSERT_EQ(wideNeed.status, CodePage::Status::Ok);
        if (wideNeed.count > 0) {
            SCOPED_TRACE(dumpBytes(narrow));
            std::vector<char16_t> out(wideNeed.count - 1 + GuardUnits, WideGuard);
            const CodePage::Result result = CodePage::toWide(charset(), narrow, out.data(), wideNeed.count - 1);
            EXPECT_EQ(result.status, CodePage::Status::OutputTooSmall);
            for (std::size_t i = wideNeed.count - 1; i < out.size(); ++i) {
                ASSERT_EQ(out[i], WideGuard) << "unit " << i;
            }
        }
    }
}

// This is the other side of the one-short test: together they pin the measured count as the
// smallest capacity that succeeds.
TEST_P(OutputCapacity, ExactCapacityFitsAndMatchesTheMeasure) {
    CodePageTest::RandomWideText wideTexts(9);
    CodePageTest::RandomNarrowText narrowTexts(10);
    for (int round = 0; round < 1000; ++round) {
        const std::u16string wide = wideTexts.next();
        const CodePage::Result narrowNeed = CodePage::measureNarrow(charset(), wide);
        std::vector<char> narrowOut(narrowNeed.count + GuardUnits, NarrowGuard);
        // The capacity passed is the measured count, not the vector's larger size, so the call is
        // not told about the guard units.
        const CodePage::Result narrowDone =
            CodePage::toNarrow(charset(), wide, narrowOut.data(), narrowNeed.count);
        ASSERT_EQ(narrowDone.status, CodePage::Status::Ok) << dumpUnits(wide);
        ASSERT_EQ(narrowDone.count, narrowNeed.count) << dumpUnits(wide);
        // Index `count` is the first guard unit. It exists even for an empty text, because the
        // vector always has GuardUnits extra elements.
        EXPECT_EQ(narrowOut[narrowNeed.count], NarrowGuard);

        const std::string narrow = narrowTexts.next();
        const CodePage::Result wideNeed = CodePage::measureWide(charset(), narrow);
        std::vector<char16_t> wideOut(wideNeed.count + GuardUnits, WideGuard);
        const CodePage::Result wideDone = CodePage::toWide(charset(), narrow, wideOut.data(), wideNeed.count);
        ASSERT_EQ(wideDone.status, CodePage::Status::Ok) << dumpBytes(narrow);
        ASSERT_EQ(wideDone.count, wideNeed.count) << dumpBytes(narrow);
        EXPECT_EQ(wideOut[wideNeed.count], WideGuard);
    }
}

// A null buffer goes with a capacity of zero. One character needs room and must be refused, while
// an empty text needs none and must succeed.
TEST_P(OutputCapacity, NoRoomAtAllIsTooSmall) {
    EXPECT_EQ(CodePage::toNarrow(charset(), u"x", nullptr, 0).status, CodePage::Status::OutputTooSmall);
    EXPECT_EQ(CodePage::toWide(charset(), "x", nullptr, 0).status, CodePage::Status::OutputTooSmall);
    EXPECT_EQ(CodePage::toNarrow(charset(), u"", nullptr, 0).status, CodePage::Status::Ok);
    EXPECT_EQ(CodePage::toWide(charset(), "", nullptr, 0).status, CodePage::Status::Ok);
}

INSTANTIATE_TEST_SUITE_P(CoreCharsets, OutputCapacity, testing::ValuesIn(CodePageTest::CoreCharsets),
                         CodePageTest::charsetTestName);

}  // namespace
