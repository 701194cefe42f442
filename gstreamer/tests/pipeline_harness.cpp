// The tests' harness for pipelines with orvanesrc.
#include "pipeline_harness.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "orvane_src.h"

namespace OrvaneGstTest {

// Builds pipelines from launch lines inside the test program, pulls frames from an appsink as
// plain copies and checks their pixels against a computed ramp. Constructing a Pipeline first runs
// the one-time start-up, so a launch line can name the statically registered element. Frames then
// pass through frameOf, which copies them out of GStreamer's memory, to rampMismatch. Both error
// waits pop messages off the pipeline's bus, so what one wait has taken the next cannot see.
void initGStreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The system's plugins only, in a registry of the tests' own: a plugin path of the user's could
        // bring a second orvane plugin, or a sanitized one the plugin scanner cannot load.
        setenv("GST_REGISTRY", ORVANE_GST_TEST_REGISTRY, 1);
        unsetenv("GST_PLUGIN_PATH");
        gst_init(nullptr, nullptr);
        if (!gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, ORVANE_GST_PLUGIN_NAME,
                                        ORVANE_GST_PLUGIN_DESCRIPTION, orvane_plugin_init, ORVANE_GST_VERSION,
                                        ORVANE_GST_LICENSE, "tests", ORVANE_GST_PACKAGE, ORVANE_GST_ORIGIN)) {
            // An exception leaves the once flag unset, so the next call runs the whole start-up
            // again.
            throw std::runtime_error("the orvane plugin cannot be registered");
        }
    });
}

Pipeline::Pipeline(const std::string& launch) {
    initGStreamer();
    GError* error = nullptr;
    mPipeline = gst_parse_launch(launch.c_str(), &error);
    // The parser can report an error and still return a partly built pipeline, so the error
    // decides. That pipeline is released here because a throwing constructor never reaches the
    // destructor.
    if (error != nullptr) {
        const std::string message = error->message;
        g_error_free(error);
        if (mPipeline != nullptr) gst_object_unref(mPipeline);
        mPipeline = nullptr;
        throw std::runtime_error("pipeline '" + launch + "' does not parse: " + message);
    }
}

Pipeline::~Pipeline() {
    if (mPipeline == nullptr) return;
    // An element must be in NULL before its last reference goes; this change also stops the
    // streaming threads.
    gst_element_set_state(mPipeline, GST_STATE_NULL);
    gst_object_unref(mPipeline);
}

GstElement* Pipeline::element(const char* name) const {
    GstElement* found = gst_bin_get_by_name(GST_BIN(mPipeline), name);
    if (found != nullptr) gst_object_unref(found);  // the pipeline keeps its own reference
    return found;
}

GstStateChangeReturn Pipeline::setState(GstState state) { return gst_element_set_state(mPipeline, state); }

std::optional<Frame> Pipeline::pullFrame(const char* sink, std::chrono::milliseconds timeout) {
    GstElement* appsink = element(sink);
    if (appsink == nullptr) return std::nullopt;
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(appsink),
                                                     static_cast<GstClockTime>(timeout.count()) * GST_MSECOND);
    // End of stream and a timeout both give null here.
    if (sample == nullptr) return std::nullopt;
    Frame frame = frameOf(sample);
    gst_sample_unref(sample);
    return frame;
}

GstMessage* Pipeline::waitErrorOrEos(std::chrono::milliseconds timeout) {
    GstBus* bus = gst_element_get_bus(mPipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, static_cast<GstClockTime>(timeout.count()) * GST_MSECOND,
        static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    gst_object_unref(bus);
    return message;
}

// Waiting for errors alone discards other messages queued ahead of one, so an EOS passed over here
// is lost to a later waitErrorOrEos.
std::string Pipeline::firstError(std::chrono::milliseconds timeout) {
    GstBus* bus = gst_element_get_bus(mPipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(timeout.count()) * GST_MSECOND, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (message == nullptr) return {};
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string text = error != nullptr ? error->message : "";
    if (error != nullptr) g_error_free(error);
    g_free(debug);
    gst_message_unref(message);
    return text;
}

Frame frameOf(GstSample* sample) {
    Frame frame;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    if (caps != nullptr) gst_video_info_from_caps(&frame.info, caps);
    frame.offset = GST_BUFFER_OFFSET(buffer);
    frame.pts = GST_BUFFER_PTS(buffer);
    GstMapInfo map;
    // The mapped memory is valid only until the unmap, hence the copy. If mapping fails, the bytes
    // stay empty.
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        frame.bytes.assign(map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
    }
    return frame;
}

std::string rampMismatch(const Frame& frame, std::uint32_t bits) {
    const GstVideoInfo& info = frame.info;
    const std::uint32_t width = GST_VIDEO_INFO_WIDTH(&info);
    const std::uint32_t height = GST_VIDEO_INFO_HEIGHT(&info);
    const std::uint32_t channels = GST_VIDEO_INFO_N_COMPONENTS(&info);
    // Rows are stepped by stride, not width: 61 gray 8-bit pixels usually occupy 64 bytes, and the
    // 3 padding bytes are not compared.
    const std::size_t stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    const std::size_t sampleBytes = bits > 8 ? 2 : 1;
    // This check keeps the unchecked pointer reads below inside the vector.
    if (frame.bytes.size() < stride * height) return "the buffer is shorter than the caps say";
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = frame.bytes.data() + y * stride;
        for (std::uint32_t x = 0; x < width; ++x) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                // Channels are interleaved: with 3 channels of 16 bits, x = 2 and c = 1 lie (2 * 3
                // + 1) * 2 = 14 bytes into the row.
                const std::uint8_t* at = row + (static_cast<std::size_t>(x) * channels + c) * sampleBytes;
                std::uint32_t got = at[0];
                if (sampleBytes == 2) {
                    std::uint16_t wide;
                    std::memcpy(&wide, at, 2);
                    got = wide;
                }
                // The offset serves as the frame number, so it must be set beforehand. For 8 bits,
                // x = 250, y = 10, c = 0 in frame 0 gives 270 mod 256 = 14.
                const std::uint32_t want = rampSample(x, y, c, frame.offset, bits);
                if (got != want) {
                    return std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(c) + ": got " +
                           std::to_string(got) + ", want " + std::to_string(want);
                }
            }
        }
    }
    return {};
}

}  // namespace OrvaneGstTest
