// The event route's native end: the callback object a runner calls for each frame, which enters the
// facade through the delegate's native entry.
#pragma once

#include <cstdint>
#include <string>

#include "orvane/bridge/orvane_if_cli.h"
#include "orvane/runner/orvane_runner.h"
#include "orvane/system/delegate.h"

namespace OrvaneIFCli {

/// Carries a runner's frames to the delegate it was made with. Holds a strong handle on the delegate, so
/// the delegate's entry stays callable until this object is destroyed. Deleted by its own type (the
/// runner callback interface has no virtual destructor).
class OrvaneIFCallback final : public OrvaneIF::IOrvaneRunnerCallback {
public:
    /// Takes a strong handle on `delegate` and its native entry; if the entry cannot be had, the handle is
    /// freed and the error passes on.
    explicit OrvaneIFCallback(const DelegateOnGrabCompleted& delegate);
    /// Frees the strong handle: the delegate may then go.
    ~OrvaneIFCallback();

    OrvaneIFCallback(const OrvaneIFCallback&) = delete;
    OrvaneIFCallback& operator=(const OrvaneIFCallback&) = delete;

    /// Calls the delegate's entry with the arguments unchanged, on the runner's thread.
    void onGrabCompleted(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameSeq,
                         OrvaneIF::FrameImage& image, const std::string& extraData) override {
        mDelegateEntry(cameraId, scanId, frameSeq, image, extraData);
    }

private:
    DelegateOnGrabCompleted::NativeEntry mDelegateEntry;
    System::Runtime::InteropServices::GCHandle mDelegateRoot;
};

}  // namespace OrvaneIFCli
