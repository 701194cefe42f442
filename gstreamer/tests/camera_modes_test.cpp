// Caps that configure a virtual camera: a capsfilter choosing its size, format and frame rate, what the
// element offers before negotiation, and the error naming the camera when none of its modes fits.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "pipeline_harness.h"

namespace OrvaneGstTest {
namespace {

using namespace std::chrono_literals;

#if G_BYTE_ORDER == G_LITTLE_ENDIAN
// This is a macro rather than a constant because the caps string of the Grey16AndRate case is
// built by joining adjacent string literals at compile time.
#define ORVANE_TEST_GRAY16 "GRAY16_LE"
#else
#define ORVANE_TEST_GRAY16 "GRAY16_BE"
#endif

// The test splices capsFilter between two "!" of a pipeline description, so it has to be valid
// caps syntax. The other fields are what each pulled frame must show; rateN is compared with the
// numerator of the frame rate only.
struct ModeCase {
    const char* name;
    const char* capsFilter;
    GstVideoFormat format;
    int width;
    int height;
    std::uint32_t bits;
    int rateN;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ModeCase. Without it, failure messages would dump the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class CapsChooseTheMode : public ::testing::TestWithParam<ModeCase> {};

// cam0 of the default configuration gives 640x480 8-bit grey at 30 frames a second.
const ModeCase ModeCases[] = {
    {"Region", "video/x-raw,width=320,height=200", GST_VIDEO_FORMAT_GRAY8, 320, 200, 8, 30},
    {"RegionAndRgb", "video/x-raw,width=33,height=9,format=RGB", GST_VIDEO_FORMAT_RGB, 33, 9, 8, 30},
    {"Grey16AndRate", "video/x-raw,format=" ORVANE_TEST_GRAY16 ",framerate=120/1",
     G_BYTE_ORDER == G_LITTLE_ENDIAN ? GST_VIDEO_FORMAT_GRAY16_LE : GST_VIDEO_FORMAT_GRAY16_BE, 640, 480, 16, 120},
    {"NothingAskedKeepsTheCamerasMode", "video/x-raw", GST_VIDEO_FORMAT_GRAY8, 640, 480, 8, 30},
};

TEST_P(CapsChooseTheMode, TheCameraIsSetBeforeAcquisitionAndItsFramesFollow) {
    const ModeCase& c = GetParam();
    Watchdog watchdog(60s, c.name);
    Pipeline pipeline(std::string("orvanesrc num-buffers=2 ! ") + c.capsFilter + " ! appsink name=sink sync=false");
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // The count matches num-buffers=2 in the pipeline above. If one changes, change the other, or
    // the loop pulls a frame that never comes or leaves one unread.
    for (int i = 0; i < 2; ++i) {
        const auto frame = pipeline.pullFrame("sink", 10s);
        ASSERT_TRUE(frame.has_value()) << pipeline.firstError(0ms);
        EXPECT_EQ(GST_VIDEO_INFO_FORMAT(&frame->info), c.format);
        EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&frame->info), c.width);
        EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&frame->info), c.height);
        EXPECT_EQ(GST_VIDEO_INFO_FPS_N(&frame->info), c.rateN);
        // The camera itself makes frames of that layout: its ramp, sample by sample.
        EXPECT_EQ(rampMismatch(*frame, c.bits), "") << "frame " << frame->offset;
    }
    // The appsink holds back end of stream until its samples are taken, so this wait belongs after
    // the loop. It also returns on an error, hence the check of the message type.
    GstMessage* end = pipeline.waitErrorOrEos(10s);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
    gst_message_unref(end);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// the name of a new ModeCases row must follow that.
INSTANTIATE_TEST_SUITE_P(Virtual, CapsChooseTheMode, ::testing::ValuesIn(ModeCases),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(CameraModes, NewCapsWhileStreamingSetTheCameraAgainAndItsFramesFollow) {
    Watchdog watchdog(60s, "renegotiation");
    Pipeline pipeline("orvanesrc name=src ! capsfilter name=filter caps=video/x-raw,width=64,height=48 "
                      "! appsink name=sink sync=false");
    // The configured size is 640x480, so a first frame 64 wide can only come from the capsfilter,
    // not from the configuration.
    g_object_set(pipeline.element("src"), "config",
                 R"({"cameras":[{"id":"cam","width":640,"height":480,"frameRate":200}]})", nullptr);
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const auto before = pipeline.pullFrame("sink", 10s);
    ASSERT_TRUE(before.has_value()) << pipeline.firstError(0ms);
    EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&before->info), 64);
    GstCaps* other = gst_caps_from_string("video/x-raw,width=32,height=16,format=RGB");
    // Changing the caps of a running capsfilter makes it ask upstream to renegotiate; the pipeline
    // stays in PLAYING throughout.
    g_object_set(pipeline.element("filter"), "caps", other, nullptr);
    gst_caps_unref(other);
    // Frames of the old mode may still be on their way; then the new one's, the camera's own ramp.
    std::optional<Frame> after;
    // The appsink has no max-buffers here, so old 64-wide frames can pile up in it. At 200 frames
    // a second, 100 pulls cover about half a second of them; if none is 32 wide by then, the
    // assertion after the loop fails.
    for (int i = 0; i < 100; ++i) {
        after = pipeline.pullFrame("sink", 10s);
        ASSERT_TRUE(after.has_value()) << pipeline.firstError(0ms);
        if (GST_VIDEO_INFO_WIDTH(&after->info) == 32) break;
    }
    ASSERT_EQ(GST_VIDEO_INFO_WIDTH(&after->info), 32);
    EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&after->info), 16);
    EXPECT_EQ(GST_VIDEO_INFO_FORMAT(&after->info), GST_VIDEO_FORMAT_RGB);
    EXPECT_EQ(rampMismatch(*after, 8), "");
    EXPECT_EQ(pipeline.firstError(0ms), "");
}

TEST(CameraModes, TheCapsOfferTheCamerasRangesWithItsCurrentModeFirst) {
    Watchdog watchdog(30s, "offered caps");
    Pipeline pipeline("orvanesrc name=src ! fakesink");
    ASSERT_NE(pipeline.setState(GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
    ASSERT_NE(pipeline.setState(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    GstPad* pad = gst_element_get_static_pad(pipeline.element("src"), "src");
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    gst_object_unref(pad);
    // One structure for the current mode and at least one for the ranges.
    ASSERT_GE(gst_caps_get_size(caps), 2u);
    GstCaps* now = gst_caps_from_string("video/x-raw,format=GRAY8,width=640,height=480,framerate=30/1");
    GstCaps* first = gst_caps_copy_nth(caps, 0);
    // A subset test rather than equality: the offered structure may carry further fields, but must
    // match each one listed in now.
    EXPECT_TRUE(gst_caps_is_subset(first, now)) << gst_caps_to_string(first);
    GstCaps* other = gst_caps_from_string("video/x-raw,format=RGB,width=16384,height=1,framerate=1000/1");
    EXPECT_TRUE(gst_caps_can_intersect(caps, other));
    // Width is the only field given, so nothing else can rule the caps out: 16384 above is
    // accepted, and one more is not.
    GstCaps* tooWide = gst_caps_from_string("video/x-raw,width=16385");
    EXPECT_FALSE(gst_caps_can_intersect(caps, tooWide));
    for (GstCaps* each : {caps, now, first, other, tooWide}) gst_caps_unref(each);
}

TEST(CameraModes, WhenNoModeOfTheCameraFitsTheErrorNamesTheCamera) {
    Watchdog watchdog(30s, "no mode fits");
    // 20000 lies above the 16384 limit checked in the previous test. The state change itself does
    // not fail; the error arrives later on the bus, so the test waits for it there.
    Pipeline pipeline("orvanesrc camera-id=cam1 ! video/x-raw,width=20000 ! fakesink");
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const std::string error = pipeline.firstError(10s);
    EXPECT_NE(error.find("camera 'cam1' cannot give what downstream accepts"), std::string::npos) << error;
}

}  // namespace
}  // namespace OrvaneGstTest
