// Bad input through the facade against the camera runner, one table: each row gives the input, the
// error or result the caller sees, and what must be left intact; a camera streams throughout.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <json/reader.h>

#include "orvane/codepage/code_page.h"
#include "orvane/orvane.h"
#include "orvane/cameras/result_codes.h"
#include "ramp_checker.h"

namespace {

using OrvaneIFCli::RunMode;
using Facade = OrvaneIFCli::OrvaneIFCli;
using System::String;

// Bad arguments go through a facade that has two cameras: "live" streams into a RampChecker from
// before the first row until after the last, and the rows that name an existing camera aim at
// "idle". Each row's call passes through outcomeOf, which turns a result code or an exception into
// text to compare, and then a second function asks the facade whether the state survived. The rows
// share one facade and run in order, so what one row changes, later rows see.
const String Config(uR"({"cameras": [
  {"id": "live", "width": 32, "height": 16, "frameRate": 200},
  {"id": "idle", "width": 32, "height": 16, "frameRate": 0}
]})");

// A setting missing from the answer reads as 0 or false through asInt and asBool, so it fails the
// row's check instead of raising.
Json::Value settingsOf(Facade& facade, const String& cameraId) {
    Json::Value settings;
    Json::Reader().parse(facade.getCameraSetting(cameraId).toUtf8(), settings);
    return settings;
}

/// Runs `call` and names what came out: "result N", or the kind of error raised.
std::string outcomeOf(const std::function<std::int32_t()>& call) {
    // Handlers are tried from top to bottom, so std::exception has to stay last: it would also
    // catch Json::RuntimeError and hide its kind.
    try {
        return "result " + std::to_string(call());
    } catch (const System::ArgumentNullException&) {
        return "ArgumentNullException";
    } catch (const System::ArgumentException&) {
        return "ArgumentException";
    } catch (const Json::RuntimeError& error) {
        return std::string("Json::RuntimeError: ") + error.what();
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
}

std::string result(std::int32_t code) { return "result " + std::to_string(code); }

TEST(BadInput, EachIsRefusedClearlyAndLeavesTheRestIntact) {
    const CodePage::ScopedThreadCharset utf8(CodePage::charsetNamed("UTF-8"));
    auto checker = std::make_shared<OrvaneTest::RampChecker>();
    checker->expectRamp("live", 8);
    Facade facade(u"bad-input", checker);
    ASSERT_EQ(facade.connectOrvane(Config), OrvaneCameras::Ok);
    ASSERT_EQ(facade.startGrab(u"live", 1, 0, u""), OrvaneCameras::Ok);

    const String tooDeep(std::u16string(10000, u'[') + std::u16string(10000, u']'));
    struct Row {
        const char* input;
        std::function<std::int32_t()> call;
        std::string seen;
        std::function<bool()> intact;
    };
    auto idleWidthIs = [&](int width) { return [&, width] { return settingsOf(facade, u"idle")["width"].asInt() == width; }; };
    auto modeIs = [&](RunMode mode) { return [&, mode] { return facade.getRunMode(u"idle") == mode; }; };
    const Row rows[] = {
        {"null configuration", [&] { return facade.connectOrvane(String()); }, "ArgumentNullException",
         [&] { return facade.getCameraList().Count() == 2; }},
        {"null camera id", [&] { return facade.setExposure(String(), 500); }, "ArgumentNullException",
         [&] { return facade.getExposure(u"live") == 10000; }},
        {"unpaired surrogate in a camera id", [&] { return facade.setGain(String(std::u16string(u"live") + char16_t(0xD800)), 200); },
         result(OrvaneCameras::UnknownCamera), [&] { return facade.getGain(u"live") == 100; }},
        {"camera id that does not exist", [&] { return facade.stopGrab(u"nope"); }, result(OrvaneCameras::UnknownCamera),
         [&] { return settingsOf(facade, u"live")["grabbing"].asBool(); }},
        {"JSON nested 10,000 deep", [&] { return facade.setCameraSetting(u"idle", tooDeep); },
         "Json::RuntimeError: Exceeded stackLimit in readValue().", idleWidthIs(32)},
        {"JSON with a zero byte inside a key", [&] { return facade.setCameraSetting(u"idle", String(std::u16string(u"{\"wid\0th\": 40}", 14))); },
         result(OrvaneCameras::BadParameter), idleWidthIs(32)},
        {"JSON with trailing garbage", [&] { return facade.setCameraSetting(u"idle", u"{\"width\": 40} ]]] garbage"); },
         result(OrvaneCameras::Ok), idleWidthIs(40)},
        {"empty JSON text", [&] { return facade.setCameraSetting(u"idle", u""); }, result(OrvaneCameras::BadParameter), idleWidthIs(40)},
        {"value out of range", [&] { return facade.setExposure(u"idle", 0); }, result(OrvaneCameras::BadParameter),
         [&] { return facade.getExposure(u"idle") == 10000; }},
        {"run mode outside the enumeration", [&] { return facade.changeRunMode(u"idle", static_cast<RunMode>(7)); },
         result(OrvaneCameras::BadParameter), modeIs(RunMode::CONTINUOUS)},
        {"unknown command", [&] { return facade.hookCommand(u"idle", u"{\"command\": \"selfDestruct\"}"); },
         result(OrvaneCameras::BadParameter), modeIs(RunMode::CONTINUOUS)},
        {"image trigger with a missing file", [&] { return facade.swtrigger(u"idle", u"/nonexistent/frame.png"); },
         result(OrvaneCameras::WrongMode), modeIs(RunMode::CONTINUOUS)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(outcomeOf(row.call), row.seen);
        EXPECT_TRUE(row.intact());
    }

    // The camera that streamed through all of it lost nothing and its pixels are exact.
    const std::size_t before = checker->frames("live").size();
    ASSERT_TRUE(checker->waitForFrames("live", before + 5));
    EXPECT_EQ(facade.stopGrab(u"live"), OrvaneCameras::Ok);
    const auto frames = checker->frames("live");
    for (std::size_t n = 0; n < frames.size(); ++n) {
        if (n > 0) {
            ASSERT_GT(frames[n].frameSeq, frames[n - 1].frameSeq);
        }
        EXPECT_EQ(frames[n].wrongPixels, 0);
    }
}

}  // namespace
