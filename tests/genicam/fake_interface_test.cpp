// GenICam cameras through the facade against Aravis' in-process fake device (the "Fake" interface): no
// process, no network. Connect, list, the test pattern, pixel formats, exposure and gain, settings, run
// modes, commands, and the callback-thread rules.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <arv.h>

#include "genicam_test_support.h"
#include "standard_error_capture.h"

namespace OrvaneGenicamTest {
namespace {

using OrvaneIFCli::RunMode;  // before the class name shadows the namespace's
using OrvaneIFCli::OrvaneIFCli;
using System::String;
namespace Code = OrvaneCameras;

// Builds the connect document for one camera, "fake", bound to the device Fake_1 and limited to
// the Fake interface. The text stays open after the camera array so that the log file can follow
// as a second top-level key; the last brace is added on return. The path goes in unescaped, so it
// must hold no quote or backslash.
std::string fakeConfig(const std::string& logFile = "") {
    std::string text = R"({"cameras": [{"kind": "genicam", "id": "fake", "deviceId": "Fake_1", "interfaces": ["Fake"]}])";
    if (!logFile.empty()) text += R"(, "logFile": ")" + logFile + "\"";
    return text + "}";
}

// Gives each test a facade already connected to the fake device, a keeper that collects its
// frames, and a log file to search for refusals. The log path carries the process id, so test
// processes running side by side do not share a file.
class FakeInterface : public ::testing::Test {
protected:
    void SetUp() override {
        mLogPath = "/tmp/orvane-genicam-" + std::to_string(::getpid()) + ".log";
        // Tests in one process use the same path, so a log left by an earlier one could satisfy a
        // search in this one.
        std::remove(mLogPath.c_str());
        mFacade = std::make_unique<OrvaneIFCli>(testRunnerName(), mKeeper);
        ASSERT_EQ(mFacade->connectOrvane(String::fromUtf8(fakeConfig(mLogPath))), Code::Ok);
    }
    void TearDown() override {
        // The facade is disposed before its log file is removed. Tests that have already disposed
        // it reach this call a second time, so Dispose has to bear repeating.
        mFacade->Dispose();
        std::remove(mLogPath.c_str());
    }

    /// Returns the runner's log so far.
    std::string log() const {
        // The file is opened afresh on each call, so the text includes what was logged since the
        // last one. If the file cannot be opened the result is empty.
        std::ifstream file(mLogPath);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Declared ahead of the facade, and so destroyed after it: the facade reports frames to this
    // object.
    std::shared_ptr<FrameKeeper> mKeeper = std::make_shared<FrameKeeper>();
    std::unique_ptr<OrvaneIFCli> mFacade;
    std::string mLogPath;
};

TEST_F(FakeInterface, ConnectListsTheNamedDeviceAndDiscoveryAddsEveryOther) {
    const auto cameras = mFacade->getCameraList();
    ASSERT_EQ(cameras.Count(), 1);
    EXPECT_EQ(cameras[0], String(u"fake"));
    const Json::Value settings = settingsOf(*mFacade, u"fake");
    EXPECT_EQ(settings["kind"].asString(), "genicam");
    EXPECT_EQ(settings["vendor"].asString(), "Aravis");
    EXPECT_EQ(settings["model"].asString(), "Fake");

    // A second facade: discovery beside a virtual camera; the fake device is free again after Dispose.
    mFacade->Dispose();
    // Uses the same device as the fixture's facade, which is why that one is disposed first.
    OrvaneIFCli other(u"genicam-discovery", mKeeper);
    ASSERT_EQ(other.connectOrvane(uR"({"cameras": [{"id": "v", "width": 4, "height": 4},
                                        {"kind": "genicam", "discover": true, "interfaces": ["Fake"]}]})"),
              Code::Ok);
    const auto found = other.getCameraList();
    ASSERT_EQ(found.Count(), 2);
    EXPECT_EQ(found[0], String(u"v"));
    // The discovering entry gives no id, so the camera is listed under its device id. The list
    // follows the order of the entries: the virtual camera first, then what discovery found.
    EXPECT_EQ(found[1], String(u"Fake_1"));
    other.Dispose();
}

TEST_F(FakeInterface, GrabDeliversTheFakeDevicesRampPixelByPixel) {
    ASSERT_EQ(mFacade->prepareGrab(u"fake", uR"({"Width": 64, "Height": 48, "bufferCount": 4})"), Code::Ok);
    ASSERT_EQ(mFacade->setCameraSetting(u"fake", uR"({"frameRate": 200})"), Code::Ok);
    // The 7 is the scan id that each frame must carry, and the 5 is the number of frames after
    // which the acquisition ends without stopGrab. Other tests pass 0 there and stream until they
    // stop it.
    ASSERT_EQ(mFacade->startGrab(u"fake", 7, 5, u"{}"), Code::Ok);
    ASSERT_TRUE(mKeeper->waitForFrames(5));
    // The fifth frame can arrive before the camera has left its grabbing state, so the state is
    // polled instead of being read once.
    ASSERT_TRUE(eventually([&] { return !settingsOf(*mFacade, u"fake")["grabbing"].asBool(); }))
        << "the acquisition ends by itself after its frame count";
    const auto frames = mKeeper->frames();
    ASSERT_EQ(frames.size(), 5u);
    for (std::size_t n = 0; n < frames.size(); ++n) {
        const KeptFrame& frame = frames[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(frame.cameraId, "fake");
        EXPECT_EQ(frame.scanId, 7);
        // The sequence number starts at 0 with the acquisition, so it equals the index in the kept
        // frames.
        EXPECT_EQ(frame.frameSeq, static_cast<std::int32_t>(n));
        EXPECT_EQ(std::tie(frame.width, frame.height, frame.channel, frame.bitDepth), std::make_tuple(64, 48, 1, 8));
        EXPECT_EQ(frame.extraData["pixelFormat"].asString(), "Mono8");
        EXPECT_EQ(frame.extraData["frame"].asInt(), static_cast<int>(n));
        EXPECT_TRUE(frame.extraData["deviceTimestampNs"].isIntegral());
        EXPECT_EQ(frame.extraData["incomplete"].asInt(), 0);
        EXPECT_EQ(wrongMono8Samples(frame), 0);
        // The device's own frame id has no fixed start here, so only its step is checked. A step
        // of exactly 1 between neighbours shows that no frame was lost or delivered twice.
        if (n > 0) {
            EXPECT_EQ(frame.extraData["frameId"].asUInt64(), frames[n - 1].extraData["frameId"].asUInt64() + 1);
        }
    }
    EXPECT_EQ(settingsOf(*mFacade, u"fake")["stats"]["delivered"].asInt(), 5);
}

TEST_F(FakeInterface, EachDeliverableFormatComesWithItsLayout) {
    struct Case {
        const char* format;
        std::int32_t channels;
        std::int32_t bitDepth;
        const char* bayer;
    };
    // An empty Bayer text stands for a format without a colour pattern. JsonCpp reads a missing
    // key as an empty text too, so the check below passes whether the key is absent or empty.
    for (const Case& c : {Case{"Mono16", 1, 16, ""}, Case{"RGB8", 3, 8, ""}, Case{"BayerRG8", 1, 8, "RG"},
                          Case{"BayerBG8", 1, 8, "BG"}, Case{"BayerGR8", 1, 8, "GR"}, Case{"BayerGB8", 1, 8, "GB"}}) {
        SCOPED_TRACE(c.format);
        // The keeper goes on collecting across the formats, so the count before the start is also
        // the index of this format's first frame. With two frames kept per format, the second one
        // begins at index 2.
        const std::size_t before = mKeeper->count();
        const std::string param = std::string(R"({"Width": 32, "Height": 16, "PixelFormat": ")") + c.format + "\"}";
        ASSERT_EQ(mFacade->prepareGrab(u"fake", String::fromUtf8(param)), Code::Ok);
        ASSERT_EQ(mFacade->startGrab(u"fake", 1, 2, u"{}"), Code::Ok);
        ASSERT_TRUE(mKeeper->waitForFrames(before + 2));
        // The acquisition would end after its two frames anyway; stopping it makes sure that the
        // camera is idle before the next format is prepared.
        ASSERT_EQ(mFacade->stopGrab(u"fake"), Code::Ok);
        const KeptFrame frame = mKeeper->frames()[before];
        EXPECT_EQ(std::tie(frame.width, frame.height, frame.channel, frame.bitDepth),
                  std::make_tuple(32, 16, c.channels, c.bitDepth));
        EXPECT_EQ(frame.extraData["pixelFormat"].asString(), c.format);
        EXPECT_EQ(frame.extraData["bayer"].asString(), c.bayer);
        // The settings document gives the same layout, under the keys every camera kind uses.
        const Json::Value settings = settingsOf(*mFacade, u"fake");
        EXPECT_EQ(std::make_tuple(settings["width"].asInt(), settings["height"].asInt(), settings["channels"].asInt(),
                                  settings["bitDepth"].asInt()),
                  std::make_tuple(32, 16, c.channels, c.bitDepth));
        if (std::string(c.format) == "Mono16") {
            std::int64_t wrong = 0;
            // The expected ramp depends on the frame id as well as on the position, so the id has
            // to come from the same frame as the pixels.
            const std::uint64_t id = frame.extraData["frameId"].asUInt64();
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 32; ++x) {
                    std::uint16_t seen = 0;
                    // Samples are two bytes wide and rows follow each other without padding: x =
                    // 5, y = 2 lies at byte (2 * 32 + 5) * 2 = 138. Copying the bytes avoids
                    // reading a 16-bit value through a byte pointer that may not be aligned for
                    // it.
                    std::memcpy(&seen, &frame.pixels[(static_cast<std::size_t>(y) * 32 + x) * 2], 2);
                    if (seen != fakeMono16(x, y, id)) ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(FakeInterface, ExposureAndGainRoundTripAndScaleThePattern) {
    EXPECT_EQ(mFacade->getExposure(u"fake"), 10000);
    EXPECT_EQ(mFacade->getGain(u"fake"), 0);
    // The facade takes exposure in whole microseconds and gain in hundredths of the device's unit,
    // so a gain of 300 is 3 on the device. The raw feature read below confirms that the exposure
    // reached the device and was not just remembered by the facade.
    ASSERT_EQ(mFacade->setExposure(u"fake", 25000), Code::Ok);
    EXPECT_EQ(mFacade->getExposure(u"fake"), 25000);
    ASSERT_EQ(mFacade->setGain(u"fake", 300), Code::Ok);
    EXPECT_EQ(mFacade->getGain(u"fake"), 300);
    EXPECT_EQ(settingsOf(*mFacade, u"fake")["features"]["ExposureTimeAbs"].asDouble(), 25000.0);
    // Out of the device's bounds (10 µs to 10 s, gain 0 to 10): refused, the values stay.
    EXPECT_EQ(mFacade->setExposure(u"fake", 5), Code::BadParameter);
    EXPECT_EQ(mFacade->setExposure(u"fake", 0), Code::BadParameter);
    // In the device's unit 5000 is 50, above the upper bound of 10, and -100 is -1, below the
    // lower bound of 0.
    EXPECT_EQ(mFacade->setGain(u"fake", 5000), Code::BadParameter);
    EXPECT_EQ(mFacade->setGain(u"fake", -100), Code::BadParameter);
    EXPECT_EQ(mFacade->getExposure(u"fake"), 25000);
    EXPECT_EQ(mFacade->getGain(u"fake"), 300);
    EXPECT_NE(log().find("ExposureTime"), std::string::npos);

    // The device scales its ramp by 1 + GainRaw + log10(exposure / 10000 µs).
    ASSERT_EQ(mFacade->setExposure(u"fake", 10000), Code::Ok);
    // A gain of 100 is 1 on the device, and at 10000 µs the logarithm is 0, so the ramp is scaled
    // by 1 + 1 + 0 = 2. The last argument of the pixel check is this gain in the device's unit.
    ASSERT_EQ(mFacade->setGain(u"fake", 100), Code::Ok);
    ASSERT_EQ(mFacade->prepareGrab(u"fake", uR"({"Width": 40, "Height": 30})"), Code::Ok);
    ASSERT_EQ(mFacade->startGrab(u"fake", 1, 1, u"{}"), Code::Ok);
    ASSERT_TRUE(mKeeper->waitForFrames(1));
    EXPECT_EQ(wrongMono8Samples(mKeeper->frames()[0], 10000, 1), 0);
}

TEST_F(FakeInterface, SettingsDocumentShowsTheMainFeaturesAndTakesWritableOnes) {
    const Json::Value before = settingsOf(*mFacade, u"fake");
    for (const char* feature : {"DeviceVendorName", "DeviceModelName", "Width", "Height", "OffsetX", "PixelFormat",
                                "TriggerMode", "TriggerSource", "ExposureTimeAbs"}) {
        EXPECT_TRUE(before["features"].isMember(feature)) << feature;
    }
    EXPECT_EQ(before["features"]["PixelFormat"].asString(), "Mono8");
    EXPECT_EQ(before["pixelFormat"].asString(), "Mono8");
    // The region and the top-level keys repeat device values under names that do not depend on the
    // device; these are the values of a fake device nobody has configured yet.
    EXPECT_EQ(before["region"]["width"].asInt(), 512);
    EXPECT_EQ(before["frameRate"].asDouble(), 25.0);
    for (const char* key : {"exposure", "gain", "runMode", "grabbing", "bufferCount", "stats", "serial"}) {
        EXPECT_TRUE(before.isMember(key)) << key;
    }
    // One call mixes names of device features, such as Width, with the facade's own keys, such as
    // exposure. OffsetX is read back twice below, once as a feature and once as the region's x.
    ASSERT_EQ(mFacade->setCameraSetting(
                  u"fake", uR"({"Width": 128, "OffsetX": 8, "exposure": 20000, "frameRate": 50, "bufferCount": 6})"),
              Code::Ok);
    const Json::Value after = settingsOf(*mFacade, u"fake");
    EXPECT_EQ(after["features"]["Width"].asInt(), 128);
    EXPECT_EQ(after["features"]["OffsetX"].asInt(), 8);
    EXPECT_EQ(after["exposure"].asInt(), 20000);
    EXPECT_EQ(after["bufferCount"].asInt(), 6);
    EXPECT_EQ(after["frameRate"].asDouble(), 50.0);
    EXPECT_EQ(after["region"]["x"].asInt(), 8);
}

// The fake device's own description with one string feature whose port does not exist: Aravis fails
// every read of it, and hands back its text buffer unterminated as it does so.
class UnreadableStringFeature : public ::testing::Test {
protected:
    void SetUp() override {
        ArvFakeCamera* camera = arv_fake_camera_new("probe");
        std::size_t size = 0;
        const char* xml = arv_fake_camera_get_genicam_xml(camera, &size);
        // The text is copied by its length before the camera is released, so that nothing below
        // depends on memory the camera owns.
        std::string description(xml, size);
        g_object_unref(camera);
        const std::size_t feature = description.find(R"(<StringReg Name="DeviceManufacturerInfo")");
        ASSERT_NE(feature, std::string::npos);
        // The search starts at the feature, since the same port element may stand earlier in the
        // description for other features.
        const std::size_t port = description.find("<pPort>Device</pPort>", feature);
        ASSERT_NE(port, std::string::npos);
        // 21 is the length of the element being replaced: 7 for the opening tag, 6 for the name
        // and 8 for the closing tag. The new name is longer, and the string grows to fit.
        description.replace(port, 21, "<pPort>Nowhere</pPort>");
        mPath = ::testing::TempDir() + "orvane-unreadable-" + std::to_string(::getpid()) + ".xml";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Aravis is given the path.
        std::ofstream(mPath) << description;
        // Process-wide in Aravis: every fake device opened from here on describes itself with this file.
        arv_set_fake_camera_genicam_filename(mPath.c_str());
    }
    void TearDown() override {
        // Undoes the process-wide setting, so that fake devices in later tests do not look for the
        // file removed next.
        arv_set_fake_camera_genicam_filename(nullptr);
        std::remove(mPath.c_str());
    }

    std::string mPath;
};

TEST_F(UnreadableStringFeature, IsLeftOutOfTheSettingsAndTheOtherFeaturesAreRead) {
    // The facade is made here and not in a shared fixture because it must connect after the
    // description has been swapped.
    OrvaneIFCli facade(testRunnerName(), std::make_shared<FrameKeeper>());
    ASSERT_EQ(facade.connectOrvane(String::fromUtf8(fakeConfig())), Code::Ok);
    const Json::Value features = settingsOf(facade, u"fake")["features"];
    // A failed read drops just that one feature: the document still arrives, with readable
    // features from the same device in it.
    EXPECT_FALSE(features.isMember("DeviceManufacturerInfo")) << features.toStyledString();
    EXPECT_EQ(features["DeviceVendorName"].asString(), "Aravis");
    EXPECT_TRUE(features.isMember("DeviceVersion"));
    EXPECT_TRUE(features.isMember("Width"));
    facade.Dispose();
}

TEST_F(FakeInterface, BadFeatureNamesAndValuesAreRefusedWithALogLineNamingThem) {
    struct Case {
        const char16_t* param;
        const char* named;
    };
    // The cases cover an unknown name, wrong types, values out of range, a fraction for a whole
    // number, a command given a value, and a document that is not an object. The frameRate case is
    // logged under the device's feature name, since that is what the key is translated to.
    const Case cases[] = {
        {uR"({"NoSuchFeature": 1})", "NoSuchFeature"},
        {uR"({"Width": "wide"})", "Width"},
        {uR"({"Width": 100000})", "Width"},
        {uR"({"Width": 1.5})", "Width"},
        {uR"({"SensorWidth": 10})", "SensorWidth"},
        {uR"({"AcquisitionStart": 1})", "AcquisitionStart"},
        {uR"({"PixelFormat": "Mono12Packed"})", "PixelFormat"},
        {uR"({"PixelFormat": 17})", "PixelFormat"},
        {uR"({"bufferCount": 0})", "bufferCount"},
        {uR"({"exposure": "long"})", "exposure"},
        {uR"({"frameRate": 5000})", "AcquisitionFrameRate"},
        {uR"([1, 2])", "expected an object"},
    };
    // Each document goes through both ways of writing settings, which must refuse it alike.
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.param).toUtf8());
        EXPECT_EQ(mFacade->setCameraSetting(u"fake", c.param), Code::BadParameter);
        EXPECT_EQ(mFacade->prepareGrab(u"fake", c.param), Code::BadParameter);
        EXPECT_NE(log().find(c.named), std::string::npos);
    }
    EXPECT_EQ(settingsOf(*mFacade, u"fake")["features"]["Width"].asInt(), 512) << "nothing was written";
    // The getter returns values and error codes through the same integer, so an unknown camera
    // shows up as its code in place of an exposure.
    EXPECT_EQ(mFacade->getExposure(u"nobody"), Code::UnknownCamera);
}

TEST_F(FakeInterface, NamesAndTextsHoldingANulAreRefusedNotCutShort) {
    // Aravis takes C strings: cut at the NUL, each of these would act on the part before it.
    EXPECT_EQ(mFacade->setCameraSetting(u"fake", uR"({"TestStringReg": "abc"})"), Code::Ok) << "the feature is writable";
    const char16_t* const settings[] = {
        uR"({"Width\u0000junk": 128})",
        uR"({"Width": 128, "Height\u0000": 64})",
        uR"({"exposure\u0000junk": 20000})",
        uR"({"TestStringReg": "abc\u0000junk"})",
    };
    for (const char16_t* param : settings) {
        SCOPED_TRACE(String(param).toUtf8());
        EXPECT_EQ(mFacade->setCameraSetting(u"fake", param), Code::BadParameter);
        EXPECT_EQ(mFacade->prepareGrab(u"fake", param), Code::BadParameter);
    }
    // Cut at the NUL, the second of these would be the valid command TriggerSoftware, so a refusal
    // shows that the whole name was looked at.
    const char16_t* const commands[] = {
        uR"({"command": "set", "features": {"Height\u0000junk": 32}})",
        uR"({"command": "execute", "feature": "TriggerSoftware\u0000junk"})",
        uR"({"command": "execute", "feature": "AcquisitionStart\u0000junk"})",
    };
    for (const char16_t* param : commands) {
        SCOPED_TRACE(String(param).toUtf8());
        EXPECT_EQ(mFacade->hookCommand(u"fake", param), Code::BadParameter);
    }
    const Json::Value features = settingsOf(*mFacade, u"fake")["features"];
    EXPECT_EQ(features["Width"].asInt(), 512);
    EXPECT_EQ(features["Height"].asInt(), 512);
    EXPECT_EQ(mFacade->getExposure(u"fake"), 10000);
    // The log writes the NUL as the four visible characters \x00, which is why the backslash is
    // doubled here.
    EXPECT_NE(log().find("feature 'Width\\x00junk': the name holds a NUL character"), std::string::npos) << log();
    EXPECT_NE(log().find("'AcquisitionStart\\x00junk': the name holds a NUL character"), std::string::npos) << log();
}

// The in-process fake device paints frames at its own pace whatever its triggers say, so frames per
// software trigger are checked against the fake GigE Vision camera (gige_camera_test.cpp).
TEST_F(FakeInterface, RunModesSetTheDevicesTriggers) {
    ASSERT_EQ(mFacade->changeRunMode(u"fake", RunMode::SW_TRIGGER), Code::Ok);
    EXPECT_EQ(mFacade->getRunMode(u"fake"), RunMode::SW_TRIGGER);
    Json::Value features = settingsOf(*mFacade, u"fake")["features"];
    EXPECT_EQ(features["TriggerMode"].asString(), "On");
    EXPECT_EQ(features["TriggerSource"].asString(), "Software");
    // The mode is right but nothing is streaming, which has a code of its own.
    EXPECT_EQ(mFacade->swtrigger(u"fake"), Code::NotGrabbing);
    // A frame count of 0 keeps the acquisition open until stopGrab, so the checks below are sure
    // to meet a grabbing camera.
    ASSERT_EQ(mFacade->startGrab(u"fake", 2, 0, u"{}"), Code::Ok);
    // The run mode is locked while grabbing; the same change goes through further down, once the
    // camera has stopped.
    EXPECT_EQ(mFacade->changeRunMode(u"fake", RunMode::CONTINUOUS), Code::Busy);
    EXPECT_EQ(mFacade->swtrigger(u"fake"), Code::Ok);
    EXPECT_EQ(mFacade->hookCommand(u"fake", uR"({"command": "execute", "feature": "TriggerSoftware"})"), Code::Ok);
    // The form that takes a file path is refused even in the right mode and while grabbing, and it
    // leaves a line in the log.
    EXPECT_EQ(mFacade->swtrigger(u"fake", u"/tmp/some.png"), Code::NotSupported);
    EXPECT_NE(log().find("not supported"), std::string::npos);
    ASSERT_EQ(mFacade->stopGrab(u"fake"), Code::Ok);

    ASSERT_EQ(mFacade->changeRunMode(u"fake", RunMode::HW_TRIGGER), Code::Ok);
    features = settingsOf(*mFacade, u"fake")["features"];
    EXPECT_EQ(features["TriggerMode"].asString(), "On");
    EXPECT_EQ(features["TriggerSource"].asString(), "Line0") << "the fake device's first line";
    EXPECT_EQ(settingsOf(*mFacade, u"fake")["triggerLine"].asString(), "Line0");
    // The camera is idle here as well, yet the answer is WrongMode and not NotGrabbing: the mode
    // is checked first.
    EXPECT_EQ(mFacade->swtrigger(u"fake"), Code::WrongMode);

    ASSERT_EQ(mFacade->changeRunMode(u"fake", RunMode::CONTINUOUS), Code::Ok);
    EXPECT_EQ(settingsOf(*mFacade, u"fake")["features"]["TriggerMode"].asString(), "Off");
    EXPECT_EQ(mFacade->swtrigger(u"fake"), Code::WrongMode);
    // An enum can carry any number a caller casts to it, so the facade has to check the value
    // itself.
    EXPECT_EQ(mFacade->changeRunMode(u"fake", static_cast<RunMode>(3)), Code::BadParameter);
}

TEST(GenicamConfig, SettingsOfTheEntryAreAppliedAtConnect) {
    OrvaneIFCli facade(u"genicam-settings", std::make_shared<FrameKeeper>());
    // The buffer count belongs to the entry, while the nested settings take the same names as
    // setCameraSetting. Nothing is set after connecting, so the values read below can come only
    // from this document.
    ASSERT_EQ(facade.connectOrvane(uR"({"cameras": [{"kind": "genicam", "id": "fake", "deviceId": "Fake_1",
                                        "interfaces": ["Fake"], "bufferCount": 3,
                                        "settings": {"Width": 96, "frameRate": 400, "exposure": 12000}}]})"),
              Code::Ok);
    const Json::Value settings = settingsOf(facade, u"fake");
    EXPECT_EQ(settings["region"]["width"].asInt(), 96);
    EXPECT_EQ(settings["frameRate"].asDouble(), 400.0);
    EXPECT_EQ(settings["exposure"].asInt(), 12000);
    EXPECT_EQ(settings["bufferCount"].asInt(), 3);
    facade.Dispose();
}

TEST(GenicamConfig, AnUnofferedTriggerLineIsNotSupported) {
    OrvaneIFCli facade(u"genicam-line", std::make_shared<FrameKeeper>());
    ASSERT_EQ(facade.connectOrvane(uR"({"cameras": [{"kind": "genicam", "id": "fake", "deviceId": "Fake_1",
                                        "interfaces": ["Fake"], "triggerLine": "Line7"}]})"),
              Code::Ok);
    // Connecting accepts a line the device does not offer; it is refused only when hardware
    // triggering is asked for. The failed change leaves the camera in continuous mode.
    EXPECT_EQ(facade.changeRunMode(u"fake", RunMode::HW_TRIGGER), Code::NotSupported);
    EXPECT_EQ(facade.getRunMode(u"fake"), RunMode::CONTINUOUS);
    facade.Dispose();
}

TEST_F(FakeInterface, HookCommandSetsFeaturesAndRefusesWhatIsNotACommand) {
    EXPECT_EQ(mFacade->hookCommand(u"fake", uR"({"command": "set", "features": {"Height": 32}})"), Code::Ok);
    EXPECT_EQ(settingsOf(*mFacade, u"fake")["features"]["Height"].asInt(), 32);
    // Being a device command is not enough: AcquisitionStart is refused, while TriggerSoftware is
    // accepted in the run mode test. An unknown extra key spoils a command even when the rest of
    // it is well formed.
    const char16_t* const refused[] = {
        uR"({"command": "execute", "feature": "Width"})",
        uR"({"command": "execute", "feature": "AcquisitionStart"})",
        uR"({"command": "execute", "feature": "NoSuchCommand"})",
        uR"({"command": "execute"})",
        uR"({"command": "set", "features": {"Height": "tall"}})",
        uR"({"command": "set", "features": 3})",
        uR"({"command": "launch"})",
        uR"({"command": "set", "features": {}, "extra": 1})",
        uR"({})",
    };
    for (const char16_t* param : refused) {
        SCOPED_TRACE(String(param).toUtf8());
        EXPECT_EQ(mFacade->hookCommand(u"fake", param), Code::BadParameter);
    }
}

TEST_F(FakeInterface, StopAndDisconnectFromInsideTheCallbackAreRefused) {
    // The callback runs on another thread, hence the atomics. The start values mark a callback
    // that never ran: an exposure of -100, for example, cannot pass for the expected 10000.
    std::atomic<std::int32_t> stopResult{1}, disconnectResult{1}, exposureResult{-100};
    // stopGrab returns only when no callback can follow, so a callback calling it would be waiting
    // for itself. The lambda refers to locals of this test, so the grab has to be stopped before
    // they go out of scope.
    mKeeper->onFrame = [&] {
        stopResult = mFacade->stopGrab(u"fake");
        disconnectResult = mFacade->disconnectOrvane();
        exposureResult = mFacade->getExposure(u"fake");
    };
    ASSERT_EQ(mFacade->prepareGrab(u"fake", uR"({"Width": 16, "Height": 8})"), Code::Ok);
    ASSERT_EQ(mFacade->startGrab(u"fake", 1, 0, u"{}"), Code::Ok);
    // Waiting for a second frame gives the first callback time to store all three results.
    ASSERT_TRUE(mKeeper->waitForFrames(2));
    EXPECT_EQ(stopResult.load(), Code::FromCallback);
    EXPECT_EQ(disconnectResult.load(), Code::FromCallback);
    EXPECT_EQ(exposureResult.load(), 10000) << "other operations work from inside the callback";
    ASSERT_EQ(mFacade->stopGrab(u"fake"), Code::Ok);
}

TEST_F(FakeInterface, StopGrabReturnsOnlyWhenNoCallbackCanFollow) {
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
    // At 1000 frames a second a new frame is due every millisecond while each callback takes at
    // least 5, so frames are likely to be pending when stopGrab is called. That is the case in
    // which a late callback could slip through.
    mKeeper->onFrame = [&] {
        if (stopped) ++afterStop;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    ASSERT_EQ(mFacade->prepareGrab(u"fake", uR"({"Width": 16, "Height": 8})"), Code::Ok);
    ASSERT_EQ(mFacade->setCameraSetting(u"fake", uR"({"frameRate": 1000})"), Code::Ok);
    for (int round = 0; round < 3; ++round) {
        const std::size_t before = mKeeper->count();
        ASSERT_EQ(mFacade->startGrab(u"fake", round, 0, u"{}"), Code::Ok);
        ASSERT_TRUE(mKeeper->waitForFrames(before + 3));
        ASSERT_EQ(mFacade->stopGrab(u"fake"), Code::Ok);
        // Set only after stopGrab has returned, so a callback still finishing during the call is
        // not counted. It is cleared again before the next round, whose regular frames would
        // otherwise count as late ones.
        stopped = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stopped = false;
    }
    EXPECT_EQ(afterStop.load(), 0);
    EXPECT_EQ(mFacade->stopGrab(u"fake"), Code::Ok) << "stopping an idle camera";
}

TEST_F(FakeInterface, DisposeWhileStreamingStopsEveryCallback) {
    std::atomic<bool> disposed{false};
    std::atomic<int> afterDispose{0};
    mKeeper->onFrame = [&] {
        if (disposed) ++afterDispose;
    };
    ASSERT_EQ(mFacade->prepareGrab(u"fake", uR"({"Width": 16, "Height": 8})"), Code::Ok);
    ASSERT_EQ(mFacade->setCameraSetting(u"fake", uR"({"frameRate": 1000})"), Code::Ok);
    ASSERT_EQ(mFacade->startGrab(u"fake", 1, 0, u"{}"), Code::Ok);
    ASSERT_TRUE(mKeeper->waitForFrames(3));
    // There is no stopGrab before this on purpose: Dispose alone has to end the stream and its
    // callbacks.
    mFacade->Dispose();
    // Raised once Dispose has returned; callbacks that arrive in the following 100 ms are the ones
    // counted.
    disposed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(afterDispose.load(), 0);
}

TEST(GenicamConfig, BadGenicamEntriesAreRefusedAndUnknownDevicesAreNotFound) {
    struct Case {
        const char16_t* config;
        std::int32_t result;
    };
    // An entry names its device in one way: none at all, two at once, or discovery combined with
    // an id is refused. The last two cases are well formed but match no device, so they give
    // DeviceNotFound and not BadParameter.
    const Case cases[] = {
        {uR"({"cameras": [{"kind": "genicam"}]})", Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "deviceId": "Fake_1", "serial": "1"}]})", Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "deviceId": ""}]})", Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "discover": false}]})", Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "discover": true, "id": "x"}]})", Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "deviceId": "Fake_1", "interfaces": ["Carrier pigeon"]}]})", Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "deviceId": "Fake_1", "bufferCount": 0}]})", Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "deviceId": "Fake_1", "width": 64}]})", Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "deviceId": "Fake_1", "triggerLine": 2}]})", Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "deviceId": "Fake_1", "interfaces": ["Fake"], "settings": 3}]})",
         Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "deviceId": "Fake_1", "interfaces": ["Fake"],
                           "settings": {"Width": "wide"}}]})", Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "id": "v", "deviceId": "Fake_1", "interfaces": ["Fake"]},
                          {"id": "v"}]})", Code::BadParameter},
        // A text holding a NUL, which Aravis would read up to the NUL.
        {uR"({"cameras": [{"kind": "genicam", "deviceId": "Fake_1\u0000junk", "interfaces": ["Fake"]}]})",
         Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "id": "fake\u0000junk", "deviceId": "Fake_1", "interfaces": ["Fake"]}]})",
         Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "deviceId": "Fake_1", "interfaces": ["Fake"], "triggerLine": "Line0\u0000junk"}]})",
         Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "deviceId": "Fake_1", "interfaces": ["Fake"], "settings": {"Width\u0000junk": 96}}]})",
         Code::BadParameter},
        {uR"({"cameras": [{"kind": "genicam", "deviceId": "No-Such-Device-42"}]})", Code::DeviceNotFound},
        {uR"({"cameras": [{"kind": "genicam", "serial": "NO-SUCH-SERIAL"}]})", Code::DeviceNotFound},
    };
    auto keeper = std::make_shared<FrameKeeper>();
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.config).toUtf8());
        // Each case gets a facade of its own, so that a refused document cannot influence the
        // next.
        OrvaneIFCli facade(u"genicam-config", keeper);
        EXPECT_EQ(facade.connectOrvane(c.config), c.result);
        // Connecting is all or nothing. In the case with two cameras called "v" the first entry
        // would be valid alone, yet the list is empty.
        EXPECT_EQ(facade.getCameraList().Count(), 0);
        facade.Dispose();
    }
}

TEST(GenicamConfig, ARefusedEntryIsNamedByItsIdOrItsPlaceInTheDocument) {
    struct Case {
        const char16_t* config;
        const char* named;
    };
    // An entry is named by its id when that is a usable text, otherwise by its place counted from
    // 0. The first case has no id and stands second, so it is #1; in the last the id is a number,
    // so the entry falls back to #0.
    const Case cases[] = {
        {uR"({"cameras": [{"id": "v"}, {"kind": "genicam", "deviceId": "Fake_1", "bufferCount": 0}]})",
         "connectOrvane: camera #1, key 'bufferCount': expected an integer from 1 to 256"},
        {uR"({"cameras": [{"id": "v"}, {"kind": "genicam", "id": "g", "address": 3}]})",
         "connectOrvane: camera 'g', key 'address': expected a non-empty text"},
        {uR"({"cameras": [{"kind": "genicam", "id": 5, "deviceId": "Fake_1"}]})",
         "connectOrvane: camera #0, key 'id': expected a non-empty text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        OrvaneIFCli facade(u"genicam-entry-names", std::make_shared<FrameKeeper>());
        // These documents set no log file, so the message is looked for on standard error. The
        // capture has to begin before connecting, or the line would be missed.
        CameraRunnerTest::StandardErrorCapture capture;
        EXPECT_EQ(facade.connectOrvane(c.config), Code::BadParameter);
        const std::string log = capture.text();
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
        facade.Dispose();
    }
}

}  // namespace
}  // namespace OrvaneGenicamTest
