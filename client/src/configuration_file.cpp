// The connect configuration's sources, and the reading of a file bounded in size and time.
#include "orvane/client/configuration_file.h"

#include <json/reader.h>
#include <json/value.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvane/client/result_check.h"

namespace OrvaneClient {
namespace {

/// Closes a file descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : mFd(fd) {}
    ~Descriptor() {
        if (mFd >= 0) ::close(mFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const noexcept { return mFd; }

private:
    int mFd;
};

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
    throw ClientError("cannot read configuration file '" + path + "': " + reason);
}

}  // namespace

std::string readConfigurationFile(const std::string& path, std::chrono::milliseconds timeout) {
    // The system would read the path only up to the NUL, and open another file.
    if (path.find('\0') != std::string::npos) refuse(path.substr(0, path.find('\0')) + "...", "the path holds a NUL character");
    // Not blocking: opening a FIFO would otherwise wait for a writer that may never come. Reads wait in
    // poll below, under the deadline.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) refuse(path, std::strerror(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) refuse(path, std::strerror(errno));
    if (S_ISDIR(status.st_mode)) refuse(path, "it is a folder");
    if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > MaxConfigurationBytes) {
        refuse(path, "it holds more than " + std::to_string(MaxConfigurationBytes) + " bytes, the most a configuration may");
    }

    // A pipe or device is waited on before each read: a FIFO whose writer has not come yet would read
    // as an empty file (the runner's default cameras), and one kept open would never end.
    const bool waited = !S_ISREG(status.st_mode);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string content;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        if (waited) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{file.get(), POLLIN, 0};
            const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
            if (polled < 0 && errno == EINTR) continue;
            if (polled < 0) refuse(path, std::strerror(errno));
            if (polled == 0) {
                const std::string span = timeout.count() % 1000 == 0 ? std::to_string(timeout.count() / 1000) + " s"
                                                                     : std::to_string(timeout.count()) + " ms";
                refuse(path, "it did not end within " + span + " (a pipe or device that stays open)");
            }
        }
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got > 0) {
            if (content.size() + static_cast<std::size_t>(got) > MaxConfigurationBytes) {
                refuse(path, "it holds more than " + std::to_string(MaxConfigurationBytes) +
                                 " bytes, the most a configuration may");
            }
            content.append(buffer.data(), static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0) return content;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        refuse(path, std::strerror(errno));
    }
}

std::string jsonErrorText(const std::string& text, const std::string& origin) {
    // As strict as the runner reads its configuration, so that the place found is the one it refused.
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string in = origin.empty() ? std::string() : " in " + origin;
    std::string errors;
    try {
        Json::Value document;
        if (reader->parse(text.data(), text.data() + text.size(), &document, &errors)) return {};
    } catch (const Json::Exception& error) {
        // Nested deeper than the reader's stack limit: jsoncpp raises that without a place.
        return "invalid JSON" + in + ": " + oneLine(error.what());
    }
    // jsoncpp's text gives each error as "* Line L, Column C\n  REASON\n", perhaps with a "See Line ..."
    // line after it; the first error is where the text broke.
    unsigned line = 0;
    unsigned column = 0;
    int consumed = 0;
    if (std::sscanf(errors.c_str(), "* Line %u, Column %u%n", &line, &column, &consumed) == 2 && consumed > 0) {
        std::size_t start = static_cast<std::size_t>(consumed);
        while (start < errors.size() && (errors[start] == '\n' || errors[start] == ' ')) ++start;
        const std::size_t end = errors.find('\n', start);
        std::string reason = errors.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (reason.rfind("Syntax error: ", 0) == 0) reason.erase(0, 14);
        while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
        return "invalid JSON" + in + " at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
               reason;
    }
    return "invalid JSON" + in + ": " + oneLine(errors);
}

std::string configurationFileOrigin(const std::string& path) { return "configuration file '" + path + "'"; }

std::string configurationOrigin(const ConfigurationSource& source) {
    return source.hasText || source.file.empty() ? std::string() : configurationFileOrigin(source.file);
}

std::string loadConfiguration(const ConfigurationSource& source) {
    if (source.hasText) return source.text;
    if (source.file.empty()) return {};
    return readConfigurationFile(source.file);
}

}  // namespace OrvaneClient
