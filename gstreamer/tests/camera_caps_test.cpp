// A camera's modes read from its settings document and the settings that choose one: only what changes
// is written, with the keys the camera's limits name, and a mode the camera lacks is refused.
#include <gtest/gtest.h>

#include <json/value.h>
#include <json/writer.h>

#include <stdexcept>
#include <string>

#include "camera_caps.h"
#include "pipeline_harness.h"

namespace OrvaneGstTest {
namespace {

// A GenICam camera's settings, trimmed to what the modes are read from.
constexpr const char* GenicamSettings = R"({
  "width": 512, "height": 512, "channels": 1, "bitDepth": 8, "frameRate": 25.0, "pixelFormat": "Mono8",
  "limits": {
    "width": {"min": 1, "max": 2048, "step": 1, "key": "Width"},
    "height": {"min": 1, "max": 2048, "step": 1, "key": "Height"},
    "frameRate": {"min": 0.1, "max": 1000, "key": "frameRate"},
    "pixelFormats": [
      {"pixelFormat": "Mono8", "channels": 1, "bitDepth": 8, "set": {"PixelFormat": "Mono8"}},
      {"pixelFormat": "BayerGB8", "channels": 1, "bitDepth": 8, "bayer": "GB", "set": {"PixelFormat": "BayerGB8"}},
      {"pixelFormat": "Mono10p", "channels": 1, "bitDepth": 10, "set": {"PixelFormat": "Mono10p"}},
      {"pixelFormat": "Mono16", "channels": 1, "bitDepth": 16, "set": {"PixelFormat": "Mono16"}}
    ]
  }
})";

OrvaneGst::CapsFrame frameOf(const char* media, const char* format, gint width, gint height, gint rateN = 25) {
    OrvaneGst::CapsFrame frame;
    frame.media = media;
    frame.capsFormat = format;
    frame.width = width;
    frame.height = height;
    frame.rateN = rateN;
    frame.rateD = 1;
    return frame;
}

TEST(CameraCaps, TheModesKeepTheFormatsWithCapsAndTheCurrentModeComesFirst) {
    initGStreamer();
    const OrvaneGst::CameraModes modes = OrvaneGst::modesFromSettings(GenicamSettings);
    ASSERT_EQ(modes.formats.size(), 3u) << "Mono10p has no caps and is left out";
    EXPECT_EQ(modes.formats[1].media, "video/x-bayer");
    EXPECT_EQ(modes.formats[1].capsFormat, "gbrg");
    GstCaps* caps = OrvaneGst::capsOf(modes, false, 0, 1);
    GstCaps* first = gst_caps_copy_nth(caps, 0);
    GstCaps* now = gst_caps_from_string("video/x-raw,format=GRAY8,width=512,height=512,framerate=25/1");
    EXPECT_TRUE(gst_caps_is_subset(first, now));
    GstCaps* mosaic = gst_caps_from_string("video/x-bayer,format=gbrg,width=100,height=2048,framerate=500/1");
    EXPECT_TRUE(gst_caps_can_intersect(caps, mosaic));
    GstCaps* otherOrder = gst_caps_from_string("video/x-bayer,format=rggb");
    EXPECT_FALSE(gst_caps_can_intersect(caps, otherOrder));
    for (GstCaps* each : {caps, first, now, mosaic, otherOrder}) gst_caps_unref(each);
}

TEST(CameraCaps, OnlyWhatChangesIsWrittenWithTheKeysTheLimitsName) {
    const OrvaneGst::CameraModes modes = OrvaneGst::modesFromSettings(GenicamSettings);
    struct Case {
        const char* name;
        OrvaneGst::CapsFrame frame;
        bool fixedRate;
        const char* settings;  // as written compactly, keys in order
    };
    const Case cases[] = {
        {"Nothing", frameOf("video/x-raw", "GRAY8", 512, 512), false, "{}"},
        {"Region", frameOf("video/x-raw", "GRAY8", 320, 200), false, R"({"Height":200,"Width":320})"},
        {"Format", frameOf("video/x-bayer", "gbrg", 512, 512), false, R"({"PixelFormat":"BayerGB8"})"},
        {"Rate", frameOf("video/x-raw", "GRAY8", 512, 512, 100), false, R"({"frameRate":100.0})"},
        {"RateOfATriggeredCameraLeftAlone", frameOf("video/x-raw", "GRAY8", 512, 512, 100), true, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json::Value settings = OrvaneGst::settingsFor(modes, c.frame, c.fixedRate);
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        EXPECT_EQ(Json::writeString(writer, settings), c.settings);
        EXPECT_EQ(OrvaneGst::givesNow(modes, c.frame, c.fixedRate), std::string(c.settings) == "{}");
    }
}

TEST(CameraCaps, AModeTheCameraLacksIsRefusedSayingWhat) {
    const OrvaneGst::CameraModes modes = OrvaneGst::modesFromSettings(GenicamSettings);
    const struct {
        OrvaneGst::CapsFrame frame;
        const char* says;
    } cases[] = {
        {frameOf("video/x-raw", "RGB", 512, 512), "it has no pixel format for video/x-raw RGB"},
        {frameOf("video/x-raw", "GRAY8", 4096, 512), "its width cannot be set to 4096"},
    };
    for (const auto& c : cases) {
        try {
            (void)OrvaneGst::settingsFor(modes, c.frame, false);
            ADD_FAILURE() << "no error for " << c.says;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.says);
        }
    }
    // Settings without limits: the current mode alone.
    const OrvaneGst::CameraModes fixed =
        OrvaneGst::modesFromSettings(R"({"width": 64, "height": 48, "channels": 1, "bitDepth": 8, "frameRate": 30})");
    EXPECT_THROW((void)OrvaneGst::settingsFor(fixed, frameOf("video/x-raw", "GRAY8", 32, 48, 30), false), std::runtime_error);
}

}  // namespace
}  // namespace OrvaneGstTest
