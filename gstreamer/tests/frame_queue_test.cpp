// The frame queue alone: what is dropped, counted and reported when the queue is full or the pool empty,
// what is ignored once it is closed, a frame of the wrong layout, and a flush that releases a waiting pop.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "frame_queue.h"
#include "pipeline_harness.h"

namespace OrvaneGstTest {
namespace {

using namespace std::chrono_literals;
using OrvaneGst::FrameQueue;

// Runs a real GStreamer buffer pool and the queue together. A test calls start() with the two
// limits it wants to hit, feeds frames with deliver() and checks them with popOffset().
class FrameQueueTest : public ::testing::Test {
protected:
    static constexpr int Width = 6;  // rows padded to 8 bytes in the buffers
    static constexpr int Height = 3;

    void SetUp() override {
        initGStreamer();
        mLayout = {Width, Height, 1, 8};
        gst_video_info_set_format(&mInfo, GST_VIDEO_FORMAT_GRAY8, Width, Height);
        // 18 tightly packed bytes with the values 1 to 18, all different, so a shifted or repeated
        // row shows.
        mPixels.resize(Width * Height);
        std::iota(mPixels.begin(), mPixels.end(), std::uint8_t{1});
    }

    // The queue is emptied and parted from the pool before the pool is deactivated and released.
    // mPool stays null when a test never got as far as start().
    void TearDown() override {
        mQueue.clear();
        mQueue.setPool(nullptr);
        if (mPool != nullptr) {
            gst_buffer_pool_set_active(mPool, FALSE);
            gst_object_unref(mPool);
        }
    }

    void start(std::size_t capacity, guint poolBuffers) {
        mPool = gst_video_buffer_pool_new();
        GstCaps* caps = gst_video_info_to_caps(&mInfo);
        GstStructure* config = gst_buffer_pool_get_config(mPool);
        // The 0 is the minimum and poolBuffers the maximum number of buffers, so the pool can run
        // dry independently of the queue's capacity.
        gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(GST_VIDEO_INFO_SIZE(&mInfo)), 0, poolBuffers);
        gst_caps_unref(caps);
        // The pool takes ownership of config here, so it is not freed afterwards.
        ASSERT_TRUE(gst_buffer_pool_set_config(mPool, config));
        ASSERT_TRUE(gst_buffer_pool_set_active(mPool, TRUE));
        mQueue.configure(mLayout, mInfo, capacity, 1);
        mQueue.setPool(mPool);
        mQueue.open(nullptr, 0);
    }

    // Only the width can be varied, to fake a frame of another layout; a width up to Width stays
    // within mPixels.
    void deliver(std::uint32_t frameSeq, int width = Width) {
        mQueue.deliver(frameSeq, width, Height, 1, 8, mPixels.data());
    }

    /// Pops one buffer and returns its offset, after checking its rows; -1 when there was none.
    long long popOffset() {
        GstBuffer* buffer = nullptr;
        std::string failure;
        // pop() waits while an open queue is empty, so call this only when a frame is queued or
        // the queue is about to give another result.
        if (mQueue.pop(buffer, failure) != FrameQueue::Wait::Buffer) return -1;
        GstMapInfo map;
        EXPECT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                // The buffer is indexed by its stride and the source by its width: the first
                // sample of row 1 is byte 8 of the buffer but mPixels[6].
                EXPECT_EQ(map.data[y * GST_VIDEO_INFO_PLANE_STRIDE(&mInfo, 0) + x], mPixels[y * Width + x]);
            }
        }
        gst_buffer_unmap(buffer, &map);
        const auto offset = static_cast<long long>(GST_BUFFER_OFFSET(buffer));
        // Dropping the last reference returns the buffer to the pool, which the empty-pool test
        // relies on.
        gst_buffer_unref(buffer);
        return offset;
    }

    FrameQueue mQueue;
    OrvaneGst::FrameLayout mLayout;
    GstVideoInfo mInfo{};
    GstBufferPool* mPool = nullptr;
    std::vector<std::uint8_t> mPixels;
};

TEST_F(FrameQueueTest, AFrameFindingTheQueueFullIsDroppedAndCountedAndTheQueuedOnesStayInOrder) {
    // The pool has buffers to spare, so the capacity is what drops frames: 0 and 1 are queued, 2,
    // 3 and 4 are dropped. Frame 5 later keeps offset 5, so the gap stays visible.
    start(2, 8);
    for (std::uint32_t n = 0; n < 5; ++n) deliver(n);
    EXPECT_EQ(mQueue.queued(), 2u);
    EXPECT_EQ(mQueue.dropped(), 3u);
    EXPECT_EQ(popOffset(), 0);
    EXPECT_EQ(popOffset(), 1);
    deliver(5);
    EXPECT_EQ(popOffset(), 5);
}

TEST_F(FrameQueueTest, AFrameFindingThePoolEmptyIsDroppedAndCounted) {
    // Here the capacity is ample and the pool is the limit. Delivery must not wait for a buffer,
    // since the same thread pops later.
    start(4, 1);
    deliver(0);
    deliver(1);  // the pool's one buffer is queued
    EXPECT_EQ(mQueue.dropped(), 1u);
    EXPECT_EQ(popOffset(), 0);
    deliver(2);  // the buffer came back to the pool
    EXPECT_EQ(popOffset(), 2);
    EXPECT_EQ(mQueue.dropped(), 1u);
}

TEST_F(FrameQueueTest, DropsAreReportedAsTheyHappenTheFirstAtOnceThenWithTheTotals) {
    std::vector<OrvaneGst::DropReport> reports;
    mQueue.setDropListener([&reports](const OrvaneGst::DropReport& report) { reports.push_back(report); });
    start(1, 8);
    deliver(0);
    deliver(1);  // the queue is full and nobody pops: the report comes from the delivering thread
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].dropped, 1u);
    EXPECT_EQ(reports[0].queued, 1u);
    // Frames 2 to 9 are dropped within the report interval, so they are counted without a report.
    // Frame 10, dropped after the pause, brings the reported total to 10.
    for (std::uint32_t n = 2; n < 10; ++n) deliver(n);
    EXPECT_EQ(reports.size(), 1u) << "a report per dropped frame";
    std::this_thread::sleep_for(FrameQueue::DropReportInterval + 20ms);
    deliver(10);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].dropped, 10u);
    EXPECT_EQ(mQueue.dropped(), 10u);
}

TEST_F(FrameQueueTest, FramesAfterCloseAreIgnoredUncountedWhileQueuedOnesStillGoOut) {
    // Neither limit is reached with two frames, so a count of 0 means that frame 1 was ignored,
    // not dropped.
    start(4, 8);
    deliver(0);
    mQueue.close();
    deliver(1);
    EXPECT_EQ(mQueue.dropped(), 0u);
    EXPECT_EQ(mQueue.queued(), 1u);
    EXPECT_EQ(popOffset(), 0);
}

TEST_F(FrameQueueTest, AFrameOfAnotherLayoutFailsTheQueueAfterTheFramesBeforeIt) {
    start(4, 8);
    deliver(0);
    // Frame 1 is 5 wide instead of 6. The failure waits behind frame 0, and frame 2, though well
    // formed, does not come out in its place.
    deliver(1, Width - 1);
    deliver(2);
    EXPECT_EQ(popOffset(), 0);
    GstBuffer* buffer = nullptr;
    std::string failure;
    EXPECT_EQ(mQueue.pop(buffer, failure), FrameQueue::Wait::Failed);
    EXPECT_EQ(failure, "frame 1 is 5x3 with 1 channel of 8 bits, not the 6x3 with 1 channel of 8 bits the caps give");
}

TEST_F(FrameQueueTest, FlushingReleasesAWaitingPopAndUnflushingLetsItWaitAgain) {
    start(4, 8);
    // launch::async forces a second thread; a deferred call would not start until get() and could
    // not be seen waiting.
    auto waiting = std::async(std::launch::async, [this] {
        GstBuffer* buffer = nullptr;
        std::string failure;
        return mQueue.pop(buffer, failure);
    });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    mQueue.setFlushing(true);
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), FrameQueue::Wait::Flushing);
    mQueue.setFlushing(false);
    // Delivered before the pop, so that popOffset() finds a frame. No new open() or setPool() is
    // needed after a flush.
    deliver(7);
    EXPECT_EQ(popOffset(), 7);
}

}  // namespace
}  // namespace OrvaneGstTest
