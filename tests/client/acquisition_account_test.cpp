// The client layer's reading of the runner's account of an acquisition: each state the settings give,
// a runner that says only whether it grabs, and the words of a failure; and the virtual cameras' own
// account through a session.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "orvane/client/acquisition_account.h"
#include "orvane/client/runner_session.h"

namespace {

using namespace OrvaneClient;

// Checks how a camera's settings are turned into an account of its acquisition, first from JSON
// texts in a table, then from a live virtual camera. The texts go through this parser, which fails
// the test and shows the text if it is not valid JSON. The resulting account is then asked for its
// state, whether that is a failure, and the words for it. The live test follows one camera from
// before its first grab, through a counted grab, to an endless one that is stopped.
Json::Value parsed(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &document, nullptr)) << text;
    return document;
}

TEST(AcquisitionAccount, EachStateOfTheSettingsIsReadAndAFailureIsWorded) {
    struct Case {
        const char* settings;
        AcquisitionState state;
        bool failure;
        // Empty for states that are no failure, even when the settings give a reason.
        const char* text;
    };
    // The rows also fix the fallbacks. Without an acquisition object the grabbing flag decides,
    // and false is read as Ended, not Stopped. The frame count is worded only if given, with the
    // singular for 1.
    const Case cases[] = {
        {R"({"grabbing": true, "acquisition": {"state": "grabbing", "reason": "", "frames": 3, "missing": 0}})",
         AcquisitionState::Grabbing, false, ""},
        {R"({"acquisition": {"state": "ended", "reason": "its frame count was sent", "frames": 8, "missing": 2}})",
         AcquisitionState::Ended, false, ""},
        {R"({"acquisition": {"state": "idle", "reason": "stopped by stopGrab"}})", AcquisitionState::Stopped, false, ""},
        {R"x({"acquisition": {"state": "deviceLost", "reason": "the device vanished (control lost)", "frames": 152}})x",
         AcquisitionState::DeviceLost, true, "device lost after 152 frames: the device vanished (control lost)"},
        {R"({"acquisition": {"state": "deviceLost"}})", AcquisitionState::DeviceLost, true, "device lost"},
        {R"({"acquisition": {"state": "deviceLost", "frames": 1}})", AcquisitionState::DeviceLost, true,
         "device lost after 1 frame"},
        {R"({"acquisition": {"state": "silent", "reason": "no frame for 1000 ms"}})", AcquisitionState::Silent, true,
         "silent: no frame for 1000 ms"},
        {R"({"acquisition": {"state": "failed", "reason": "std::bad_alloc", "frames": 4}})", AcquisitionState::Failed,
         true, "acquisition failed after 4 frames: std::bad_alloc"},
        // A state this layer does not know, and runners that say less.
        {R"({"acquisition": {"state": "paused"}})", AcquisitionState::Unknown, false, ""},
        {R"({"grabbing": true})", AcquisitionState::Grabbing, false, ""},
        {R"({"grabbing": false})", AcquisitionState::Ended, false, ""},
        {R"({"id": "cam0"})", AcquisitionState::Unknown, false, ""},
        {"null", AcquisitionState::Unknown, false, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.settings);
        const AcquisitionAccount account = acquisitionAccount(parsed(test.settings));
        EXPECT_EQ(account.state, test.state);
        EXPECT_EQ(isFailure(account), test.failure);
        EXPECT_EQ(failureText(account), test.text);
    }
    // The table does not compare the two counts, so they are checked here on their own.
    const AcquisitionAccount counted =
        acquisitionAccount(parsed(R"({"acquisition": {"state": "ended", "frames": 8, "missing": 2}})"));
    EXPECT_EQ(counted.frames, 8u);
    EXPECT_EQ(counted.missing, 2u);
    EXPECT_EQ(std::string(stateName(AcquisitionState::DeviceLost)), "deviceLost");
}

TEST(AcquisitionAccount, AVirtualCameraEndsItsCountAndIsStoppedByStopGrab) {
    OrvaneIFCli::OrvaneIFCli facade(u"client-account", std::make_shared<IgnoringCallback>());
    ASSERT_EQ(facade.connectOrvane(u"{\"cameras\": [{\"id\": \"c\", \"width\": 8, \"height\": 4}]}"), 0);
    // Before any grab the camera reads as Stopped, the same state that stopGrab leaves behind.
    EXPECT_EQ(acquisitionOf(facade, "c").state, AcquisitionState::Stopped);
    ASSERT_EQ(facade.startGrab(u"c", 1, 3, u"{}"), 0);
    AcquisitionAccount account;
    // Polls for at most about 2000 x 5 ms = 10 s. If the grab has not ended by then, account still
    // says Grabbing and the check after the loop fails.
    for (int wait = 0; wait < 2000; ++wait) {
        account = acquisitionOf(facade, "c");
        if (account.state != AcquisitionState::Grabbing) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(account.state, AcquisitionState::Ended);
    EXPECT_EQ(account.frames, 3u);
    EXPECT_EQ(account.missing, 0u);
    // A count of 0 sets no end, so the state read next can't already be Ended.
    ASSERT_EQ(facade.startGrab(u"c", 2, 0, u"{}"), 0);
    EXPECT_EQ(acquisitionOf(facade, "c").state, AcquisitionState::Grabbing);
    ASSERT_EQ(facade.stopGrab(u"c"), 0);
    EXPECT_EQ(acquisitionOf(facade, "c").state, AcquisitionState::Stopped);
    // A camera that is not configured gives Unknown and raises no error.
    EXPECT_EQ(acquisitionOf(facade, "nobody").state, AcquisitionState::Unknown);
    facade.Dispose();
}

}  // namespace
