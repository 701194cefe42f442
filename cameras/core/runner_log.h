// The runner's log: one line per message, "[orvane-camera-runner NAME] message", to standard error or a log file.
// What is worth logging is decided by the callers; this file owns only the target and the line format.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace OrvaneCameras {

/// Writes a runner's log lines. Safe on any thread: each line is written whole under the log's own
/// mutex, which is never held while anything else is locked or called.
class RunnerLog {
public:
    /// Makes a log for runner `runnerName` that writes to standard error.
    explicit RunnerLog(const std::string& runnerName);

    /// Writes `message` as one line: control characters inside it are written out as `\n`, `\r`, `\t` or
    /// `\xNN` (a backslash stays as it is). Never throws.
    void write(std::string_view message) noexcept;

    /// Sends later lines to the file at `path` (appended to). Returns false, and keeps the current target,
    /// when the file cannot be opened.
    [[nodiscard]] bool openFile(const std::string& path);

    /// Sends later lines to standard error again, closing the log file if one is open.
    void useStandardError() noexcept;

private:
    struct FileCloser {
        void operator()(std::FILE* file) const noexcept { std::fclose(file); }
    };

    std::mutex mMutex;
    const std::string mPrefix;
    std::unique_ptr<std::FILE, FileCloser> mFile;
    std::string mLine;
};

}  // namespace OrvaneCameras
