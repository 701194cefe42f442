// The interface an application implements to receive frames from the bridge.
#pragma once

#include <cstdint>

#include "orvane/bridge/image_data.h"
#include "orvane/system/string.h"

namespace OrvaneIFCli {

/// Receives every frame a runner acquires. `OnGrabCompleted` runs on the runner's own thread, once per
/// frame, and the runner waits for it to return; the texts may be kept (they are shared strings, and a
/// kept one never changes), the pixels behind `imageData.image` may not. Texts the handler does not keep
/// lend their storage to the next frame on the same thread. The bridge catches whatever the call raises,
/// logs it through the runner and goes on with the next frame.
class IOrvaneCallback {
public:
    virtual ~IOrvaneCallback() = default;

    /// Takes one frame: the camera, the scan and frame numbers (the runner's unsigned numbers bit for bit),
    /// the image record and the runner's extra-data text (never null).
    virtual void OnGrabCompleted(const System::String& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                                 const ImageData& imageData, const System::String& extraData) = 0;
};

}  // namespace OrvaneIFCli
