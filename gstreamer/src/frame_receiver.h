// The element's frame callback: hands each frame the runner delivers to the element's frame queue, on
// the runner's thread. Copying and queueing belong to the queue.
#pragma once

#include <memory>

#include "orvane/orvane.h"

#include "frame_queue.h"

namespace OrvaneGst {

/// Passes frames to a frame queue it shares, so the queue outlives every callback the facade makes.
class FrameReceiver final : public OrvaneIFCli::IOrvaneCallback {
public:
    /// Sends frames to `queue`.
    explicit FrameReceiver(std::shared_ptr<FrameQueue> queue) noexcept : mQueue(std::move(queue)) {}

    /// Copies the frame into the queue, on the runner's thread; raises nothing and waits for nothing
    /// but the queue's short lock.
    void OnGrabCompleted(const System::String& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                         const OrvaneIFCli::ImageData& imageData, const System::String& extraData) override;

private:
    std::shared_ptr<FrameQueue> mQueue;
};

}  // namespace OrvaneGst
