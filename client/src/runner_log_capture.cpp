// Standard error diverted into an anonymous in-memory file, and a runner's reason read back from it.
#include "orvane/client/runner_log_capture.h"

#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace OrvaneClient {
namespace {

std::recursive_mutex& captureMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

/// Returns the runner's message when `line` is one of runner `runnerName`'s, or nothing.
bool runnerMessage(const std::string& line, const std::string& runnerName, std::string& message) {
    if (line.empty() || line.front() != '[') return false;
    const std::size_t close = line.find("] ");
    if (close == std::string::npos) return false;
    const std::string prefix = line.substr(1, close - 1);
    const bool named = prefix == runnerName ||
                       (prefix.size() > runnerName.size() &&
                        prefix.compare(prefix.size() - runnerName.size(), runnerName.size(), runnerName) == 0 &&
                        prefix[prefix.size() - runnerName.size() - 1] == ' ');
    if (!named) return false;
    message = line.substr(close + 2);
    return true;
}

}  // namespace

RunnerLogCapture::RunnerLogCapture() noexcept : mLock(captureMutex()) {
    // Whatever is buffered belongs before the diversion.
    std::fflush(stderr);
    std::cerr.flush();
    mCapture = memfd_create("orvane_runner_log", MFD_CLOEXEC);
    if (mCapture < 0) return;
    mSaved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (mSaved < 0 || dup2(mCapture, STDERR_FILENO) < 0) {
        if (mSaved >= 0) close(mSaved);
        close(mCapture);
        mSaved = mCapture = -1;
    }
}

RunnerLogCapture::~RunnerLogCapture() { writeStandardError(restore()); }

std::string RunnerLogCapture::take() { return restore(); }

std::string RunnerLogCapture::restore() noexcept {
    if (mCapture < 0) return {};
    std::fflush(stderr);
    std::cerr.flush();
    dup2(mSaved, STDERR_FILENO);
    close(mSaved);
    std::string text;
    try {
        char buffer[4096];
        for (off_t offset = 0;;) {
            const ssize_t got = pread(mCapture, buffer, sizeof buffer, offset);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
            offset += got;
        }
    } catch (...) {
        // Out of memory: the reason is lost, the error line still names the result.
    }
    close(mCapture);
    mSaved = mCapture = -1;
    return text;
}

RunnerLogLines splitRunnerLog(const std::string& logText, const std::string& runnerName) {
    RunnerLogLines lines;
    for (std::size_t start = 0; start < logText.size();) {
        const std::size_t lineEnd = logText.find('\n', start);
        const std::size_t next = lineEnd == std::string::npos ? logText.size() : lineEnd + 1;
        std::string line = logText.substr(start, next - start);
        const std::string written = line;
        start = next;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::string message;
        if (!runnerMessage(line, runnerName, message)) {
            lines.others += written;
            continue;
        }
        while (!message.empty() && (message.back() == ' ' || message.back() == '\t')) message.pop_back();
        if (message.empty()) continue;
        if (!lines.reason.empty()) lines.reason += "; ";
        lines.reason += message;
    }
    return lines;
}

void writeStandardError(const std::string& text) noexcept {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t wrote = write(STDERR_FILENO, text.data() + written, text.size() - written);
        if (wrote <= 0) return;
        written += static_cast<std::size_t>(wrote);
    }
}

}  // namespace OrvaneClient
