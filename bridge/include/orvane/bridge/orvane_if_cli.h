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

class OperationGate;
class OrvaneIFCaller;
class OrvaneIFCallback;

/// The delegate that carries a runner's frame to the facade: the runner callback's own signature.
using DelegateOnGrabCompleted = System::Delegate<void(const std::string& cameraId, std::uint32_t scanId,
                                                      std::uint32_t frameSeq, OrvaneIF::FrameImage& image,
                                                      const std::string& extraData)>;

/// One runner, driven by one application. Every operation runs on the caller's thread, converts its
/// texts to the thread's code page, calls the runner operation of the same name and returns the runner's
/// result unchanged; the runner's errors and jsoncpp's pass through unchanged. Frames arrive on the
/// runner's threads at `mCallback->OnGrabCompleted`.
///
/// Disposal and the other threads: an operation that overlaps Dispose on another thread either completes
/// (Dispose waits for it before it destroys the runner) or throws ObjectDisposedException; after disposal
/// every operation throws ObjectDisposedException. Operations pass the facade's gate with one atomic add
/// on the way in and one on the way out, and the frame path takes no lock at all. Construction, and the
/// destructor, must not overlap any other call on the same facade.
///
/// Inside a frame handler: Dispose is refused there (see Dispose), and the operations that wait for the
/// runner's threads (`stopGrab`, `disconnectOrvane`) get the runner's refusal, since a callback that waited
/// for a callback thread could wait for ever.
class OrvaneIFCli : public System::IDisposable {
public:
    /// Creates the runner named `name` (through the runner library's factory) with frames routed to
    /// `callback`, which the facade shares until it is destroyed. Throws ArgumentNullException for a null
    /// callback ("callback") or name, InvalidOperationException when the factory makes no runner, and
    /// whatever the factory raises; a failed construction leaves nothing behind.
    OrvaneIFCli(const System::String& name, std::shared_ptr<IOrvaneCallback> callback);

    /// Releases the facade as `Dispose()` does: a facade freed while its runner could still call back
    /// would otherwise be used after it is gone. Destroying a facade that was not disposed inside a frame
    /// handler (any facade's) cannot be done safely (the runner would go on calling the freed route, or
    /// wait for the very handler) and cannot be refused (a destructor does not throw), so it writes one line
    /// to standard error and ends the process with std::terminate. Dispose from another thread first.
    virtual ~OrvaneIFCli();

    OrvaneIFCli(const OrvaneIFCli&) = delete;
    OrvaneIFCli& operator=(const OrvaneIFCli&) = delete;
    OrvaneIFCli(OrvaneIFCli&&) = delete;
    OrvaneIFCli& operator=(OrvaneIFCli&&) = delete;

    /// Destroys the runner by name (no frame arrives after that), then releases the event route. Waits
    /// first for the operations under way on other threads; operations that come later throw
    /// ObjectDisposedException. A second call does nothing, returning once the first one has finished.
    ///
    /// Inside a frame handler (`OnGrabCompleted` of this or any other facade, on a runner's thread) it throws
    /// InvalidOperationException, frees nothing and leaves the facade live: disposal waits until no callback
    /// of the runner can follow, and the handler is one. Dispose later from a thread of the application's
    /// own (e.g. have the handler post the request). There a facade already disposed (or being disposed on
    /// another thread) makes it do nothing, without waiting.
    void Dispose() override;

    /// Tells whether the calling thread is running a facade's frame handler (any facade's), where Dispose
    /// is refused. Safe on any thread.
    [[nodiscard]] static bool isInsideFrameHandler() noexcept;

    // Acquisition control.

    /// Connects the runner with `config`, passed on as it comes.
    std::int32_t connectOrvane(const System::String& config);
    std::int32_t disconnectOrvane();
    /// Returns the runner's camera identifiers in its order (an empty list when it has none); the
    /// runner's result code is dropped.
    System::Collections::Generic::List<System::String> getCameraList();
    /// Prepares acquisition; `param` is a JSON text, parsed leniently by jsoncpp's classic reader, whose
    /// verdict is ignored: the runner receives what was read before a syntax error. A text that breaks off
    /// mid-way arrives as the part read, the members and elements before the break kept and a null where
    /// the value that broke off was to be (`{"poolSize": 2, "gain": tru` arrives as `{"poolSize": 2,
    /// "gain": null}`); only a text that is empty or not JSON from its start arrives as a null document.
    /// Every JSON text of the facade (`startGrab`, `setCameraSetting`, `hookCommand`) is read so.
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
    /// line through the runner's `logging` (control characters of the camera id and the error text written
    /// out as `\n`, `\r`, `\t`, `\xNN`) and the call returns normally.
    void onGrabCompleted(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameSeq,
                         OrvaneIF::FrameImage& image, const std::string& extraData);

protected:
    /// `true` releases the runner and the event route; `false` releases nothing native.
    virtual void Dispose(bool disposing);

private:
    class LiveCall;

    void release() noexcept;
    void reportFrameError(const std::string& cameraId, std::uint32_t frameSeq, const char* what) noexcept;

    std::shared_ptr<IOrvaneCallback> mCallback;
    std::unique_ptr<OrvaneIFCaller> mOrvaneIFCaller;
    std::unique_ptr<OrvaneIFCallback> mOrvaneIFCallback;
    // Between the operations and disposal; made before the adapter and the route, freed after them.
    const std::unique_ptr<OperationGate> mGate;
};

}  // namespace OrvaneIFCli
