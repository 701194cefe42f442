// The facade's lifetime under Python: construction, the calls' bookkeeping, close, the finalizer and the
// exit handler. The facade's own rules (what Dispose destroys and in which order) are the bridge's.
#include "facade_handle.h"

#include <set>
#include <thread>
#include <utility>

#include "runner_thread_gil.h"

namespace OrvanePython {
namespace {

namespace py = pybind11;

constexpr char16_t FacadeName[] = u"OrvaneIFCli";

/// The open handles, for the exit handler. Touched only under the GIL; never freed, so it outlives
/// every handle whatever the order of static destruction.
std::set<FacadeHandle*>& openHandles() {
    static auto* handles = new std::set<FacadeHandle*>();
    return *handles;
}

/// Returns what each frame calls: the OnGrabCompleted method, else the callable itself (None stays None).
py::object frameHandlerOf(py::object callback) {
    if (callback.is_none()) return callback;
    if (py::hasattr(callback, "OnGrabCompleted")) return callback.attr("OnGrabCompleted");
    if (PyCallable_Check(callback.ptr()) != 0) return callback;
    throw py::type_error("callback must be callable or have an OnGrabCompleted method");
}

}  // namespace

FacadeHandle::FacadeHandle(const System::String& name, py::object callback) {
    const py::object handler = frameHandlerOf(std::move(callback));
    if (!handler.is_none()) mRoute = std::make_shared<PythonFrameRoute>(handler.ptr());
    try {
        const py::gil_scoped_release release;
        // A null route is what the facade refuses as a null callback.
        mFacade = std::make_unique<OrvaneIFCli::OrvaneIFCli>(name, mRoute);
    } catch (...) {
        if (mRoute != nullptr) mRoute->clearHandler();
        throw;
    }
    openHandles().insert(this);
}

FacadeHandle::~FacadeHandle() {
    if (mFacade == nullptr) return;
    openHandles().erase(this);
    bool disposed;
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        disposed = mState != State::Live;
        mState = State::Disposed;
    }
    if (!disposed && OrvaneIFCli::OrvaneIFCli::isInsideFrameHandler()) {
        // Inside a frame callback (this facade's or another's) the facade refuses Dispose: disposal waits
        // until no callback of its runner can follow, and this thread is in one. So it is disposed on a
        // thread of its own, which waits for this callback to return. The route it shares stays alive with
        // it; its handler goes now, under the GIL, so that thread never needs Python.
        mRoute->clearHandler();
        std::thread([facade = std::move(mFacade)]() mutable {
            facade->Dispose();
            facade.reset();
        }).detach();
        return;
    }
    if (!disposed) {
        const py::gil_scoped_release release;
        mFacade->Dispose();
    }
    mRoute->clearHandler();
}

FacadeHandle::CallScope::CallScope(FacadeHandle& handle) : mHandle(handle) {
    const std::lock_guard<std::mutex> lock(handle.mMutex);
    // While Dispose runs the facade must not be entered; once it finished, the facade raises itself.
    if (handle.mState == State::Disposing) throw System::ObjectDisposedException(FacadeName);
    ++handle.mCallsUnderWay;
}

FacadeHandle::CallScope::~CallScope() {
    {
        const std::lock_guard<std::mutex> lock(mHandle.mMutex);
        --mHandle.mCallsUnderWay;
    }
    mHandle.mChanged.notify_all();
}

void FacadeHandle::close() {
    if (OrvaneIFCli::OrvaneIFCli::isInsideFrameHandler()) {
        // A facade closed already needs nothing; waiting here for a close under way elsewhere could wait
        // for this very callback.
        if (closed()) return;
        throw System::InvalidOperationException(
            u"close() cannot run inside a frame callback (this facade's or another's): disposal waits until "
            u"no callback of the runner can follow. Close from another thread once the callback returned.");
    }
    {
        const py::gil_scoped_release release;
        std::unique_lock<std::mutex> lock(mMutex);
        if (mState == State::Live) {
            mState = State::Disposing;
            // The facade must not be disposed while another thread is inside one of its operations.
            mChanged.wait(lock, [this] { return mCallsUnderWay == 0; });
            lock.unlock();
            mFacade->Dispose();
            lock.lock();
            mState = State::Disposed;
            mChanged.notify_all();
        } else {
            mChanged.wait(lock, [this] { return mState == State::Disposed; });
        }
    }
    // No frame can follow, so the callback (and any cycle through it) can go.
    mRoute->clearHandler();
    openHandles().erase(this);
}

bool FacadeHandle::closed() const {
    const std::lock_guard<std::mutex> lock(mMutex);
    return mState != State::Live;
}

int FacadeHandle::traverse(visitproc visit, void* arg) const noexcept { return mRoute->traverse(visit, arg); }

void FacadeHandle::clearCallback() noexcept { mRoute->clearHandler(); }

void FacadeHandle::closeAll() {
    markPythonExiting();
    // Copied: close() takes each handle out of the set.
    const std::set<FacadeHandle*> handles = openHandles();
    for (FacadeHandle* handle : handles) handle->close();
}

}  // namespace OrvanePython
