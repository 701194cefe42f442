// The twenty facade operations against the recording runner: which runner operation each reaches, the
// arguments it receives, the result that comes back, and how bad arguments and released facades fail.
#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>

#include <json/reader.h>

#include "orvane/bridge/orvane_if_cli.h"
#include "orvane/codepage/code_page.h"
#include "orvane/system/exceptions.h"
#include "orvane_test/recording_runner.h"
#include "recording_callback.h"

namespace {

using OrvaneIFCli::RunMode;  // before the class name shadows the namespace's
using OrvaneIFCli::OrvaneIFCli;
using OrvaneTest::RecordedCall;
using OrvaneTest::RecordingFactory;
using System::String;

// Differs from the 0 that an unprogrammed operation returns, so a facade that dropped the runner's
// result would be noticed.
constexpr std::int32_t Programmed = -7;
// The id as the application passes it, with a character outside ASCII so that a wrong code page
// shows.
const String CameraId(u"Kamera-\u00E4");
// The same id as the runner must receive it: U+00E4 becomes the two UTF-8 bytes C3 A4.
const std::string NarrowCameraId = "Kamera-\xC3\xA4";

// Builds an expected document with the reader's comment collection on, so that comments in the
// text stay attached to the value. The outcome of the parse is not looked at, so pass complete
// JSON; a broken text would quietly yield a partial document.
Json::Value parsed(const char* text) {
    Json::Value document;
    Json::Reader().parse(text, document, true);
    return document;
}

// Holds a facade named "ops" and its recording runner, with UTF-8 in force on the test's thread.
// Nothing is programmed on the runner yet; a test does that itself, through programAll or single
// setters.
class Operations : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingFactory::reset();
        // The callback is not kept, since these tests look at calls going to the runner and not at
        // frames coming back.
        mFacade = std::make_unique<OrvaneIFCli>(u"ops", std::make_shared<OrvaneTest::RecordingCallback>());
        mRunner = RecordingFactory::runner("ops");
    }
    void TearDown() override {
        mFacade.reset();
        RecordingFactory::reset();
    }

    /// The runner calls other than those the facade's construction made.
    std::vector<RecordedCall> calls() const { return mRunner->calls(); }

    // Texts are UTF-8 on this thread, so the conversions are visible in what the runner receives.
    const CodePage::ScopedThreadCharset mUtf8{CodePage::charsetNamed("UTF-8")};
    // Declared after mUtf8, so the charset is in force before the facade is built in SetUp and is
    // lifted only after the facade is gone.
    std::unique_ptr<OrvaneIFCli> mFacade;
    std::shared_ptr<OrvaneTest::RecordingRunner> mRunner;
};

/// One facade operation: how to call it, what the runner must receive, the facade result expected (as
/// text), and one call per text parameter with that parameter null.
struct OperationCase {
    // Shown in failure traces. The two swtrigger overloads carry their parameter lists here to
    // tell them apart.
    std::string name;
    // Returns text whatever the operation returns, so that integers, lists, run modes and void can
    // share one comparison.
    std::function<std::string(OrvaneIFCli&)> call;
    // In order: the operation, its texts, its JSON documents and its numbers. The kinds are
    // recorded apart, so the order between a text and a number is not checked.
    RecordedCall expected;
    std::string expectedResult;
    // In parameter order, as the failure trace numbers them from 1. Empty for an operation without
    // text parameters.
    std::vector<std::function<void(OrvaneIFCli&)>> withNullText;
};

std::string result(std::int32_t value) { return std::to_string(value); }

// Builds the table anew on each call. Edge values sit in the rows: 4294967295 must stay positive,
// an empty startGrab text must become a null document, and run mode 7 must pass through unchanged.
// The lowest exposure is written as -2147483647 - 1 because 2147483648 does not fit an int.
// Lambdas that use the local texts capture them by value, as they run after this function has
// returned.
std::vector<OperationCase> operationCases() {
    const String config(u"{\"cameras\": []}");
    // The trailing comment is part of the test: it must survive the parse and reach the runner
    // with the document.
    const String param(u"{\"roi\": [0, 0, 64, 48]} // full frame");
    const String path(u"/tmp/b\u00FCld.png");
    return {
        {"connectOrvane", [=](OrvaneIFCli& f) { return result(f.connectOrvane(config)); },
         {"connectOrvane", {"{\"cameras\": []}"}, {}, {}}, result(Programmed),
         {[](OrvaneIFCli& f) { f.connectOrvane(String()); }}},
        {"disconnectOrvane", [](OrvaneIFCli& f) { return result(f.disconnectOrvane()); },
         {"disconnectOrvane", {}, {}, {}}, result(Programmed), {}},
        {"getCameraList",
         [](OrvaneIFCli& f) {
             // A semicolon after every id, so that the count and the order of the ids show in the
             // joined text.
             std::string joined;
             for (const String& id : f.getCameraList()) joined += id.toUtf8() + ";";
             return joined;
         },
         {"getCameraList", {}, {}, {}}, "cam-1;Kamera-\xC3\xA4;", {}},
        {"prepareGrab", [=](OrvaneIFCli& f) { return result(f.prepareGrab(CameraId, param)); },
         {"prepareGrab", {NarrowCameraId}, {parsed("{\"roi\": [0, 0, 64, 48]} // full frame")}, {}},
         result(Programmed),
         {[=](OrvaneIFCli& f) { f.prepareGrab(String(), param); },
          [](OrvaneIFCli& f) { f.prepareGrab(CameraId, String()); }}},
        {"startGrab", [=](OrvaneIFCli& f) { return result(f.startGrab(CameraId, 4294967295u, 100, u"")); },
         {"startGrab", {NarrowCameraId}, {Json::Value()}, {4294967295LL, 100}}, result(Programmed),
         {[](OrvaneIFCli& f) { f.startGrab(String(), 1, 1, u"{}"); },
          [](OrvaneIFCli& f) { f.startGrab(CameraId, 1, 1, String()); }}},
        {"stopGrab", [](OrvaneIFCli& f) { return result(f.stopGrab(CameraId)); },
         {"stopGrab", {NarrowCameraId}, {}, {}}, result(Programmed), {[](OrvaneIFCli& f) { f.stopGrab(String()); }}},
        {"swtrigger(cameraId, imagePath)", [=](OrvaneIFCli& f) { return result(f.swtrigger(CameraId, path)); },
         {"swtrigger(cameraId, imagePath)", {NarrowCameraId, "/tmp/b\xC3\xBCld.png"}, {}, {}}, result(Programmed),
         {[=](OrvaneIFCli& f) { f.swtrigger(String(), path); },
          [](OrvaneIFCli& f) { f.swtrigger(CameraId, String()); }}},
        {"swtrigger(cameraId)", [](OrvaneIFCli& f) { return result(f.swtrigger(CameraId)); },
         {"swtrigger(cameraId)", {NarrowCameraId}, {}, {}}, result(Programmed),
         {[](OrvaneIFCli& f) { f.swtrigger(String()); }}},
        {"setExposure", [](OrvaneIFCli& f) { return result(f.setExposure(CameraId, -2147483647 - 1)); },
         {"setExposure", {NarrowCameraId}, {}, {-2147483647LL - 1}}, result(Programmed),
         {[](OrvaneIFCli& f) { f.setExposure(String(), 1); }}},
        {"getExposure", [](OrvaneIFCli& f) { return result(f.getExposure(CameraId)); },
         {"getExposure", {NarrowCameraId}, {}, {}}, result(Programmed),
         {[](OrvaneIFCli& f) { f.getExposure(String()); }}},
        {"setGain", [](OrvaneIFCli& f) { return result(f.setGain(CameraId, 2147483647)); },
         {"setGain", {NarrowCameraId}, {}, {2147483647}}, result(Programmed),
         {[](OrvaneIFCli& f) { f.setGain(String(), 1); }}},
        {"getGain", [](OrvaneIFCli& f) { return result(f.getGain(CameraId)); },
         {"getGain", {NarrowCameraId}, {}, {}}, result(Programmed), {[](OrvaneIFCli& f) { f.getGain(String()); }}},
        {"setCameraSetting", [](OrvaneIFCli& f) { return result(f.setCameraSetting(CameraId, u"{\"gain\": 3}")); },
         {"setCameraSetting", {NarrowCameraId}, {parsed("{\"gain\": 3}")}, {}}, result(Programmed),
         {[](OrvaneIFCli& f) { f.setCameraSetting(String(), u"{}"); },
          [](OrvaneIFCli& f) { f.setCameraSetting(CameraId, String()); }}},
        {"getCameraSetting", [](OrvaneIFCli& f) { return f.getCameraSetting(CameraId).toUtf8(); },
         {"getCameraSetting", {NarrowCameraId}, {}, {}}, "{\n   \"exposure\" : 500,\n   \"name\" : \"\\u00e4\"\n}\n",
         {[](OrvaneIFCli& f) { f.getCameraSetting(String()); }}},
        {"changeRunMode", [](OrvaneIFCli& f) { return result(f.changeRunMode(CameraId, static_cast<RunMode>(7))); },
         {"changeRunMode", {NarrowCameraId}, {}, {7}}, result(Programmed),
         {[](OrvaneIFCli& f) { f.changeRunMode(String(), RunMode::SW_TRIGGER); }}},
        {"getRunMode", [](OrvaneIFCli& f) { return result(static_cast<std::int32_t>(f.getRunMode(CameraId))); },
         {"getRunMode", {NarrowCameraId}, {}, {}}, "5", {[](OrvaneIFCli& f) { f.getRunMode(String()); }}},
        {"hookCommand", [](OrvaneIFCli& f) { return result(f.hookCommand(CameraId, u"{\"cmd\": \"fire\"}")); },
         {"hookCommand", {NarrowCameraId}, {parsed("{\"cmd\": \"fire\"}")}, {}}, result(Programmed),
         {[](OrvaneIFCli& f) { f.hookCommand(String(), u"{}"); },
          [](OrvaneIFCli& f) { f.hookCommand(CameraId, String()); }}},
        {"getInterfaceVersion", [](OrvaneIFCli& f) { return f.getInterfaceVersion().toUtf8(); },
         {"getInterfaceVersion", {}, {}, {}}, "IF 2.\xC3\xA4", {}},
        {"getAdapterVersion", [](OrvaneIFCli& f) { return f.getAdapterVersion().toUtf8(); },
         {"getAdapterVersion", {}, {}, {}}, "A_B.1.20", {}},
        {"logging",
         [](OrvaneIFCli& f) {
             // Void has no result to compare, so the lambda supplies a fixed word that the row
             // expects back.
             f.logging(u"started \u00E4");
             return std::string("void");
         },
         {"logging", {"started \xC3\xA4"}, {}, {}}, "void", {[](OrvaneIFCli& f) { f.logging(String()); }}},
    };
}

// Programs the runner so that every row of operationCases() can meet its expected result. Change
// the values here and in the table together.
void programAll(OrvaneTest::RecordingRunner& runner) {
    for (const OperationCase& c : operationCases()) runner.setResult(c.expected.operation, Programmed);
    runner.setCameraList({"cam-1", "Kamera-\xC3\xA4"});
    // Has to follow the loop, which set this operation to Programmed. The row still expects both
    // ids, so a negative result from the runner does not empty the list.
    runner.setResult("getCameraList", -1);
    Json::Value settings(Json::objectValue);
    settings["name"] = "\xC3\xA4";
    settings["exposure"] = 500;
    runner.setCameraSetting(settings);
    runner.setRunMode(static_cast<OrvaneIF::RunMode>(5));
    runner.setInterfaceVersion("IF 2.\xC3\xA4");
    runner.setVersionInfo({"A", {"B", 1, 20}});
}

TEST_F(Operations, EachReachesTheRunnerOperationOfTheSameNameWithConvertedArguments) {
    programAll(*mRunner);
    const auto cases = operationCases();
    // A row dropped from the table would otherwise go unnoticed, as the loop simply runs over what
    // is there.
    ASSERT_EQ(cases.size(), 20u);
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded calls pile up over the table, so each row checks that it added exactly one.
        const std::size_t before = calls().size();
        EXPECT_EQ(c.call(*mFacade), c.expectedResult);
        const auto after = calls();
        ASSERT_EQ(after.size(), before + 1);
        const RecordedCall& received = after.back();
        EXPECT_EQ(received.operation, c.expected.operation);
        EXPECT_EQ(received.texts, c.expected.texts);
        EXPECT_EQ(received.numbers, c.expected.numbers);
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // received size.
        ASSERT_EQ(received.documents.size(), c.expected.documents.size());
        for (std::size_t i = 0; i < received.documents.size(); ++i) {
            EXPECT_EQ(received.documents[i], c.expected.documents[i]);
            // Value equality in JsonCpp ignores comments, while the styled text prints them. This
            // line is what notices a lost "// full frame" in the prepareGrab row.
            EXPECT_EQ(received.documents[i].toStyledString(), c.expected.documents[i].toStyledString());
        }
    }
}

TEST_F(Operations, NullTextFailsBeforeTheRunnerIsCalled) {
    for (const OperationCase& c : operationCases()) {
        for (std::size_t i = 0; i < c.withNullText.size(); ++i) {
            SCOPED_TRACE(c.name + " null text #" + std::to_string(i + 1));
            EXPECT_THROW(c.withNullText[i](*mFacade), System::ArgumentNullException);
        }
    }
    // One check after the whole table is enough: a single call that got through before its null
    // was noticed would still be recorded.
    EXPECT_TRUE(calls().empty());
}

TEST_F(Operations, ArgumentsConvertInParameterOrder) {
    // cameraId first: with a code page that cannot convert, the camera id fails before the null path is seen.
    {
        // Replaces the fixture's UTF-8 on this thread until the block ends, so the checks after it
        // convert normally again.
        const CodePage::ScopedThreadCharset broken(CodePage::charsetNamed("NO-SUCH-CODESET"));
        try {
            // Both arguments are bad in different ways, so the type of the error tells which one
            // was converted first.
            mFacade->swtrigger(u"cam", String());
            ADD_FAILURE() << "no error";
        } catch (const System::ArgumentNullException&) {
            ADD_FAILURE() << "imagePath was converted before cameraId";
        } catch (const System::ArgumentException& error) {
            // rfind with position 0 matches only at the start, so this tests the prefix and leaves
            // the rest of the message open.
            EXPECT_EQ(error.Message().toUtf8().rfind("Conversion from WideChar to MultiByte failed.", 0), 0u);
        }
    }
    // A JSON text is parsed only after the camera id converted: the null id wins over the reader's error.
    const String tooDeep(std::u16string(1000, u'[') + u"1" + std::u16string(1000, u']'));
    EXPECT_THROW(mFacade->prepareGrab(String(), tooDeep), System::ArgumentNullException);
    // A thousand arrays around a 1 nest deeper than JsonCpp's reader accepts, and it throws for
    // that instead of returning false. With a valid id that error comes through, which shows that
    // the line above really had two errors to choose from.
    EXPECT_THROW(mFacade->prepareGrab(u"cam", tooDeep), Json::RuntimeError);
    EXPECT_TRUE(calls().empty());
}

TEST_F(Operations, EveryOperationOnAReleasedFacadeFailsAsDisposed) {
    // Released once before the loop; every row then uses the same dead facade with arguments that
    // are otherwise valid.
    mFacade->Dispose();
    for (const OperationCase& c : operationCases()) {
        SCOPED_TRACE(c.name);
        try {
            c.call(*mFacade);
            ADD_FAILURE() << "ran on a released facade";
        } catch (const System::ObjectDisposedException& error) {
            EXPECT_EQ(error.ObjectName(), String(u"OrvaneIFCli"));
        }
    }
    // A second Dispose must do nothing: "ops" appears once in the destroyed names, not twice.
    mFacade->Dispose();
    EXPECT_EQ(RecordingFactory::destroyedNames(), std::vector<std::string>{"ops"});
}

TEST_F(Operations, RunnerErrorsPassUnchanged) {
    // The exception_ptr keeps the exact type, so the catch below would miss an error that the
    // facade had wrapped or replaced.
    mRunner->raiseOnNext("setGain", std::make_exception_ptr(std::out_of_range("gain above 48 dB")));
    try {
        mFacade->setGain(u"cam", 96);
        FAIL() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "gain above 48 dB");
    }
    // getCameraList returns a list rather than a status, so a failure must not be turned into an
    // empty list.
    mRunner->raiseOnNext("getCameraList", std::make_exception_ptr(std::runtime_error("bus reset")));
    EXPECT_THROW(mFacade->getCameraList(), std::runtime_error);
}

TEST_F(Operations, CameraListIsEmptyNotNullWhenTheRunnerListsNothing) {
    // Only a failing result is set and no ids, so the list has nothing to hold; Count() must still
    // be callable on what comes back.
    mRunner->setResult("getCameraList", -3);
    EXPECT_EQ(mFacade->getCameraList().Count(), 0);
}

TEST_F(Operations, CameraSettingOfNullAndEmptyDocuments) {
    // A default-constructed value is JSON null, not an empty object. The two styled texts differ
    // accordingly, and both end in a line feed.
    mRunner->setCameraSetting(Json::Value());
    EXPECT_EQ(mFacade->getCameraSetting(u"cam"), String(u"null\n"));
    mRunner->setCameraSetting(Json::Value(Json::objectValue));
    EXPECT_EQ(mFacade->getCameraSetting(u"cam"), String(u"{}\n"));
}

TEST_F(Operations, ResultConversionErrorsComeAfterTheRunnerWasCalled) {
    mRunner->setInterfaceVersion("v1");
    // Set after the facade exists and lasting to the end of the test. Even the plain ASCII "v1"
    // fails to convert, so the error comes from the codeset and not from the text.
    const CodePage::ScopedThreadCharset broken(CodePage::charsetNamed("NO-SUCH-CODESET"));
    EXPECT_THROW(mFacade->getInterfaceVersion(), System::ArgumentException);
    // The call is on record although the facade threw, so an ArgumentException from an operation
    // with a text result does not mean that the runner was left alone.
    EXPECT_EQ(mRunner->callsOf("getInterfaceVersion").size(), 1u);
}

// Groups digits in threes with an apostrophe, so that 1000000 prints as 1'000'000 wherever this
// locale is used.
struct GroupingPunctuation : std::numpunct<char> {
    char do_thousands_sep() const override { return '\''; }
    // The character with the value 3, a group size, and not the digit '3'.
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(Operations, AdapterVersionFormatsWithTheClassicLocale) {
    struct Case {
        OrvaneIF::VersionInfo version;
        std::u16string text;
    };
    // The separators stay even when both names are empty, and the second row's numbers are long
    // enough to be grouped.
    const Case cases[] = {
        {{"A", {"B", 1, 20}}, u"A_B.1.20"},
        {{"", {"", 0, 0}}, u"_.0.0"},
        {{"Sim", {"Cam", 4294967295u, 1000000}}, u"Sim_Cam.4294967295.1000000"},
    };
    // A global locale that groups digits must not reach the version text.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation));
    for (const Case& c : cases) {
        mRunner->setVersionInfo(c.version);
        // EXPECT and not ASSERT, so that a mismatch does not leave the test before the global
        // locale is put back.
        EXPECT_EQ(std::u16string(mFacade->getAdapterVersion().view()), c.text);
    }
    // The global locale belongs to the whole process, so later tests would otherwise format with
    // grouped digits.
    std::locale::global(previous);
}

TEST_F(Operations, AJsonTextThatBreaksOffArrivesAsThePartReadAndOnlyAWhollyInvalidOneAsNull) {
    // A key that breaks off, as in "x, is dropped, while a key whose value breaks off, as in tru,
    // stays with null. In an array the broken element becomes null as well, so [1, 2, oops arrives
    // with three elements.
    const std::pair<std::u16string, Json::Value> cases[] = {
        {u"{\"poolSize\": 2, \"x", parsed("{\"poolSize\": 2}")},
        // The value that broke off leaves a null where it was to be.
        {u"{\"poolSize\": 2, \"gain\": tru", parsed("{\"poolSize\": 2, \"gain\": null}")},
        {u"[1, 2, oops", parsed("[1, 2, null]")},
        {u"not JSON", Json::Value()},
        {u"", Json::Value()},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(String(text).toUtf8());
        (void)mFacade->prepareGrab(u"cam", String(text));
        // Returns the calls of all rows so far, so the current one is the last.
        const auto received = mRunner->callsOf("prepareGrab");
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back().documents.at(0), expected) << received.back().documents.at(0).toStyledString();
        EXPECT_EQ(received.back().documents.at(0).type(), expected.type());
    }
}

TEST_F(Operations, EmptyLogMessageReachesTheRunnerAsEmptyText) {
    mFacade->logging(u"");
    const auto logged = mRunner->callsOf("logging");
    ASSERT_EQ(logged.size(), 1u);
    // One text that is empty, not an empty list of texts: the message must be passed on and not
    // skipped.
    EXPECT_EQ(logged[0].texts, std::vector<std::string>{""});
}

}  // namespace
