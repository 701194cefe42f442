// GenICam cameras through the facade against the fake GigE Vision camera process on loopback: connect by
// address, serial and discovery, the test pattern over the network, triggers, the device ending
// mid-stream, and the grab tool end to end with its PNG files decoded.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>

#include "fake_gige_camera.h"
#include "genicam_test_support.h"
#include "png_decode.h"
#include "standard_error_capture.h"
#include "tool_process.h"

namespace OrvaneGenicamTest {
namespace {

using OrvaneIFCli::RunMode;  // before the class name shadows the namespace's
using OrvaneIFCli::OrvaneIFCli;
using System::String;
namespace Code = OrvaneCameras;

String configWith(const std::string& entry) { return String::fromUtf8(R"({"cameras": [)" + entry + "]}"); }

// The frames the device numbered from `previous` to `next`, `next` included: GigE Vision's 16-bit block
// ids run 1 to 65535 and then start again at 1 (the fake camera starts at 65400, so a grab of a few hundred
// frames crosses the wrap).
std::uint64_t idSteps(std::uint64_t previous, std::uint64_t next) {
    return next > previous ? next - previous : (65535 - previous) + next;
}

// What the settings document says of the acquisition.
Json::Value acquisitionOf(OrvaneIFCli& facade) { return settingsOf(facade, u"gige")["acquisition"]; }

class FakeGigE : public ::testing::Test {
protected:
    void SetUp() override {
        mFacade = std::make_unique<OrvaneIFCli>(testRunnerName(), mKeeper);
    }
    void TearDown() override { mFacade->Dispose(); }

    FakeGigECamera mDevice;
    std::shared_ptr<FrameKeeper> mKeeper = std::make_shared<FrameKeeper>();
    std::unique_ptr<OrvaneIFCli> mFacade;
};

TEST_F(FakeGigE, ConnectByAddressAndGrabTheRampPixelByPixel) {
    ASSERT_EQ(mFacade->connectOrvane(configWith(FakeGigEEntry)), Code::Ok);
    const auto cameras = mFacade->getCameraList();
    ASSERT_EQ(cameras.Count(), 1);
    EXPECT_EQ(cameras[0], String(u"gige"));
    EXPECT_EQ(settingsOf(*mFacade, u"gige")["serial"].asString(), "GV01");
    ASSERT_EQ(mFacade->prepareGrab(u"gige", uR"({"Width": 128, "Height": 64, "frameRate": 100, "bufferCount": 8})"),
              Code::Ok);
    ASSERT_EQ(mFacade->startGrab(u"gige", 3, 10, u"{}"), Code::Ok);
    ASSERT_TRUE(mKeeper->waitForFrames(10));
    ASSERT_TRUE(eventually([&] { return !settingsOf(*mFacade, u"gige")["grabbing"].asBool(); }));
    const auto frames = mKeeper->frames();
    ASSERT_EQ(frames.size(), 10u);
    for (std::size_t n = 0; n < frames.size(); ++n) {
        SCOPED_TRACE(n);
        const KeptFrame& frame = frames[n];
        EXPECT_EQ(frame.frameSeq, static_cast<std::int32_t>(n));
        EXPECT_EQ(std::tie(frame.width, frame.height, frame.channel, frame.bitDepth), std::make_tuple(128, 64, 1, 8));
        EXPECT_EQ(wrongMono8Samples(frame), 0);
    }
    const Json::Value stats = settingsOf(*mFacade, u"gige")["stats"];
    EXPECT_EQ(stats["delivered"].asInt(), 10);
    EXPECT_EQ(stats["dropped"].asInt(), 0);
}

TEST_F(FakeGigE, SerialAndDiscoveryFindTheDevice) {
    ASSERT_EQ(mFacade->connectOrvane(configWith(R"({"kind": "genicam", "serial": "GV01"})")), Code::Ok);
    auto cameras = mFacade->getCameraList();
    ASSERT_EQ(cameras.Count(), 1);
    EXPECT_EQ(cameras[0], String(u"GV01"));
    ASSERT_EQ(mFacade->disconnectOrvane(), Code::Ok);
    ASSERT_EQ(mFacade->connectOrvane(configWith(R"({"kind": "genicam", "discover": true, "interfaces": ["GigEVision"]})")),
              Code::Ok);
    // Discovery may also find real cameras on the machine's networks; the emulator must be among them.
    cameras = mFacade->getCameraList();
    bool found = false;
    for (const String& id : cameras) found = found || id == String(u"Aravis-Fake-GV01");
    ASSERT_TRUE(found);
    // The device found streams. Small frames until stopped: a full frame lost on a busy loopback counts
    // towards a frame count without arriving, and finding the device is what this test is about.
    ASSERT_EQ(mFacade->prepareGrab(u"Aravis-Fake-GV01", uR"({"Width": 64, "Height": 32})"), Code::Ok);
    ASSERT_EQ(mFacade->startGrab(u"Aravis-Fake-GV01", 1, 0, u"{}"), Code::Ok);
    ASSERT_TRUE(mKeeper->waitForFrames(2));
    EXPECT_EQ(mFacade->stopGrab(u"Aravis-Fake-GV01"), Code::Ok);
}

TEST_F(FakeGigE, OneDeviceNamedTwiceIsRefusedBeforeEitherCameraTouchesIt) {
    struct Case {
        const char* entries;
        const char* named;  // the log line names both entries
    };
    // Each first entry would narrow the frame if its camera were made.
    const Case cases[] = {
        {R"({"kind": "genicam", "id": "a", "address": "127.0.0.1", "settings": {"Width": 64}},
            {"kind": "genicam", "id": "b", "address": "127.0.0.1"})",
         "camera 'b', key 'address': names the device of camera 'a'"},
        {R"({"kind": "genicam", "id": "a", "address": "127.0.0.1", "settings": {"Width": 64}},
            {"kind": "genicam", "id": "b", "address": "127.000.000.001"})",
         "camera 'b', key 'address': names the device of camera 'a'"},
        {R"({"kind": "genicam", "id": "a", "serial": "GV01", "settings": {"Width": 64}},
            {"kind": "genicam", "id": "b", "serial": "GV01"})",
         "camera 'b', key 'serial': names the device of camera 'a'"},
        {R"({"kind": "genicam", "id": "gige", "address": "127.0.0.1", "settings": {"Width": 64}},
            {"kind": "genicam", "id": "gige", "address": "127.1"})",
         "camera 'gige', key 'address': names the device of camera 'gige'"},
        {R"({"kind": "genicam", "address": "127.0.0.1", "settings": {"Width": 64}},
            {"kind": "genicam", "id": "127.0.0.1", "serial": "GV01"})",
         "camera '127.0.0.1', key 'id': duplicate id"},
        {R"({"kind": "genicam", "id": "gige", "address": "127.0.0.1", "settings": {"Width": 64}},
            {"id": "gige"})",
         "camera 'gige', key 'id': duplicate id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        CameraRunnerTest::StandardErrorCapture capture;
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(mFacade->connectOrvane(configWith(c.entries)), Code::BadParameter);
        // No device was opened: no discovery, no seconds of a second controller's timeouts.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
        const std::string log = capture.text();
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
        EXPECT_EQ(mFacade->getCameraList().Count(), 0);
    }
    // The device is as it was, and free for a camera of its own.
    ASSERT_EQ(mFacade->connectOrvane(configWith(FakeGigEEntry)), Code::Ok);
    EXPECT_EQ(settingsOf(*mFacade, u"gige")["features"]["Width"].asInt(), 512);
}

TEST_F(FakeGigE, OneDeviceNamedByItsIdAndItsAddressIsRefusedBeforeEitherCameraTouchesIt) {
    // Which device an id names shows only once it is open; neither entry's settings are written.
    CameraRunnerTest::StandardErrorCapture capture;
    EXPECT_EQ(mFacade->connectOrvane(configWith(R"({"kind": "genicam", "id": "a", "address": "127.0.0.1", "settings": {"Width": 64}},
        {"kind": "genicam", "id": "b", "deviceId": "Aravis-Fake-GV01", "settings": {"Width": 32}})")),
              Code::BadParameter);
    const std::string log = capture.text();
    EXPECT_NE(log.find("camera 'b', key 'deviceId': names the device of camera 'a'"), std::string::npos) << log;
    EXPECT_EQ(mFacade->getCameraList().Count(), 0);
    ASSERT_EQ(mFacade->connectOrvane(configWith(FakeGigEEntry)), Code::Ok);
    EXPECT_EQ(settingsOf(*mFacade, u"gige")["features"]["Width"].asInt(), 512);
}

TEST_F(FakeGigE, AnAddressOrSerialHoldingANulIsRefusedNotCutShort) {
    for (const char* entry : {R"({"kind": "genicam", "id": "gige", "address": "127.0.0.1\u0000junk"})",
                              R"({"kind": "genicam", "id": "gige", "serial": "GV01\u0000junk"})"}) {
        SCOPED_TRACE(entry);
        CameraRunnerTest::StandardErrorCapture capture;
        EXPECT_EQ(mFacade->connectOrvane(configWith(entry)), Code::BadParameter);
        const std::string log = capture.text();
        EXPECT_NE(log.find("the text holds a NUL character"), std::string::npos) << log;
        EXPECT_EQ(mFacade->getCameraList().Count(), 0);
    }
}

TEST_F(FakeGigE, ADeviceAnotherProgramHoldsIsSkippedByDiscoveryAndRefusedByName) {
    // Another program streaming from the device holds its control privilege.
    OrvaneGrabTest::TempFolder folder;
    OrvaneGrabTest::ToolProcess holder({"--config-text", std::string(R"({"cameras": [)") + FakeGigEEntry + "]}",
                                        "--forever", "--discard", "--no-progress", "--rate-lines"},
                                       folder.path(), folder / "holder.out");
    ASSERT_TRUE(holder.waitUntil([&] { return !OrvaneGrabTest::readFile(folder / "holder.out").empty(); },
                                 std::chrono::seconds(15)))
        << "the other program streams";
    {
        CameraRunnerTest::StandardErrorCapture capture;
        ASSERT_EQ(mFacade->connectOrvane(configWith(R"({"id": "v", "width": 8, "height": 4},
            {"kind": "genicam", "discover": true, "interfaces": ["GigEVision"]})")),
                  Code::Ok);
        const std::string log = capture.text();
        EXPECT_NE(log.find("discovered GenICam device 'Aravis-Fake-GV01' skipped: another program or runner controls it"),
                  std::string::npos)
            << log;
    }
    const auto cameras = mFacade->getCameraList();
    ASSERT_EQ(cameras.Count(), 1) << "the virtual camera, and no dead camera of the held device";
    EXPECT_EQ(cameras[0], String(u"v"));
    ASSERT_EQ(mFacade->disconnectOrvane(), Code::Ok);
    {
        CameraRunnerTest::StandardErrorCapture capture;
        EXPECT_EQ(mFacade->connectOrvane(configWith(FakeGigEEntry)), Code::DeviceError);
        const std::string log = capture.text();
        EXPECT_NE(log.find("GenICam device address '127.0.0.1' cannot be opened: another program or runner controls it"),
                  std::string::npos)
            << log;
        EXPECT_EQ(mFacade->getCameraList().Count(), 0);
    }
    // Once the other program lets go, the device is ours.
    holder.signal(SIGINT);
    EXPECT_EQ(holder.finish().exitCode, 0);
    ASSERT_EQ(mFacade->connectOrvane(configWith(FakeGigEEntry)), Code::Ok);
    ASSERT_EQ(mFacade->prepareGrab(u"gige", uR"({"Width": 64, "Height": 32})"), Code::Ok);
    ASSERT_EQ(mFacade->startGrab(u"gige", 1, 0, u"{}"), Code::Ok);
    ASSERT_TRUE(mKeeper->waitForFrames(2));
    EXPECT_EQ(mFacade->stopGrab(u"gige"), Code::Ok);
}

TEST_F(FakeGigE, EachSoftwareTriggerDeliversOneFrameAndAHardwareLineWaits) {
    ASSERT_EQ(mFacade->connectOrvane(configWith(FakeGigEEntry)), Code::Ok);
    ASSERT_EQ(mFacade->prepareGrab(u"gige", uR"({"Width": 64, "Height": 32})"), Code::Ok);
    ASSERT_EQ(mFacade->changeRunMode(u"gige", RunMode::SW_TRIGGER), Code::Ok);
    ASSERT_EQ(mFacade->startGrab(u"gige", 1, 0, u"{}"), Code::Ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(mKeeper->count(), 0u) << "no frame without a trigger";
    for (std::size_t n = 1; n <= 3; ++n) {
        ASSERT_EQ(mFacade->swtrigger(u"gige"), Code::Ok);
        ASSERT_TRUE(mKeeper->waitForFrames(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(mFacade->stopGrab(u"gige"), Code::Ok);
    EXPECT_EQ(mKeeper->count(), 3u);
    for (const KeptFrame& frame : mKeeper->frames()) EXPECT_EQ(wrongMono8Samples(frame), 0);

    ASSERT_EQ(mFacade->changeRunMode(u"gige", RunMode::HW_TRIGGER), Code::Ok);
    ASSERT_EQ(mFacade->startGrab(u"gige", 2, 0, u"{}"), Code::Ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(mKeeper->count(), 3u) << "no pulse on the line, no frame";
    ASSERT_EQ(mFacade->stopGrab(u"gige"), Code::Ok);

    ASSERT_EQ(mFacade->changeRunMode(u"gige", RunMode::CONTINUOUS), Code::Ok);
    ASSERT_EQ(mFacade->startGrab(u"gige", 3, 2, u"{}"), Code::Ok);
    ASSERT_TRUE(mKeeper->waitForFrames(5));
}

TEST_F(FakeGigE, ADeviceEndingMidStreamStopsFramesAndLaterCallsSayDeviceLost) {
    ASSERT_EQ(mFacade->connectOrvane(configWith(FakeGigEEntry)), Code::Ok);
    ASSERT_EQ(mFacade->prepareGrab(u"gige", uR"({"Width": 64, "Height": 32, "frameRate": 100})"), Code::Ok);
    ASSERT_EQ(mFacade->startGrab(u"gige", 1, 0, u"{}"), Code::Ok);
    ASSERT_TRUE(mKeeper->waitForFrames(5));
    mDevice.kill();
    // Aravis notices through its heartbeat, whose retries take about 13 s here, and longer on a busy
    // machine: bounded, but well past the other waits.
    ASSERT_TRUE(eventually([&] { return settingsOf(*mFacade, u"gige")["deviceLost"].asBool(); },
                           std::chrono::seconds(60)))
        << "the loss was never noticed";
    const std::size_t seen = mKeeper->count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(mKeeper->count(), seen) << "frames stop";
    EXPECT_EQ(mFacade->getExposure(u"gige"), Code::DeviceLost);
    EXPECT_EQ(mFacade->setGain(u"gige", 100), Code::DeviceLost);
    EXPECT_EQ(mFacade->prepareGrab(u"gige", u"{}"), Code::DeviceLost);
    EXPECT_EQ(mFacade->setCameraSetting(u"gige", uR"({"Width": 32})"), Code::DeviceLost);

    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(mFacade->stopGrab(u"gige"), Code::Ok);
    EXPECT_EQ(mFacade->startGrab(u"gige", 2, 0, u"{}"), Code::DeviceLost);
    EXPECT_EQ(mFacade->disconnectOrvane(), Code::Ok);
    mFacade->Dispose();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
}

// A device killed, or frozen (stopped: it neither streams nor answers), ends the acquisition by itself in
// a few seconds, and the settings say why, for a front end that sees its frames stop.
TEST(FakeGigEEnd, ADeviceKilledOrFrozenEndsTheAcquisitionSoonAndTheStateSaysDeviceLost) {
    for (const bool kill : {true, false}) {
        SCOPED_TRACE(kill ? "killed" : "frozen");
        FakeGigECamera device;
        auto keeper = std::make_shared<FrameKeeper>();
        OrvaneIFCli facade(u"genicam-end", keeper);
        ASSERT_EQ(facade.connectOrvane(configWith(FakeGigEEntry)), Code::Ok);
        ASSERT_EQ(facade.prepareGrab(u"gige", uR"({"Width": 64, "Height": 32, "frameRate": 100})"), Code::Ok);
        ASSERT_EQ(facade.startGrab(u"gige", 1, 1000, u"{}"), Code::Ok);
        ASSERT_TRUE(keeper->waitForFrames(5));
        EXPECT_EQ(acquisitionOf(facade)["state"].asString(), "grabbing");
        EXPECT_EQ(acquisitionOf(facade)["frameTimeout"].asInt(), 1000) << "ten intervals at 100 fps, at least 1 s";
        if (kill) {
            device.kill();
        } else {
            device.pause();
        }
        const auto ended = std::chrono::steady_clock::now();
        ASSERT_TRUE(eventually([&] { return !settingsOf(facade, u"gige")["grabbing"].asBool(); }))
            << "the acquisition never ended";
        const auto noticed = std::chrono::steady_clock::now() - ended;
        std::cout << (kill ? "killed" : "frozen") << " device: acquisition ended "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(noticed).count() << " ms after it\n";
        // Aravis' heartbeat alone takes over ten seconds; a probe of the quiet device takes its retries.
        EXPECT_LT(noticed, std::chrono::seconds(6));
        const Json::Value acquisition = acquisitionOf(facade);
        EXPECT_EQ(acquisition["state"].asString(), "deviceLost") << acquisition.toStyledString();
        EXPECT_NE(acquisition["reason"].asString().find("vanished"), std::string::npos) << acquisition.toStyledString();
        EXPECT_EQ(acquisition["frames"].asUInt64(), keeper->count());
        EXPECT_TRUE(settingsOf(facade, u"gige")["deviceLost"].asBool());
        device.kill();
        facade.Dispose();
    }
}

// A device whose stream packets never arrive (a firewall) but which answers: silent, told once the frame
// timeout passed, derived from the frame rate or set; the acquisition stays started, as the device may
// yet send. A triggered camera has no derived timeout: waiting for triggers is not silence.
TEST(FakeGigESilent, AStreamThatDeliversNothingIsSilentAfterItsFrameTimeout) {
    FakeGigECamera device(1000);
    auto keeper = std::make_shared<FrameKeeper>();
    OrvaneIFCli facade(u"genicam-silent", keeper);
    ASSERT_EQ(facade.connectOrvane(configWith(FakeGigEEntry)), Code::Ok);
    struct Case {
        const char16_t* settings;
        RunMode mode;
        int frameTimeout;
    };
    const Case cases[] = {
        {uR"({"Width": 64, "Height": 32, "frameRate": 50})", RunMode::CONTINUOUS, 1000},
        {uR"({"frameRate": 5})", RunMode::CONTINUOUS, 2000},
        {uR"({"frameRate": 50, "frameTimeout": 300})", RunMode::CONTINUOUS, 300},
        {uR"({"frameTimeout": 0})", RunMode::SW_TRIGGER, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(String(test.settings).toUtf8());
        ASSERT_EQ(facade.changeRunMode(u"gige", test.mode), Code::Ok);
        ASSERT_EQ(facade.setCameraSetting(u"gige", test.settings), Code::Ok);
        ASSERT_EQ(facade.startGrab(u"gige", 1, 100, u"{}"), Code::Ok);
        const auto started = std::chrono::steady_clock::now();
        if (test.frameTimeout == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            EXPECT_EQ(acquisitionOf(facade)["state"].asString(), "grabbing");
        } else {
            ASSERT_TRUE(eventually([&] { return acquisitionOf(facade)["state"].asString() == "silent"; }))
                << acquisitionOf(facade).toStyledString();
            EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(test.frameTimeout));
            EXPECT_NE(acquisitionOf(facade)["reason"].asString().find("no frame"), std::string::npos);
        }
        const Json::Value settings = settingsOf(facade, u"gige");
        EXPECT_EQ(settings["acquisition"]["frameTimeout"].asInt(), test.frameTimeout);
        EXPECT_TRUE(settings["grabbing"].asBool());
        EXPECT_FALSE(settings["deviceLost"].asBool()) << "the device still answers";
        ASSERT_EQ(facade.stopGrab(u"gige"), Code::Ok);
        EXPECT_EQ(acquisitionOf(facade)["state"].asString(), "idle");
    }
    EXPECT_EQ(keeper->count(), 0u);
    EXPECT_EQ(facade.setCameraSetting(u"gige", uR"({"frameTimeout": -1})"), Code::BadParameter);
    EXPECT_EQ(facade.setCameraSetting(u"gige", uR"({"frameTimeout": 1.5})"), Code::BadParameter);
    facade.Dispose();
}

// A derived frame timeout follows the device's frame interval, the longer of its frame rate's period and
// its exposure, also when either is set while grabbing: a camera slowed down mid-acquisition is not called
// silent between its frames. (The fake camera paces its frames by its frame rate alone.)
TEST_F(FakeGigE, ADerivedFrameTimeoutFollowsTheExposureAndTheFrameRateSetWhileGrabbing) {
    ASSERT_EQ(mFacade->connectOrvane(configWith(FakeGigEEntry)), Code::Ok);
    ASSERT_EQ(mFacade->prepareGrab(u"gige", uR"({"Width": 64, "Height": 32, "frameRate": 50, "exposure": 2000000})"),
              Code::Ok);
    ASSERT_EQ(mFacade->startGrab(u"gige", 1, 0, u"{}"), Code::Ok);
    ASSERT_TRUE(mKeeper->waitForFrames(3));
    EXPECT_EQ(acquisitionOf(*mFacade)["frameTimeout"].asInt(), 20000) << "ten 2 s exposures, not ten 20 ms periods";
    struct Change {
        const char16_t* settings;
        int frameTimeout;
    };
    const Change changes[] = {
        {uR"({"exposure": 10000})", 1000},
        {uR"({"ExposureTimeAbs": 300000})", 3000},
        {uR"({"exposure": 1000, "frameRate": 0.8})", 12500},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(String(change.settings).toUtf8());
        ASSERT_EQ(mFacade->setCameraSetting(u"gige", change.settings), Code::Ok);
        EXPECT_EQ(acquisitionOf(*mFacade)["frameTimeout"].asInt(), change.frameTimeout);
    }
    // At 0.8 fps a frame comes every 1.25 s, past the 1000 ms the acquisition started with.
    const std::size_t before = mKeeper->count();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2800);
    while (std::chrono::steady_clock::now() < until) {
        const Json::Value acquisition = acquisitionOf(*mFacade);
        ASSERT_EQ(acquisition["state"].asString(), "grabbing") << acquisition.toStyledString();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GE(mKeeper->count(), before + 2) << "the slow frames came";
    EXPECT_LE(mKeeper->count(), before + 4) << "the frame rate was lowered";
    ASSERT_EQ(mFacade->stopGrab(u"gige"), Code::Ok);
}

// A handler that holds the receiving thread: the frames the device sent meanwhile are lost, whole or in
// part. Every one is counted, and frameSeq skips exactly the device's ids that never came (across the
// 16-bit wrap of the ids too), so a front end's gaps and the runner's counts agree with the device.
TEST_F(FakeGigE, FramesLostWhileTheHandlerStallsLeaveTheDeviceIdGapsInFrameSeqAndAreCounted) {
    constexpr std::uint32_t Frames = 300;
    std::atomic<int> calls{0};
    mKeeper->onFrame = [&] {
        if (++calls == 20) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    };
    ASSERT_EQ(mFacade->connectOrvane(configWith(FakeGigEEntry)), Code::Ok);
    ASSERT_EQ(mFacade->prepareGrab(u"gige", uR"({"Width": 512, "Height": 256, "frameRate": 100})"), Code::Ok);
    ASSERT_EQ(mFacade->startGrab(u"gige", 1, Frames, u"{}"), Code::Ok);
    ASSERT_TRUE(eventually([&] { return !settingsOf(*mFacade, u"gige")["grabbing"].asBool(); }, std::chrono::seconds(30)));
    const auto frames = mKeeper->frames();
    ASSERT_GT(frames.size(), 20u);
    std::uint64_t idGaps = 0;
    bool wrapped = false;
    for (std::size_t n = 1; n < frames.size(); ++n) {
        SCOPED_TRACE(n);
        const std::uint64_t previous = frames[n - 1].extraData["frameId"].asUInt64();
        const std::uint64_t next = frames[n].extraData["frameId"].asUInt64();
        wrapped = wrapped || next < previous;
        const std::uint64_t steps = idSteps(previous, next);
        idGaps += steps - 1;
        EXPECT_EQ(static_cast<std::uint64_t>(frames[n].frameSeq - frames[n - 1].frameSeq), steps)
            << "frame ids " << previous << " to " << next;
    }
    EXPECT_TRUE(wrapped) << "the fake camera's ids start at 65400";
    const Json::Value settings = settingsOf(*mFacade, u"gige");
    const Json::Value& stats = settings["stats"];
    const std::uint64_t counted = stats["dropped"].asUInt64();
    std::cout << "stalled handler: " << frames.size() << " delivered, device-id gaps between them " << idGaps
              << ", counted " << counted << " (skipped " << stats["skipped"].asUInt64() << ", incomplete "
              << stats["incomplete"].asUInt64() << ", timeouts " << stats["timeouts"].asUInt64()
              << "; Aravis' underruns " << stats["underruns"].asUInt64() << ")\n";
    EXPECT_GT(idGaps, 0u) << "a 1.5 s stall at 100 frames a second loses frames";
    // Gaps before the first delivered frame and after the last one are counted too, up to the count.
    const std::uint64_t before = static_cast<std::uint64_t>(frames.front().frameSeq);
    const std::uint64_t after = Frames - 1 - static_cast<std::uint64_t>(frames.back().frameSeq);
    EXPECT_EQ(counted, idGaps + before + after);
    EXPECT_EQ(frames.size() + counted, Frames) << "every frame number is delivered or counted";
    EXPECT_EQ(settings["acquisition"]["missing"].asUInt64(), counted);
    EXPECT_EQ(settings["acquisition"]["state"].asString(), "ended");
}

TEST_F(FakeGigE, DisposeWhileStreamingReturnsAndNoCallbackFollows) {
    std::atomic<bool> disposed{false};
    std::atomic<int> afterDispose{0};
    mKeeper->onFrame = [&] {
        if (disposed) ++afterDispose;
    };
    ASSERT_EQ(mFacade->connectOrvane(configWith(FakeGigEEntry)), Code::Ok);
    ASSERT_EQ(mFacade->prepareGrab(u"gige", uR"({"Width": 64, "Height": 32, "frameRate": 200})"), Code::Ok);
    ASSERT_EQ(mFacade->startGrab(u"gige", 1, 0, u"{}"), Code::Ok);
    ASSERT_TRUE(mKeeper->waitForFrames(3));
    mFacade->Dispose();
    disposed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(afterDispose.load(), 0);
}

TEST(FakeGigELossy, IncompleteFramesAreCountedAndNeverDelivered) {
    // Three packets in ten lost. A frame of one data packet (with its leader and trailer) then comes whole
    // about one time in three: some frames are delivered, most are not.
    FakeGigECamera device(300);
    auto keeper = std::make_shared<FrameKeeper>();
    OrvaneIFCli facade(u"genicam-lossy", keeper);
    ASSERT_EQ(facade.connectOrvane(configWith(FakeGigEEntry)), Code::Ok);
    ASSERT_EQ(facade.prepareGrab(u"gige", uR"({"Width": 64, "Height": 16, "frameRate": 50})"), Code::Ok);
    constexpr std::uint32_t Frames = 30;
    ASSERT_EQ(facade.startGrab(u"gige", 1, Frames, u"{}"), Code::Ok);
    ASSERT_TRUE(eventually([&] { return !settingsOf(facade, u"gige")["grabbing"].asBool(); }, std::chrono::seconds(30)));
    const Json::Value stats = settingsOf(facade, u"gige")["stats"];
    const auto frames = keeper->frames();
    // Whole frames whose every packet was lost never became a buffer: the device's ids count them.
    const std::uint64_t notDelivered =
        stats["incomplete"].asUInt64() + stats["timeouts"].asUInt64() + stats["skipped"].asUInt64();
    EXPECT_GT(notDelivered, 0u);
    EXPECT_GT(frames.size(), 0u);
    EXPECT_EQ(frames.size() + notDelivered, Frames) << "every frame the camera sent is delivered or counted";
    EXPECT_EQ(stats["dropped"].asUInt64(), notDelivered);
    for (const KeptFrame& frame : frames) {
        SCOPED_TRACE(frame.frameSeq);
        EXPECT_LT(frame.frameSeq, static_cast<std::int32_t>(Frames));
        EXPECT_EQ(wrongMono8Samples(frame), 0) << "a delivered frame is whole";
    }
    facade.Dispose();
}

TEST(FakeGigELossy, TheGrabToolCountsTheFramesThatNeverCameAsLost) {
    FakeGigECamera device(300);
    OrvaneGrabTest::TempFolder folder;
    const std::string config = R"({"cameras": [{"kind": "genicam", "id": "gige", "address": "127.0.0.1",
                                                "settings": {"Width": 64, "Height": 16}}]})";
    const OrvaneGrabTest::ToolResult grab = OrvaneGrabTest::runTool(
        {"--config-text", config, "--frames", "30", "--frame-rate", "50", "--discard", "--json"}, folder.path());
    ASSERT_EQ(grab.exitCode, 0) << grab.err;
    const Json::Value row = parseJson(grab.out)["cameras"][0];
    ASSERT_TRUE(row.isObject()) << grab.out;
    EXPECT_GT(row["lost"].asInt(), 0) << grab.out;
    EXPECT_GT(row["frames"].asInt(), 0) << grab.out;
    // Lost ones at the end of the count included: the tool knows how many the camera was to send.
    EXPECT_EQ(row["frames"].asInt() + row["lost"].asInt(), 30) << grab.out;
    // Each frame number that never came is one the camera sent and the runner counted: the tool's gaps
    // and the runner's count agree, as both follow the device's frame ids.
    EXPECT_EQ(row["dropped"].asInt(), row["lost"].asInt()) << grab.out;
}

// The grab tool on a camera that fails under it: a device killed under a count or under --forever ends
// the grab in a few seconds with exit status 3 and the camera named as lost in the summary and the error
// line; a camera whose every packet is lost is reported silent the same way instead of waited for.
TEST(FakeGigETool, AGrabEndsSoonWithExitStatus3WhenItsCameraIsLostOrSilent) {
    struct Case {
        const char* name;
        std::vector<std::string> span;
        int lostPerThousand;
        bool kill;
        const char* failure;
    };
    const Case cases[] = {
        {"count, killed", {"--frames", "1000"}, 0, true, "device lost after "},
        {"forever, killed", {"--forever"}, 0, true, "device lost after "},
        {"count, silent", {"--frames", "100"}, 1000, false, "silent: no frame for "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeGigECamera device(test.lostPerThousand);
        OrvaneGrabTest::TempFolder folder;
        const std::string config = R"({"cameras": [{"kind": "genicam", "id": "gige", "address": "127.0.0.1",
                                                    "settings": {"Width": 64, "Height": 32}}]})";
        std::vector<std::string> args = {"--config-text", config, "--frame-rate", "100", "--discard", "--json"};
        args.insert(args.end(), test.span.begin(), test.span.end());
        const auto started = std::chrono::steady_clock::now();
        std::thread killer;
        if (test.kill) {
            killer = std::thread([&device] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                device.kill();
            });
        }
        const OrvaneGrabTest::ToolResult grab = OrvaneGrabTest::runTool(args, folder.path());
        const auto took = std::chrono::steady_clock::now() - started;
        if (killer.joinable()) killer.join();
        std::cout << test.name << ": the grab tool ended "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms after it started\n";
        EXPECT_EQ(grab.exitCode, 3) << grab.err;
        const Json::Value row = parseJson(grab.out)["cameras"][0];
        ASSERT_TRUE(row.isObject()) << grab.out;
        EXPECT_EQ(row["acquisition"].asString(), test.kill ? "deviceLost" : "silent") << grab.out;
        EXPECT_EQ(row["failure"].asString().rfind(test.failure, 0), 0u) << grab.out;
        EXPECT_NE(grab.err.find("camera 'gige': " + std::string(test.failure)), std::string::npos) << grab.err;
        if (test.kill) {
            EXPECT_GT(row["frames"].asInt(), 0) << grab.out;
            EXPECT_EQ(row["failure"].asString().find("device lost after " + std::to_string(row["frames"].asInt()) + " frames"),
                      0u) << grab.out;
            // The frames the device never sent (the count's rest: some 850) are not lost ones. Lost
            // ones are those the runner counted as sent and not delivered: the frame in flight when the
            // device died, and on a slow build (a sanitizer's) frames that found the receiver stalled.
            EXPECT_EQ(row["lost"].asInt(), row["dropped"].asInt()) << grab.out;
            EXPECT_LT(row["lost"].asInt(), 100) << grab.out;
        }
        // Bounded: no waiting out a heartbeat, a count or Ctrl+C.
        EXPECT_LT(took, std::chrono::seconds(10)) << grab.out;
    }
}

TEST(FakeGigETool, ListAndGrabWriteTheRampAsPngFiles) {
    FakeGigECamera device;
    OrvaneGrabTest::TempFolder folder;
    const std::string config = std::string(R"({"cameras": [)") + FakeGigEEntry + "]}";
    const OrvaneGrabTest::ToolResult list = OrvaneGrabTest::runTool({"list", "--config-text", config}, folder.path());
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // The camera's layout, run mode, vendor and model, as for a virtual camera.
    EXPECT_NE(list.out.find("gige  512x512  1 channel  8 bits  continuous  Aravis Fake"), std::string::npos) << list.out;

    const OrvaneGrabTest::ToolResult grab = OrvaneGrabTest::runTool(
        {"grab", "--config-text", config, "--frames", "4", "--output", "images"}, folder.path());
    ASSERT_EQ(grab.exitCode, 0) << grab.err;
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        char name[64];
        std::snprintf(name, sizeof name, "images/gige_%06d.png", n);
        OrvaneGrabTest::DecodedPng image;
        std::string error;
        ASSERT_TRUE(OrvaneGrabTest::decodePng(folder / name, image, error)) << error;
        ASSERT_EQ(std::tie(image.width, image.height, image.bitDepth, image.channels),
                  std::make_tuple(512u, 512u, 8, 1));
        // The file does not carry the device's frame id, so the ramp is checked from its corner.
        const std::uint32_t corner = image.at(0, 0, 0);
        std::int64_t wrong = 0;
        for (std::uint32_t y = 0; y < image.height; ++y) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                if (image.at(x, y, 0) != (corner + x + y) % 255) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace OrvaneGenicamTest
