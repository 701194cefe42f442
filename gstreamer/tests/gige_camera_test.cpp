// orvanesrc on the fake GigE Vision camera process: a Bayer pixel format streamed as video/x-bayer and
// decoded by bayer2rgb, caps that set the camera's region and pixel format before acquisition, and the
// error for an address where no device answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>

#include "fake_gige_camera.h"
#include "pipeline_harness.h"

namespace OrvaneGstTest {
namespace {

using namespace std::chrono_literals;
using OrvaneGenicamTest::FakeGigECamera;

// Before any thread starts: the emulator's standard port then belongs to this program alone, so other
// test programs on the machine that run one cannot answer in its place.
const bool OwnLoopback = [] {
    std::string reason;
    if (OrvaneGenicamTest::enterOwnNetwork(reason)) return true;
    std::fprintf(stderr, "orvanesrc GigE tests: %s; they run on the machine's loopback\n", reason.c_str());
    return false;
}();

const std::string GigEConfig = std::string(R"({"cameras": [)") + OrvaneGenicamTest::FakeGigEEntry + "]}";

/// One frame as the appsink got it, any media type: GRAY8-like rows for a mosaic.
struct GigEFrame {
    std::string media;
    std::string format;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

std::optional<GigEFrame> pullGigEFrame(Pipeline& pipeline, std::chrono::milliseconds timeout) {
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline.element("sink")),
                                                     static_cast<GstClockTime>(timeout.count()) * GST_MSECOND);
    if (sample == nullptr) return std::nullopt;
    GigEFrame frame;
    const GstStructure* structure = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    frame.media = gst_structure_get_name(structure);
    frame.format = gst_structure_get_string(structure, "format");
    gst_structure_get_int(structure, "width", &frame.width);
    gst_structure_get_int(structure, "height", &frame.height);
    GstMapInfo map;
    if (gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
        frame.bytes.assign(map.data, map.data + map.size);
        gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    }
    gst_sample_unref(sample);
    return frame;
}

/// Returns the first sample that breaks the fake device's picture, as "x, y: got G, want W", or an empty
/// text. Grey: its diagonal ramp, counted from the frame's first sample since the device's frame id shifts
/// it: ((x + y + i) mod 255) for 8 bits, (256 (x + y + i)) mod 65535 for Mono16, at the default gain.
/// Bayer: the mosaic of its colour wheel, whose colour depends on x + y alone: each sample equals the one
/// two columns right and two rows up (same colour, same diagonal), and each green sample (where the caps'
/// order puts green) the one a column right and a row up, so rows out of place or a wrong order show.
std::string pictureBreak(const GigEFrame& frame) {
    const bool wide = frame.format.rfind("GRAY16", 0) == 0;
    const std::size_t sampleBytes = wide ? 2 : 1;
    const std::size_t stride = (static_cast<std::size_t>(frame.width) * sampleBytes + 3) / 4 * 4;
    if (frame.bytes.size() < stride * static_cast<std::size_t>(frame.height)) return "the buffer is too short";
    const auto at = [&](int x, int y) -> std::uint32_t {
        const std::uint8_t* sample = frame.bytes.data() + static_cast<std::size_t>(y) * stride + x * sampleBytes;
        return wide ? static_cast<std::uint32_t>(sample[0] | sample[1] << 8) : sample[0];
    };
    const bool mosaic = frame.media == "video/x-bayer";
    const bool greenOnOdd = frame.format == "rggb" || frame.format == "bggr";
    const std::uint32_t origin = at(0, 0);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const std::uint32_t got = at(x, y);
            if (mosaic) {
                const auto mismatch = [&](int otherX, int otherY, const char* what) {
                    return std::to_string(x) + ", " + std::to_string(y) + ": got " + std::to_string(got) + ", but " +
                           std::to_string(at(otherX, otherY)) + " at " + std::to_string(otherX) + ", " +
                           std::to_string(otherY) + " (" + what + ")";
                };
                if (y >= 2 && x + 2 < frame.width && got != at(x + 2, y - 2)) return mismatch(x + 2, y - 2, "same colour");
                const bool green = ((x + y) % 2 == 1) == greenOnOdd;
                if (green && y >= 1 && x + 1 < frame.width && got != at(x + 1, y - 1)) {
                    return mismatch(x + 1, y - 1, "both green");
                }
                continue;
            }
            const std::uint32_t want = wide ? (origin + 256u * static_cast<std::uint32_t>(x + y)) % 65535u
                                            : (origin + static_cast<std::uint32_t>(x + y)) % 255u;
            if (got != want) {
                return std::to_string(x) + ", " + std::to_string(y) + ": got " + std::to_string(got) + ", want " +
                       std::to_string(want);
            }
        }
    }
    return {};
}

struct GigECase {
    const char* name;
    const char* prepareParam;
    const char* capsFilter;
    const char* media;
    const char* format;
    int width;
    int height;
};

void PrintTo(const GigECase& c, std::ostream* out) { *out << c.name; }

class GigECaps : public ::testing::TestWithParam<GigECase> {};

// The fake camera starts at 512x512 Mono8 of a 2048x2048 sensor.
const GigECase GigECases[] = {
    {"BayerFromPrepareParam", R"({"PixelFormat":"BayerRG8"})", "video/x-bayer", "video/x-bayer", "rggb", 512, 512},
    {"RegionAndMono16FromCaps", "{}", "video/x-raw,width=320,height=200,format=GRAY16_LE", "video/x-raw", "GRAY16_LE",
     320, 200},
    {"RegionAndBayerOrderFromCaps", "{}", "video/x-bayer,format=gbrg,width=102,height=60", "video/x-bayer", "gbrg", 102,
     60},
    {"OddWidthGrey", R"({"PixelFormat":"RGB8"})", "video/x-raw,format=GRAY8,width=333,height=7", "video/x-raw", "GRAY8",
     333, 7},
};

TEST_P(GigECaps, TheFramesHaveTheCapsAndThePixelsOfTheCamerasMode) {
    const GigECase& c = GetParam();
    Watchdog watchdog(60s, c.name);
    (void)OwnLoopback;
    FakeGigECamera device;
    Pipeline pipeline(std::string("orvanesrc name=src num-buffers=2 ! ") + c.capsFilter + " ! appsink name=sink sync=false");
    g_object_set(pipeline.element("src"), "config", GigEConfig.c_str(), "prepare-param", c.prepareParam, nullptr);
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    for (int i = 0; i < 2; ++i) {
        const auto frame = pullGigEFrame(pipeline, 10s);
        ASSERT_TRUE(frame.has_value()) << pipeline.firstError(0ms);
        EXPECT_EQ(frame->media, c.media);
        EXPECT_EQ(frame->format, c.format);
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->height, c.height);
        // The mosaic's samples as the camera sent them, unchanged.
        EXPECT_EQ(pictureBreak(*frame), "");
    }
    GstMessage* end = pipeline.waitErrorOrEos(10s);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
    gst_message_unref(end);
}

INSTANTIATE_TEST_SUITE_P(FakeGigE, GigECaps, ::testing::ValuesIn(GigECases),
                         [](const ::testing::TestParamInfo<GigECase>& info) { return std::string(info.param.name); });

TEST(GigEBayer, Bayer2rgbDecodesTheCamerasMosaicToTheEnd) {
    Watchdog watchdog(60s, "bayer2rgb");
    FakeGigECamera device;
    Pipeline pipeline("orvanesrc name=src num-buffers=3 ! bayer2rgb ! video/x-raw,format=RGBx ! appsink name=sink sync=false");
    g_object_set(pipeline.element("src"), "config", GigEConfig.c_str(), "prepare-param", R"({"PixelFormat":"BayerGR8"})",
                 nullptr);
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    for (int i = 0; i < 3; ++i) {
        const auto frame = pipeline.pullFrame("sink", 10s);
        ASSERT_TRUE(frame.has_value()) << pipeline.firstError(0ms);
        EXPECT_EQ(GST_VIDEO_INFO_FORMAT(&frame->info), GST_VIDEO_FORMAT_RGBx);
        EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&frame->info), 512);
        EXPECT_EQ(frame->bytes.size(), 512u * 512u * 4u);
    }
    GstMessage* end = pipeline.waitErrorOrEos(10s);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
    gst_message_unref(end);
}

TEST(GigECapsError, ARegionBeyondTheSensorGivesAnErrorNamingTheCamera) {
    Watchdog watchdog(60s, "region beyond the sensor");
    FakeGigECamera device;
    Pipeline pipeline("orvanesrc name=src ! video/x-raw,width=4096 ! fakesink");
    g_object_set(pipeline.element("src"), "config", GigEConfig.c_str(), nullptr);
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const std::string error = pipeline.firstError(10s);
    EXPECT_NE(error.find("camera 'gige' cannot give"), std::string::npos) << error;
}

TEST(OrvaneSrc, ACodeOnlyRealCamerasReturnIsNamedWithTheRunnersReason) {
    Watchdog watchdog(60s, "GenICam device not found");
    // No device answers at that loopback address in this program's network, nor on the machine's while
    // the program holds the emulators' lock: DeviceNotFound (-10), beyond the virtual cameras' codes.
    (void)OwnLoopback;
    Pipeline pipeline("orvanesrc name=src runner-name=absent ! fakesink");
    g_object_set(pipeline.element("src"), "config",
                 R"({"cameras":[{"kind":"genicam","id":"g","address":"127.0.0.94"}]})", nullptr);
    EXPECT_EQ(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const std::string error = pipeline.firstError(5s);
    EXPECT_EQ(error.rfind(
                  "connectOrvane of runner 'absent' failed: GenICam device address '127.0.0.94' cannot be opened: ", 0),
              0u)
        << error;
    EXPECT_NE(error.find(" (DeviceNotFound, result code -10)"), std::string::npos) << error;
}

}  // namespace
}  // namespace OrvaneGstTest
