// Instructions per operation for the small operations, each beside its baseline: every operation runs a
// fixed number of times between callgrind's zeroing and dumping of its counters, and scripts/bench turns
// the dumps into a table. Counts do not move with the machine's load, as times on a shared machine do.
#include <langinfo.h>
#include <valgrind/callgrind.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "frame_event_routes.h"
#include "iconv_baseline.h"
#include "orvane/bridge/orvane_if_cli.h"
#include "orvane/codepage/code_page.h"
#include "orvane/convert/text_conversion.h"
#include "orvane_bench/bench_runner.h"
#include "plain_text_loop.h"

namespace {

using namespace OrvaneBench;

constexpr char16_t RunnerName[] = u"instruction-counts";
const std::string NarrowRunnerName = "instruction-counts";

/// Runs `operation` once to warm it up (first-use tables, the allocator's first chunk), then `iterations`
/// times between zeroing callgrind's counters and dumping them under `name`. The plan line on standard
/// output tells scripts/bench how many operations the dump holds. A template, so that the loop adds no
/// call of its own to the operation's count.
template <typename Operation>
void count(const std::string& name, long iterations, Operation&& operation) {
    operation();
    CALLGRIND_ZERO_STATS;
    for (long index = 0; index < iterations; ++index) operation();
    CALLGRIND_DUMP_STATS_AT(name.c_str());
    std::printf("op\t%s\t%ld\n", name.c_str(), iterations);
}

/// Declares a row of the table: the instructions of `measured` over those of `baseline`, with a bound on
/// that ratio (none: a detail).
void row(const std::string& figure, const std::string& measured, const std::string& baseline,
         std::optional<double> atMost = std::nullopt) {
    if (atMost) {
        std::printf("row\t%s\t%s\t%s\t%g\n", figure.c_str(), measured.c_str(), baseline.c_str(), *atMost);
    } else {
        std::printf("row\t%s\t%s\t%s\t-\n", figure.c_str(), measured.c_str(), baseline.c_str());
    }
}

constexpr long SmallIterations = 20000;
constexpr long TextIterations = 400;

void countFrameEvents() {
    // Runner threads convert in the global locale's code page; a UTF-8 one, as applications set.
    auto application = std::make_shared<PixelReader>();
    OrvaneIFCli::OrvaneIFCli facade(RunnerName, application);
    OrvaneIF::IOrvaneRunnerCallback& callback = benchRunnerNamed(NarrowRunnerName)->callback();
    RunnerFrame frame(Small.width, Small.height, Small.channels);
    PixelReader native;
    runOnAcquisitionThread([&] {
        std::uint32_t frameSeq = 0;
        count("FrameEvent/bridge", SmallIterations,
              [&] { callback.onGrabCompleted(CameraId, 7, frameSeq++, frame.image, ExtraData); });
        count("FrameEvent/native", SmallIterations,
              [&] { deliverNatively(native, CameraId, 7, frameSeq++, frame.image, ExtraData); });
    });
    facade.Dispose();
    row("Frame event (1 KiB): bridge over native route", "FrameEvent/bridge", "FrameEvent/native", 1.5);
}

void countShortTexts() {
    const std::u16string_view hundred =
        u"Exposure 10000 us on camera01, gain 100 %, trigger continuous; Exposure 10000 us on camera01, gain";
    const System::String wide(hundred);
    const std::string narrow = wide.toUtf8();
    count("Text/narrow/100/bridge", SmallIterations, [&] {
        std::string result = OrvaneIFCli::toNarrowText(wide);
        benchmark::DoNotOptimize(result.data());
    });
    count("Text/narrow/100/plain", SmallIterations, [&] {
        std::string result = narrowPlainly(wide.view());
        benchmark::DoNotOptimize(result.data());
    });
    count("Text/wide/100/bridge", SmallIterations, [&] {
        System::String result = OrvaneIFCli::toManagedText(narrow);
        benchmark::DoNotOptimize(result.data());
    });
    count("Text/wide/100/plain", SmallIterations, [&] {
        System::String result = widenPlainly(narrow);
        benchmark::DoNotOptimize(result.data());
    });
    count("Text/lookup/locale", SmallIterations, [] {
        const CodePage::Charset* charset = &CodePage::threadCharset();
        benchmark::DoNotOptimize(charset);
    });
    count("Text/lookup/nl_langinfo", SmallIterations, [] {
        const char* codeset = nl_langinfo(CODESET);
        benchmark::DoNotOptimize(codeset);
    });
    row("to narrow, 100 ASCII chars incl. locale look-up: bridge over plain loop", "Text/narrow/100/bridge",
        "Text/narrow/100/plain", 1.25);
    row("to UTF-16, 100 ASCII chars incl. locale look-up: bridge over plain loop", "Text/wide/100/bridge",
        "Text/wide/100/plain", 1.25);
    row("threadCharset() in the locale over nl_langinfo(CODESET)", "Text/lookup/locale", "Text/lookup/nl_langinfo",
        2.0);
}

/// Ignores frames: the settings round trip sends none.
class IdleApplication final : public OrvaneIFCli::IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String&, std::int32_t, std::int32_t, const OrvaneIFCli::ImageData&,
                         const System::String&) override {}
};

void countSettingsRoundTrip() {
    OrvaneIFCli::OrvaneIFCli facade(RunnerName, std::make_shared<IdleApplication>());
    OrvaneIF::IOrvaneRunner* runner = benchRunnerNamed(NarrowRunnerName);
    benchmark::DoNotOptimize(runner);
    const System::String managedId(u"camera01");
    const std::string cameraId("camera01");
    std::int32_t value = 1000;
    count("Ops/setExposure/bridge", SmallIterations,
          [&] { benchmark::DoNotOptimize(facade.setExposure(managedId, ++value)); });
    count("Ops/setExposure/runner", SmallIterations,
          [&] { benchmark::DoNotOptimize(runner->setExposure(cameraId, ++value)); });
    facade.Dispose();
    row("setExposure round trip: facade over a direct virtual call", "Ops/setExposure/bridge",
        "Ops/setExposure/runner");
}

/// Returns `units` units of ASCII text with every `every`-th character replaced by one of `others`.
std::u16string mixedText(std::size_t units, std::size_t every, std::u16string_view others) {
    const std::u16string_view ascii = u"Exposure 10000 us on camera01, gain 100 %, trigger continuous; ";
    std::u16string text;
    for (std::size_t index = 0; text.size() < units; ++index) {
        text.push_back(index % every == every - 1 ? others[(index / every) % others.size()]
                                                  : ascii[index % ascii.size()]);
    }
    return text;
}

void countLongTexts() {
    struct Case {
        const char* charset;
        const char* label;
        std::u16string text;
    };
    constexpr std::size_t Units = 1024;
    const Case cases[] = {
        {"UTF-8", "UTF-8/mixed1of2", mixedText(Units, 2, u"é")},
        {"CP1252", "CP1252/mixed1of2", mixedText(Units, 2, u"é")},
        {"CP932", "CP932/mixed1of2", mixedText(Units, 2, u"露光時間ゲイン設定画像保存")},
        {"CP932", "CP932/mixed1of4", mixedText(Units, 4, u"露光時間ゲイン設定画像保存")},
        {"UTF-8", "UTF-8/japanese", mixedText(Units, 1, u"露光時間を設定した。カメラの画像を保存する")},
    };
    for (const Case& textCase : cases) {
        const CodePage::ScopedThreadCharset pin(CodePage::charsetNamed(textCase.charset));
        IconvBaseline iconv(textCase.charset, Units);
        const System::String wide(textCase.text);
        const std::string narrow = iconv.narrow(iconv.toNarrow(textCase.text));
        const std::string name = std::string("Text/") + textCase.label + "/1Ki/";
        count(name + "narrow/bridge", TextIterations, [&] {
            std::string result = OrvaneIFCli::toNarrowText(wide);
            benchmark::DoNotOptimize(result.data());
        });
        count(name + "narrow/iconv", TextIterations, [&] { benchmark::DoNotOptimize(iconv.toNarrow(wide.view())); });
        count(name + "wide/bridge", TextIterations, [&] {
            System::String result = OrvaneIFCli::toManagedText(narrow);
            benchmark::DoNotOptimize(result.data());
        });
        count(name + "wide/iconv", TextIterations, [&] { benchmark::DoNotOptimize(iconv.toWide(narrow)); });
        row(std::string("to narrow, ") + textCase.label + " 1Ki chars: bridge over bare iconv", name + "narrow/bridge",
            name + "narrow/iconv");
        row(std::string("to UTF-16, ") + textCase.label + " 1Ki chars: bridge over bare iconv", name + "wide/bridge",
            name + "wide/iconv");
    }
}

}  // namespace

int main() {
    if (RUNNING_ON_VALGRIND == 0) {
        std::fprintf(stderr, "orvane_instruction_bench counts under callgrind: run scripts/bench --instructions\n");
        return 1;
    }
    std::setlocale(LC_CTYPE, "C.UTF-8");
    countFrameEvents();
    countShortTexts();
    countSettingsRoundTrip();
    countLongTexts();
    return 0;
}
