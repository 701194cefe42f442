// Acquisition: frame order and count, pacing and late slots, software and hardware triggers, the pool,
// the extra data, the injected faults and the result codes of every operation.
#include <set>

#include <gtest/gtest.h>

#include "camera_runner_support.h"

namespace CameraRunnerTest {
namespace {

using namespace OrvaneCameras;
using namespace std::chrono_literals;

// The tests without their own configuration use this camera, and stats() reads the id "s" unless
// told otherwise. A frame rate of 0 leaves the frames unpaced, so a test asking for 2000 of them
// need not wait for time slots.
const std::string SmallCamera = R"({"id": "s", "width": 8, "height": 4, "frameRate": 0})";

// Gives each test its own runner and recorder, not yet connected, so that a test can first set
// options or check the unconnected state. Frames are recorded on the camera's thread while the
// test body waits on the recorder or polls the camera's settings.
class VirtualAcquisition : public ::testing::Test {
protected:
    // ASSERT_EQ needs a function returning void, so this helper cannot hand the code back. A fatal
    // failure here leaves the helper, not the calling test.
    void connect(const std::vector<std::string>& cameras = {SmallCamera}) {
        ASSERT_EQ(mRunner->connectOrvane(configWith(cameras)), Ok);
    }
    // Reads the settings afresh on every call, so a value taken while frames are still coming can
    // be out of date at once.
    Json::Value stats(const std::string& camera = "s") { return mRunner->getCameraSetting(camera)["stats"]; }

    // Must stay declared before mRunner: members are destroyed in reverse order, so the runner is
    // gone before the recorder whose address it was given.
    FrameRecorder mRecorder;
    ScopedRunner mRunner{&mRecorder};
};

// The scan id 42 must come back with each frame, and the sequence must run from 0 to 1999 without
// a gap.
TEST_F(VirtualAcquisition, FrameCountAtRateZeroDeliversEveryFrameInOrder) {
    connect();
    ASSERT_EQ(mRunner->startGrab("s", 42, 2000, Json::Value()), Ok);
    ASSERT_TRUE(mRecorder.waitForFrames(2000));
    // The recorder stores a frame inside the callback, so the count can reach 2000 while the last
    // call is still running. Waiting for the grabbing flag to clear comes before the counters are
    // read.
    ASSERT_TRUE(acquisitionEnds(*mRunner.get(), "s"));
    const std::vector<SeenFrame> frames = mRecorder.frames();
    ASSERT_EQ(frames.size(), 2000U);
    for (std::uint32_t index = 0; index < frames.size(); ++index) {
        ASSERT_EQ(frames[index].frameSeq, index);
        ASSERT_EQ(frames[index].scanId, 42U);
        ASSERT_EQ(frames[index].cameraId, "s");
    }
    EXPECT_EQ(stats()["delivered"].asUInt64(), 2000U);
    EXPECT_EQ(stats()["late"].asUInt64(), 0U);
}

// Starts a second time without stopGrab, which is allowed once the first acquisition has reached
// its frame count. The recorder keeps both scans in one list: 3 frames of scan 1 at indices 0 to
// 2, then 2 frames of scan 2 at 3 and 4.
TEST_F(VirtualAcquisition, EndedAcquisitionStartsAgainWithANewScan) {
    connect();
    ASSERT_EQ(mRunner->startGrab("s", 1, 3, Json::Value()), Ok);
    ASSERT_TRUE(acquisitionEnds(*mRunner.get(), "s"));
    ASSERT_EQ(mRunner->startGrab("s", 2, 2, Json::Value()), Ok);
    ASSERT_TRUE(mRecorder.waitForFrames(5));
    ASSERT_TRUE(acquisitionEnds(*mRunner.get(), "s"));
    const std::vector<SeenFrame> frames = mRecorder.frames();
    ASSERT_EQ(frames.size(), 5U);
    EXPECT_EQ(frames[3].scanId, 2U);
    EXPECT_EQ(frames[3].frameSeq, 0U);
    EXPECT_EQ(frames[4].frameSeq, 1U);
    // Expects 2 and not 5, because the counters cover the latest acquisition.
    EXPECT_EQ(stats()["delivered"].asUInt64(), 2U);
}

TEST_F(VirtualAcquisition, PacedFramesAreNeverEarly) {
    connect({R"({"id": "s", "width": 8, "height": 4, "frameRate": 200})"});
    // Taken before startGrab, so the time the start itself needs can only make the measured delays
    // longer, not shorter.
    const std::int64_t started = steadyNowNs();
    ASSERT_EQ(mRunner->startGrab("s", 0, 20, Json::Value()), Ok);
    ASSERT_TRUE(mRecorder.waitForFrames(20));
    const std::vector<SeenFrame> frames = mRecorder.frames();
    // Frame k is due at start + k / 200 s at the earliest; a loose upper bound only guards against a stall.
    for (std::size_t index = 0; index < frames.size(); ++index) {
        // The frame's own timestamp is used, not the time of recording, so a delay in the callback
        // does not distort the result. It is on the same steady clock as `started`.
        const std::int64_t made = parseJson(frames[index].extraData)["timestampNs"].asInt64();
        // At 200 frames a second a slot is 5000000 ns, and 1 ms of tolerance is taken off. Frame
        // 19 must therefore be stamped at least 95 - 1 = 94 ms after `started`.
        EXPECT_GE(made - started, static_cast<std::int64_t>(index) * 5000000 - 1000000) << index;
    }
    const std::int64_t last = parseJson(frames.back().extraData)["timestampNs"].asInt64();
    EXPECT_LT(last - started, 5000000000);
}

// Ten frames have nine gaps between them. Each gap spans at least five 1 ms slots, of which one is
// taken and four are late, which gives the lower bound of 36.
TEST_F(VirtualAcquisition, SlowHandlerSkipsSlotsAsLateWithoutBursting) {
    connect({R"({"id": "s", "width": 8, "height": 4, "frameRate": 1000})"});
    // Set before startGrab because the camera's thread reads onFrame without a lock. The sleep
    // holds up that thread, not the test's.
    mRecorder.onFrame = [](const std::string&, std::uint32_t, OrvaneIF::FrameImage&) { std::this_thread::sleep_for(5ms); };
    ASSERT_EQ(mRunner->startGrab("s", 0, 10, Json::Value()), Ok);
    ASSERT_TRUE(mRecorder.waitForFrames(10));
    ASSERT_TRUE(acquisitionEnds(*mRunner.get(), "s"));
    const std::vector<SeenFrame> frames = mRecorder.frames();
    for (std::uint32_t index = 0; index < frames.size(); ++index) EXPECT_EQ(frames[index].frameSeq, index);
    // Each handler call outlasts at least five 1 ms slots, and only the current one is taken afterwards.
    EXPECT_GE(stats()["late"].asUInt64(), 4U * 9U);
    // Starts at 1 because each frame is compared with the one before it. A burst to catch up on
    // missed slots would show as a gap shorter than the handler's 5 ms sleep.
    for (std::size_t index = 1; index < frames.size(); ++index) {
        const std::int64_t gap = parseJson(frames[index].extraData)["timestampNs"].asInt64() -
                                 parseJson(frames[index - 1].extraData)["timestampNs"].asInt64();
        EXPECT_GE(gap, 5000000) << index;
    }
}

// The mode is checked before the grabbing state: an idle camera in continuous mode answers
// WrongMode, and the same idle camera in software trigger mode answers NotGrabbing.
TEST_F(VirtualAcquisition, SoftwareTriggerMakesOneFramePerCall) {
    connect();
    EXPECT_EQ(mRunner->swtrigger("s"), WrongMode);
    ASSERT_EQ(mRunner->changeRunMode("s", OrvaneIF::RunMode::SW_TRIGGER), Ok);
    EXPECT_EQ(mRunner->swtrigger("s"), NotGrabbing);
    // A frame count of 0 sets no end, so the acquisition runs until stopGrab.
    ASSERT_EQ(mRunner->startGrab("s", 5, 0, Json::Value()), Ok);
    for (int trigger = 0; trigger < 3; ++trigger) ASSERT_EQ(mRunner->swtrigger("s"), Ok);
    ASSERT_TRUE(mRecorder.waitForFrames(3));
    // waitForFrames returns as soon as three frames are there, so a surplus frame would go unseen
    // without this pause.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(mRecorder.count(), 3U);
    ASSERT_EQ(mRunner->stopGrab("s"), Ok);
    for (const SeenFrame& frame : mRecorder.frames()) EXPECT_EQ(parseJson(frame.extraData)["trigger"].asString(), "software");
    // The answer is NotGrabbing and not WrongMode, which shows that the run mode outlives
    // stopGrab.
    EXPECT_EQ(mRunner->swtrigger("s"), NotGrabbing);
}

// Pulses come through hookCommand and meet the same two refusals as a software trigger, first for
// the mode and then for the missing acquisition.
TEST_F(VirtualAcquisition, HardwareTriggerPulsesMakeFrames) {
    connect();
    EXPECT_EQ(mRunner->hookCommand("s", json(R"({"command": "trigger"})")), WrongMode);
    ASSERT_EQ(mRunner->changeRunMode("s", OrvaneIF::RunMode::HW_TRIGGER), Ok);
    EXPECT_EQ(mRunner->hookCommand("s", json(R"({"command": "trigger"})")), NotGrabbing);
    ASSERT_EQ(mRunner->startGrab("s", 0, 0, Json::Value()), Ok);
    // The camera is grabbing here, so the refusal is due to the mode alone.
    EXPECT_EQ(mRunner->swtrigger("s"), WrongMode);
    ASSERT_EQ(mRunner->hookCommand("s", json(R"({"command": "trigger"})")), Ok);
    // The command without a count gave one pulse and this one gives four, hence the five frames
    // awaited below.
    ASSERT_EQ(mRunner->hookCommand("s", json(R"({"command": "trigger", "count": 4})")), Ok);
    ASSERT_TRUE(mRecorder.waitForFrames(5));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(mRecorder.count(), 5U);
    ASSERT_EQ(mRunner->stopGrab("s"), Ok);
    for (const SeenFrame& frame : mRecorder.frames()) EXPECT_EQ(parseJson(frame.extraData)["trigger"].asString(), "hardware");
}

// No trigger command is sent, so the six frames can come only from the configured triggerRate. The
// count is checked again after the end to catch a frame beyond the limit.
TEST_F(VirtualAcquisition, TriggerRateDrivesTheTriggerLine) {
    connect({R"({"id": "s", "width": 8, "height": 4, "triggerRate": 500})"});
    ASSERT_EQ(mRunner->changeRunMode("s", OrvaneIF::RunMode::HW_TRIGGER), Ok);
    ASSERT_EQ(mRunner->startGrab("s", 0, 6, Json::Value()), Ok);
    ASSERT_TRUE(mRecorder.waitForFrames(6));
    ASSERT_TRUE(acquisitionEnds(*mRunner.get(), "s"));
    EXPECT_EQ(mRecorder.count(), 6U);
}

TEST_F(VirtualAcquisition, FrameRateChangeWhileGrabbingTakesEffect) {
    // One frame a minute: the second frame comes only because the rate changes.
    connect({R"({"id": "s", "width": 8, "height": 4, "frameRate": 0.0166})"});
    ASSERT_EQ(mRunner->startGrab("s", 0, 0, Json::Value()), Ok);
    // Once the first frame is in, the camera faces a gap of about 60 s (1 / 0.0166), far beyond
    // the 10 s that waitForFrames allows. The 50 frames below thus need the new rate to cut a wait
    // already under way.
    ASSERT_TRUE(mRecorder.waitForFrames(1));
    // The layout is refused during the same acquisition that accepts a new rate.
    EXPECT_EQ(mRunner->setCameraSetting("s", json(R"({"width": 4})")), Busy);
    ASSERT_EQ(mRunner->setCameraSetting("s", json(R"({"frameRate": 0})")), Ok);
    ASSERT_TRUE(mRecorder.waitForFrames(50));
    ASSERT_EQ(mRunner->stopGrab("s"), Ok);
}

// Stopping an idle camera is no error, while starting a grabbing one is refused as Busy.
TEST_F(VirtualAcquisition, StopGrabEndsTheFramesAndIsQuietWhenIdle) {
    connect();
    EXPECT_EQ(mRunner->stopGrab("s"), Ok);
    ASSERT_EQ(mRunner->startGrab("s", 0, 0, Json::Value()), Ok);
    EXPECT_EQ(mRunner->startGrab("s", 0, 0, Json::Value()), Busy);
    ASSERT_TRUE(mRecorder.waitForFrames(10));
    ASSERT_EQ(mRunner->stopGrab("s"), Ok);
    // Read after stopGrab has returned, so any later growth would mean a callback arrived after
    // the stop.
    const std::size_t seen = mRecorder.count();
    EXPECT_FALSE(mRunner->getCameraSetting("s")["grabbing"].asBool());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(mRecorder.count(), seen);
    // Holds because the recorder stores one entry per callback and this test runs a single
    // acquisition.
    EXPECT_EQ(stats()["delivered"].asUInt64(), seen);
}

// The acquisition's state, as every camera kind tells it: idle before the first start, grabbing, ended by
// its frame count (with the frames delivered and dropped), idle again once stopped; never silent.
TEST_F(VirtualAcquisition, TheSettingsTellWhatBecameOfTheAcquisition) {
    connect();
    // A lambda rather than a stored value, since the state must be read again after each step.
    const auto acquisition = [&] { return mRunner->getCameraSetting("s")["acquisition"]; };
    EXPECT_EQ(acquisition()["state"].asString(), "idle");
    // Given while the camera is idle; the drops are used up by the acquisition that starts next.
    ASSERT_EQ(mRunner->hookCommand("s", json(R"({"command": "dropFrames", "count": 2})")), Ok);
    ASSERT_EQ(mRunner->startGrab("s", 0, 5, Json::Value()), Ok);
    ASSERT_TRUE(acquisitionEnds(*mRunner.get(), "s"));
    // Dropped frames count towards the five requested: 2 are missing and 3 are delivered.
    Json::Value ended = acquisition();
    EXPECT_EQ(ended["state"].asString(), "ended") << ended.toStyledString();
    EXPECT_EQ(ended["reason"].asString(), "its frame count was sent");
    EXPECT_EQ(ended["frames"].asUInt64(), 3U);
    EXPECT_EQ(ended["missing"].asUInt64(), 2U);
    EXPECT_EQ(ended["frameTimeout"].asInt(), 0);

    ASSERT_EQ(mRunner->startGrab("s", 0, 0, Json::Value()), Ok);
    EXPECT_EQ(acquisition()["state"].asString(), "grabbing");
    EXPECT_EQ(acquisition()["reason"].asString(), "");
    ASSERT_TRUE(mRecorder.waitForFrames(5));
    ASSERT_EQ(mRunner->stopGrab("s"), Ok);
    EXPECT_EQ(acquisition()["state"].asString(), "idle");
    EXPECT_EQ(acquisition()["reason"].asString(), "stopped by stopGrab");
}

TEST_F(VirtualAcquisition, FramesCycleThroughThePoolAndStayIntactDuringTheCallback) {
    connect({R"({"id": "s", "width": 64, "height": 32, "frameRate": 0, "poolSize": 2})"});
    // Replaces the connected pool size of 2, so the three addresses expected at the end prove that
    // the prepared size was used.
    ASSERT_EQ(mRunner->prepareGrab("s", json(R"({"poolSize": 3})")), Ok);
    EXPECT_EQ(mRunner->getCameraSetting("s")["poolSize"].asInt(), 3);
    // Atomic because the handler adds to it on the camera's thread while the check runs on the
    // test's thread.
    std::atomic<int> damaged{0};
    mRecorder.onFrame = [&](const std::string&, std::uint32_t, OrvaneIF::FrameImage& image) {
        // Compares the buffer with a copy taken 1 ms earlier. With an unpaced camera, reusing the
        // buffer before the callback returns would probably change the bytes in that time.
        const std::vector<std::uint8_t> before(image.buffer.data, image.buffer.data + image.buffer.size);
        std::this_thread::sleep_for(1ms);
        if (!std::equal(before.begin(), before.end(), image.buffer.data)) damaged.fetch_add(1);
    };
    ASSERT_EQ(mRunner->startGrab("s", 0, 12, Json::Value()), Ok);
    ASSERT_TRUE(mRecorder.waitForFrames(12));
    ASSERT_TRUE(acquisitionEnds(*mRunner.get(), "s"));
    EXPECT_EQ(damaged.load(), 0);
    std::set<const std::uint8_t*> addresses;
    // The pointers are compared as addresses and not read through, as the buffers belong to the
    // runner and are reused after the callback.
    for (const SeenFrame& frame : mRecorder.frames()) addresses.insert(frame.data);
    EXPECT_EQ(addresses.size(), 3U);
}

// A null document and an empty object both mean no change. The pool sizes 0 and 65 lie just
// outside the range, and 64 is accepted at connect below.
TEST_F(VirtualAcquisition, PrepareGrabChecksItsParameter) {
    connect();
    EXPECT_EQ(mRunner->prepareGrab("s", Json::Value()), Ok);
    EXPECT_EQ(mRunner->prepareGrab("s", json("{}")), Ok);
    for (const char* bad : {R"({"poolSize": 0})", R"({"poolSize": 65})", R"({"depth": 1})", "[1]"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(mRunner->prepareGrab("s", json(bad)), BadParameter);
    }
    // One frame takes 16384 * 16384 * 3 channels * 2 bytes = 1.5 GiB, so 64 buffers would need 96
    // GiB. Each value is in range and connect accepts them; the product is refused by prepareGrab,
    // and by startGrab when called without a successful prepare.
    ScopedRunner huge(&mRecorder);
    ASSERT_EQ(huge->connectOrvane(configWith({R"({"id": "h", "width": 16384, "height": 16384, "channels": 3,
                                                  "bitDepth": 16, "poolSize": 64})"})),
              Ok);
    EXPECT_EQ(huge->prepareGrab("h", Json::Value()), BadParameter);
    EXPECT_EQ(huge->startGrab("h", 0, 1, Json::Value()), BadParameter);
}

TEST_F(VirtualAcquisition, ExtraDataDescribesEachFrame) {
    // The quotes in the id check that it is escaped in the extra data and comes back unchanged
    // after parsing.
    connect({R"({"id": "cam \"q\"", "width": 8, "height": 4, "frameRate": 0})"});
    ASSERT_EQ(mRunner->setExposure("cam \"q\"", 1234), Ok);
    ASSERT_EQ(mRunner->setGain("cam \"q\"", 250), Ok);
    // The two clock readings enclose the whole acquisition, so each timestamp must lie between
    // them.
    const std::int64_t before = steadyNowNs();
    ASSERT_EQ(mRunner->startGrab("cam \"q\"", 7, 3, Json::Value()), Ok);
    ASSERT_TRUE(mRecorder.waitForFrames(3));
    const std::int64_t after = steadyNowNs();
    std::uint32_t frameNumber = 0;
    for (const SeenFrame& frame : mRecorder.frames()) {
        SCOPED_TRACE(frame.extraData);
        EXPECT_EQ(frame.extraData.find('\n'), std::string::npos);
        const Json::Value extra = parseJson(frame.extraData);
        ASSERT_TRUE(extra.isObject());
        // The checks below cover these seven members, so a member added to the extra data fails
        // here until the test is extended.
        EXPECT_EQ(extra.size(), 7U);
        EXPECT_EQ(extra["camera"].asString(), "cam \"q\"");
        EXPECT_EQ(extra["scan"].asUInt(), 7U);
        EXPECT_EQ(extra["frame"].asUInt(), frameNumber++);
        EXPECT_GE(extra["timestampNs"].asInt64(), before);
        EXPECT_LE(extra["timestampNs"].asInt64(), after);
        EXPECT_EQ(extra["exposure"].asInt(), 1234);
        EXPECT_EQ(extra["gain"].asInt(), 250);
        EXPECT_EQ(extra["trigger"].asString(), "continuous");
    }
}

TEST_F(VirtualAcquisition, DroppedFramesSkipTheirNumbers) {
    connect();
    ASSERT_EQ(mRunner->hookCommand("s", json(R"({"command": "dropFrames", "count": 3})")), Ok);
    ASSERT_EQ(mRunner->startGrab("s", 0, 10, Json::Value()), Ok);
    // Waits for the end and not for ten frames, since seven arrive and waitForFrames(10) would run
    // into its time limit.
    ASSERT_TRUE(acquisitionEnds(*mRunner.get(), "s"));
    std::vector<std::uint32_t> numbers;
    for (const SeenFrame& frame : mRecorder.frames()) numbers.push_back(frame.frameSeq);
    // The dropped frames use up the numbers 0 to 2, so a receiver can see the loss from the gap.
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(stats()["dropped"].asUInt64(), 3U);
    EXPECT_EQ(stats()["delivered"].asUInt64(), 7U);
}

// The fault is spent by the start it fails. That start must leave the camera idle, or the second
// one would be refused as Busy.
TEST_F(VirtualAcquisition, FailNextStartFailsOnce) {
    connect();
    ASSERT_EQ(mRunner->hookCommand("s", json(R"({"command": "failNextStart"})")), Ok);
    EXPECT_EQ(mRunner->startGrab("s", 0, 1, Json::Value()), InjectedFault);
    EXPECT_FALSE(mRunner->getCameraSetting("s")["grabbing"].asBool());
    EXPECT_EQ(mRunner->startGrab("s", 0, 1, Json::Value()), Ok);
    ASSERT_TRUE(mRecorder.waitForFrames(1));
}

TEST_F(VirtualAcquisition, RaiseOnNextCallRaisesOnceAndSparesLogging) {
    connect();
    ASSERT_EQ(mRunner->hookCommand("s", json(R"({"command": "raiseOnNextCall"})")), Ok);
    // Logging neither raises nor uses up the fault, which is still there for getExposure.
    mRunner->logging("not the next call");
    try {
        (void)mRunner->getExposure("s");
        ADD_FAILURE() << "getExposure did not raise";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "injected fault");
    }
    // The same call now returns the camera's exposure, which shows the fault was cleared when it
    // was raised.
    EXPECT_EQ(mRunner->getExposure("s"), 10000);
    ASSERT_EQ(mRunner->hookCommand("s", json(R"({"command": "raiseOnNextCall"})")), Ok);
    // This call names no camera, so the fault applies to the runner's next call and not just to
    // calls for "s".
    EXPECT_THROW((void)mRunner->getInterfaceVersion(), std::runtime_error);
}

// Covers unknown names, wrong types, documents that are no object, a count of 0 and members that
// the command does not take.
TEST_F(VirtualAcquisition, HookCommandRefusesWhatItDoesNotKnow) {
    connect();
    const char* cases[] = {
        R"({"command": "explode"})", R"({"command": 3})", R"({"count": 2})", "null", R"("trigger")",
        R"({"command": "dropFrames", "count": 0})", R"({"command": "dropFrames", "count": "2"})",
        R"({"command": "failNextStart", "count": 1})", R"({"command": "trigger", "when": 1})",
        // A name holding a NUL is not the name before it.
        R"({"command": "dropFrames\u0000junk", "count": 2})", R"({"command": "dropFrames", "count\u0000": 2})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(mRunner->hookCommand("s", json(text)), BadParameter);
    }
    // Starts after all the refusals to show that none left a fault behind: the start is not failed
    // and no frame is dropped.
    ASSERT_EQ(mRunner->startGrab("s", 0, 4, Json::Value()), Ok);
    ASSERT_TRUE(acquisitionEnds(*mRunner.get(), "s"));
    EXPECT_EQ(stats()["dropped"].asUInt64(), 0U);
}

TEST_F(VirtualAcquisition, ResultCodesForUnknownCameraAndNoConnection) {
    // Each entry wraps one operation with arguments that suit it, so the code returned depends on
    // the connection and the camera id. The getters fit too, because they return error codes in
    // the same integer as their values. A new operation that takes a camera id belongs in this
    // list.
    const std::vector<std::pair<const char*, std::function<std::int32_t(OrvaneIF::IOrvaneRunner&, const std::string&)>>> calls = {
        {"prepareGrab", [](auto& r, const auto& id) { return r.prepareGrab(id, Json::Value()); }},
        {"startGrab", [](auto& r, const auto& id) { return r.startGrab(id, 0, 1, Json::Value()); }},
        {"stopGrab", [](auto& r, const auto& id) { return r.stopGrab(id); }},
        {"swtrigger", [](auto& r, const auto& id) { return r.swtrigger(id); }},
        {"swtrigger image", [](auto& r, const auto& id) { return r.swtrigger(id, "/nonexistent.png"); }},
        {"setExposure", [](auto& r, const auto& id) { return r.setExposure(id, 100); }},
        {"getExposure", [](auto& r, const auto& id) { return r.getExposure(id); }},
        {"setGain", [](auto& r, const auto& id) { return r.setGain(id, 100); }},
        {"getGain", [](auto& r, const auto& id) { return r.getGain(id); }},
        {"setCameraSetting", [](auto& r, const auto& id) { return r.setCameraSetting(id, json("{}")); }},
        {"changeRunMode", [](auto& r, const auto& id) { return r.changeRunMode(id, OrvaneIF::RunMode::CONTINUOUS); }},
        {"getRunMode", [](auto& r, const auto& id) { return static_cast<std::int32_t>(r.getRunMode(id)); }},
        {"hookCommand", [](auto& r, const auto& id) { return r.hookCommand(id, json(R"({"command": "failNextStart"})")); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(*mRunner.get(), "s"), NotConnected);
    }
    // Checked apart from the table because it returns a document and has no result code; null
    // stands for the failure.
    EXPECT_TRUE(mRunner->getCameraSetting("s").isNull());
    connect();
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(*mRunner.get(), "nobody"), UnknownCamera);
    }
    EXPECT_TRUE(mRunner->getCameraSetting("nobody").isNull());
    ASSERT_EQ(mRunner->disconnectOrvane(), Ok);
    // The id "s" was known a moment ago, so this shows that disconnecting brings back NotConnected
    // rather than UnknownCamera.
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(*mRunner.get(), "s"), NotConnected);
    }
}

TEST_F(VirtualAcquisition, LayoutAndModeChangesAreBusyWhileGrabbing) {
    connect({SmallCamera, R"({"id": "t", "width": 8, "height": 4, "frameRate": 0})"});
    ASSERT_EQ(mRunner->startGrab("s", 0, 0, Json::Value()), Ok);
    EXPECT_EQ(mRunner->startGrab("s", 1, 0, Json::Value()), Busy);
    EXPECT_EQ(mRunner->prepareGrab("s", Json::Value()), Busy);
    EXPECT_EQ(mRunner->changeRunMode("s", OrvaneIF::RunMode::SW_TRIGGER), Busy);
    for (const char* key : {"width", "height", "channels", "bitDepth", "sensorBits", "poolSize"}) {
        SCOPED_TRACE(key);
        // Picks a value that is valid for the key, 3 channels or 16 bits, and 2 for the others. An
        // invalid value could be refused for itself and hide the Busy check.
        const int value = std::string(key) == "channels" ? 3 : std::string(key) == "bitDepth" ? 16 : 2;
        EXPECT_EQ(mRunner->setCameraSetting("s", json("{\"" + std::string(key) + "\": " + std::to_string(value) + "}")), Busy);
        // The camera that is not grabbing takes the same change.
        EXPECT_EQ(mRunner->setCameraSetting("t", json("{\"" + std::string(key) + "\": " + std::to_string(value) + "}")), Ok);
    }
    // The pattern and the gain leave the buffer layout alone, so they may change during the
    // acquisition.
    EXPECT_EQ(mRunner->setCameraSetting("s", json(R"({"pattern": "moving", "gain": 200})")), Ok);
    ASSERT_EQ(mRunner->stopGrab("s"), Ok);
    // The width is accepted once the camera has stopped, so the refusal lasted no longer than the
    // acquisition.
    EXPECT_EQ(mRunner->setCameraSetting("s", json(R"({"width": 16})")), Ok);
}

}  // namespace
}  // namespace CameraRunnerTest
