// The JSON conversions beside jsoncpp alone: parseParamText of a 4 KiB parameter text against
// Json::Reader on the same narrow text, toStyledText of a 40-key settings document against StyledWriter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include "orvane/codepage/code_page.h"
#include "orvane/convert/json_conversion.h"
#include "orvane/convert/text_conversion.h"
#include "ratio_report.h"

// The classic reader and writer are deprecated in newer jsoncpp; they are what the bridge uses.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Times JSON parsing and styled writing through OrvaneIFCli against the same work done by jsoncpp
// directly, and pairs the timings as ratio rows. The parse benches all start from paramText and
// the styling ones from settingsDocument, so both sides of a ratio work on equal content. Inputs
// are built before the timed loops, while results are created and destroyed inside them.
// registerJsonBenches gives each function its benchmark name and declares rows that refer to those
// names. It runs during static initialisation through Registered, so names and rows exist before
// the report is evaluated.
constexpr std::size_t ParamTextBytes = 4096;

/// Returns an inspection parameter text of about 4 KiB: regions of interest with numbers, flags, tags and
/// a comment, of the kind `startGrab` receives. ASCII but for one Japanese note.
std::string paramText() {
    std::string text = "{\n  \"recipe\": \"board-inspection-v7\",\n  \"note\": \"検査レシピ 7\",\n  \"regions\": [";
    // Stopping at 3696 bytes leaves 400 for what follows. A region takes under 140 bytes and the
    // closing members about 155, so the text stays below 4096 and only padding is left to add.
    for (int index = 0; text.size() < ParamTextBytes - 400; ++index) {
        char region[256];
        // A region is well under the 255 characters the buffer can hold. A longer format would be
        // cut off silently and break the JSON. Regions whose index is a multiple of 3, starting
        // with 0, are disabled.
        std::snprintf(region, sizeof region,
                      "%s\n    {\"name\": \"roi-%02d\", \"x\": %d, \"y\": %d, \"width\": 128, \"height\": 96, "
                      "\"threshold\": 0.%02d, \"enabled\": %s, \"tags\": [\"edge\", \"blob\"]}",
                      index == 0 ? "" : ",", index, 40 * index, 30 * index, 10 + index, index % 3 ? "true" : "false");
        text += region;
    }
    text += "\n  ],\n  \"lighting\": {\"ring\": 80, \"coaxial\": 35, \"strobeUs\": 120},\n"
            "  \"output\": {\"saveImages\": false, \"format\": \"png\", \"directory\": \"/var/lib/inspection\"}\n}\n";
    while (text.size() < ParamTextBytes) text.insert(text.size() - 2, " ");
    // The padding went in front of the last two characters, the closing brace and newline, where
    // JSON allows whitespace. The text is therefore still valid and exactly ParamTextBytes long,
    // which the throughput figures rely on.
    return text;
}

/// Returns a camera settings document of 40 members, as a runner's getCameraSetting answers.
Json::Value settingsDocument() {
    // jsoncpp keeps object members sorted by name, so the order of these assignments does not
    // affect the written text.
    Json::Value document(Json::objectValue);
    document["id"] = "camera01";
    document["model"] = "area-scan 5MP";
    document["serial"] = "SN-0042-7781";
    document["width"] = 2448;
    document["height"] = 2048;
    document["offsetX"] = 0;
    document["offsetY"] = 0;
    document["channels"] = 1;
    document["bitDepth"] = 8;
    document["sensorBits"] = 12;
    document["pixelFormat"] = "Mono8";
    document["frameRate"] = 30.0;
    document["exposure"] = 10000;
    document["exposureAuto"] = false;
    document["gain"] = 100;
    document["gainAuto"] = false;
    document["blackLevel"] = 4.5;
    document["gamma"] = 1.0;
    document["runMode"] = 0;
    document["triggerSource"] = "Line0";
    document["triggerActivation"] = "RisingEdge";
    document["triggerDelayUs"] = 0;
    document["triggerRate"] = 0;
    document["pattern"] = "ramp";
    document["poolSize"] = 4;
    document["grabbing"] = true;
    document["reverseX"] = false;
    document["reverseY"] = false;
    document["binningHorizontal"] = 1;
    document["binningVertical"] = 1;
    document["temperature"] = 41.25;
    document["linkSpeedMbps"] = 1000;
    document["packetSize"] = 8192;
    document["firmware"] = "2.4.1";
    document["userSetDefault"] = "Default";
    document["lutEnabled"] = false;
    // The nested array and object take the writers through their recursive handling as well as the
    // scalar cases.
    Json::Value roi(Json::arrayValue);
    for (const int value : {0, 0, 2448, 2048}) roi.append(value);
    document["roi"] = roi;
    Json::Value stats(Json::objectValue);
    stats["delivered"] = 123456;
    stats["late"] = 3;
    stats["dropped"] = 0;
    document["stats"] = stats;
    document["lastError"] = Json::Value(Json::nullValue);
    // Naming the type selects the unsigned 64-bit constructor. The value needs 47 bits, so a
    // 32-bit integer could not hold it.
    document["timestampNs"] = Json::Value::UInt64(123456789012345ULL);
    return document;
}

// The charset is pinned before the text is widened, so the preparation and the timed parsing run
// under the same one, whatever the process locale is.
void parseThroughBridge(benchmark::State& state) {
    const CodePage::ScopedThreadCharset pin(CodePage::charsetNamed("UTF-8"));
    const System::String text = OrvaneIFCli::toManagedText(paramText());
    for (auto _ : state) {
        // The document is also destroyed within the iteration, so the time covers freeing it, just
        // as in the reader benches.
        Json::Value document = OrvaneIFCli::parseParamText(text);
        benchmark::DoNotOptimize(document);
    }
    // Counts narrow UTF-8 bytes rather than UTF-16 units, so the rate compares directly with the
    // reader benches.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(ParamTextBytes));
}

// The baseline of the bounded parse row. It starts from text that is already narrow, so no
// conversion between encodings is timed.
void parseWithReader(benchmark::State& state) {
    const std::string text = paramText();
    for (auto _ : state) {
        // As the bridge does: a fresh reader and document for every text, comments collected.
        Json::Value document(Json::nullValue);
        Json::Reader reader;
        benchmark::DoNotOptimize(reader.parse(text.data(), text.data() + text.size(), document, true));
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(ParamTextBytes));
}

/// The reader on a fresh heap copy of the text each time, as the bridge parses a fresh narrow text: tells
/// the allocator's share of the difference from the conversion's.
void parseFreshCopyWithReader(benchmark::State& state) {
    const std::string text = paramText();
    for (auto _ : state) {
        // Declared before the reader so that it is destroyed after it, because the reader keeps
        // pointers into the text it parsed.
        const std::string copy(text.data(), text.size());
        Json::Value document(Json::nullValue);
        Json::Reader reader;
        benchmark::DoNotOptimize(reader.parse(copy.data(), copy.data() + copy.size(), document, true));
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(ParamTextBytes));
}

/// The bridge's conversion of the parameter text alone.
void narrowParamText(benchmark::State& state) {
    const CodePage::ScopedThreadCharset pin(CodePage::charsetNamed("UTF-8"));
    const System::String text = OrvaneIFCli::toManagedText(paramText());
    for (auto _ : state) {
        std::string narrow = OrvaneIFCli::toNarrowText(text);
        benchmark::DoNotOptimize(narrow.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(ParamTextBytes));
}

// The result stays a narrow string here. The cost of widening it shows only in
// styleForApplication.
void styleThroughBridge(benchmark::State& state) {
    const Json::Value document = settingsDocument();
    for (auto _ : state) {
        std::string text = OrvaneIFCli::toStyledText(document);
        benchmark::DoNotOptimize(text.data());
    }
}

void styleWithWriter(benchmark::State& state) {
    const Json::Value document = settingsDocument();
    for (auto _ : state) {
        // Built anew in each iteration, because a reused writer could keep its buffer's capacity
        // and hide part of the cost.
        Json::StyledWriter writer;
        std::string text = writer.write(document);
        benchmark::DoNotOptimize(text.data());
    }
}

// Times both steps of the answer, so its excess over styleThroughBridge is the share of
// toManagedText.
void styleForApplication(benchmark::State& state) {
    const CodePage::ScopedThreadCharset pin(CodePage::charsetNamed("UTF-8"));
    const Json::Value document = settingsDocument();
    for (auto _ : state) {
        System::String text = OrvaneIFCli::toManagedText(OrvaneIFCli::toStyledText(document));
        benchmark::DoNotOptimize(text.data());
    }
}

// Benchmarks and rows are joined only by their name strings. A misspelt name still compiles, but
// its lookup finds nothing and reads as "not run".
bool registerJsonBenches() {
    benchmark::RegisterBenchmark("Json/parse/bridge", parseThroughBridge);
    benchmark::RegisterBenchmark("Json/parse/reader", parseWithReader);
    benchmark::RegisterBenchmark("Json/parse/reader-fresh-copy", parseFreshCopyWithReader);
    benchmark::RegisterBenchmark("Json/parse/narrow-only", narrowParamText);
    benchmark::RegisterBenchmark("Json/styled/bridge", styleThroughBridge);
    benchmark::RegisterBenchmark("Json/styled/writer", styleWithWriter);
    benchmark::RegisterBenchmark("Json/styled/managed", styleForApplication);
    // The bound makes this row a goal. At 20 µs for the reader, the bridge may take up to 23 µs.
    // Rows declared without a bound are printed as details.
    OrvaneBench::compareTime("parseParamText, 4 KiB (UTF-8): bridge over Json::Reader::parse alone",
                             "Json/parse/bridge", "Json/parse/reader", OrvaneBench::atMost(1.15));
    OrvaneBench::compareTime("parseParamText, 4 KiB: bridge over Json::Reader::parse of a fresh copy of the text",
                             "Json/parse/bridge", "Json/parse/reader-fresh-copy");
    OrvaneBench::compareTime("toNarrowText of the 4 KiB parameter text alone over Json::Reader::parse",
                             "Json/parse/narrow-only", "Json/parse/reader");
    OrvaneBench::compareTime("toStyledText, 40-key settings: bridge over Json::StyledWriter alone",
                             "Json/styled/bridge", "Json/styled/writer", OrvaneBench::atMost(1.15));
    OrvaneBench::compareTime("getCameraSetting's text (toStyledText + toManagedText) over StyledWriter alone",
                             "Json/styled/managed", "Json/styled/writer");
    return true;
}

// The returned value carries no information; initialising this constant is what makes the
// registration run at startup.
[[maybe_unused]] const bool Registered = registerJsonBenches();

}  // namespace
