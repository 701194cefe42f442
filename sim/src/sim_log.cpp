// The runner's log lines and where they go.
#include "sim_log.h"

namespace OrvaneSim {

SimLog::SimLog(const std::string& runnerName) : mPrefix("[orvane-sim " + runnerName + "] ") {}

void SimLog::write(std::string_view message) noexcept {
    std::lock_guard<std::mutex> lock(mMutex);
    try {
        mLine.assign(mPrefix);
        mLine.append(message.data(), message.size());
        mLine.push_back('\n');
    } catch (...) {
        // Out of memory: a log line is not worth failing the caller for.
        return;
    }
    for (std::size_t index = mPrefix.size(); index + 1 < mLine.size(); ++index) {
        if (mLine[index] == '\n' || mLine[index] == '\r') mLine[index] = ' ';
    }
    std::FILE* target = mFile != nullptr ? mFile.get() : stderr;
    // One write per line, so lines of several runners sharing standard error never interleave mid-line.
    (void)std::fwrite(mLine.data(), 1, mLine.size(), target);
    (void)std::fflush(target);
}

bool SimLog::openFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "a"));
    if (file == nullptr) return false;
    std::lock_guard<std::mutex> lock(mMutex);
    mFile = std::move(file);
    return true;
}

void SimLog::useStandardError() noexcept {
    std::lock_guard<std::mutex> lock(mMutex);
    mFile.reset();
}

}  // namespace OrvaneSim
