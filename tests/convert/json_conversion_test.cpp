// JSON texts to documents with the lenient classic reader, and documents to styled text.
#include <gtest/gtest.h>

#include <json/reader.h>

#include "orvane/convert/json_conversion.h"
#include "orvane/system/exceptions.h"

namespace {

using OrvaneIFCli::parseParamText;
using OrvaneIFCli::toStyledText;
using System::String;

Json::Value array(std::initializer_list<int> items) {
    Json::Value value(Json::arrayValue);
    for (int item : items) value.append(item);
    return value;
}

// Wraps the inner text in that many array brackets: depth 2 around "1" gives "[[1]]".
std::u16string nested(int depth, const std::u16string& inner) {
    return std::u16string(static_cast<std::size_t>(depth), u'[') + inner + std::u16string(static_cast<std::size_t>(depth), u']');
}

TEST(ParamText, ParsesLenientlyAndNeverReportsSyntax) {
    struct Case {
        const char* name;
        std::u16string text;
        Json::Value expected;
    };
    Json::Value object(Json::objectValue);
    object["exposure"] = 100;
    const Case cases[] = {
        {"empty", u"", Json::Value(Json::nullValue)},
        {"not JSON", u"hello world", Json::Value(Json::nullValue)},
        {"empty braces", u"{}", Json::Value(Json::objectValue)},
        {"array cut off", u"[1,2", array({1, 2})},
        {"words after an object", u"{\"exposure\": 100} and more", object},
    };
    // No case expects an exception. What was read before the text went wrong is kept, as with the
    // array cut off after 2, and a text with no JSON value at its start gives null.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json::Value document = parseParamText(String(c.text));
        EXPECT_EQ(document, c.expected);
        EXPECT_EQ(document.type(), c.expected.type());
    }
}

// The literal is built with its length of 11 units, because a constructor that looks for the
// terminator would stop at the embedded zero.
TEST(ParamText, ParsesTheWholeTextZeroBytesIncluded) {
    // A zero byte ends nothing: the reader sees it inside the string value.
    const Json::Value document = parseParamText(String(std::u16string(u"{\"a\":\"x\0y\"}", 11)));
    EXPECT_EQ(document["a"].asString(), std::string("x\0y", 3));
}

TEST(ParamText, CommentsTravelWithTheDocument) {
    const Json::Value document = parseParamText(String(u"// scan setup\n{\"gain\": 2 /* dB */}"));
    EXPECT_EQ(document["gain"].asInt(), 2);
    EXPECT_TRUE(document.hasComment(Json::commentBefore));
    EXPECT_EQ(document.getComment(Json::commentBefore), "// scan setup");
    // The comment before the object gets a line of its own after a line break, while the one
    // behind the value stays on that value's line.
    EXPECT_EQ(toStyledText(document), "\n// scan setup\n{\n   \"gain\" : 2 /* dB */\n}\n");
}

TEST(ParamText, NestingStopsAtTheReadersStackLimit) {
    const Json::Value document = parseParamText(String(nested(1000, u"")));
    const Json::Value* innermost = &document;
    int depth = 1;
    // Counting starts at 1 for the outermost array and adds one for each step into a single
    // element. It stops at the empty array, which is level 1000.
    for (; innermost->isArray() && innermost->size() == 1; ++depth) innermost = &(*innermost)[0];
    EXPECT_EQ(depth, 1000);
    EXPECT_TRUE(innermost->isArray() && innermost->empty());

    // The same 1000 arrays with a number inside need one more nested value, the 1001st, and that
    // one crosses the limit. The empty innermost array above had no value left to read.
    try {
        (void)parseParamText(String(nested(1000, u"1")));
        FAIL() << "no error";
    } catch (const Json::RuntimeError& error) {
        EXPECT_STREQ(error.what(), "Exceeded stackLimit in readValue().");
    }
}

TEST(ParamText, TextsAfterALongOneParseAlike) {
    // The thread's narrow buffer grows for a long text and is released after it: the texts after it must
    // parse as they would first.
    std::u16string longText = u"{\"pad\": \"";
    longText.append(100000, u'p');
    longText += u"\", \"gain\": 3}";
    const String shortText(u"{\"gain\": 2}");
    // The short text is parsed both before and after the long one, so a difference can only come
    // from what the long one left behind.
    EXPECT_EQ(parseParamText(shortText)["gain"].asInt(), 2);
    const Json::Value longDocument = parseParamText(String(longText));
    EXPECT_EQ(longDocument["pad"].asString().size(), 100000u);
    EXPECT_EQ(longDocument["gain"].asInt(), 3);
    EXPECT_EQ(parseParamText(shortText)["gain"].asInt(), 2);
    // An empty text must give null and not pick up content from an earlier parse.
    EXPECT_EQ(parseParamText(String(u"")), Json::Value(Json::nullValue));
}

TEST(ParamText, NullTextIsRefused) {
    // A null String is an error, unlike the empty one, which parses to a null document.
    EXPECT_THROW((void)parseParamText(String()), System::ArgumentNullException);
}

TEST(StyledText, WritesTheStyledLayout) {
    Json::Value settings(Json::objectValue);
    // The keys are added in another order than they are written: "Gain" comes first in the output
    // because capital G has a lower byte value than r and w.
    settings["width"] = 640;
    settings["Gain"] = 1.5;
    settings["roi"] = array({0, 0, 640, 480});
    struct Case {
        const char* name;
        Json::Value document;
        std::string text;
    };
    const Case cases[] = {
        {"null", Json::Value(), "null\n"},
        {"empty object", Json::Value(Json::objectValue), "{}\n"},
        {"short array", array({1, 2}), "[ 1, 2 ]\n"},
        {"object, keys bytewise", settings,
         "{\n   \"Gain\" : 1.5,\n   \"roi\" : [ 0, 0, 640, 480 ],\n   \"width\" : 640\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toStyledText(c.document), c.text);
    }
}

TEST(StyledText, ArrayGoesOnOneLineOnlyBelowTheRightMargin) {
    // n zeros take n + 2 + 2n characters: 23 stay below 74, 24 reach it.
    Json::Value zeros(Json::arrayValue);
    // 23 zeros take 23 + 2 + 46 = 71 characters and fit on one line. The zero appended later makes
    // it 24 + 2 + 48 = 74, which no longer does.
    for (int i = 0; i < 23; ++i) zeros.append(0);
    std::string oneLine = "[ 0";
    // Starts at 1 because the first zero is already in the opening text.
    for (int i = 1; i < 23; ++i) oneLine += ", 0";
    EXPECT_EQ(toStyledText(zeros), oneLine + " ]\n");
    zeros.append(0);
    // The 14 characters are the bracket with its line break (2) and the first two element lines (6
    // each), enough to show one element per line.
    EXPECT_EQ(toStyledText(zeros).substr(0, 14), "[\n   0,\n   0,\n");
}

}  // namespace
