// The connect configuration's sources, and the reading of a file bounded in size and time.
#include "orvane/client/configuration_file.h"

#include <cerrno>
#include <cstring>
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

std::string loadConfiguration(const ConfigurationSource& source) {
    if (source.hasText) return source.text;
    if (source.file.empty()) return {};
    return readConfigurationFile(source.file);
}

}  // namespace OrvaneClient
