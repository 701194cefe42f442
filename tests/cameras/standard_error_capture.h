// Capturing the process's standard error for the length of a scope: where a runner writes the log lines
// of a connect that fails (no log file is open yet then).
#pragma once

#include <cstdio>
#include <string>

#include <unistd.h>

namespace CameraRunnerTest {

/// Sends standard error to a temporary file from construction until `text` or the end of the scope.
/// One at a time per process; what others write meanwhile is captured too.
class StandardErrorCapture {
public:
    StandardErrorCapture() : mFile(std::tmpfile()) {
        std::fflush(stderr);
        mSaved = ::dup(STDERR_FILENO);
        if (mFile != nullptr) ::dup2(::fileno(mFile), STDERR_FILENO);
    }
    ~StandardErrorCapture() {
        restore();
        if (mFile != nullptr) std::fclose(mFile);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    /// Ends the capture and returns what was written meanwhile.
    std::string text() {
        restore();
        std::string captured;
        if (mFile == nullptr) return captured;
        std::rewind(mFile);
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, mFile)) > 0;) captured.append(buffer, got);
        return captured;
    }

private:
    void restore() {
        if (mSaved < 0) return;
        std::fflush(stderr);
        ::dup2(mSaved, STDERR_FILENO);
        ::close(mSaved);
        mSaved = -1;
    }

    std::FILE* mFile;
    int mSaved = -1;
};

}  // namespace CameraRunnerTest
