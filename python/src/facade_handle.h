// What a Python OrvaneIFCli object holds: the facade, its frame route, and the bookkeeping that lets
// calls wait without the GIL and disposal happen once, whoever asks first. The facade owns the runner.
#pragma once

#include <pybind11/pybind11.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "orvane/bridge/orvane_if_cli.h"
#include "orvane/system/exceptions.h"
#include "python_frame_route.h"

namespace OrvanePython {

/// One facade as Python sees it. Every member is called with the GIL held; facade calls and disposal
/// release it while they wait. The handle shares the route with the facade and alone may drop the
/// route's handler, always under the GIL.
class FacadeHandle {
public:
    /// Makes the facade over the runner `name` with frames going to `callback` (a callable, an object
    /// with OnGrabCompleted, or None, which the facade refuses with ArgumentNullException). Throws
    /// pybind11::type_error for another object, and whatever the facade's constructor raises.
    FacadeHandle(const System::String& name, pybind11::object callback);
    /// Disposes of the facade if close() did not. Inside a frame callback (the last reference dropped in
    /// this facade's callback or another's) the disposal goes to a thread of its own, since it must wait
    /// for the callbacks to return.
    ~FacadeHandle();
    FacadeHandle(const FacadeHandle&) = delete;
    FacadeHandle& operator=(const FacadeHandle&) = delete;

    /// Runs `operation(facade)` without the GIL and returns its result. Raises ObjectDisposedException
    /// after close() began, as the facade itself does after it finished.
    template <typename Operation>
    auto call(Operation&& operation) {
        const pybind11::gil_scoped_release release;
        const CallScope scope(*this);
        return operation(*mFacade);
    }

    /// Disposes of the facade and drops the callback; returns once no frame can follow. Waits for calls
    /// under way on other threads; a second call does nothing. Throws InvalidOperationException inside a
    /// frame callback, this facade's or another's, unless the facade is closed already (disposal waits
    /// for the callbacks, and this is one).
    void close();
    /// Returns true once close() began.
    [[nodiscard]] bool closed() const;
    /// Visits the callback for the cycle collector.
    int traverse(visitproc visit, void* arg) const noexcept;
    /// Drops the callback (the cycle collector's clear): later frames are skipped, the facade stays.
    void clearCallback() noexcept;

    /// Closes every facade still open; the module's exit handler, run before the interpreter finalises.
    static void closeAll();

private:
    enum class State { Live, Disposing, Disposed };

    /// Counts one call under way for its lifetime, refusing it once disposal began.
    class CallScope {
    public:
        explicit CallScope(FacadeHandle& handle);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        FacadeHandle& mHandle;
    };

    std::shared_ptr<PythonFrameRoute> mRoute;
    std::unique_ptr<OrvaneIFCli::OrvaneIFCli> mFacade;
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    State mState = State::Live;
    int mCallsUnderWay = 0;
};

}  // namespace OrvanePython
