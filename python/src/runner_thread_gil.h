// Taking the GIL on a runner's thread for one frame, and knowing when Python may no longer be called.
// Which threads exist and when they end belongs to the runner.
#pragma once

#include <Python.h>

namespace OrvanePython {

/// Returns true while the interpreter may be entered from a foreign thread: it is initialised, not
/// finalising, and the module's exit handler has not run. Safe without the GIL.
[[nodiscard]] bool pythonAcceptsCalls() noexcept;

/// Marks the interpreter as exiting for pythonAcceptsCalls(); called by the module's exit handler.
void markPythonExiting() noexcept;

/// Holds the GIL for its lifetime on any thread. A runner thread that had no Python thread state gets
/// one that stays with the thread until it ends, so that a frame costs a GIL hand-over and not the
/// creation and destruction of a thread state. Construct only when pythonAcceptsCalls() said so.
class RunnerThreadGil {
public:
    RunnerThreadGil() noexcept;
    ~RunnerThreadGil();
    RunnerThreadGil(const RunnerThreadGil&) = delete;
    RunnerThreadGil& operator=(const RunnerThreadGil&) = delete;

private:
    PyGILState_STATE mState;
};

}  // namespace OrvanePython
