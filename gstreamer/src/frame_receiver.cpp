// The element's frame callback, on the runner's thread.
#include "frame_receiver.h"

namespace OrvaneGst {

void FrameReceiver::OnGrabCompleted(const System::String& /*cameraId*/, std::int32_t /*scanId*/,
                                    std::int32_t frameSeq, const OrvaneIFCli::ImageData& imageData,
                                    const System::String& /*extraData*/) {
    // Only the element's own camera is started, so every frame is one of its frames. The frame number
    // is the runner's unsigned number, handed over bit for bit.
    mQueue->deliver(static_cast<std::uint32_t>(frameSeq), imageData.width, imageData.height, imageData.channel,
                    imageData.bitDepth, imageData.image.ToPointer());
}

}  // namespace OrvaneGst
