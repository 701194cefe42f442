// Standard error diverted into memory for the span of one runner call, so that the line in which the
// runner logs why it failed can join the application's one error line. What the application says with
// it belongs to others.
#pragma once

#include <mutex>
#include <string>

namespace OrvaneClient {

/// Diverts file descriptor 2 into an anonymous in-memory file while it lives. `take()` gives the text
/// back to the caller; otherwise the destructor writes it to the real standard error, so nothing logged
/// meanwhile is lost, only delayed. When the diversion cannot be set up, nothing is diverted and
/// `take()` is empty.
///
/// Standard error is the process's: captures on several threads are serialized by one process-wide lock,
/// held for the capture's life, and what other threads write meanwhile is captured with the rest. Keep a
/// capture to the one runner call it is for.
class RunnerLogCapture {
public:
    RunnerLogCapture() noexcept;
    /// Restores standard error and writes what was captured to it, unless `take()` was called.
    ~RunnerLogCapture();
    RunnerLogCapture(const RunnerLogCapture&) = delete;
    RunnerLogCapture& operator=(const RunnerLogCapture&) = delete;

    /// Restores standard error and returns what was written to it meanwhile. Later calls return "".
    [[nodiscard]] std::string take();

private:
    std::string restore() noexcept;

    std::unique_lock<std::recursive_mutex> mLock;
    int mSaved = -1;
    int mCapture = -1;
};

/// A captured log text split into the lines of one runner and everything else.
struct RunnerLogLines {
    std::string reason;  ///< the runner's lines without their "[... NAME] " prefix, joined by "; "
    std::string others;  ///< every other line, as it was written, line ends kept
};

/// Splits `logText` into the lines runner `runnerName` logged (those that start with a bracketed prefix
/// ending in the runner's name, "[orvane-camera-runner NAME] ") and the rest. Blank lines and trailing
/// blanks are dropped from the reason.
[[nodiscard]] RunnerLogLines splitRunnerLog(const std::string& logText, const std::string& runnerName);

/// Writes `text` to standard error as it is. Never throws.
void writeStandardError(const std::string& text) noexcept;

}  // namespace OrvaneClient
