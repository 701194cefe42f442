// The connect configuration, the camera settings document and the version records of the camera runner.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "camera_runner_support.h"

namespace CameraRunnerTest {
namespace {

using namespace OrvaneCameras;

// Each blank text gets its own runner, because a second connect on the same one would return Busy.
// cam0 and cam1 are read back whole, so a changed default shows up here as a changed number.
TEST(RunnerConfig, BlankConfigConnectsTheTwoDefaultCameras) {
    for (const char* blank : {"", "  \n\t "}) {
        SCOPED_TRACE(std::string("config '") + blank + "'");
        FrameRecorder recorder;
        ScopedRunner runner(&recorder);
        ASSERT_EQ(runner->connectOrvane(blank), Ok);
        // The list starts with an entry that is no camera. The comparison below then passes only
        // if getCameraList replaces the contents instead of appending to them.
        std::vector<std::string> cameras{"left over"};
        ASSERT_EQ(runner->getCameraList(cameras), Ok);
        EXPECT_EQ(cameras, (std::vector<std::string>{"cam0", "cam1"}));
        const Json::Value cam0 = runner->getCameraSetting("cam0");
        const Json::Value cam1 = runner->getCameraSetting("cam1");
        EXPECT_EQ(cam0["width"].asInt(), 640);
        EXPECT_EQ(cam0["height"].asInt(), 480);
        EXPECT_EQ(cam0["channels"].asInt(), 1);
        EXPECT_EQ(cam0["bitDepth"].asInt(), 8);
        EXPECT_EQ(cam0["sensorBits"].asInt(), 8);
        EXPECT_EQ(cam0["pattern"].asString(), "ramp");
        EXPECT_EQ(cam0["frameRate"].asDouble(), 30.0);
        EXPECT_EQ(cam1["channels"].asInt(), 3);
        EXPECT_EQ(cam1["pattern"].asString(), "moving");
        EXPECT_EQ(cam0["poolSize"].asInt(), 4);
        EXPECT_EQ(cam0["triggerRate"].asDouble(), 0.0);
        EXPECT_EQ(cam0["exposure"].asInt(), 10000);
        EXPECT_EQ(cam0["gain"].asInt(), 100);
        EXPECT_EQ(cam0["runMode"].asInt(), 0);
        EXPECT_FALSE(cam0["grabbing"].asBool());
    }
}

// Two runners are connected side by side, one with an empty text and one with DefaultConfigText,
// and their settings documents are compared camera by camera. This ties the built-in text to the
// blank case, so the two can't drift apart.
TEST(RunnerConfig, EmbeddedDefaultTextIsWhatBlankMeans) {
    FrameRecorder recorder;
    ScopedRunner blank(&recorder);
    ScopedRunner explicitText(&recorder);
    ASSERT_EQ(blank->connectOrvane(""), Ok);
    ASSERT_EQ(explicitText->connectOrvane(DefaultConfigText), Ok);
    for (const char* camera : {"cam0", "cam1"}) {
        // The whole documents are compared, including the state and counters. They can be equal
        // because neither runner has started a grab.
        EXPECT_EQ(blank->getCameraSetting(camera), explicitText->getCameraSetting(camera)) << camera;
    }
}

TEST(RunnerConfig, InvalidConfigurationsFailWithBadParameter) {
    // Each entry pairs a trace name with a configuration that must be refused. Limits are probed
    // one step outside: height 16385 against 16384, poolSize 65, sensorBits 17. The "sensorBits 9"
    // entry gives no bitDepth, so it is judged against the default of 8. In the duplicate key
    // entry both ids would be fine alone; it is the repetition that must be refused.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"invalid JSON", "{\"cameras\": ["},
        {"not an object", "[1, 2]"},
        {"unknown top-level key", "{\"cameras\": [{\"id\": \"a\"}], \"speed\": 1}"},
        {"unknown camera key", configWith({"{\"id\": \"a\", \"colour\": 1}"})},
        {"no cameras", "{\"cameras\": []}"},
        {"cameras not an array", "{\"cameras\": {\"id\": \"a\"}}"},
        {"missing id", configWith({"{\"width\": 10}"})},
        {"empty id", configWith({"{\"id\": \"\"}"})},
        {"id not text", configWith({"{\"id\": 7}"})},
        {"duplicate id", configWith({"{\"id\": \"a\"}", "{\"id\": \"a\"}"})},
        {"duplicate key", "{\"cameras\": [{\"id\": \"a\", \"id\": \"b\"}]}"},
        {"width 0", configWith({"{\"id\": \"a\", \"width\": 0}"})},
        {"height above 16384", configWith({"{\"id\": \"a\", \"height\": 16385}"})},
        {"width not integral", configWith({"{\"id\": \"a\", \"width\": 10.5}"})},
        {"width as text", configWith({"{\"id\": \"a\", \"width\": \"10\"}"})},
        {"channels 2", configWith({"{\"id\": \"a\", \"channels\": 2}"})},
        {"bitDepth 12", configWith({"{\"id\": \"a\", \"bitDepth\": 12}"})},
        {"sensorBits 17", configWith({"{\"id\": \"a\", \"bitDepth\": 16, \"sensorBits\": 17}"})},
        {"sensorBits above bitDepth", configWith({"{\"id\": \"a\", \"sensorBits\": 9}"})},
        {"sensorBits 0", configWith({"{\"id\": \"a\", \"sensorBits\": 0}"})},
        {"negative frameRate", configWith({"{\"id\": \"a\", \"frameRate\": -1}"})},
        {"frameRate as bool", configWith({"{\"id\": \"a\", \"frameRate\": true}"})},
        {"unknown pattern", configWith({"{\"id\": \"a\", \"pattern\": \"stripes\"}"})},
        {"poolSize 65", configWith({"{\"id\": \"a\", \"poolSize\": 65}"})},
        {"negative triggerRate", configWith({"{\"id\": \"a\", \"triggerRate\": -0.5}"})},
        {"nested deeper than the reader allows", "{\"cameras\": " + std::string(5000, '[')},
        {"logFile not text", "{\"cameras\": [{\"id\": \"a\"}], \"logFile\": 3}"},
        {"logFile in a missing folder", "{\"cameras\": [{\"id\": \"a\"}], \"logFile\": \"/nonexistent/dir/log\"}"},
        // The system would open the path up to the NUL: a file named "orvane-nul".
        {"logFile with a NUL", "{\"cameras\": [{\"id\": \"a\"}], \"logFile\": \"" + ::testing::TempDir() + "orvane-nul\\u0000.log\"}"},
    };
    // One recorder serves the runners of all cases, while each case has a runner of its own, so a
    // failure can't carry over into the next case.
    FrameRecorder recorder;
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        ScopedRunner runner(&recorder);
        EXPECT_EQ(runner->connectOrvane(text), BadParameter);
        // NotConnected shows that the refused configuration left no half-made connection behind,
        // for instance the first camera of the duplicate id case.
        std::vector<std::string> cameras;
        EXPECT_EQ(runner->getCameraList(cameras), NotConnected);
        // A failed connect leaves the runner ready for a good one.
        EXPECT_EQ(runner->connectOrvane(configWith({"{\"id\": \"a\"}"})), Ok);
    }
    // Builds 65 cameras with the distinct ids c0 to c64. Each is valid alone and no id repeats, so
    // their number is what is left to refuse.
    std::string tooMany;
    // The comma goes before each entry but the first. The brackets around the conditional matter:
    // without them the + would bind to the "," branch alone and the first entry would be lost.
    for (int index = 0; index < 65; ++index) tooMany += (index == 0 ? "" : ",") + ("{\"id\": \"c" + std::to_string(index) + "\"}");
    ScopedRunner runner(&recorder);
    EXPECT_EQ(runner->connectOrvane("{\"cameras\": [" + tooMany + "]}"), BadParameter);
}

// Without sensorBits a camera takes the value of its bitDepth, so "wide" reports 16, while
// "packed" keeps the 12 it was given.
TEST(RunnerConfig, SensorBitsFollowsBitDepthUnlessGiven) {
    FrameRecorder recorder;
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({"{\"id\": \"wide\", \"bitDepth\": 16}",
                                                "{\"id\": \"packed\", \"bitDepth\": 16, \"sensorBits\": 12}"})),
              Ok);
    EXPECT_EQ(runner->getCameraSetting("wide")["sensorBits"].asInt(), 16);
    EXPECT_EQ(runner->getCameraSetting("packed")["sensorBits"].asInt(), 12);
    // Setting bitDepth to 8 alone must bring sensorBits down from 12 to 8, since 12 would break
    // the rule that sensorBits doesn't exceed bitDepth.
    ASSERT_EQ(runner->setCameraSetting("packed", json("{\"bitDepth\": 8}")), Ok);
    EXPECT_EQ(runner->getCameraSetting("packed")["sensorBits"].asInt(), 8);
}

// Walks one runner through connect, refused second connect, disconnect, refused second disconnect
// and a new connect. The order matters, as each result depends on the state the step before it
// left.
TEST(RunnerConfig, ConnectTwiceIsBusyAndDisconnectForgetsTheCameras) {
    FrameRecorder recorder;
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(""), Ok);
    EXPECT_EQ(runner->connectOrvane(""), Busy);
    EXPECT_EQ(runner->disconnectOrvane(), Ok);
    // The stale entry shows that the list is emptied even when the call fails with NotConnected,
    // so a caller can't mistake old ids for current ones.
    std::vector<std::string> cameras{"stale"};
    EXPECT_EQ(runner->getCameraList(cameras), NotConnected);
    EXPECT_TRUE(cameras.empty());
    EXPECT_EQ(runner->disconnectOrvane(), NotConnected);
    // Without a connection the settings come back as a null value, not as an empty object.
    EXPECT_TRUE(runner->getCameraSetting("cam0").isNull());
    EXPECT_EQ(runner->connectOrvane(configWith({"{\"id\": \"other\"}"})), Ok);
    ASSERT_EQ(runner->getCameraList(cameras), Ok);
    // Only the camera of the new configuration may be listed; cam0 and cam1 from the first
    // connection must be gone.
    EXPECT_EQ(cameras, std::vector<std::string>{"other"});
}

TEST(RunnerConfig, SettingsRoundTrip) {
    FrameRecorder recorder;
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({"{\"id\": \"a\"}"})), Ok);
    // All the settings change in one document. sensorBits 10 is valid only together with the
    // bitDepth 16 beside it, so the two have to be judged as a pair and not against the old depth.
    const Json::Value change = json(R"({"width": 320, "height": 200, "channels": 3, "bitDepth": 16,
        "sensorBits": 10, "frameRate": 12.5, "pattern": "moving", "triggerRate": 4, "poolSize": 2,
        "exposure": 2500, "gain": 300})");
    ASSERT_EQ(runner->setCameraSetting("a", change), Ok);
    const Json::Value setting = runner->getCameraSetting("a");
    // Only the keys that were sent are compared, because the returned document also holds others,
    // such as id, runMode, grabbing and stats.
    for (const std::string& key : change.getMemberNames()) {
        // Rates are real numbers in the document, whether they were given as 4 or 4.0.
        if (change[key].isNumeric()) {
            // Equality of Json::Value also compares the type, so an integer 4 and a real 4.0 would
            // differ. Read as doubles, both are 4.0.
            EXPECT_EQ(setting[key].asDouble(), change[key].asDouble()) << key;
        } else {
            EXPECT_EQ(setting[key], change[key]) << key;
        }
    }
    // The separate getters must agree with what the document set, so exposure and gain have one
    // value however they are reached.
    EXPECT_EQ(runner->getExposure("a"), 2500);
    EXPECT_EQ(runner->getGain("a"), 300);
    EXPECT_EQ(setting["id"].asString(), "a");
    ASSERT_TRUE(setting["stats"].isObject());
    // No grab was started, so the counters exist but still stand at zero.
    for (const char* counter : {"delivered", "late", "dropped"}) EXPECT_EQ(setting["stats"][counter].asUInt64(), 0U);
}

// A settings document is applied completely or not at all. With {"height": 100, "width": 0}, for
// example, the bad width must also keep the valid height from being stored.
TEST(RunnerConfig, BadSettingsChangeNothing) {
    // id and runMode appear in the document that getCameraSetting returns but can't be set through
    // it; the mode has its own call, changeRunMode. In the NUL entry the raw string leaves the
    // escape to the JSON reader. A key cut off at the NUL would read as "width" with a valid 100,
    // so the full key must be compared.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"unknown key", R"({"width": 100, "speed": 3})"},
        {"a key holding a NUL", R"({"width\u0000junk": 100})"},
        {"id", R"({"id": "b"})"},
        {"runMode", R"({"runMode": 1})"},
        {"bad value after a good one", R"({"height": 100, "width": 0})"},
        {"sensorBits above bitDepth", R"({"sensorBits": 12})"},
        {"exposure 0", R"({"exposure": 0, "width": 100})"},
        {"gain above 10000", R"({"gain": 10001})"},
        {"not an object", R"([1])"},
        {"null", "null"},
    };
    FrameRecorder recorder;
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({"{\"id\": \"a\"}"})), Ok);
    // Taken once before the loop, so a change that slips through in one case also fails the cases
    // after it.
    const Json::Value before = runner->getCameraSetting("a");
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(runner->setCameraSetting("a", json(text)), BadParameter);
        EXPECT_EQ(runner->getCameraSetting("a"), before);
    }
}

TEST(RunnerConfig, ExposureAndGainKeepTheirRanges) {
    FrameRecorder recorder;
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({"{\"id\": \"a\"}"})), Ok);
    // Each tuple holds whether it is an exposure (otherwise a gain), the value and the expected
    // result. Exposure runs from 1 to 10000000 and gain from 1 to 10000, both ends included.
    const std::vector<std::tuple<bool, std::int32_t, std::int32_t>> cases = {
        {true, 1, Ok}, {true, 10000000, Ok}, {true, 0, BadParameter}, {true, 10000001, BadParameter},
        {true, -5, BadParameter}, {false, 1, Ok}, {false, 10000, Ok}, {false, 0, BadParameter},
        {false, 10001, BadParameter},
    };
    for (const auto& [isExposure, value, expected] : cases) {
        SCOPED_TRACE((isExposure ? "exposure " : "gain ") + std::to_string(value));
        const std::int32_t before = isExposure ? runner->getExposure("a") : runner->getGain("a");
        const std::int32_t result = isExposure ? runner->setExposure("a", value) : runner->setGain("a", value);
        EXPECT_EQ(result, expected);
        const std::int32_t after = isExposure ? runner->getExposure("a") : runner->getGain("a");
        // An accepted value must be read back, and a refused one must leave the old value. After
        // exposure 10000000 is accepted, for example, the refused 0 must still read 10000000.
        EXPECT_EQ(after, expected == Ok ? value : before);
    }
}

TEST(RunnerConfig, RunModeChangesAndRefusesOtherValues) {
    FrameRecorder recorder;
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({"{\"id\": \"a\"}"})), Ok);
    // The order 1, 2, 0 makes each step inside the loop a real change, and ends by showing that
    // the camera can return to 0. Each mode is read back through both getRunMode and the settings
    // document.
    for (const std::int32_t mode : {1, 2, 0}) {
        EXPECT_EQ(runner->changeRunMode("a", static_cast<OrvaneIF::RunMode>(mode)), Ok);
        EXPECT_EQ(static_cast<std::int32_t>(runner->getRunMode("a")), mode);
        EXPECT_EQ(runner->getCameraSetting("a")["runMode"].asInt(), mode);
    }
    // Sets a known mode first, so that the checks below can see whether a refused value disturbed
    // it.
    ASSERT_EQ(runner->changeRunMode("a", OrvaneIF::RunMode::SW_TRIGGER), Ok);
    // -1 and 3 lie just outside the modes 0 to 2, and 100 lies far outside.
    for (const std::int32_t bad : {-1, 3, 100}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(runner->changeRunMode("a", static_cast<OrvaneIF::RunMode>(bad)), BadParameter);
        EXPECT_EQ(runner->getRunMode("a"), OrvaneIF::RunMode::SW_TRIGGER);
    }
}

// There is no connect here: the version records must be readable on a runner that has no cameras
// yet.
TEST(RunnerConfig, VersionsNameTheSimulatedRunner) {
    FrameRecorder recorder;
    ScopedRunner runner(&recorder);
    EXPECT_EQ(runner->getInterfaceVersion(), "orvane-camera-runner 1.0");
    const OrvaneIF::VersionInfo& version = runner->getAdapterVersion();
    EXPECT_EQ(version.name, "OrvaneCameras");
    EXPECT_EQ(version.adapterDll.name, "CameraRunner");
    EXPECT_EQ(version.adapterDll.major, 1U);
    EXPECT_EQ(version.adapterDll.minor, 0U);
}

TEST(RunnerConfig, LogLinesGoToTheConfiguredFile) {
    // The process id keeps test processes that run at the same time from sharing a log. The path
    // is pasted into the JSON below without escaping, so it must hold no quotes or backslashes.
    const std::string path = ::testing::TempDir() + "orvane-camera-runner-log-" + std::to_string(::getpid()) + ".txt";
    std::remove(path.c_str());
    FrameRecorder recorder;
    ScopedRunner runner(&recorder, "log-runner");
    ASSERT_EQ(runner->connectOrvane("{\"cameras\": [{\"id\": \"a\"}], \"logFile\": \"" + path + "\"}"), Ok);
    runner->logging("hello\nworld");
    // The literal is split after \x01 and \x7f because the following c and d are hex digits and
    // would be read as part of the escape. The length 14 keeps the NUL and the g behind it, where
    // a plain C string would end at the NUL.
    runner->logging(std::string("a\r\nb\x01" "c\x7f" "d\te\\f\0g", 14));
    EXPECT_EQ(runner->setCameraSetting("a", json(R"({"bogus": 1})")), BadParameter);
    ASSERT_EQ(runner->disconnectOrvane(), Ok);
    // A camera id cannot start a log line either.
    ASSERT_EQ(runner->connectOrvane("{\"cameras\": [{\"id\": \"cam\\n[orvane-camera-runner x] forged\"}], \"logFile\": \"" + path + "\"}"), Ok);
    // The JSON escape in the configuration became a real line break in the id, so the camera must
    // be addressed with that line break here.
    EXPECT_EQ(runner->setCameraSetting("cam\n[orvane-camera-runner x] forged", json(R"({"bogus": 1})")), BadParameter);
    ASSERT_EQ(runner->disconnectOrvane(), Ok);
    // The log is read after the disconnect, so the result doesn't depend on when lines reach the
    // file. Lines of the first connection are expected too, which means the second connect must
    // append to the file and not empty it.
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    // Control characters are written out, so that every message stays one line of its own.
    EXPECT_NE(text.find("[orvane-camera-runner log-runner] hello\\nworld\n"), std::string::npos) << text;
    // CR, LF and tab get their short escapes and other control characters two hex digits, so the
    // NUL becomes \x00. The backslash before the f passes through as a single one.
    EXPECT_NE(text.find("[orvane-camera-runner log-runner] a\\r\\nb\\x01c\\x7fd\\te\\f\\x00g\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[orvane-camera-runner log-runner] setCameraSetting: camera 'a', key 'bogus': unknown key\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("camera 'cam\\n[orvane-camera-runner x] forged', key 'bogus'"), std::string::npos) << text;
    // Looks for the forged prefix right after a line break, the one place where it would pass for
    // a line of its own. Inside a message the same text is allowed.
    EXPECT_EQ(text.find("\n[orvane-camera-runner x]"), std::string::npos) << text;
    std::remove(path.c_str());
}

}  // namespace
}  // namespace CameraRunnerTest
