// orvanesrc through 200 PLAYING/NULL cycles while frames stream: every change returns promptly, and
// afterwards no buffer, pool or element is left alive (GStreamer's leaks tracer counts them; the
// asan preset adds LeakSanitizer for the rest).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "pipeline_harness.h"

namespace OrvaneGstTest {
namespace {

using namespace std::chrono_literals;

GstTracer* leaksTracer() {
    GstTracer* found = nullptr;
    GList* tracers = gst_tracing_get_active_tracers();
    for (GList* item = tracers; item != nullptr; item = item->next) {
        if (found == nullptr && g_str_equal(G_OBJECT_TYPE_NAME(item->data), "GstLeaksTracer")) {
            found = GST_TRACER(gst_object_ref(item->data));
        }
    }
    g_list_free_full(tracers, gst_object_unref);
    return found;
}

/// Adds `sign` per entry of the checkpoint's list `field` to `counts`, by type name.
void countEntries(const GstStructure* checkpoint, const char* field, int sign, std::map<std::string, int>& counts) {
    const GValue* list = gst_structure_get_value(checkpoint, field);
    for (guint i = 0; list != nullptr && i < gst_value_list_get_size(list); ++i) {
        const GstStructure* entry = gst_value_get_structure(gst_value_list_get_value(list, i));
        const gchar* type = gst_structure_get_string(entry, "type-name");
        counts[type != nullptr ? type : "?"] += sign;
    }
}

/// Returns the objects made since the tracer's checkpoint and not freed since, as "Type xN" texts.
std::string aliveSinceCheckpoint(GstTracer* tracer) {
    // The checkpoint names types and addresses only: it holds no reference of its own to the objects.
    GstStructure* checkpoint = nullptr;
    g_signal_emit_by_name(tracer, "activity-get-checkpoint", &checkpoint);
    if (checkpoint == nullptr) return "(no checkpoint)";
    std::map<std::string, int> counts;
    countEntries(checkpoint, "objects-created-list", 1, counts);
    countEntries(checkpoint, "objects-removed-list", -1, counts);
    gst_structure_free(checkpoint);
    std::string text;
    for (const auto& [type, count] : counts) {
        if (count > 0) text += (text.empty() ? "" : ", ") + type + " x" + std::to_string(count);
    }
    return text;
}

/// Runs one short stream, so that what GStreamer makes once per process (the system clock, the default
/// task pool) exists before the leaks are counted.
void warmUp() {
    Pipeline pipeline("orvanesrc num-buffers=2 ! appsink name=sink sync=false");
    ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(pipeline.pullFrame("sink", 10s).has_value()) << pipeline.firstError(0ms);
}

TEST(OrvaneSrcStateCycles, TwoHundredPlayingNullCyclesWhileStreamingReturnPromptlyAndLeaveNothingAlive) {
    Watchdog watchdog(240s, "200 PLAYING/NULL cycles");
    // Alone in its program, so the leaks tracer sees GStreamer start and every object made.
    setenv("GST_TRACERS", "leaks", 1);
    initGStreamer();
    GstTracer* tracer = leaksTracer();
    ASSERT_NE(tracer, nullptr) << "the leaks tracer is not active";
    warmUp();
    g_signal_emit_by_name(tracer, "activity-start-tracking");
    {
        Pipeline pipeline("orvanesrc name=src ! appsink name=sink sync=false max-buffers=1 drop=true");
        // As fast as the runner can: a frame is nearly always in flight when the state changes.
        g_object_set(pipeline.element("src"), "config",
                     R"({"cameras":[{"id":"busy","width":320,"height":240,"frameRate":0}]})", nullptr);
        auto slowest = std::chrono::steady_clock::duration::zero();
        for (int cycle = 0; cycle < 200; ++cycle) {
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            ASSERT_NE(pipeline.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE) << pipeline.firstError(0ms);
            // Every other cycle waits for a frame; the others go down while the acquisition starts.
            if (cycle % 2 == 0) {
                const auto frame = pipeline.pullFrame("sink", 10s);
                ASSERT_TRUE(frame.has_value()) << pipeline.firstError(0ms);
                ASSERT_EQ(rampMismatch(*frame, 8), "");
            }
            const auto stopping = std::chrono::steady_clock::now();
            ASSERT_EQ(pipeline.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
            slowest = std::max(slowest, std::chrono::steady_clock::now() - stopping);
        }
        EXPECT_LT(slowest, 2s);
        EXPECT_EQ(pipeline.firstError(0ms), "");
    }
    // A streaming task's thread drops its last reference to the task just after the join that stopping
    // waits for, so the last cycle's GstTask may still be on its way out: allow it a moment.
    std::string alive = aliveSinceCheckpoint(tracer);
    for (int wait = 0; !alive.empty() && wait < 100; ++wait) {
        std::this_thread::sleep_for(20ms);
        alive = aliveSinceCheckpoint(tracer);
    }
    EXPECT_EQ(alive, "") << "objects still alive after the pipeline was freed";
    g_signal_emit_by_name(tracer, "activity-stop-tracking");
    gst_object_unref(tracer);
}

}  // namespace
}  // namespace OrvaneGstTest
