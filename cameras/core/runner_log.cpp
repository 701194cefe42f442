// The runner's log lines and where they go.
#include "runner_log.h"

namespace OrvaneCameras {

RunnerLog::RunnerLog(const std::string& runnerName) : mPrefix("[orvane-camera-runner " + runnerName + "] ") {}

namespace {

// Appends `message` with its control characters written out, so that one message stays one line and a
// camera id or an error text can never start a line that looks like an entry of its own.
void appendEscaped(std::string& line, std::string_view message) {
    static constexpr char Hex[] = "0123456789abcdef";
    for (const char character : message) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x20 && byte != 0x7F) {
            line.push_back(character);
        } else if (character == '\n') {
            line.append("\\n");
        } else if (character == '\r') {
            line.append("\\r");
        } else if (character == '\t') {
            line.append("\\t");
        } else {
            line.append("\\x");
            line.push_back(Hex[byte >> 4U]);
            line.push_back(Hex[byte & 0x0FU]);
        }
    }
}

}  // namespace

void RunnerLog::write(std::string_view message) noexcept {
    std::lock_guard<std::mutex> lock(mMutex);
    try {
        mLine.assign(mPrefix);
        appendEscaped(mLine, message);
        mLine.push_back('\n');
    } catch (...) {
        // Out of memory: a log line is not worth failing the caller for.
        return;
    }
    std::FILE* target = mFile != nullptr ? mFile.get() : stderr;
    // One write per line, so lines of several runners sharing standard error never interleave mid-line.
    (void)std::fwrite(mLine.data(), 1, mLine.size(), target);
    (void)std::fflush(target);
}

bool RunnerLog::openFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "a"));
    if (file == nullptr) return false;
    std::lock_guard<std::mutex> lock(mMutex);
    mFile = std::move(file);
    return true;
}

void RunnerLog::useStandardError() noexcept {
    std::lock_guard<std::mutex> lock(mMutex);
    mFile.reset();
}

}  // namespace OrvaneCameras
