// orvanesrc behind a downstream that holds its buffers: an application keeping every sample it pulls, two
// appsinks after a tee pulled one after the other, and the memory bound past which frames are dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "pipeline_harness.h"

namespace OrvaneGstTest {
namespace {

using namespace std::chrono_literals;

constexpr int Width = 64;
constexpr int Height = 48;  // GRAY8 rows of 64 bytes: a frame is 3072 bytes
constexpr const char* Camera = R"({"cameras":[{"id":"cam","width":64,"height":48,"frameRate":200}]})";

/// The samples an application keeps, released when it goes.
class KeptSamples {
public:
    KeptSamples() = default;
    ~KeptSamples() { release(); }
    KeptSamples(const KeptSamples&) = delete;
    KeptSamples& operator=(const KeptSamples&) = delete;

    /// Pulls one sample from `sink` within `timeout` and keeps it; returns false at EOS or timeout.
    bool pull(GstElement* sink, std::chrono::milliseconds timeout) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), static_cast<GstClockTime>(timeout.count()) * GST_MSECOND);
        if (sample == nullptr) return false;
        mSamples.push_back(sample);
        return true;
    }
    void release() {
        for (GstSample* sample : mSamples) gst_sample_unref(sample);
        mSamples.clear();
    }
    [[nodiscard]] const std::vector<GstSample*>& samples() const noexcept { return mSamples; }

private:
    std::vector<GstSample*> mSamples;
};

/// Checks that `kept` are frames 0 .. count - 1 of the ramp, in order: none lost on the way.
void expectEveryFrame(const KeptSamples& kept, std::size_t count) {
    ASSERT_EQ(kept.samples().size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        const Frame frame = frameOf(kept.samples()[i]);
        ASSERT_EQ(frame.offset, i) << "a frame lost before it";
        EXPECT_EQ(rampMismatch(frame, 8), "") << "frame " << i;
    }
}

TEST(HeldSamples, AnApplicationKeepingEverySampleGetsAllOfThemAndEos) {
    Watchdog watchdog(60s, "kept samples");
    constexpr int Frames = 40;  // far more than the queue's buffers
    Pipeline pipeline("orvanesrc name=src queue-size=16 num-buffers=40 ! appsink name=sink sync=false");
    g_object_set(pipeline.element("src"), "config", Camera, nullptr);
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    KeptSamples kept;
    while (kept.samples().size() < Frames && kept.pull(pipeline.element("sink"), 10s)) {
    }
    expectEveryFrame(kept, Frames);
    GstMessage* end = pipeline.waitErrorOrEos(10s);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
    gst_message_unref(end);
    guint64 dropped = 1;
    g_object_get(pipeline.element("src"), "dropped", &dropped, nullptr);
    EXPECT_EQ(dropped, 0u);
}

TEST(HeldSamples, TwoAppsinksAfterATeePulledInTurnBothGetEveryFrame) {
    Watchdog watchdog(60s, "tee");
    constexpr int Frames = 30;
    Pipeline pipeline("orvanesrc name=src queue-size=16 num-buffers=30 ! tee name=t "
                      "t. ! queue ! appsink name=first sync=false t. ! queue ! appsink name=second sync=false");
    g_object_set(pipeline.element("src"), "config", Camera, nullptr);
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    KeptSamples first;
    KeptSamples second;
    while (first.samples().size() < Frames && first.pull(pipeline.element("first"), 10s)) {
    }
    // The second branch has held every buffer meanwhile.
    while (second.samples().size() < Frames && second.pull(pipeline.element("second"), 10s)) {
    }
    {
        SCOPED_TRACE("first appsink");
        expectEveryFrame(first, Frames);
    }
    {
        SCOPED_TRACE("second appsink");
        expectEveryFrame(second, Frames);
    }
    EXPECT_EQ(pipeline.firstError(0ms), "");
}

TEST(HeldSamples, PastTheBufferMemoryFramesAreDroppedAndReportedWhileTheStreamWaitsThenItGoesOn) {
    Watchdog watchdog(60s, "buffer memory");
    constexpr guint64 FrameBytes = Width * Height;
    constexpr guint64 Bound = 10;  // frames
    Pipeline pipeline("orvanesrc name=src queue-size=2 ! appsink name=sink sync=false");
    g_object_set(pipeline.element("src"), "config", Camera, "buffer-memory", Bound * FrameBytes, nullptr);
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    KeptSamples kept;
    while (kept.pull(pipeline.element("sink"), 500ms)) {
        ASSERT_LE(kept.samples().size(), Bound) << "more buffers out than buffer-memory allows";
    }
    EXPECT_GE(kept.samples().size(), Bound - 2) << pipeline.firstError(0ms);
    // The streaming thread waits for a frame that cannot come; the drops are told all the same.
    GstBus* bus = gst_element_get_bus(pipeline.get());
    GstMessage* qos = gst_bus_timed_pop_filtered(bus, 2 * GST_SECOND, GST_MESSAGE_QOS);
    gst_object_unref(bus);
    ASSERT_NE(qos, nullptr) << "no QoS message while the application holds every buffer";
    GstFormat format;
    guint64 processed = 0;
    guint64 dropped = 0;
    gst_message_parse_qos_stats(qos, &format, &processed, &dropped);
    gst_message_unref(qos);
    EXPECT_EQ(format, GST_FORMAT_BUFFERS);
    EXPECT_GT(dropped, 0u);
    EXPECT_GE(processed, Bound - 2);
    // The buffers back: frames flow again.
    kept.release();
    const auto frame = pipeline.pullFrame("sink", 10s);
    ASSERT_TRUE(frame.has_value()) << pipeline.firstError(0ms);
    EXPECT_EQ(rampMismatch(*frame, 8), "");
}

}  // namespace
}  // namespace OrvaneGstTest
