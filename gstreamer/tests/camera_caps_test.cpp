// A camera's modes read from its settings document and the settings that choose one: only what changes
// is written, with the keys the camera's limits name, and a mode the camera lacks is refused.
#include <gtest/gtest.h>

#include <json/value.h>
#include <json/writer.h>

#include <stdexcept>
#include <string>
#include <utility>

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

// The rate defaults to 25/1, the current rate of GenicamSettings, so a case that leaves it out
// asks for no change of rate.
OrvaneGst::CapsFrame frameOf(const char* media, const char* format, gint width, gint height, gint rateN = 25,
                             gint rateD = 1) {
    OrvaneGst::CapsFrame frame;
    frame.media = media;
    frame.capsFormat = format;
    frame.width = width;
    frame.height = height;
    frame.rateN = rateN;
    frame.rateD = rateD;
    return frame;
}

// The formats keep the order of the document, so with Mono10p dropped the entries are Mono8,
// BayerGB8 and Mono16, and index 1 is the Bayer one. The caps are then compared by subset and
// intersection, not as text, so extra fields in them do no harm.
TEST(CameraCaps, TheModesKeepTheFormatsWithCapsAndTheCurrentModeComesFirst) {
    initGStreamer();
    const OrvaneGst::CameraModes modes = OrvaneGst::modesFromSettings(GenicamSettings);
    ASSERT_EQ(modes.formats.size(), 3u) << "Mono10p has no caps and is left out";
    EXPECT_EQ(modes.formats[1].media, "video/x-bayer");
    EXPECT_EQ(modes.formats[1].capsFormat, "gbrg");
    GstCaps* caps = OrvaneGst::capsOf(modes, false, 0, 1);
    GstCaps* first = gst_caps_copy_nth(caps, 0);
    GstCaps* now = gst_caps_from_string("video/x-raw,format=GRAY8,width=512,height=512,framerate=25/1");
    // The first argument is the subset: the first structure may offer nothing beyond 512x512 GRAY8
    // at 25/1. It may carry more fields than that, since a field missing from the second caps
    // restricts nothing.
    EXPECT_TRUE(gst_caps_is_subset(first, now));
    // A size and rate other than the current ones, with the height right at its maximum of 2048,
    // so only the structures built from the limits can match it.
    GstCaps* mosaic = gst_caps_from_string("video/x-bayer,format=gbrg,width=100,height=2048,framerate=500/1");
    EXPECT_TRUE(gst_caps_can_intersect(caps, mosaic));
    // The document lists no Bayer order but GB, so another order must meet none of the structures.
    GstCaps* otherOrder = gst_caps_from_string("video/x-bayer,format=rggb");
    EXPECT_FALSE(gst_caps_can_intersect(caps, otherOrder));
    for (GstCaps* each : {caps, first, now, mosaic, otherOrder}) gst_caps_unref(each);
}

/// Counts GStreamer's critical warnings while it lives: a value GStreamer refuses to hold is left unset or
/// half set, with nothing but such a warning to show for it.
class CriticalCount {
public:
    // GLib keeps the address of mCount until the handler is removed, which is why the object can't
    // be copied. mCount is declared before mHandler and so is already zero when the handler is
    // installed.
    CriticalCount() : mHandler(g_log_set_handler("GStreamer", G_LOG_LEVEL_CRITICAL, &CriticalCount::count, &mCount)) {}
    ~CriticalCount() { g_log_remove_handler("GStreamer", mHandler); }
    CriticalCount(const CriticalCount&) = delete;
    CriticalCount& operator=(const CriticalCount&) = delete;
    [[nodiscard]] int count() const { return mCount; }

private:
    // Static because GLib calls it as a plain C function; the counter comes in through the user
    // data pointer. Each message also fails the running test, so its text shows up in the report.
    static void count(const gchar*, GLogLevelFlags, const gchar* message, gpointer counted) {
        ++*static_cast<int*>(counted);
        ADD_FAILURE() << message;
    }
    int mCount = 0;
    guint mHandler;
};

// Each case puts its limits into a small settings document, reads the modes from it and compares
// the caps structure built from the limits with the expected fields. The current mode is 64x48 at
// 25 in every case, which is what shows up where a limit is absent or leaves no usable value.
TEST(CameraCaps, TheRangesHoldExactlyTheSidesAndRatesTheCameraReaches) {
    initGStreamer();
    struct Case {
        const char* name;
        const char* width;  // the limits of each, without their key; null: no range
        const char* height;
        const char* rate;
        const char* fields;  // the width, height and framerate of the caps structure of every raw mode
    };
    // Steps count from the minimum, not from zero: 1 to 11 by 4 gives 1, 5, 9, as 13 is past the
    // end. A maximum off the grid is not offered: 16 to 100 by 16 ends at 96. From -3 by 4 the
    // first side of at least 1 is 1. For 5 to 8 by 4 the next value would be 9, so the single 5
    // remains. Neither -4, -2, 0 nor 0.2 to 0.8 holds a positive whole number, so the current 64
    // and 48 stand.
    const Case cases[] = {
        {"Ranges", R"("min": 16, "max": 64, "step": 16)", R"("min": 1, "max": 48)", R"("min": 1, "max": 100)",
         "width=(int){16,32,48,64}, height=(int)[1,48], framerate=(fraction)[1/1,100/1]"},
        {"OneSizeOneRate", R"("min": 64, "max": 64, "step": 1)", R"("min": 48, "max": 48)", R"("min": 30, "max": 30)",
         "width=(int)64, height=(int)48, framerate=(fraction)30/1"},
        {"MaxOffTheStep", R"("min": 16, "max": 100, "step": 16)", R"("min": 8, "max": 50, "step": 8)", nullptr,
         "width=(int){16,32,48,64,80,96}, height=(int){8,16,24,32,40,48}, framerate=(fraction)25/1"},
        {"MinOffTheStep", R"("min": 1, "max": 9, "step": 2)", R"("min": 1, "max": 11, "step": 4)", nullptr,
         "width=(int){1,3,5,7,9}, height=(int){1,5,9}, framerate=(fraction)25/1"},
        {"NoSecondStep", R"("min": 5, "max": 8, "step": 4)", R"("min": 48, "max": 48, "step": 2)", nullptr,
         "width=(int)5, height=(int)48, framerate=(fraction)25/1"},
        {"BelowOneIsNoSide", R"("min": -3, "max": 9, "step": 4)", R"("min": 0, "max": 24, "step": 8)", nullptr,
         "width=(int){1,5,9}, height=(int){8,16,24}, framerate=(fraction)25/1"},
        {"NothingFits", R"("min": -4, "max": 0, "step": 2)", R"("min": 0.2, "max": 0.8)", nullptr,
         "width=(int)64, height=(int)48, framerate=(fraction)25/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no pixel formats listed, the format follows from one channel of 8 bits, hence GRAY8
        // in the expected caps.
        std::string limits = R"("pixelFormats": [])";
        for (const auto& [name, range] : {std::pair{"width", c.width}, {"height", c.height}, {"frameRate", c.rate}}) {
            // A null range leaves its whole entry out of the limits, which is how the cases
            // without a rate range arrive at the current 25/1.
            if (range != nullptr) limits += std::string(", \"") + name + R"(": {"key": "k", )" + range + "}";
        }
        const std::string settings =
            R"({"width": 64, "height": 48, "channels": 1, "bitDepth": 8, "frameRate": 25, "limits": {)" + limits + "}}";
        const OrvaneGst::CameraModes modes = OrvaneGst::modesFromSettings(settings);
        // Must exist before the caps are built, since the warnings to catch are raised while their
        // values are set.
        const CriticalCount criticals;
        GstCaps* caps = OrvaneGst::capsOf(modes, false, 0, 1);
        // The current mode comes first and the structure with the ranges second; the check below
        // takes index 1.
        ASSERT_EQ(gst_caps_get_size(caps), 2u);
        GstCaps* modesCaps = gst_caps_copy_nth(caps, 1);
        const std::string wanted =
            std::string("video/x-raw, interlace-mode=(string)progressive, pixel-aspect-ratio=(fraction)1/1, ") +
            "format=(string)GRAY8, " + c.fields;
        GstCaps* expected = gst_caps_from_string(wanted.c_str());
        // Caps text that doesn't parse yields null, so a typing mistake in a case stops here and
        // isn't taken for a wrong result.
        ASSERT_NE(expected, nullptr) << wanted;
        gchar* got = gst_caps_to_string(modesCaps);
        EXPECT_TRUE(gst_caps_is_equal(modesCaps, expected)) << got;
        g_free(got);
        EXPECT_EQ(criticals.count(), 0);
        for (GstCaps* each : {caps, modesCaps, expected}) gst_caps_unref(each);
    }
    // A side off the camera's grid is refused before the camera is asked.
    const OrvaneGst::CameraModes odd = OrvaneGst::modesFromSettings(
        R"({"width": 5, "height": 4, "channels": 1, "bitDepth": 8, "frameRate": 25,
            "limits": {"width": {"key": "width", "min": 1, "max": 9, "step": 2, "key": "Width"}}})");
    // From 1 by 2 the widths are 1, 3, 5, 7 and 9: 9 is both the maximum and on the grid, while 4
    // lies between two steps though inside the range.
    EXPECT_EQ(OrvaneGst::settingsFor(odd, frameOf("video/x-raw", "GRAY8", 9, 4), false)["Width"], 9);
    try {
        (void)OrvaneGst::settingsFor(odd, frameOf("video/x-raw", "GRAY8", 4, 4), false);
        ADD_FAILURE() << "no error for width 4";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "its width cannot be set to 4");
    }
}

// The current mode is 512x512 Mono8 at 25, and each case differs from it in one respect or not at
// all. The names written come from the limits: "Width" and "Height" from their keys, "PixelFormat"
// from the format's own "set" object.
TEST(CameraCaps, OnlyWhatChangesIsWrittenWithTheKeysTheLimitsName) {
    const OrvaneGst::CameraModes modes = OrvaneGst::modesFromSettings(GenicamSettings);
    struct Case {
        const char* name;
        OrvaneGst::CapsFrame frame;
        bool fixedRate;
        const char* settings;  // as written compactly, keys in order
    };
    // With the rate fixed, a frame asking for 100 against the current 25 still gives an empty
    // object.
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
        // The two functions must agree: the mode is given already exactly when there is nothing to
        // write.
        EXPECT_EQ(OrvaneGst::givesNow(modes, c.frame, c.fixedRate), std::string(c.settings) == "{}");
    }
}

// The camera reports 99.998. A request for 100 is 0.002 away and counts as reached; 998/10 is
// 99.8, about 0.2 away, and doesn't. The size gets no such tolerance, and with a fixed rate even
// 50 is accepted.
TEST(CameraCaps, ACameraJustSetGivesARateItRoundsToItsClock) {
    initGStreamer();
    const OrvaneGst::CameraModes modes = OrvaneGst::modesFromSettings(
        R"({"width": 64, "height": 48, "channels": 1, "bitDepth": 8, "frameRate": 99.998})");
    const struct {
        const char* name;
        OrvaneGst::CapsFrame frame;
        bool fixedRate;
        bool settled;
    } cases[] = {
        {"Rounded", frameOf("video/x-raw", "GRAY8", 64, 48, 100), false, true},
        {"Slower", frameOf("video/x-raw", "GRAY8", 64, 48, 998, 10), false, false},
        {"OtherSize", frameOf("video/x-raw", "GRAY8", 32, 48, 100), false, false},
        {"TriggeredRateLeftAlone", frameOf("video/x-raw", "GRAY8", 64, 48, 50), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OrvaneGst::settledOn(modes, c.frame, c.fixedRate), c.settled);
    }
    // Before setting, the rate must be the one asked for: 100 is asked of the camera, not taken as given.
    EXPECT_FALSE(OrvaneGst::givesNow(modes, frameOf("video/x-raw", "GRAY8", 64, 48, 100), false));
    // The flag decides whether the rate is part of the text.
    EXPECT_EQ(OrvaneGst::describeMode(modes, true), "64x48 GRAY8 at 99.998 fps");
    EXPECT_EQ(OrvaneGst::describeMode(modes, false), "64x48 GRAY8");
}

// The whole message is compared, so a change of wording in the errors must be made here too. No
// listed format maps to raw RGB, and a width of 4096 is beyond the maximum of 2048.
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
            // Reached only when nothing was thrown; without it a mode accepted by mistake would
            // pass unnoticed.
            ADD_FAILURE() << "no error for " << c.says;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.says);
        }
    }
    // Settings without limits: the current mode alone.
    const OrvaneGst::CameraModes fixed =
        OrvaneGst::modesFromSettings(R"({"width": 64, "height": 48, "channels": 1, "bitDepth": 8, "frameRate": 30})");
    // Height, format and rate equal the current mode, so the width of 32 against 64 is the sole
    // reason for the throw.
    EXPECT_THROW((void)OrvaneGst::settingsFor(fixed, frameOf("video/x-raw", "GRAY8", 32, 48, 30), false), std::runtime_error);
}

}  // namespace
}  // namespace OrvaneGstTest
