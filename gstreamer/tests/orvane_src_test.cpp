// orvanesrc in pipelines: ramp pixels and caps for each raw format, EOS after num-buffers, software
// triggering, element errors for bad settings, and drops behind a slow sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>

#include <unistd.h>

#include "orvane/cameras/result_codes.h"
#include "orvane/client/result_check.h"

#include "pipeline_harness.h"

namespace OrvaneGstTest {
namespace {

using namespace std::chrono_literals;

// Splices `keys` unescaped into the one camera object after its id, so it has to be at least one
// JSON member with no trailing comma: `"width":16` gives {"cameras":[{"id":"cam","width":16}]}.
// The result is a temporary, so callers take c_str() within the statement that uses it.
std::string oneCamera(const std::string& keys) { return R"({"cameras":[{"id":"cam",)" + keys + "}]}"; }

// One camera layout: `cameraKeys` goes through oneCamera into the config, and the fields after it
// are what the caps and pixels of the pulled frames have to show. A change to the keys needs the
// same change in those fields.
struct RampCase {
    const char* name;
    const char* cameraKeys;
    GstVideoFormat format;
    int width;
    int height;
    std::uint32_t bits;
    // The expected frame rate as a fraction in lowest terms, because the caps fields are compared
    // one by one: 100.5 frames a second is 201/2, and 200 is 200/1.
    int rateN;
    int rateD;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RampCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const RampCase& c, std::ostream* out) { *out << c.name; }

class RampPixels : public ::testing::TestWithParam<RampCase> {};

// Odd widths, so that the rows GStreamer pads to four bytes differ from the runner's packed rows.
const RampCase RampCases[] = {
    {"Grey8", R"("width":61,"height":7,"channels":1,"bitDepth":8,"frameRate":200)", GST_VIDEO_FORMAT_GRAY8, 61, 7, 8, 200, 1},
    {"Grey16", R"("width":31,"height":5,"channels":1,"bitDepth":16,"frameRate":150)",
     G_BYTE_ORDER == G_LITTLE_ENDIAN ? GST_VIDEO_FORMAT_GRAY16_LE : GST_VIDEO_FORMAT_GRAY16_BE, 31, 5, 16, 150, 1},
    {"Rgb8", R"("width":33,"height":9,"channels":3,"bitDepth":8,"frameRate":100.5)", GST_VIDEO_FORMAT_RGB, 33, 9, 8, 201, 2},
    // Frames of several megabytes are copied in row stripes by helper threads: padded rows, and packed.
    {"Grey8LargeStriped", R"("width":1201,"height":1800,"channels":1,"bitDepth":8,"frameRate":60)", GST_VIDEO_FORMAT_GRAY8,
     1201, 1800, 8, 60, 1},
    {"Rgb8LargeStriped", R"("width":1024,"height":1000,"channels":3,"bitDepth":8,"frameRate":60)", GST_VIDEO_FORMAT_RGB,
     1024, 1000, 8, 60, 1},
};

// Runs once for each entry of RampCases: exactly `Frames` buffers are pulled and checked, then EOS
// has to follow and nothing after it. `Frames` repeats the num-buffers of the launch text, so the
// two have to change together.
TEST_P(RampPixels, NumBuffersFramesMatchTheRampWithTheCamerasCapsThenEos) {
    const RampCase& c = GetParam();
    Watchdog watchdog(60s, c.name);
    constexpr int Frames = 6;
    Pipeline pipeline("orvanesrc name=src num-buffers=6 ! appsink name=sink sync=false");
    g_object_set(pipeline.element("src"), "config", oneCamera(c.cameraKeys).c_str(), nullptr);
    // Only FAILURE is refused, since GStreamer may also answer ASYNC while the sink still waits
    // for its first buffer. The config is set before this call because the element needs its
    // camera when it starts.
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    guint64 previous = 0;
    for (int i = 0; i < Frames; ++i) {
        SCOPED_TRACE("buffer " + std::to_string(i));
        const auto frame = pipeline.pullFrame("sink", 10s);
        ASSERT_TRUE(frame.has_value()) << pipeline.firstError(0ms);
        EXPECT_EQ(GST_VIDEO_INFO_FORMAT(&frame->info), c.format);
        EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&frame->info), c.width);
        EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&frame->info), c.height);
        EXPECT_EQ(GST_VIDEO_INFO_FPS_N(&frame->info), c.rateN);
        EXPECT_EQ(GST_VIDEO_INFO_FPS_D(&frame->info), c.rateD);
        EXPECT_EQ(rampMismatch(*frame, c.bits), "") << "frame " << frame->offset;
        EXPECT_TRUE(GST_CLOCK_TIME_IS_VALID(frame->pts));
        // Offsets have to rise but may skip, as a frame dropped on the way leaves a gap. The first
        // buffer has nothing to be compared with: its offset may be 0, which is not greater than
        // the initial `previous`.
        if (i > 0) {
            EXPECT_GT(frame->offset, previous);
        }
        previous = frame->offset;
    }
    // The message is the caller's to release. An error would end the wait as well, so the type is
    // checked before the stream counts as ended.
    GstMessage* end = pipeline.waitErrorOrEos(10s);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
    gst_message_unref(end);
    EXPECT_FALSE(pipeline.pullFrame("sink", 100ms).has_value()) << "a buffer after num-buffers";
}

// The generator makes the case name the last part of the test name, as in
// Layouts/RampPixels.<test>/Grey8. GoogleTest takes only letters, digits and underscores there,
// and each name just once.
INSTANTIATE_TEST_SUITE_P(Layouts, RampPixels, ::testing::ValuesIn(RampCases),
                         [](const ::testing::TestParamInfo<RampCase>& info) { return std::string(info.param.name); });

// Neither config nor camera-id is set, so the caps show both which configuration and which camera
// the element falls back to. One of the three buffers is enough for that.
TEST(OrvaneSrc, WithNoPropertiesStreamsTheDefaultConfigurationsFirstCamera) {
    Watchdog watchdog(60s, "default camera");
    Pipeline pipeline("orvanesrc num-buffers=3 ! appsink name=sink sync=false");
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const auto frame = pipeline.pullFrame("sink", 10s);
    ASSERT_TRUE(frame.has_value()) << pipeline.firstError(0ms);
    // cam0 of the embedded default: a 640x480 8-bit grey ramp at 30 frames a second.
    EXPECT_EQ(GST_VIDEO_INFO_FORMAT(&frame->info), GST_VIDEO_FORMAT_GRAY8);
    EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&frame->info), 640);
    EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&frame->info), 480);
    EXPECT_EQ(GST_VIDEO_INFO_FPS_N(&frame->info), 30);
    EXPECT_EQ(rampMismatch(*frame, 8), "");
}

// Checks the caps only. Width, height and pixel format appear nowhere in the config, so the
// expected values can only be met if prepare-param is applied before the caps are settled.
TEST(OrvaneSrc, StreamsAGenicamCameraWithTheCapsOfItsRegionAndPixelFormat) {
#ifndef ORVANE_HAVE_GENICAM
    GTEST_SKIP() << "the runner library was built without GenICam cameras";
#else
    Watchdog watchdog(60s, "GenICam camera");
    Pipeline pipeline("orvanesrc name=src num-buffers=2 ! appsink name=sink sync=false");
    // Aravis' fake device: 25 frames a second, its region and format set through the prepare parameter.
    g_object_set(pipeline.element("src"), "config",
                 R"({"cameras":[{"kind":"genicam","id":"fake","deviceId":"Fake_1","interfaces":["Fake"]}]})",
                 "prepare-param", R"({"Width":64,"Height":48,"PixelFormat":"Mono16"})", nullptr);
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const auto frame = pipeline.pullFrame("sink", 10s);
    ASSERT_TRUE(frame.has_value()) << pipeline.firstError(0ms);
    EXPECT_EQ(GST_VIDEO_INFO_FORMAT(&frame->info), GST_VIDEO_FORMAT_GRAY16_LE);
    EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&frame->info), 64);
    EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&frame->info), 48);
    EXPECT_EQ(GST_VIDEO_INFO_FPS_N(&frame->info), 25);
#endif
}

TEST(OrvaneSrc, SoftwareTriggerDeliversOneFramePerTriggerAtTheTriggerRate) {
    Watchdog watchdog(60s, "software trigger");
    Pipeline pipeline("orvanesrc name=src run-mode=software trigger-rate=40 num-buffers=4 ! appsink name=sink sync=false");
    g_object_set(pipeline.element("src"), "config",
                 oneCamera(R"("width":16,"height":4,"frameRate":0)").c_str(), nullptr);
    // Taken before the pipeline starts, so start-up time can only lengthen the measured span. Four
    // triggers at 40 a second have three gaps of 25 ms between them, 75 ms; the 70 ms bound
    // further down leaves 5 ms for timer inaccuracy.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    for (guint64 expected = 0; expected < 4; ++expected) {
        const auto frame = pipeline.pullFrame("sink", 10s);
        ASSERT_TRUE(frame.has_value()) << pipeline.firstError(0ms);
        // Triggered frames are numbered one by one: none is made between triggers.
        EXPECT_EQ(frame->offset, expected);
        // The rate in the caps is the element's trigger-rate, not the camera's frameRate, which is
        // 0 here.
        EXPECT_EQ(GST_VIDEO_INFO_FPS_N(&frame->info), 40);
        EXPECT_EQ(rampMismatch(*frame, 8), "");
    }
    // A camera at frame rate 0 would have made hundreds of frames meanwhile; four triggers take 75 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 70ms);
    GstMessage* end = pipeline.waitErrorOrEos(10s);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
    gst_message_unref(end);
}

// The pulses come from the camera's own `triggerRate` key in the config, and the element is given
// no trigger-rate. That is why the caps carry rate 0 here, while the software trigger test expects
// 40.
TEST(OrvaneSrc, HardwareTriggerDeliversOneFramePerPulseOfTheTriggerLine) {
    Watchdog watchdog(60s, "hardware trigger");
    Pipeline pipeline("orvanesrc name=src run-mode=hardware num-buffers=3 ! appsink name=sink sync=false");
    g_object_set(pipeline.element("src"), "config",
                 oneCamera(R"("width":16,"height":4,"frameRate":0,"triggerRate":50)").c_str(), nullptr);
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    for (guint64 expected = 0; expected < 3; ++expected) {
        const auto frame = pipeline.pullFrame("sink", 10s);
        ASSERT_TRUE(frame.has_value()) << pipeline.firstError(0ms);
        EXPECT_EQ(frame->offset, expected);
        EXPECT_EQ(GST_VIDEO_INFO_FPS_N(&frame->info), 0) << "a triggered camera has no steady rate";
        EXPECT_EQ(rampMismatch(*frame, 8), "");
    }
}

// Each round plays, takes a frame, pauses and drains the sink on one and the same pipeline, so
// whatever a pause leaves behind meets the next start. Frame number and pixels are checked
// together: a stale frame under a new number would fail the ramp check.
TEST(OrvaneSrc, PausingStopsTheCameraAndPlayingAgainStartsAFreshAcquisition) {
    Watchdog watchdog(60s, "pause and play");
    Pipeline pipeline("orvanesrc name=src ! appsink name=sink sync=false");
    g_object_set(pipeline.element("src"), "config",
                 oneCamera(R"("width":16,"height":4,"frameRate":200)").c_str(), nullptr);
    // Several rounds: the streaming thread meets the pause in different places.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        const auto frame = pipeline.pullFrame("sink", 10s);
        ASSERT_TRUE(frame.has_value()) << pipeline.firstError(0ms);
        // startGrab numbers frames from 0 again each time; the pixels follow the numbers.
        EXPECT_LT(frame->offset, 50u);
        EXPECT_EQ(rampMismatch(*frame, 8), "");
        ASSERT_NE(pipeline.setState(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
        // Whatever was queued before the pause; then nothing.
        while (pipeline.pullFrame("sink", 100ms).has_value()) {
        }
        // The loop above ended on 100 ms without a frame, and this adds 150 ms. At 200 frames a
        // second a camera still running would have made about 50 frames in that time.
        EXPECT_FALSE(pipeline.pullFrame("sink", 150ms).has_value()) << "a frame while paused";
    }
    guint64 dropped = 0;
    g_object_get(pipeline.element("src"), "dropped", &dropped, nullptr);
    // Read after all five rounds: frames discarded because of a pause must not enter the counter,
    // which stands for frames lost behind a slow downstream.
    EXPECT_EQ(dropped, 0u) << "frames counted as dropped while paused";
    EXPECT_EQ(pipeline.firstError(0ms), "");
}

// One setting that has to keep the element from starting. `launch` holds the source alone, as the
// test appends the sink, and has to name it `src` when `property` is set, because the element is
// looked up by that name.
struct BadSetting {
    const char* name;
    const char* launch;
    const char* property;  // set on the element when not null
    const char* value;
    // A part of the error text, not all of it: the test searches for it, so the element may put
    // words around it.
    const char* expected;
};

void PrintTo(const BadSetting& c, std::ostream* out) { *out << c.name; }

class BadSettings : public ::testing::TestWithParam<BadSetting> {};

// JSON values go in through `property`, which spares them the quoting rules of the launch syntax.
// Columns in the expected texts count from 1: in `{not json` the parser stops at the `n`, column
// 2.
const BadSetting BadSettingCases[] = {
    {"ConfigNotJson", "orvanesrc name=src runner-name=r1", "config", "{not json",
     "connectOrvane of runner 'r1' failed: invalid JSON at line 1, column 2: Missing '}' or object member name "
     "(BadParameter, result code -3)"},
    {"ConfigUnknownKey", "orvanesrc name=src runner-name=r2", "config", R"({"cameras":[{"id":"c","colour":1}]})",
     "connectOrvane of runner 'r2' failed: camera 'c', key 'colour': unknown key (BadParameter, result code -3)"},
    {"UnknownCamera", "orvanesrc name=src camera-id=nope runner-name=r3", nullptr, nullptr,
     "unknown camera 'nope' (the runner has: cam0, cam1)"},
    {"MissingConfigFile", "orvanesrc name=src config-file=/nonexistent/orvane.json", nullptr, nullptr,
     "cannot read configuration file '/nonexistent/orvane.json': No such file or directory"},
    {"ConfigFileIsAFolder", "orvanesrc name=src config-file=/", nullptr, nullptr,
     "cannot read configuration file '/': it is a folder"},
    {"ConfigFileNeverEnds", "orvanesrc name=src config-file=/dev/zero", nullptr, nullptr,
     "cannot read configuration file '/dev/zero': it holds more than 1048576 bytes"},
    {"ConfigAndFile", "orvanesrc name=src config-file=/dev/null", "config", "{}", "config and config-file are both set"},
    {"SoftwareWithoutRate", "orvanesrc name=src run-mode=software", nullptr, nullptr,
     "run-mode software needs a trigger-rate"},
    {"PrepareParamNotJson", "orvanesrc name=src", "prepare-param", "pool", "prepare-param is not a JSON text"},
    {"PrepareParamRefused", "orvanesrc name=src camera-id=cam1", "prepare-param", R"({"colour":1})",
     "prepareGrab of camera 'cam1' failed: unknown key 'colour' (BadParameter, result code -3)"},
    {"ExposureOutOfRange", "orvanesrc name=src exposure=20000000", nullptr, nullptr,
     "setExposure of camera 'cam0' failed: BadParameter (result code -3)"},
    {"GainOutOfRange", "orvanesrc name=src gain=0", nullptr, nullptr,
     "setGain of camera 'cam0' failed: BadParameter (result code -3)"},
    {"SixteenBitRgbHasNoCaps", "orvanesrc name=src", "config", R"({"cameras":[{"id":"deep","channels":3,"bitDepth":16}]})",
     "camera 'deep' gives frames of 640x480 with 3 channels of 16 bits, which have no caps: 16-bit RGB"},
};

TEST_P(BadSettings, GiveAnElementErrorNamingTheOperationAndTheCamera) {
    const BadSetting& c = GetParam();
    Watchdog watchdog(30s, c.name);
    Pipeline pipeline(std::string(c.launch) + " ! fakesink");
    if (c.property != nullptr) g_object_set(pipeline.element("src"), c.property, c.value, nullptr);
    // EXPECT rather than ASSERT, so that the error text is still fetched and shown when the state
    // change unexpectedly succeeds.
    EXPECT_EQ(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const std::string error = pipeline.firstError(5s);
    EXPECT_NE(error.find(c.expected), std::string::npos) << "error text: " << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadSettings, ::testing::ValuesIn(BadSettingCases),
                         [](const ::testing::TestParamInfo<BadSetting>& info) { return std::string(info.param.name); });

TEST(OrvaneSrc, AConfigFileThatIsNoJsonGivesOneLineNamingTheFileLineAndColumn) {
    Watchdog watchdog(30s, "config-file not JSON");
    // mkstemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal. The name is known only afterwards, which is why the expected text below is put
    // together from `path`.
    char path[] = "/tmp/orvanesrc-config-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "{\n  \"cameras\": [\n    {\"id\": \"a\",}\n  ]\n}\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    Pipeline pipeline(std::string("orvanesrc name=src runner-name=badfile config-file=") + path + " ! fakesink");
    EXPECT_EQ(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // Compared whole, unlike in BadSettings, so any extra line or prefix fails the test.
    EXPECT_EQ(pipeline.firstError(5s), std::string("connectOrvane of runner 'badfile' failed: invalid JSON in configuration file '") +
                                           path + "' at line 3, column 16: Missing '}' or object member name "
                                                  "(BadParameter, result code -3)");
    unlink(path);
}

// Looks at the details of the error message, which travel beside its main text. The cases fail at
// different steps, a missing trigger-rate and a refused exposure, and the details have to name the
// camera in the same way for both.
TEST(OrvaneSrc, AnErrorsDetailsSayWhichCameraWasAskedFor) {
    Watchdog watchdog(30s, "error details");
    const std::pair<const char*, const char*> cases[] = {
        {"orvanesrc run-mode=software ! fakesink", "no camera-id set (the runner's first camera)"},
        {"orvanesrc run-mode=software camera-id=cam1 ! fakesink", "camera-id 'cam1'"},
        {"orvanesrc exposure=20000000 ! fakesink", "no camera-id set (the runner's first camera)"},
    };
    for (const auto& [launch, expected] : cases) {
        SCOPED_TRACE(launch);
        Pipeline pipeline(launch);
        EXPECT_EQ(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        GstMessage* message = pipeline.waitErrorOrEos(5s);
        ASSERT_NE(message, nullptr);
        ASSERT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_ERROR);
        GError* error = nullptr;
        gchar* details = nullptr;
        gst_message_parse_error(message, &error, &details);
        // GStreamer may hand back null details, and a std::string must not be built from a null
        // pointer.
        const std::string text = details != nullptr ? details : "";
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        // With no camera-id set, the id must not show up as an empty pair of quotes.
        EXPECT_EQ(text.find("camera ''"), std::string::npos) << text;
        g_clear_error(&error);
        g_free(details);
        gst_message_unref(message);
    }
}

// Walks down from -1 to the first code named "Unknown", so the codes have to follow one another
// without a gap for all of them to be reached. For -3 the expected text is "swtrigger of camera
// 'cam0' failed: BadParameter (result code -3)".
TEST(OrvaneSrc, ErrorsNameEveryCodeOfTheRunnerLibrarysTable) {
    // The element's error texts come from the client layer, whose names are the runner library's table.
    for (std::int32_t code = -1; std::string(OrvaneCameras::resultName(code)) != "Unknown"; --code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(OrvaneClient::failureText("swtrigger", OrvaneClient::cameraSubject("cam0"), code),
                  "swtrigger of camera 'cam0' failed: " + std::string(OrvaneCameras::resultName(code)) +
                      " (result code " + std::to_string(code) + ")");
    }
}

// `first` has to be playing, and stay alive, while `second` starts, since that is what keeps the
// name taken. The last check makes sure the refused element did not disturb the running one.
TEST(OrvaneSrc, TwoElementsOnOneRunnerNameGiveAnErrorForTheSecond) {
    Watchdog watchdog(30s, "runner name in use");
    Pipeline first("orvanesrc runner-name=shared ! fakesink");
    Pipeline second("orvanesrc runner-name=shared ! fakesink");
    ASSERT_NE(first.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    EXPECT_EQ(second.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    EXPECT_NE(second.firstError(5s).find("creating runner 'shared' failed"), std::string::npos);
    EXPECT_EQ(first.firstError(0ms), "");
}

// Taking 25 buffers at 20 ms each lasts about half a second, in which the camera makes some 500
// frames. The bound of 5 * 25 = 125 on the last offset thus lies well above the 25 or so of a
// camera held back by the sink, and well below the expected number.
TEST(OrvaneSrc, SlowSinkMakesCountedDropsWhileTheCameraKeepsItsPace) {
    Watchdog watchdog(60s, "slow sink");
    // 20 ms per buffer downstream against a camera making 1000 frames a second.
    Pipeline pipeline("orvanesrc name=src queue-size=2 ! identity sleep-time=20000 ! appsink name=sink sync=false");
    g_object_set(pipeline.element("src"), "config",
                 oneCamera(R"("width":64,"height":8,"frameRate":1000)").c_str(), nullptr);
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    int received = 0;
    guint64 lastOffset = 0;
    while (received < 25) {
        const auto frame = pipeline.pullFrame("sink", 10s);
        ASSERT_TRUE(frame.has_value()) << pipeline.firstError(0ms);
        EXPECT_EQ(rampMismatch(*frame, 8), "");
        lastOffset = frame->offset;
        ++received;
    }
    // The counter is read after the last pull and may already include later drops, so it is only
    // bounded from below. If the last offset were 480, frames 0 to 480 would be 481, and with 25
    // received at least 456 must have been counted.
    guint64 dropped = 0;
    g_object_get(pipeline.element("src"), "dropped", &dropped, nullptr);
    // A runner held up by the sink would have numbered about as many frames as the sink took.
    EXPECT_GT(lastOffset, 5u * static_cast<guint64>(received));
    // Frames leave the queue in order, so each frame up to the last one received that did not arrive
    // was dropped and counted.
    EXPECT_GE(dropped, lastOffset + 1 - static_cast<guint64>(received));

    GstBus* bus = gst_element_get_bus(pipeline.get());
    // A timeout of 0 takes only what is already on the bus, so the drops have to be reported while
    // streaming and not at the end. Popping with a filter discards the messages of other types
    // before it, errors included, so a later firstError could miss them.
    GstMessage* qos = gst_bus_timed_pop_filtered(bus, 0, GST_MESSAGE_QOS);
    gst_object_unref(bus);
    ASSERT_NE(qos, nullptr) << "no QoS message for the drops";
    GstFormat format;
    guint64 processed = 0;
    guint64 qosDropped = 0;
    gst_message_parse_qos_stats(qos, &format, &processed, &qosDropped);
    EXPECT_EQ(format, GST_FORMAT_BUFFERS);
    EXPECT_GT(qosDropped, 0u);
    // Other elements can post QoS messages too, so the sender is checked. The message holds the
    // reference to its source, hence the comparison before the unref.
    EXPECT_EQ(GST_MESSAGE_SRC(qos), GST_OBJECT(pipeline.element("src")));
    gst_message_unref(qos);

    // Down to NULL promptly although frames keep arriving and the sink is asleep.
    const auto stopping = std::chrono::steady_clock::now();
    // Going down to NULL is synchronous in GStreamer, so SUCCESS is demanded here and the elapsed
    // time covers the whole shutdown, including the end of the streaming thread.
    EXPECT_EQ(pipeline.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
}

}  // namespace
}  // namespace OrvaneGstTest
