// The facade's lifecycle and its frame handler: construction builds the event route before the runner,
// release destroys the runner before the route, and the handler turns runner frames into application calls.
#include "orvane/bridge/orvane_if_cli.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "orvane/convert/text_conversion.h"
#include "orvane/runner/orvane_runner.h"
#include "orvane/system/exceptions.h"
#include "frame_texts.h"
#include "live_call.h"
#include "log_line.h"
#include "operation_gate.h"
#include "orvane_if_callback.h"
#include "orvane_if_caller.h"

namespace OrvaneIFCli {
namespace {

constexpr char16_t FacadeName[] = u"OrvaneIFCli";

// Set while this thread runs a facade's frame handler, for refusing Dispose there. Only the thread itself
// reads or writes it, so a plain flag does: the frame path pays one store on the way in and one out.
thread_local bool tInsideFrameHandler = false;

// Set once this thread's reused texts are destroyed at its exit. Trivial, so it outlives every other
// thread-local object: a frame delivered from a later thread-exit destructor converts into strings of
// its own instead of using texts that are gone.
thread_local bool tFrameTextsGone = false;

/// The texts of the frames this thread delivers, reused from frame to frame by the outermost handler.
struct ThreadFrameTexts : FrameTexts {
    ~ThreadFrameTexts() { tFrameTextsGone = true; }
};
thread_local ThreadFrameTexts tFrameTexts;

/// Marks the calling thread as inside a frame handler for the scope; nests (a runner may deliver one
/// facade's frame inside another's handler).
class FrameHandlerScope {
public:
    FrameHandlerScope() noexcept : mOuter(tInsideFrameHandler) { tInsideFrameHandler = true; }
    ~FrameHandlerScope() { tInsideFrameHandler = mOuter; }
    FrameHandlerScope(const FrameHandlerScope&) = delete;
    FrameHandlerScope& operator=(const FrameHandlerScope&) = delete;

private:
    const bool mOuter;
};

}  // namespace

OrvaneIFCli::OrvaneIFCli(const System::String& name, std::shared_ptr<IOrvaneCallback> callback)
    : mCallback(std::move(callback)), mGate(std::make_unique<OperationGate>()) {
    // The first frame would call through a null callback on the runner's thread; refuse it up front.
    if (mCallback == nullptr) throw System::ArgumentNullException(u"callback");
    const DelegateOnGrabCompleted delegate = DelegateOnGrabCompleted::bind<&OrvaneIFCli::onGrabCompleted>(this);
    mOrvaneIFCallback = std::make_unique<OrvaneIFCallback>(delegate);
    // If the name does not convert or the factory fails, the members made so far are freed on the way out.
    const std::string narrowName = toNarrowText(name);
    mOrvaneIFCaller = std::make_unique<OrvaneIFCaller>(narrowName, mOrvaneIFCallback.get());
}

OrvaneIFCli::~OrvaneIFCli() {
    if (tInsideFrameHandler && !mGate->closed()) {
        // Releasing here would free the route while the runner still calls it (the runner cannot be
        // destroyed from its own callback), and a destructor cannot refuse by throwing.
        std::fputs("OrvaneIFCli: a facade was destroyed inside a frame handler without being disposed; it can be "
                   "released only from a thread that is not in a frame handler. Ending the process.\n",
                   stderr);
        std::fflush(stderr);
        std::terminate();
    }
    release();
}

void OrvaneIFCli::Dispose() {
    Dispose(true);
    // No finalization to suppress: C++ has no finalizer queue, and the destructor releases as Dispose does.
}

void OrvaneIFCli::Dispose(bool disposing) {
    if (!disposing) return;
    if (tInsideFrameHandler) {
        // Disposal waits until no callback can follow, and this thread is in one: it would free the route
        // the runner still calls, or wait for itself. Nothing is freed; the facade stays live.
        if (mGate->closed()) return;
        throw System::InvalidOperationException(
            u"Dispose cannot run inside a frame handler (OnGrabCompleted): disposal waits until no callback "
            u"of the runner can follow, and this handler is one. Dispose from a thread of the application "
            u"once the handler has returned.");
    }
    release();
}

bool OrvaneIFCli::isInsideFrameHandler() noexcept { return tInsideFrameHandler; }

void OrvaneIFCli::release() noexcept {
    // The first release waits for the operations under way on other threads; a concurrent second one waits
    // for the first to finish, so that after either returns no frame can follow.
    if (!mGate->close()) return;
    if (mOrvaneIFCaller != nullptr) {
        // Delete the adapter before clearing the field: until the runner's Destroy returns, a frame still
        // running may log through the adapter, and it must find the field unchanged. unique_ptr::reset
        // would clear the field first.
        OrvaneIFCaller* caller = mOrvaneIFCaller.get();
        delete caller;
        (void)mOrvaneIFCaller.release();
    }
    // The runner is gone, so no frame can enter the route any more.
    mOrvaneIFCallback.reset();
    mGate->finishClose();
}

void OrvaneIFCli::LiveCall::throwDisposed() { throw System::ObjectDisposedException(FacadeName); }

void OrvaneIFCli::onGrabCompleted(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameSeq,
                                  OrvaneIF::FrameImage& image, const std::string& extraData) {
    // Only the outermost handler on a thread may reuse the thread's texts: a frame delivered inside a
    // handler would otherwise rewrite the strings the outer handler is still reading.
    const bool outermost = !tInsideFrameHandler && !tFrameTextsGone;
    const FrameHandlerScope inside;
    try {
        // Both texts convert in this (the runner's) thread's code page, looked up once per frame.
        const CodePage::Charset& charset = CodePage::threadCharset();
        // The low 32 bits of the runner's 64-bit sizes; the pixels stay where the runner put them.
        const ImageData imageData(static_cast<std::int32_t>(static_cast<std::uint32_t>(image.width)),
                                  static_cast<std::int32_t>(static_cast<std::uint32_t>(image.height)),
                                  image.channel, image.bitDepth, System::IntPtr(image.buffer.data));
        if (outermost) {
            FrameTexts& texts = tFrameTexts;
            const System::String& managedCameraId = texts.cameraId(cameraId, charset);
            const System::String& managedExtraData = texts.extraData(extraData, charset);
            mCallback->OnGrabCompleted(managedCameraId, static_cast<std::int32_t>(scanId),
                                       static_cast<std::int32_t>(frameSeq), imageData, managedExtraData);
        } else {
            const System::String managedCameraId = toManagedText(cameraId, charset);
            const System::String managedExtraData = toManagedText(extraData, charset);
            mCallback->OnGrabCompleted(managedCameraId, static_cast<std::int32_t>(scanId),
                                       static_cast<std::int32_t>(frameSeq), imageData, managedExtraData);
        }
    } catch (const std::exception& error) {
        reportFrameError(cameraId, frameSeq, error.what());
    } catch (...) {
        reportFrameError(cameraId, frameSeq, "an exception that is not a std::exception");
    }
}

void OrvaneIFCli::reportFrameError(const std::string& cameraId, std::uint32_t frameSeq, const char* what) noexcept {
    // An error that reached the runner's thread would end the process (or the runner's acquisition), so
    // it stops here, and the runner's log is the only place that can tell of it.
    try {
        // The camera id and the error text are written out, so that neither can forge a log line.
        std::string line = "OnGrabCompleted failed for camera '";
        appendLogText(line, cameraId);
        line += "' frame ";
        line += std::to_string(frameSeq);
        line += ": ";
        appendLogText(line, what);
        mOrvaneIFCaller->logging(line);
    } catch (...) {
    }
}

}  // namespace OrvaneIFCli
