// GenICam cameras through the facade against the fake GigE Vision camera process on loopback: connect by
// address, serial and discovery, the test pattern over the network, triggers, the device ending
// mid-stream, and the grab tool end to end with its PNG files decoded.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>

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
        EXPECT_NE(log.find("discovered GenICam device 'Aravis-Fake-GV01' skipped: another program controls it"),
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
        EXPECT_NE(log.find("GenICam device address '127.0.0.1' cannot be opened: another program controls it"),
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
    const std::uint64_t notDelivered = stats["incomplete"].asUInt64() + stats["timeouts"].asUInt64();
    EXPECT_GT(notDelivered, 0u);
    EXPECT_GT(frames.size(), 0u);
    EXPECT_EQ(frames.size() + notDelivered, Frames) << "every frame the camera sent is delivered or counted";
    EXPECT_EQ(stats["dropped"].asUInt64(), notDelivered + stats["underruns"].asUInt64());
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
    // Each frame that never came is one the runner made and did not deliver (and underruns besides).
    EXPECT_GE(row["dropped"].asInt(), row["lost"].asInt()) << grab.out;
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
