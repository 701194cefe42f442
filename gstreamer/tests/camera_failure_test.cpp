// orvanesrc on a GenICam camera that fails under it: the fake GigE Vision camera killed, frozen
// (SIGSTOP) or losing every stream packet. The element posts one RESOURCE error naming the camera and the
// runner in a few seconds, instead of waiting for frames that will not come; and the offsets of the
// buffers follow the device's frame ids, so each gap is a DISCONT. The program enters a network of its
// own first, so the emulator's standard port on 127.0.0.1 is its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "fake_gige_camera.h"
#include "pipeline_harness.h"

namespace {

using namespace std::chrono_literals;
using OrvaneGenicamTest::FakeGigECamera;
using OrvaneGstTest::Pipeline;
using OrvaneGstTest::Watchdog;

constexpr const char* FakeGigEConfig = R"({"cameras":[{"kind":"genicam","id":"gige","address":"127.0.0.1"}]})";

enum class Failure { Killed, Frozen, Silent };

TEST(OrvaneSrcCameraFailure, ALostOrSilentCameraEndsThePipelineWithAResourceErrorNamingCameraAndRunner) {
    struct Case {
        const char* name;
        Failure failure;
        const char* says;
    };
    const Case cases[] = {
        {"killed", Failure::Killed, "device lost after "},
        {"frozen", Failure::Frozen, "device lost after "},
        {"every packet lost", Failure::Silent, "silent: no frame for "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Watchdog watchdog(60s, "a failing camera under orvanesrc");
        FakeGigECamera device(test.failure == Failure::Silent ? 1000 : 0);
        Pipeline pipeline("orvanesrc name=src runner-name=failing ! appsink name=sink sync=false max-buffers=4 drop=true");
        g_object_set(pipeline.element("src"), "config", FakeGigEConfig, "prepare-param",
                     R"({"Width":64,"Height":32,"frameRate":100})", nullptr);
        ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        if (test.failure != Failure::Silent) {
            ASSERT_TRUE(pipeline.pullFrame("sink", 10s).has_value()) << pipeline.firstError(0ms);
            if (test.failure == Failure::Killed) {
                device.kill();
            } else {
                device.pause();
            }
        }
        const auto failed = std::chrono::steady_clock::now();
        GstMessage* message = nullptr;
        // Frames still queued come first; the error follows them.
        for (auto deadline = failed + 20s; message == nullptr && std::chrono::steady_clock::now() < deadline;) {
            message = pipeline.waitErrorOrEos(100ms);
            (void)pipeline.pullFrame("sink", 0ms);
        }
        const auto took = std::chrono::steady_clock::now() - failed;
        ASSERT_NE(message, nullptr) << "no bus message 20 s after the camera failed";
        ASSERT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_ERROR);
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        std::cout << test.name << ": orvanesrc posted its error "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms after the failure: "
                  << error->message << "\n";
        EXPECT_EQ(error->domain, GST_RESOURCE_ERROR);
        EXPECT_EQ(error->code, GST_RESOURCE_ERROR_READ);
        const std::string text = error->message;
        EXPECT_EQ(text.rfind(std::string("camera 'gige' of runner 'failing': ") + test.says, 0), 0u) << text;
        g_error_free(error);
        g_free(debug);
        gst_message_unref(message);
        EXPECT_LT(took, 10s);
        if (test.failure == Failure::Frozen) device.resume();
        pipeline.setState(GST_STATE_NULL);
    }
}

// Frames the camera sent and the runner could not deliver (whole frames whose every packet was lost
// among them, which only the device's frame ids reveal) leave gaps in the buffers' offsets, each marked
// DISCONT, though the pipeline itself dropped nothing.
TEST(OrvaneSrcCameraFailure, FramesTheRunnerCouldNotDeliverAreOffsetGapsEachMarkedDiscont) {
    Watchdog watchdog(60s, "offsets on a lossy camera");
    FakeGigECamera device(300);
    Pipeline pipeline("orvanesrc name=src runner-name=lossy num-buffers=30 ! appsink name=sink sync=false");
    g_object_set(pipeline.element("src"), "config", FakeGigEConfig, "prepare-param",
                 R"({"Width":64,"Height":16,"frameRate":50})", nullptr);
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    guint64 previous = 0;
    guint64 gaps = 0;
    std::size_t frames = 0;
    GstAppSink* sink = GST_APP_SINK(pipeline.element("sink"));
    for (;;) {
        GstSample* sample = gst_app_sink_try_pull_sample(sink, 10 * GST_SECOND);
        if (sample == nullptr) break;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        const guint64 offset = GST_BUFFER_OFFSET(buffer);
        if (frames > 0) {
            EXPECT_GT(offset, previous);
            gaps += offset - previous - 1;
            EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT), offset != previous + 1) << offset;
        }
        previous = offset;
        ++frames;
        gst_sample_unref(sample);
    }
    ASSERT_GT(frames, 1u) << pipeline.firstError(0ms);
    guint64 dropped = 0;
    g_object_get(pipeline.element("src"), "dropped", &dropped, nullptr);
    EXPECT_EQ(dropped, 0u) << "the pipeline took every frame";
    EXPECT_GT(gaps, 0u) << "a third of the packets lost loses frames";
    std::cout << "lossy camera: " << frames << " buffers, offset gaps " << gaps << "\n";
    pipeline.setState(GST_STATE_NULL);
}

}  // namespace

int main(int argc, char** argv) {
    // Before GStreamer or Aravis starts a thread: a namespace is entered by one thread only.
    std::string reason;
    if (!OrvaneGenicamTest::enterOwnNetwork(reason)) {
        std::fprintf(stderr, "orvanesrc camera failure tests: %s; they run on the machine's loopback\n", reason.c_str());
    }
    OrvaneGstTest::initGStreamer();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
