// The tests' harness: GStreamer started once with orvanesrc registered statically, pipelines built from
// launch lines, frames taken from an appsink, bus errors collected, and a watchdog so a hang fails.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "watchdog.h"

namespace OrvaneGstTest {

/// Starts GStreamer and registers the plugin's elements from this program (once per process). Tracers
/// named in GST_TRACERS before the first call are active.
void initGStreamer();

/// The tests' watchdog (tests/watchdog): a hang fails the test run instead of blocking it.
using OrvaneTest::Watchdog;

/// One frame taken from an appsink: its caps, offset, timestamp and pixels.
struct Frame {
    GstVideoInfo info{};
    guint64 offset = 0;
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    std::vector<std::uint8_t> bytes;  ///< the buffer's bytes, rows padded as the caps say
};

/// A pipeline built from a launch line, set to NULL and freed on destruction.
class Pipeline {
public:
    /// Parses `launch`; fails the test (throws) when it does not parse.
    explicit Pipeline(const std::string& launch);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    /// Returns the element named `name` (owned by the pipeline), or null.
    [[nodiscard]] GstElement* element(const char* name) const;
    /// Sets the pipeline's state and returns what the change returned.
    GstStateChangeReturn setState(GstState state);
    /// Takes the next frame from the appsink named `sink` within `timeout`; none at EOS or timeout.
    [[nodiscard]] std::optional<Frame> pullFrame(const char* sink, std::chrono::milliseconds timeout);
    /// Waits up to `timeout` for an error or EOS message; returns it (the caller unrefs) or null.
    [[nodiscard]] GstMessage* waitErrorOrEos(std::chrono::milliseconds timeout);
    /// Returns the text of the first error message posted within `timeout`, or an empty text.
    [[nodiscard]] std::string firstError(std::chrono::milliseconds timeout);
    /// Returns the pipeline.
    [[nodiscard]] GstElement* get() const noexcept { return mPipeline; }

private:
    GstElement* mPipeline = nullptr;
};

/// Returns a copy of `sample`'s caps, offset, timestamp and bytes; the caller keeps the sample.
[[nodiscard]] Frame frameOf(GstSample* sample);

/// Returns the ramp's sample at column `x`, row `y`, channel `c` of frame `n` for `bits`-bit samples at
/// the default exposure and gain.
[[nodiscard]] constexpr std::uint32_t rampSample(std::uint32_t x, std::uint32_t y, std::uint32_t c, std::uint64_t n,
                                                 std::uint32_t bits) noexcept {
    return static_cast<std::uint32_t>((x + 2ull * y + 3ull * n + 85ull * c) % (1ull << bits));
}

/// Returns the first sample of `frame` that differs from the ramp as "x, y, c: got G, want W", or an
/// empty text when every sample matches.
[[nodiscard]] std::string rampMismatch(const Frame& frame, std::uint32_t bits);

}  // namespace OrvaneGstTest
