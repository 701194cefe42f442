// The extra data's timestampNs as the grab tool reads it: the runners' frame lines and the texts that
// must give what the JSON reader gives.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <limits>
#include <memory>
#include <string>

#include "extra_data_stamp.h"
#include "orvane/system/string.h"

namespace {

using OrvaneGrab::extraDataTimestampNs;

std::int64_t stampOf(const std::string& utf8) { return extraDataTimestampNs(System::String::fromUtf8(utf8).view()); }

/// What the tool read before it had a scanner: the whole text through the JSON reader.
std::int64_t readerStampOf(const std::string& utf8) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    if (!reader->parse(utf8.data(), utf8.data() + utf8.size(), &document, nullptr) || !document.isObject()) return -1;
    const Json::Value& stamp = document["timestampNs"];
    return stamp.isIntegral() ? stamp.asInt64() : -1;
}

struct StampCase {
    const char* text;
    std::int64_t expected;  ///< negative: no stamp
};

TEST(ExtraDataStamp, ReadsTheStampOfEachTextAsTheJsonReaderDoes) {
    const StampCase cases[] = {
        // The virtual cameras' and the GenICam cameras' frame lines.
        {R"({"camera":"cam0","scan":7,"frame":41,"timestampNs":123456789,"exposure":10000,"gain":100,"trigger":"continuous"})", 123456789},
        {R"({"camera":"gige","scan":1,"frame":3,"timestampNs":98765432101234,"deviceTimestampNs":-5,"frameId":65404,"pixelFormat":"BayerRG8","bayer":"RG","incomplete":0,"timeouts":0,"underruns":0})", 98765432101234},
        {R"({"camera":"gige","scan":1,"frame":3,"deviceTimestampNs":7,"pixelFormat":"Mono8"})", -1},
        {R"({"camera":"gige","scan":1,"frame":3,"timestampNs":4242,"deviceTimestampNs":1798142400123456789,"frameId":65404,"pixelFormat":"Mono8","incomplete":0,"timeouts":0,"underruns":0})", 4242},
        // Spacing, order, repeats and other plain values.
        {" \t{ \"a\" : true , \"timestampNs\" :\r\n 42 , \"b\":null,\"c\":false }\n ", 42},
        {R"({"timestampNs":1,"timestampNs":2})", 2},
        {R"({"timestampNs":1,"timestampNs":"2"})", -1},
        {R"({"timestampNs":0})", 0},
        {R"({"timestampNs":-0})", 0},
        {R"({"timestampNs":-17})", -17},
        {R"({"timestampNs":999999999999999999})", 999999999999999999},
        {R"({})", -1},
        {R"({"timestampNs":null})", -1},
        {R"({"timestampNs":true})", -1},
        {R"({"timestampNs":"123"})", -1},
        {R"({"timestampns":5})", -1},
        // The 64-bit edges; past them the reader's reading (unsigned, double) is kept.
        {R"({"timestampNs":1234567890123456789})", 1234567890123456789},
        {R"({"timestampNs":9223372036854775807})", 9223372036854775807},
        {R"({"timestampNs":-9223372036854775807})", -9223372036854775807},
        {R"({"timestampNs":-9223372036854775808})", std::numeric_limits<std::int64_t>::min()},
        {R"({"big":9223372036854775808,"timestampNs":3})", 3},
        {R"({"big":-9223372036854775809,"timestampNs":4})", 4},
        {R"({"big":123456789012345678901234567890,"timestampNs":5})", 5},
        {R"({"timestampNs":99999999999999999999})", -1},
        // Left to the reader: fractions, exponents, escapes, nesting, other text.
        {R"({"timestampNs":5.0})", 5},
        {R"({"timestampNs":5.5})", -1},
        {R"({"timestampNs":1e3})", 1000},
        // The reader is lenient with these, and the tool keeps its reading.
        {R"({"timestampNs":012})", 12},
        {R"({"camera":"c\"am","timestampNs":8})", 8},
        {R"({"time\u0073tampNs":9})", 9},
        {R"({"camera":"kamera ü","timestampNs":10})", 10},
        {R"({"nested":{"timestampNs":1},"list":[1,2],"timestampNs":11})", 11},
        {R"({"nested":{"timestampNs":1}})", -1},
        {R"({"timestampNs":12} trailing)", 12},
        {R"({"timestampNs":13,})", 13},
        {R"({"timestampNs" 13})", -1},
        {R"({"timestampNs":13 14})", -1},
        {R"({"timestampNs":13)", -1},
        {R"({"timestampNs":tru})", -1},
        {R"({"timestampNs":-})", 0},
        {"/* a comment */ {\"timestampNs\":14}", 14},
        {R"([{"timestampNs":15}])", -1},
        {"12", -1},
        {"", -1},
        {"not json", -1},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stampOf(c.text), c.expected);
        EXPECT_EQ(stampOf(c.text), readerStampOf(c.text));
    }
}

TEST(ExtraDataStamp, ReadsUnitsThatAreNotValidUtf16AsTheirUtf8Text) {
    // An unpaired surrogate in a string: the tool reads the text the facade's UTF-8 conversion gives.
    std::u16string text = u"{\"camera\":\"x";
    text += static_cast<char16_t>(0xd800);
    text += u"\",\"timestampNs\":16}";
    EXPECT_EQ(extraDataTimestampNs(text), 16);
    // A null extra data is an empty text.
    EXPECT_EQ(extraDataTimestampNs(std::u16string_view()), -1);
}

}  // namespace
