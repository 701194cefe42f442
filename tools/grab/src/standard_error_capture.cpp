// Standard error diverted into an anonymous in-memory file, and the reason read back from the runner's
// log lines.
#include "standard_error_capture.h"

#include <cstdio>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace OrvaneGrab {

StandardErrorCapture::StandardErrorCapture() noexcept {
    // Whatever is buffered belongs before the diversion.
    std::fflush(stderr);
    std::cerr.flush();
    mCapture = memfd_create("orvane_grab_stderr", MFD_CLOEXEC);
    if (mCapture < 0) return;
    mSaved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (mSaved < 0 || dup2(mCapture, STDERR_FILENO) < 0) {
        if (mSaved >= 0) close(mSaved);
        close(mCapture);
        mSaved = mCapture = -1;
    }
}

StandardErrorCapture::~StandardErrorCapture() {
    const std::string text = restore();
    if (!text.empty()) {
        (void)!write(STDERR_FILENO, text.data(), text.size());
    }
}

std::string StandardErrorCapture::take() { return restore(); }

std::string StandardErrorCapture::restore() noexcept {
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

std::string logReason(const std::string& logText) {
    std::string reason;
    std::istringstream lines(logText);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.front() == '[') {
            const std::size_t close = line.find("] ");
            if (close != std::string::npos) line.erase(0, close + 2);
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
        if (line.empty()) continue;
        if (!reason.empty()) reason += "; ";
        reason += line;
    }
    return reason;
}

}  // namespace OrvaneGrab
