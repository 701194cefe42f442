// The typical acquisition through the facade against the camera runner: connect, list, prepare,
// start, frames, stop, disconnect, dispose; with every pixel, number and extra-data text checked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "orvane/orvane.h"
#include "orvane/cameras/result_codes.h"
#include "ramp_checker.h"

namespace {

using OrvaneIFCli::RunMode;  // before the class name shadows the namespace's
using OrvaneIFCli::OrvaneIFCli;
using System::String;

// Both cameras differ in every respect the checks read: size, channels and depth. The second keeps
// 12 sensor bits in 16-bit pixels, so its frames report a bitDepth of 16 while its ramp is checked
// against 12.
const String TwoCameras(uR"({"cameras": [
  {"id": "grey", "width": 64, "height": 48, "channels": 1, "bitDepth": 8, "frameRate": 0},
  {"id": "deep", "width": 32, "height": 16, "channels": 3, "bitDepth": 16, "sensorBits": 12, "frameRate": 0}
]})");

// Gives each test a facade and a checker of its own. The facade delivers frames to the checker,
// and the test drives the facade, blocks in waitForFrames until enough have come, then reads the
// stored frames back. Expectations and onFrame are set before startGrab, so that they cover the
// first frame too.
class Acquisition : public ::testing::Test {
protected:
    // The running test's name goes in as the facade's first argument, so no two tests of this
    // fixture pass the same one.
    void SetUp() override {
        mFacade = std::make_unique<OrvaneIFCli>(String::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()), mChecker);
    }

    // Declared before the facade, so it is destroyed after it. The test keeps this pointer as
    // well, which lets it read the frames once the facade is disposed.
    std::shared_ptr<OrvaneTest::RampChecker> mChecker = std::make_shared<OrvaneTest::RampChecker>();
    std::unique_ptr<OrvaneIFCli> mFacade;
};

TEST_F(Acquisition, TypicalAcquisitionDeliversEveryFrameWithExactPixels) {
    constexpr std::uint32_t Frames = 10000;
    // The second argument is the number of significant bits: for the second camera the 12 of
    // sensorBits, not the 16 of bitDepth.
    mChecker->expectRamp("grey", 8);
    mChecker->expectRamp("deep", 12);
    ASSERT_EQ(mFacade->connectOrvane(TwoCameras), OrvaneCameras::Ok);
    const auto cameras = mFacade->getCameraList();
    ASSERT_EQ(cameras.Count(), 2);
    EXPECT_EQ(cameras[0], String(u"grey"));
    EXPECT_EQ(cameras[1], String(u"deep"));
    for (const String& id : cameras) {
        ASSERT_EQ(mFacade->prepareGrab(id, u"{}"), OrvaneCameras::Ok);
        // The second argument is the scan id, here the largest 32-bit unsigned value, which must
        // come back in each frame as the signed -1. The third is the number of frames after which
        // the grab ends.
        ASSERT_EQ(mFacade->startGrab(id, 4294967295u, id == String(u"grey") ? Frames : 500, u"{}"), OrvaneCameras::Ok);
    }
    // Waiting comes before stopping, because a stop could otherwise cut the grab short of its
    // count. The stop must still return Ok when all the frames are already delivered.
    ASSERT_TRUE(mChecker->waitForFrames("grey", Frames));
    ASSERT_TRUE(mChecker->waitForFrames("deep", 500));
    for (const String& id : cameras) EXPECT_EQ(mFacade->stopGrab(id), OrvaneCameras::Ok);
    EXPECT_EQ(mFacade->disconnectOrvane(), OrvaneCameras::Ok);
    mFacade->Dispose();

    // Both tuples must have the same type to share one initializer list, hence the 500u beside the
    // unsigned Frames.
    for (const auto& [id, count, width, height, channel, depth] :
         {std::tuple{"grey", Frames, 64, 48, 1, 8}, std::tuple{"deep", 500u, 32, 16, 3, 16}}) {
        SCOPED_TRACE(id);
        const auto frames = mChecker->frames(id);
        ASSERT_EQ(frames.size(), count) << "frames lost or repeated";
        // Summed over the whole grab, so that bad pixels give one failure with their total instead
        // of stopping at the first bad frame.
        std::int64_t wrong = 0;
        for (std::size_t n = 0; n < frames.size(); ++n) {
            const OrvaneTest::CheckedFrame& frame = frames[n];
            // Numbers start at 0 and follow the order of arrival. Together with the size check
            // this rules out a lost frame hidden by a repeated one.
            ASSERT_EQ(frame.frameSeq, static_cast<std::int32_t>(n));
            ASSERT_EQ(frame.scanId, -1);
            ASSERT_EQ(frame.extraData["frame"].asInt64(), static_cast<std::int64_t>(n));
            ASSERT_EQ(frame.extraData["camera"].asString(), id);
            ASSERT_EQ(frame.extraData["trigger"].asString(), "continuous");
            ASSERT_TRUE(frame.extraData.isMember("timestampNs"));
            ASSERT_EQ(std::tie(frame.width, frame.height, frame.channel, frame.bitDepth),
                      std::tie(width, height, channel, depth));
            wrong += frame.wrongPixels;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Acquisition, ExposureAndGainScaleTheRampFromTheNextFrame) {
    ASSERT_EQ(mFacade->connectOrvane(TwoCameras), OrvaneCameras::Ok);
    ASSERT_EQ(mFacade->setExposure(u"grey", 30000), OrvaneCameras::Ok);
    ASSERT_EQ(mFacade->setGain(u"grey", 150), OrvaneCameras::Ok);
    EXPECT_EQ(mFacade->getExposure(u"grey"), 30000);
    EXPECT_EQ(mFacade->getGain(u"grey"), 150);
    // The checker gets the same exposure and gain as the camera, since it works out the expected
    // pixels by itself.
    mChecker->expectRamp("grey", 8, 30000, 150);
    ASSERT_EQ(mFacade->startGrab(u"grey", 1, 20, u""), OrvaneCameras::Ok);
    ASSERT_TRUE(mChecker->waitForFrames("grey", 20));
    for (const auto& frame : mChecker->frames("grey")) {
        EXPECT_EQ(frame.wrongPixels, 0) << "frame " << frame.frameSeq;
        EXPECT_EQ(frame.extraData["exposure"].asInt(), 30000);
        EXPECT_EQ(frame.extraData["gain"].asInt(), 150);
    }
}

TEST_F(Acquisition, TriggeredRunModesDeliverOneFramePerTrigger) {
    ASSERT_EQ(mFacade->connectOrvane(TwoCameras), OrvaneCameras::Ok);
    mChecker->expectRamp("grey", 8);
    ASSERT_EQ(mFacade->changeRunMode(u"grey", RunMode::SW_TRIGGER), OrvaneCameras::Ok);
    EXPECT_EQ(mFacade->getRunMode(u"grey"), RunMode::SW_TRIGGER);
    // The mode alone is not enough: a trigger before startGrab is refused and must leave no frame
    // behind.
    EXPECT_EQ(mFacade->swtrigger(u"grey"), OrvaneCameras::NotGrabbing);
    // A count of 0 sets no limit, so the grab lasts until stopGrab.
    ASSERT_EQ(mFacade->startGrab(u"grey", 2, 0, u""), OrvaneCameras::Ok);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mFacade->swtrigger(u"grey"), OrvaneCameras::Ok);
    ASSERT_TRUE(mChecker->waitForFrames("grey", 3));
    // The trigger command stands for the hardware line, so it is refused in software mode, just as
    // swtrigger is refused in hardware mode below.
    EXPECT_EQ(mFacade->hookCommand(u"grey", u"{\"command\": \"trigger\"}"), OrvaneCameras::WrongMode);
    EXPECT_EQ(mFacade->stopGrab(u"grey"), OrvaneCameras::Ok);

    ASSERT_EQ(mFacade->changeRunMode(u"grey", RunMode::HW_TRIGGER), OrvaneCameras::Ok);
    ASSERT_EQ(mFacade->startGrab(u"grey", 3, 0, u""), OrvaneCameras::Ok);
    EXPECT_EQ(mFacade->swtrigger(u"grey"), OrvaneCameras::WrongMode);
    EXPECT_EQ(mFacade->hookCommand(u"grey", u"{\"command\": \"trigger\", \"count\": 2}"), OrvaneCameras::Ok);
    // The checker keeps counting across grabs: 3 software frames from the first and 2 from this
    // one make 5.
    ASSERT_TRUE(mChecker->waitForFrames("grey", 5));
    EXPECT_EQ(mFacade->stopGrab(u"grey"), OrvaneCameras::Ok);

    const auto frames = mChecker->frames("grey");
    // An exact count, so a frame from any of the three refused triggers would show up here.
    ASSERT_EQ(frames.size(), 5u);
    const char* triggers[] = {"software", "software", "software", "hardware", "hardware"};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].extraData["trigger"].asString(), triggers[i]);
        EXPECT_EQ(frames[i].wrongPixels, 0);
    }
    EXPECT_EQ(mFacade->changeRunMode(u"grey", static_cast<RunMode>(7)), OrvaneCameras::BadParameter);
}

TEST_F(Acquisition, ImageFileTriggerDeliversTheFilesPixelsAndRefusesBrokenFiles) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/orvane-image-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string good = std::string(folder) + "/two.pgm";
    const std::string broken = std::string(folder) + "/broken.pgm";
    std::ofstream(good, std::ios::binary) << "P5\n3 2\n255\n" << std::string("\x01\x02\x03\x04\x05\x06", 6);
    // The header promises 300 x 200 = 60000 bytes but only 2 follow. Each temporary stream closes
    // at the end of its statement, so the files are complete before the camera opens them.
    std::ofstream(broken, std::ios::binary) << "P5\n300 200\n255\n\x01\x02";

    ASSERT_EQ(mFacade->connectOrvane(TwoCameras), OrvaneCameras::Ok);
    ASSERT_EQ(mFacade->changeRunMode(u"grey", RunMode::SW_TRIGGER), OrvaneCameras::Ok);
    ASSERT_EQ(mFacade->startGrab(u"grey", 1, 0, u""), OrvaneCameras::Ok);
    // A refused file must neither deliver a frame nor end the grab: the good file afterwards gives
    // the only one.
    EXPECT_EQ(mFacade->swtrigger(u"grey", String::fromUtf8(broken)), OrvaneCameras::ImageFile);
    EXPECT_EQ(mFacade->swtrigger(u"grey", String::fromUtf8(std::string(folder) + "/missing.png")), OrvaneCameras::ImageFile);
    EXPECT_EQ(mFacade->swtrigger(u"grey", String::fromUtf8(good)), OrvaneCameras::Ok);
    ASSERT_TRUE(mChecker->waitForFrames("grey", 1));
    EXPECT_EQ(mFacade->stopGrab(u"grey"), OrvaneCameras::Ok);
    const auto frames = mChecker->frames("grey");
    ASSERT_EQ(frames.size(), 1u);
    // The frame takes the file's 3 x 2 size, not the camera's configured 64 x 48.
    EXPECT_EQ(std::tie(frames[0].width, frames[0].height, frames[0].channel, frames[0].bitDepth),
              std::make_tuple(3, 2, 1, 8));
    EXPECT_EQ(frames[0].extraData["trigger"].asString(), "image");
    EXPECT_EQ(frames[0].firstBytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    std::remove(good.c_str());
    std::remove(broken.c_str());
    rmdir(folder);
}

TEST_F(Acquisition, SettingsRoundTripAndUnknownKeysAreRefused) {
    ASSERT_EQ(mFacade->connectOrvane(TwoCameras), OrvaneCameras::Ok);
    EXPECT_EQ(mFacade->setCameraSetting(u"grey", u"{\"frameRate\": 5, \"width\": 80}"), OrvaneCameras::Ok);
    Json::Value settings;
    ASSERT_TRUE(Json::Reader().parse(mFacade->getCameraSetting(u"grey").toUtf8(), settings));
    EXPECT_EQ(settings["frameRate"].asDouble(), 5.0);
    EXPECT_EQ(settings["width"].asInt(), 80);
    // The width would be acceptable alone, but the unknown key refuses the whole change, so the
    // width stays at 80 and not 81.
    EXPECT_EQ(mFacade->setCameraSetting(u"grey", u"{\"width\": 81, \"colour\": 1}"), OrvaneCameras::BadParameter);
    ASSERT_TRUE(Json::Reader().parse(mFacade->getCameraSetting(u"grey").toUtf8(), settings));
    EXPECT_EQ(settings["width"].asInt(), 80) << "a refused change must change nothing";
    // The getter returns its error code in place of the exposure value.
    EXPECT_EQ(mFacade->getExposure(u"nope"), OrvaneCameras::UnknownCamera);
    EXPECT_EQ(mFacade->getAdapterVersion(), String(u"OrvaneCameras_CameraRunner.1.0"));
    EXPECT_EQ(mFacade->getInterfaceVersion(), String(u"orvane-camera-runner 1.0"));
}

TEST_F(Acquisition, BadConfigurationFailsTheConnection) {
    EXPECT_EQ(mFacade->connectOrvane(u"{\"cameras\": [{\"id\": \"x\", \"channels\": 2}]}"), OrvaneCameras::BadParameter);
    EXPECT_EQ(mFacade->connectOrvane(u"{not json"), OrvaneCameras::BadParameter);
    EXPECT_EQ(mFacade->getCameraList().Count(), 0);
    // The two failures must leave the facade able to connect.
    EXPECT_EQ(mFacade->connectOrvane(u""), OrvaneCameras::Ok);
    EXPECT_EQ(mFacade->getCameraList().Count(), 2);
}

TEST_F(Acquisition, DisposeWhileStreamingLeavesNoCallbackBehind) {
    std::atomic<bool> disposed{false};
    std::atomic<int> afterDispose{0};
    // Counts only callbacks that run after Dispose has returned, from either camera. Those still
    // running during Dispose are allowed. The flags are atomic because frames may arrive on
    // another thread.
    mChecker->onFrame = [&](const std::string&, std::int32_t) {
        if (disposed) ++afterDispose;
    };
    ASSERT_EQ(mFacade->connectOrvane(TwoCameras), OrvaneCameras::Ok);
    ASSERT_EQ(mFacade->startGrab(u"grey", 1, 0, u""), OrvaneCameras::Ok);
    ASSERT_EQ(mFacade->startGrab(u"deep", 1, 0, u""), OrvaneCameras::Ok);
    // Makes sure that frames are flowing when Dispose is called.
    ASSERT_TRUE(mChecker->waitForFrames("grey", 10));
    mFacade->Dispose();
    disposed = true;
    // Gives a late callback time to arrive before the count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(afterDispose, 0);
}

TEST_F(Acquisition, StopFromInsideTheCallbackIsRefusedNotDeadlocked) {
    std::atomic<std::int32_t> stopResult{1};
    OrvaneIFCli* facade = mFacade.get();
    mChecker->onFrame = [&](const std::string&, std::int32_t frameSeq) {
        // Sequence 2 is the third of five frames, so the last two can arrive only if the refused
        // stop left the grab running.
        if (frameSeq == 2) stopResult = facade->stopGrab(u"grey");
    };
    ASSERT_EQ(mFacade->connectOrvane(TwoCameras), OrvaneCameras::Ok);
    ASSERT_EQ(mFacade->startGrab(u"grey", 1, 5, u""), OrvaneCameras::Ok);
    ASSERT_TRUE(mChecker->waitForFrames("grey", 5));
    EXPECT_EQ(stopResult, OrvaneCameras::FromCallback);
}

}  // namespace
