// The tests' way of running the built grab tool as a separate process, with its output captured in
// files and its exit status decoded. What the tool does belongs to the tool.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace OrvaneGrabTest {

/// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    [[nodiscard]] const std::string& path() const noexcept { return mPath; }
    /// Returns `path()` joined with `name`.
    [[nodiscard]] std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

/// What a finished run left: the exit code (128 + the signal number when a signal ended it) and the
/// texts it wrote.
struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;

    /// Returns the lines of standard error that start with "orvane_grab:".
    [[nodiscard]] std::vector<std::string> toolErrorLines() const;
};

/// The grab tool running in `workFolder` with `args` (the program name excluded).
class ToolProcess {
public:
    /// Starts the tool; its standard output goes to `standardOutput` when given (e.g. /dev/full), else to
    /// a file that `finish()` reads.
    ToolProcess(const std::vector<std::string>& args, const std::string& workFolder,
                const std::string& standardOutput = {});
    /// Kills a run that was not finished, so that a failed test leaves no process behind.
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    /// Polls `condition` until it holds (true) or `limit` passes or the process ends (false).
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
    /// Sends `signalNumber` to the process.
    void signal(int signalNumber);
    /// Waits for the end and returns the result.
    ToolResult finish();

private:
    std::string mOutPath;
    std::string mErrPath;
    TempFolder mCapture;
    pid_t mPid = -1;
};

/// Runs the tool to its end.
ToolResult runTool(const std::vector<std::string>& args, const std::string& workFolder,
                   const std::string& standardOutput = {});

/// Returns the content of the file at `path` (empty when it cannot be read).
std::string readFile(const std::string& path);

}  // namespace OrvaneGrabTest
