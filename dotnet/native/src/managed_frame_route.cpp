// The frame path into managed code: one record on the stack, one call of the managed entry, and the
// entry's failure (stored on this thread) turned into the error the facade logs.
#include "managed_frame_route.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "native_texts.h"

namespace OrvaneDotnet {
namespace {

/// The failure text the managed entry stored on this thread; read once, right after the entry returns.
thread_local System::String tFrameError;

}  // namespace

void ManagedFrameRoute::OnGrabCompleted(const System::String& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                                        const OrvaneIFCli::ImageData& imageData, const System::String& extraData) {
    const OrvaneDotnetFrame frame{reinterpret_cast<const uint16_t*>(cameraId.data()),
                                  static_cast<int32_t>(cameraId.length()),
                                  scanId,
                                  frameSeq,
                                  imageData.width,
                                  imageData.height,
                                  imageData.channel,
                                  imageData.bitDepth,
                                  imageData.image.ToPointer(),
                                  reinterpret_cast<const uint16_t*>(extraData.data()),
                                  static_cast<int32_t>(extraData.length()),
                                  mContext};
    if (mEntry(&frame) == 0) return;
    const System::String failure = std::exchange(tFrameError, System::String());
    // The facade catches it and writes "OnGrabCompleted failed for camera ... : <this text>" to the runner.
    throw std::runtime_error(failure.isNull() ? std::string("the managed handler failed") : failure.toUtf8());
}

}  // namespace OrvaneDotnet

extern "C" void orvane_dotnet_setFrameError(const uint16_t* text, int32_t length) {
    try {
        OrvaneDotnet::tFrameError = OrvaneDotnet::textOf(text, length);
    } catch (...) {
        // Without memory for the text the generic failure text stands in.
    }
}
