// Standard error diverted into memory for the span of one runner call, so that the runner's log line that
// gives the reason of a failure can join the tool's one error line. What the tool says belongs to others.
#pragma once

#include <string>

namespace OrvaneGrab {

/// Diverts file descriptor 2 into an anonymous in-memory file while it lives. `take()` gives the text
/// back to the caller; otherwise the destructor writes it to the real standard error, so nothing the
/// runner logged is lost. When the diversion cannot be set up, nothing is diverted and `take()` is empty.
/// Use on the main thread only, while no other thread of the tool writes to standard error.
class StandardErrorCapture {
public:
    StandardErrorCapture() noexcept;
    /// Restores standard error and writes what was captured to it, unless `take()` was called.
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    /// Restores standard error and returns what was written to it meanwhile. Later calls return "".
    [[nodiscard]] std::string take();

private:
    std::string restore() noexcept;

    int mSaved = -1;
    int mCapture = -1;
};

/// Returns the reason a runner's log text gives: its lines without the runner's "[name] " prefix,
/// joined by "; ", without blank lines or trailing blanks.
[[nodiscard]] std::string logReason(const std::string& logText);

}  // namespace OrvaneGrab
