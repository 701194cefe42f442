// The facade: what an application constructs over a named runner, calls for every operation and
// disposes of. It owns the adapter and the event route; the runner belongs to the runner library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orvane/bridge/image_data.h"
#include "orvane/bridge/orvane_callback.h"
#include "orvane/bridge/run_mode.h"
#include "orvane/system/delegate.h"
#include "orvane/system/disposable.h"
#include "orvane/system/list.h"
#include "orvane/system/string.h"

namespace OrvaneIF {
struct FrameImage;
}

namespace OrvaneIFCli {

class OrvaneIFCaller;
class OrvaneIFCallback;

/// The delegate that carries a runner's frame to the facade: the runner callback's own signature.
using DelegateOnGrabCompleted = System::Delegate<void(const std::string& cameraId, std::uint32_t scanId,
                                                      std::uint32_t frameSeq, OrvaneIF::FrameImage& image,
                                                      const std::string& extraData)>;

/// One runner, driven by one application. Every operation runs on the caller's thread, converts its
/// texts to the thread's code page, calls the runner operation of the same name and returns the runner's
/// result unchanged; the runner's errors and jsoncpp's pass through unchanged. Frames arrive on the
/// runner's threads at `mCallback->OnGrabCompleted`. Construction and disposal must not overlap any other
/// call on the same facade. After disposal every operation throws ObjectDisposedException.
class OrvaneIFCli : public System::IDisposable {
public:
    /// Creates the runner named `name` (through the runner library's factory) with frames routed to
    /// `callback`, which the facade shares until it is destroyed. Throws ArgumentNullException for a null
    /// callback ("callback") or name, InvalidOperationException when the factory makes no runner, and
    /// whatever the factory raises; a failed construction leaves nothing behind.
    OrvaneIFCli(const System::String& name, std::shared_ptr<IOrvaneCallback> callback);

    /// Releases the facade as `Dispose()` does: a facade freed while its runner could still call back
    /// would otherwise be used after it is gone.
    virtual ~OrvaneIFCli();

    OrvaneIFCli(const OrvaneIFCli&) = delete;
    OrvaneIFCli& operator=(const OrvaneIFCli&) = delete;
    OrvaneIFCli(OrvaneIFCli&&) = delete;
    OrvaneIFCli& operator=(OrvaneIFCli&&) = delete;

    /// Destroys the runner by name (no frame arrives after that), then releases the event route. A second
    /// call does nothing.
    void Dispose() override;

    // Acquisition control.

    /// Connects the runner with `config`, passed on as it comes.
    std::int32_t connectOrvane(const System::String& config);
    std::int32_t disconnectOrvane();
    /// Returns the runner's camera identifiers in its order (an empty list when it has none); the
    /// runner's result code is dropped.
    System::Collections::Generic::List<System::String> getCameraList();
    /// Prepares acquisition; `param` is a JSON text, parsed leniently (a text that is not JSON arrives as
    /// a null document).
    std::int32_t prepareGrab(const System::String& cameraId, const System::String& param);
    /// Starts acquisition of `frameCount` frames under `scanId`; `inspectParam` is a JSON text.
    std::int32_t startGrab(const System::String& cameraId, std::uint32_t scanId, std::uint32_t frameCount,
                           const System::String& inspectParam);
    std::int32_t stopGrab(const System::String& cameraId);
    /// Triggers the camera by software with the image file at `imagePath`.
    std::int32_t swtrigger(const System::String& cameraId, const System::String& imagePath);
    /// Triggers the camera by software.
    std::int32_t swtrigger(const System::String& cameraId);

    // Camera parameters, versions and logging.

    std::int32_t setExposure(const System::String& cameraId, std::int32_t value);
    /// Returns the runner's number as it is.
    std::int32_t getExposure(const System::String& cameraId);
    std::int32_t setGain(const System::String& cameraId, std::int32_t value);
    /// Returns the runner's number as it is.
    std::int32_t getGain(const System::String& cameraId);
    /// Changes the camera settings given in the JSON text `param`.
    std::int32_t setCameraSetting(const System::String& cameraId, const System::String& param);
    /// Returns the camera's settings document as styled JSON text (three blanks per level, a final line feed).
    System::String getCameraSetting(const System::String& cameraId);
    /// Hands `mode` to the runner by number, without a range test.
    std::int32_t changeRunMode(const System::String& cameraId, RunMode mode);
    /// Returns the runner's run mode by number, without a range test.
    RunMode getRunMode(const System::String& cameraId);
    /// Hands the JSON command text `param` to the camera.
    std::int32_t hookCommand(const System::String& cameraId, const System::String& param);
    /// Returns the runner's interface version text.
    System::String getInterfaceVersion();
    /// Returns the runner's version record as "name_adapter.major.minor".
    System::String getAdapterVersion();
    /// Passes `message` to the runner's log.
    void logging(const System::String& message);

    /// The delegate's target: turns one runner frame into one `OnGrabCompleted` call, on the runner's
    /// thread. Nothing it or the application raises reaches the runner: the error is described in one
    /// line through the runner's `logging` and the call returns normally.
    void onGrabCompleted(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameSeq,
                         OrvaneIF::FrameImage& image, const std::string& extraData);

protected:
    /// `true` releases the runner and the event route; `false` releases nothing native.
    virtual void Dispose(bool disposing);

private:
    void release() noexcept;
    OrvaneIFCaller& liveCaller() const;
    void reportFrameError(const std::string& cameraId, std::uint32_t frameSeq, const char* what) noexcept;

    std::shared_ptr<IOrvaneCallback> mCallback;
    std::unique_ptr<OrvaneIFCaller> mOrvaneIFCaller;
    std::unique_ptr<OrvaneIFCallback> mOrvaneIFCallback;
};

}  // namespace OrvaneIFCli
