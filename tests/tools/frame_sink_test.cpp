// The frame sink: every frame through a small pool, in order and intact, and failures counted.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>

#include "frame_sink.h"

namespace {

using namespace OrvaneGrab;

std::vector<std::uint8_t> framePixels(std::uint32_t seq, const FrameLayout& layout) {
    std::vector<std::uint8_t> pixels(layout.byteCount());
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(seq * 31 + i);
    return pixels;
}

TEST(FrameSink, WritesEveryFrameInOrderThroughASmallPool) {
    const FrameLayout layout{8, 4, 3, 16};
    std::mutex mutex;
    std::vector<std::uint32_t> written;
    std::size_t corrupted = 0;
    FrameSink sink(2, [&](const StoredFrame& frame) {
        // A slow writer: the producers have to wait for buffers, none may be dropped.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard<std::mutex> lock(mutex);
        written.push_back(frame.frameSeq);
        if (frame.pixels != framePixels(frame.frameSeq, layout) || frame.cameraId != "cam") ++corrupted;
    });
    constexpr std::uint32_t Frames = 100;
    for (std::uint32_t seq = 0; seq < Frames; ++seq) {
        // The source buffer is overwritten at once, as the runner reuses its buffers after the callback.
        std::vector<std::uint8_t> source = framePixels(seq, layout);
        sink.submit("cam", 1, seq, layout, source.data());
        std::fill(source.begin(), source.end(), 0);
    }
    sink.finish();

    ASSERT_EQ(written.size(), Frames);
    for (std::uint32_t seq = 0; seq < Frames; ++seq) EXPECT_EQ(written[seq], seq);
    EXPECT_EQ(corrupted, 0u);
    const SinkReport report = sink.report();
    EXPECT_EQ(report.written, Frames);
    EXPECT_EQ(report.failed, 0u);
}

TEST(FrameSink, CountsFailedWritesAndKeepsTheFirstMessage) {
    const FrameLayout layout{2, 2, 1, 8};
    FrameSink sink(3, [](const StoredFrame& frame) {
        if (frame.frameSeq % 4 == 1) throw std::runtime_error("cannot write frame " + std::to_string(frame.frameSeq));
    });
    const std::vector<std::uint8_t> pixels(layout.byteCount());
    for (std::uint32_t seq = 0; seq < 12; ++seq) sink.submit("cam", 1, seq, layout, pixels.data());
    sink.finish();
    sink.finish();  // a second call does nothing

    const SinkReport report = sink.report();
    EXPECT_EQ(report.written, 9u);
    EXPECT_EQ(report.failed, 3u);
    EXPECT_EQ(report.firstFailure, "cannot write frame 1");

    sink.submit("cam", 1, 99, layout, pixels.data());
    EXPECT_EQ(sink.report().failed, 4u);
    EXPECT_EQ(sink.report().written, 9u);
}

}  // namespace
