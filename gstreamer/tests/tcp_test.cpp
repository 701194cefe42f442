// Frames from orvanesrc to a second pipeline over TCP on 127.0.0.1, checked pixel by pixel on arrival.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "pipeline_harness.h"

namespace OrvaneGstTest {
namespace {

using namespace std::chrono_literals;

TEST(OrvaneSrcOverTcp, FramesArriveInTheOtherPipelineWithTheRampsPixels) {
    Watchdog watchdog(60s, "frames over TCP");
    // Port 0: the server binds a free port itself, and says which.
    Pipeline sender("orvanesrc name=src ! tcpserversink name=server host=127.0.0.1 port=0 sync=false");
    g_object_set(sender.element("src"), "config",
                 R"({"cameras":[{"id":"tcp","width":61,"height":7,"channels":1,"bitDepth":8,"frameRate":100}]})",
                 nullptr);
    ASSERT_NE(sender.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    GstState state = GST_STATE_NULL;
    ASSERT_NE(gst_element_get_state(sender.get(), &state, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_FAILURE);
    ASSERT_EQ(state, GST_STATE_PLAYING);
    gint port = 0;
    g_object_get(sender.element("server"), "current-port", &port, nullptr);
    ASSERT_GT(port, 0);

    // The byte stream carries no frame boundaries: the receiver cuts it by the caps, as a peer process would.
    Pipeline receiver("tcpclientsrc host=127.0.0.1 port=" + std::to_string(port) +
                      " ! rawvideoparse format=gray8 width=61 height=7 framerate=100/1 ! appsink name=sink sync=false");
    ASSERT_NE(receiver.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    int previous = -1;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        auto frame = receiver.pullFrame("sink", 10s);
        ASSERT_TRUE(frame.has_value()) << receiver.firstError(0ms) << sender.firstError(0ms);
        ASSERT_FALSE(frame->bytes.empty());
        // The frame number does not travel; the ramp's first sample, 3n mod 256, gives n mod 256, and the
        // rest of the ramp depends on n only through it.
        const int first = frame->bytes[0];
        frame->offset = static_cast<guint64>((first * 171) % 256);  // 171 = 3^-1 mod 256
        EXPECT_EQ(rampMismatch(*frame, 8), "");
        if (previous >= 0) {
            EXPECT_NE(first, previous) << "the same frame twice";
        }
        previous = first;
    }
    EXPECT_EQ(receiver.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    EXPECT_EQ(sender.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
}

}  // namespace
}  // namespace OrvaneGstTest
