// Text conversion through the bridge: ASCII, Latin-1-range, mixed and Japanese texts to narrow and back in
// four code pages, beside bare iconv, a plain loop, and the locale look-up beside nl_langinfo alone.
#include <benchmark/benchmark.h>

#include <clocale>
#include <langinfo.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "iconv_baseline.h"
#include "orvane/codepage/code_page.h"
#include "orvane/convert/text_conversion.h"
#include "plain_text_loop.h"
#include "ratio_report.h"

namespace {

using OrvaneBench::atLeast;
using OrvaneBench::atMost;

/// Mixed texts interleave ASCII with one other character, every other or every fourth character: Western
/// names and units in ASCII settings text look like this (`é`), and Japanese words in such text (CP932).
enum class TextKind { Ascii, Latin1, Japanese, MixedHalf, MixedQuarter };

// One text kind in one character set. `charset` selects the converter and the pinned code page,
// while `label` goes into benchmark names and figures, so "ANSI_X3.4-1968" appears there as
// "ASCII".
struct TextCase {
    const char* charset;  // as iconv and the code-page layer name it
    const char* label;
    TextKind kind;
};

// Each character set with the texts it can represent exactly.
constexpr TextCase Cases[] = {
    {"UTF-8", "UTF-8", TextKind::Ascii},           {"UTF-8", "UTF-8", TextKind::Latin1},
    {"UTF-8", "UTF-8", TextKind::Japanese},        {"ANSI_X3.4-1968", "ASCII", TextKind::Ascii},
    {"CP1252", "CP1252", TextKind::Ascii},         {"CP1252", "CP1252", TextKind::Latin1},
    {"CP932", "CP932", TextKind::Ascii},           {"CP932", "CP932", TextKind::Japanese},
    {"UTF-8", "UTF-8", TextKind::MixedHalf},       {"UTF-8", "UTF-8", TextKind::MixedQuarter},
    {"CP1252", "CP1252", TextKind::MixedHalf},     {"CP1252", "CP1252", TextKind::MixedQuarter},
    {"CP932", "CP932", TextKind::MixedHalf},       {"CP932", "CP932", TextKind::MixedQuarter},
};

// `units` counts UTF-16 units, not narrow bytes: 1024 units of Latin-1-range text become 2048
// bytes in UTF-8 but 1024 in CP1252.
struct TextLength {
    const char* label;
    std::size_t units;
};

// registerCase tells the lengths apart by `units`, so the three must stay distinct: Short is left
// out for mixed texts, and Bulk alone carries targets.
constexpr TextLength Short{"16", 16};
constexpr TextLength Medium{"1Ki", 1024};
constexpr TextLength Bulk{"1Mi", 1024 * 1024};
constexpr TextLength Lengths[] = {Short, Medium, Bulk};

const char* kindName(TextKind kind) {
    switch (kind) {
    case TextKind::Ascii:
        return "ascii";
    case TextKind::Latin1:
        return "latin1";
    case TextKind::Japanese:
        return "japanese";
    case TextKind::MixedHalf:
        return "mixed1of2";
    case TextKind::MixedQuarter:
        return "mixed1of4";
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler can still
    // warn when a new kind lacks a case.
    return "?";
}

/// Returns the ASCII sentence with every `every`-th character replaced by the next of `others`.
std::u16string interleaved(std::size_t every, std::u16string_view others) {
    // The sentence has 63 units. Characters are replaced rather than inserted, so a round stays 63
    // long: 31 of them are replaced when `every` is 2, and 15 when it is 4.
    const std::u16string_view ascii = u"Exposure 10000 us on camera01, gain 100 %, trigger continuous; ";
    std::u16string cycle;
    // Counts replacements across rounds, so a later round goes on through `others` where the last
    // one stopped. With 13 others and `every` 2, 13 rounds make 819 units and 403 replacements,
    // exactly 31 passes through `others`.
    std::size_t next = 0;
    // Whole rounds of both, so the pattern repeats exactly.
    for (std::size_t round = 0; round < others.size(); ++round) {
        for (std::size_t index = 0; index < ascii.size(); ++index) {
            // Picks the last place of each group: indexes 3, 7, 11 and so on when `every` is 4.
            // `every` must not be zero. The count restarts with each round, so at a seam the ASCII
            // run is longer, two characters instead of one when `every` is 2.
            if (index % every == every - 1) {
                cycle.push_back(others[next++ % others.size()]);
            } else {
                cycle.push_back(ascii[index]);
            }
        }
    }
    return cycle;
}

/// The characters a mixed text puts between its ASCII ones in `charset`.
std::u16string_view mixedOthers(const char* charset) {
    // The string_view makes this a comparison of contents, not of pointers. Any character set but
    // CP932 gets `é`, so the UTF-8 mixed texts are Western ones too.
    return std::string_view(charset) == "CP932" ? std::u16string_view(u"露光時間ゲイン設定画像保存")
                                                : std::u16string_view(u"é");
}

/// Returns `units` UTF-16 units of the kind's text, repeated as needed.
std::u16string textOf(TextKind kind, std::size_t units, const char* charset = "UTF-8") {
    // `charset` matters to the two mixed kinds only. Whatever the kind, the cycle must end up
    // non-empty, or the fill loop below would never finish.
    std::u16string cycle;
    switch (kind) {
    case TextKind::Ascii:
        cycle = u"Exposure 10000 us on camera01, gain 100 %, trigger continuous; ";
        break;
    case TextKind::Latin1:
        // Every character of U+00A0 to U+00FF, none of them ASCII.
        for (char16_t unit = 0xA0; unit <= 0xFF; ++unit) cycle.push_back(unit);
        break;
    case TextKind::Japanese:
        // Kanji and kana with the ASCII digits and signs such texts carry.
        cycle = u"露光時間を10000マイクロ秒、ゲインを100%に設定した。カメラ7の画像を保存する。";
        break;
    case TextKind::MixedHalf:
        cycle = interleaved(2, mixedOthers(charset));
        break;
    case TextKind::MixedQuarter:
        cycle = interleaved(4, mixedOthers(charset));
        break;
    }
    std::u16string text;
    // The loop appends whole cycles and cuts the last to fit: 100 units of the 63-unit ASCII
    // sentence are 63 and then 37. A cut cannot split a character, since every character used here
    // is a single UTF-16 unit.
    text.reserve(units);
    while (text.size() < units) text.append(cycle, 0, units - text.size());
    return text;
}

/// A text in both forms, the narrow one as iconv makes it.
struct Sample {
    // `wide` is built first and the narrow form is derived from it by iconv, not by the bridge.
    // That gives the bridge benches an independent result to be checked against.
    Sample(const TextCase& textCase, std::size_t units) : wide(textOf(textCase.kind, units, textCase.charset)) {
        OrvaneBench::IconvBaseline iconv(textCase.charset, units);
        narrow = iconv.narrow(iconv.toNarrow(wide));
    }

    std::u16string wide;
    std::string narrow;
};

// Builds names such as "Text/narrow/UTF-8/ascii/16/bridge". The report's rows find their
// benchmarks by these strings, so a registration and its row must spell them alike.
std::string nameOf(const char* direction, const TextCase& textCase, const TextLength& length, const char* route) {
    return std::string("Text/") + direction + "/" + textCase.label + "/" + kindName(textCase.kind) + "/" +
           length.label + "/" + route;
}

// Counts the narrow bytes in both directions, so the throughput of narrowing and widening is on
// one scale. Call it after the timed loop, when the iteration count is complete.
void countBytes(benchmark::State& state, const Sample& sample) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sample.narrow.size()));
}

void narrowThroughBridge(benchmark::State& state, TextCase textCase, TextLength length) {
    const Sample sample(textCase, length.units);
    // toNarrowText takes no character set and uses the thread's, so the pin has to outlive both
    // the check and the timed loop.
    const CodePage::ScopedThreadCharset pin(CodePage::charsetNamed(textCase.charset));
    const System::String text(sample.wide);
    // Both routes must do the same work, so the results must agree before either is timed.
    if (OrvaneIFCli::toNarrowText(text) != sample.narrow) {
        // SkipWithError marks the run as failed but does not leave the function; the return does
        // that.
        state.SkipWithError("toNarrowText and iconv disagree");
        return;
    }
    for (auto _ : state) {
        // The string is made and destroyed inside the loop, so its storage is part of the measured
        // cost. DoNotOptimize keeps the compiler from dropping the unused result.
        std::string narrow = OrvaneIFCli::toNarrowText(text);
        benchmark::DoNotOptimize(narrow.data());
    }
    countBytes(state, sample);
}

void narrowThroughIconv(benchmark::State& state, TextCase textCase, TextLength length) {
    const Sample sample(textCase, length.units);
    const System::String text(sample.wide);
    // The converter is set up once, outside the loop, so only the conversion itself is timed.
    OrvaneBench::IconvBaseline iconv(textCase.charset, length.units);
    for (auto _ : state) benchmark::DoNotOptimize(iconv.toNarrow(text.view()));
    countBytes(state, sample);
}

// The plain loop is told no character set. registerCase therefore gives it ASCII text only, which
// takes one byte per character in every set of Cases.
void narrowPlainly(benchmark::State& state, TextCase textCase, TextLength length) {
    const Sample sample(textCase, length.units);
    const System::String text(sample.wide);
    for (auto _ : state) {
        std::string narrow = OrvaneBench::narrowPlainly(text.view());
        benchmark::DoNotOptimize(narrow.data());
    }
    countBytes(state, sample);
}

void wideThroughBridge(benchmark::State& state, TextCase textCase, TextLength length) {
    const Sample sample(textCase, length.units);
    const CodePage::ScopedThreadCharset pin(CodePage::charsetNamed(textCase.charset));
    // The input is iconv's narrow text and the expected result the original wide text, so this
    // also shows that the text survives the round trip.
    if (OrvaneIFCli::toManagedText(sample.narrow).view() != sample.wide) {
        state.SkipWithError("toManagedText and iconv disagree");
        return;
    }
    for (auto _ : state) {
        System::String wide = OrvaneIFCli::toManagedText(sample.narrow);
        benchmark::DoNotOptimize(wide.data());
    }
    countBytes(state, sample);
}

void wideThroughIconv(benchmark::State& state, TextCase textCase, TextLength length) {
    const Sample sample(textCase, length.units);
    OrvaneBench::IconvBaseline iconv(textCase.charset, length.units);
    for (auto _ : state) benchmark::DoNotOptimize(iconv.toWide(sample.narrow));
    countBytes(state, sample);
}

void widenPlainly(benchmark::State& state, TextCase textCase, TextLength length) {
    const Sample sample(textCase, length.units);
    for (auto _ : state) {
        System::String wide = OrvaneBench::widenPlainly(sample.narrow);
        benchmark::DoNotOptimize(wide.data());
    }
    countBytes(state, sample);
}

// The locale's own path: no pinned character set, the global locale's codeset as runner threads see it.
constexpr std::size_t LocaleTextUnits = 100;

// The locale belongs to the whole process. Each bench that depends on it sets it for itself, so
// its result does not hang on which other benches ran before.
void useUtf8Locale() { std::setlocale(LC_CTYPE, "C.UTF-8"); }

// The pin is taken before the loop, so the figure is the cost of threadCharset() alone, without
// that of pinning.
void lookUpPinned(benchmark::State& state) {
    const CodePage::ScopedThreadCharset pin(CodePage::charsetNamed("UTF-8"));
    for (auto _ : state) {
        const CodePage::Charset* charset = &CodePage::threadCharset();
        benchmark::DoNotOptimize(charset);
    }
}

void lookUpCodeset(benchmark::State& state) {
    useUtf8Locale();
    for (auto _ : state) {
        const char* codeset = nl_langinfo(CODESET);
        benchmark::DoNotOptimize(codeset);
    }
}

// The same loop as lookUpPinned but without a pin, so the answer has to come from the locale. Its
// row is held against lookUpCodeset, the bare query.
void lookUpLocale(benchmark::State& state) {
    useUtf8Locale();
    for (auto _ : state) {
        const CodePage::Charset* charset = &CodePage::threadCharset();
        benchmark::DoNotOptimize(charset);
    }
}

// Nothing is pinned here, so each timed call includes the locale look-up. Adding a pin would take
// out the very cost its row is meant to show.
void narrowInLocale(benchmark::State& state) {
    useUtf8Locale();
    const System::String text(textOf(TextKind::Ascii, LocaleTextUnits));
    for (auto _ : state) {
        std::string narrow = OrvaneIFCli::toNarrowText(text);
        benchmark::DoNotOptimize(narrow.data());
    }
}

void wideInLocale(benchmark::State& state) {
    useUtf8Locale();
    const System::String source(textOf(TextKind::Ascii, LocaleTextUnits));
    // Matches the locale set above, which makes the bridge read the bytes as UTF-8. The text is
    // ASCII, so 100 units give 100 bytes.
    const std::string text = source.toUtf8();
    for (auto _ : state) {
        System::String wide = OrvaneIFCli::toManagedText(text);
        benchmark::DoNotOptimize(wide.data());
    }
}

// The baseline of narrowInLocale: the same 100 units, with no locale set because the plain loop
// consults none.
void narrowHundredPlainly(benchmark::State& state) {
    const System::String text(textOf(TextKind::Ascii, LocaleTextUnits));
    for (auto _ : state) {
        std::string narrow = OrvaneBench::narrowPlainly(text.view());
        benchmark::DoNotOptimize(narrow.data());
    }
}

void widenHundredPlainly(benchmark::State& state) {
    const std::string text = System::String(textOf(TextKind::Ascii, LocaleTextUnits)).toUtf8();
    for (auto _ : state) {
        System::String wide = OrvaneBench::widenPlainly(text);
        benchmark::DoNotOptimize(wide.data());
    }
}

/// The speed-up the bulk text of a case must reach over bare iconv, if the targets name one.
std::optional<double> iconvGoal(const TextCase& textCase) {
    // A std::string, so that the comparison below is by contents and not by pointer.
    const std::string charset = textCase.charset;
    // Tested before the character set, so CP932's ASCII text gets 20 as well. What passes both
    // tests gets 4, for example UTF-8 Japanese or CP932 mixed text.
    if (textCase.kind == TextKind::Ascii) return 20.0;
    // CP932's Japanese text has no target beyond keeping up with iconv; its mixed texts do.
    if (charset == "CP932" && textCase.kind == TextKind::Japanese) return 1.0;
    return 4.0;
}

std::string figureOf(const char* direction, const TextCase& textCase, const TextLength& length, const char* over) {
    return std::string(direction) + ", " + textCase.label + ", " + kindName(textCase.kind) + " " + length.label +
           " chars: bridge speed over " + over;
}

// Registers both directions of one case at one length: a bridge and an iconv bench each, plus a
// plain one for ASCII, so six benchmarks for ASCII and four otherwise.
void registerCase(const TextCase& textCase, const TextLength& length) {
    const bool mixed = textCase.kind == TextKind::MixedHalf || textCase.kind == TextKind::MixedQuarter;
    // Mixed texts are about long texts with short runs; their short forms add nothing the others lack.
    if (mixed && length.units == Short.units) return;
    const bool ascii = textCase.kind == TextKind::Ascii;
    const bool bulk = length.units == Bulk.units;
    // Ties the three routes of a direction together, so that one loop body serves both. `name`
    // goes into benchmark names, `figure` into the report's text.
    struct Direction {
        const char* name;
        const char* figure;
        void (*bridge)(benchmark::State&, TextCase, TextLength);
        void (*iconv)(benchmark::State&, TextCase, TextLength);
        void (*plain)(benchmark::State&, TextCase, TextLength);
    };
    const Direction directions[] = {
        {"narrow", "to narrow", narrowThroughBridge, narrowThroughIconv, narrowPlainly},
        {"wide", "to UTF-16", wideThroughBridge, wideThroughIconv, widenPlainly},
    };
    for (const Direction& direction : directions) {
        // Each name is built once and used for both the registration and the rows, which keeps the
        // two in step.
        const std::string bridge = nameOf(direction.name, textCase, length, "bridge");
        const std::string iconv = nameOf(direction.name, textCase, length, "iconv");
        const std::string plain = nameOf(direction.name, textCase, length, "plain");
        benchmark::RegisterBenchmark(bridge.c_str(), direction.bridge, textCase, length);
        benchmark::RegisterBenchmark(iconv.c_str(), direction.iconv, textCase, length);
        if (ascii) benchmark::RegisterBenchmark(plain.c_str(), direction.plain, textCase, length);

        // Only bulk texts get a bound; at the shorter lengths the empty optional turns the row
        // into a detail.
        const std::optional<double> goal = bulk ? iconvGoal(textCase) : std::nullopt;
        // The figure is iconv's time over the bridge's: 20 ms against 1 ms gives 20, which just
        // meets the ASCII goal.
        OrvaneBench::compareSpeed(figureOf(direction.figure, textCase, length, "bare iconv"), bridge, iconv,
                                  goal ? std::optional(atLeast(*goal)) : std::nullopt);
        // The plain bench also runs on 16-character ASCII text, but without a row in the report.
        if (ascii && length.units != Short.units) {
            // At least 0.5 means the bridge may take up to twice the plain loop's time on bulk
            // text.
            OrvaneBench::compareSpeed(figureOf(direction.figure, textCase, length, "plain loop"), bridge, plain,
                                      bulk ? std::optional(atLeast(0.5)) : std::nullopt);
        }
    }
}

// Returns a value only so that it can initialise a constant, which is what makes it run at
// start-up.
bool registerTextBenches() {
    for (const TextCase& textCase : Cases) {
        for (const TextLength& length : Lengths) registerCase(textCase, length);
    }
    // These names are repeated as literals in the rows below, so change both together.
    benchmark::RegisterBenchmark("Text/lookup/pinned", lookUpPinned);
    benchmark::RegisterBenchmark("Text/lookup/locale", lookUpLocale);
    benchmark::RegisterBenchmark("Text/lookup/nl_langinfo", lookUpCodeset);
    benchmark::RegisterBenchmark("Text/narrow/locale/ascii/100/bridge", narrowInLocale);
    benchmark::RegisterBenchmark("Text/narrow/locale/ascii/100/plain", narrowHundredPlainly);
    benchmark::RegisterBenchmark("Text/wide/locale/ascii/100/bridge", wideInLocale);
    benchmark::RegisterBenchmark("Text/wide/locale/ascii/100/plain", widenHundredPlainly);
    // The ratio is a time here, so lower is better: 125 ns for the bridge against 100 ns for the
    // plain loop just meets 1.25.
    OrvaneBench::compareTime("to narrow, 100 ASCII chars incl. locale look-up (UTF-8 locale): bridge over plain loop",
                             "Text/narrow/locale/ascii/100/bridge", "Text/narrow/locale/ascii/100/plain", atMost(1.25));
    OrvaneBench::compareTime("to UTF-16, 100 ASCII chars incl. locale look-up (UTF-8 locale): bridge over plain loop",
                             "Text/wide/locale/ascii/100/bridge", "Text/wide/locale/ascii/100/plain", atMost(1.25));
    OrvaneBench::compareTime("threadCharset() in the locale over nl_langinfo(CODESET)", "Text/lookup/locale",
                             "Text/lookup/nl_langinfo", atMost(2.0));
    // Without a target this is a detail. It reads as the look-up's share of the conversion: 0.1
    // would be a tenth of the call.
    OrvaneBench::compareTime("locale look-up alone over a 100-char toNarrowText", "Text/lookup/locale",
                             "Text/narrow/locale/ascii/100/bridge");
    // Relies on Cases[0] being UTF-8 with ASCII text, as the figure says; the name becomes
    // "Text/narrow/UTF-8/ascii/16/bridge", registered by the loop above. Reordering Cases would
    // change what this row and the next compare.
    OrvaneBench::compareTime("pinned look-up alone over a 16-char toNarrowText (UTF-8)", "Text/lookup/pinned",
                             nameOf("narrow", Cases[0], Short, "bridge"));
    OrvaneBench::compareTime("pinned look-up alone over a 16-char toManagedText (UTF-8)", "Text/lookup/pinned",
                             nameOf("wide", Cases[0], Short, "bridge"));
    return true;
}

// Initialising this constant registers everything before main runs, and so before any benchmark.
// Cases and Lengths are constexpr and therefore ready by then. Nothing reads the constant, hence
// the attribute.
[[maybe_unused]] const bool Registered = registerTextBenches();

}  // namespace
