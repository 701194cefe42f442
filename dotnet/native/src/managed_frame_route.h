// The application callback the C ABI gives the facade: it hands each frame to the managed frame entry on
// the runner's thread. The facade decides when frames flow; the entry belongs to the managed side.
#pragma once

#include <cstdint>

#include "orvane/bridge/orvane_callback.h"
#include "orvane_dotnet/orvane_dotnet.h"

namespace OrvaneDotnet {

/// Calls one managed frame entry per frame, with the facade's texts and image record as they are.
class ManagedFrameRoute final : public OrvaneIFCli::IOrvaneCallback {
public:
    /// Keeps `entry`, which the managed side keeps callable until the facade is disposed, and the
    /// `context` every frame record carries to it.
    ManagedFrameRoute(OrvaneDotnetFrameEntry entry, void* context) noexcept : mEntry(entry), mContext(context) {}

    /// Runs on the runner's thread. Throws std::runtime_error with the entry's failure text when the
    /// entry reports one, so that the facade writes it to the runner's log as one line.
    void OnGrabCompleted(const System::String& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                         const OrvaneIFCli::ImageData& imageData, const System::String& extraData) override;

private:
    OrvaneDotnetFrameEntry mEntry;
    void* mContext;
};

}  // namespace OrvaneDotnet
