// The runner threads' Python thread states: made on a thread's first frame, kept for the thread's life
// and deleted as the thread ends. The runner decides when its threads start and stop.
#include "runner_thread_gil.h"

#include <atomic>

namespace OrvanePython {
namespace {

std::atomic<bool> sPythonExiting{false};

/// Returns true while the interpreter is initialised and not finalising.
bool interpreterAlive() noexcept {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsInitialized() != 0 && Py_IsFinalizing() == 0;
#else
    return Py_IsInitialized() != 0 && _Py_IsFinalizing() == 0;
#endif
}

/// The thread state this thread was given by the first RunnerThreadGil on it, released at thread exit.
class PinnedThreadState {
public:
    /// Gives the calling thread a lasting thread state if it has none; called without the GIL.
    void pinIfForeign() noexcept {
        if (mPinned || PyGILState_GetThisThreadState() != nullptr) return;
        // The first Ensure makes the state and counts one use that no frame releases, so the per-frame
        // Ensure/Release pairs below never bring the count to zero (which would delete the state).
        mPin = PyGILState_Ensure();
        mPinned = true;
        (void)PyEval_SaveThread();
    }

    ~PinnedThreadState() {
        // A thread ending after the interpreter began to finalise must not touch it; its state is then
        // left for the interpreter's own teardown. Threads that end while the exit handler disposes
        // facades still clean up: the interpreter is whole then, and the disposer has released the GIL.
        if (!mPinned || !interpreterAlive()) return;
        PyEval_RestoreThread(PyGILState_GetThisThreadState());
        PyGILState_Release(mPin);  // The last use: clears and deletes the state and drops the GIL.
    }

private:
    bool mPinned = false;
    PyGILState_STATE mPin{};
};

thread_local PinnedThreadState tPinnedState;

}  // namespace

bool pythonAcceptsCalls() noexcept {
    return !sPythonExiting.load(std::memory_order_acquire) && interpreterAlive();
}

void markPythonExiting() noexcept { sPythonExiting.store(true, std::memory_order_release); }

RunnerThreadGil::RunnerThreadGil() noexcept {
    tPinnedState.pinIfForeign();
    mState = PyGILState_Ensure();
}

RunnerThreadGil::~RunnerThreadGil() { PyGILState_Release(mState); }

}  // namespace OrvanePython
