// A network of the tests' own, starting the device emulator in it, waiting for its control port, and
// ending it.
#include "fake_gige_camera.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Gives a test process a private network and runs the device emulator in it as a child process.
// enterOwnNetwork has to come first, because the child inherits the network namespace of the
// process that spawns it. The constructor refuses a port already taken, spawns the emulator, then
// polls the same port probe until it reports the port taken. The other methods steer the child by
// signals through mPid, which is positive while there is a child to signal and -1 otherwise.
extern char** environ;

namespace OrvaneGenicamTest {
namespace {

constexpr const char* EmulatorPath = "/usr/bin/arv-fake-gv-camera-0.8";
constexpr unsigned short ControlPort = 3956;

// The emulator is ready once the control port on loopback is taken.
bool controlPortBound() {
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(ControlPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A plain bind fails while another socket holds the port. The probe is closed before
    // returning, or it would itself keep the emulator off the port.
    const bool taken = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
    ::close(probe);
    return taken;
}

bool writeProcFile(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    // The stream buffers the text, so a refusal by the kernel shows only once close has flushed
    // it.
    file.close();
    return !file.fail();
}

// A new network namespace has its loopback down.
bool bringLoopbackUp(std::string& reason) {
    const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (control < 0) {
        reason = std::string("no socket to set the loopback up with: ") + std::strerror(errno);
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first, so that adding IFF_UP keeps the others.
    bool up = ::ioctl(control, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ::ioctl(control, SIOCSIFFLAGS, &request) == 0;
    }
    // The reason is built before close, which may change errno.
    if (!up) reason = std::string("cannot set the loopback up: ") + std::strerror(errno);
    ::close(control);
    return up;
}

}  // namespace

bool enterOwnNetwork(std::string& reason) {
    if (::unshare(CLONE_NEWNET) != 0) {
        // Kept because the second unshare overwrites errno, and the message reports both failures.
        const int direct = errno;
        // Without the privilege, a user namespace of our own gives it: the same user, mapped to itself.
        const uid_t user = ::getuid();
        // Both ids are read before unshare: in a user namespace without a mapping they would come
        // back as the overflow id.
        const gid_t group = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            reason = std::string("no network namespace (") + std::strerror(direct) + ") and no user namespace (" +
                     std::strerror(errno) + ")";
            return false;
        }
        // The order matters: without privilege the kernel refuses gid_map until setgroups is
        // denied. User 1000 writes "1000 1000 1", a range of one id.
        if (!writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") ||
            !writeProcFile("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1")) {
            reason = "cannot map the user into its namespace";
            return false;
        }
    }
    return bringLoopbackUp(reason);
}

FakeGigECamera::FakeGigECamera(int lostPerThousand) {
    // Without this check the wait below would take another program's socket for the emulator's.
    if (controlPortBound()) throw std::runtime_error("the GigE Vision control port on 127.0.0.1 is already taken");
    std::string ratio = std::to_string(lostPerThousand);
    char* const argv[] = {const_cast<char*>(EmulatorPath), const_cast<char*>("-i"), const_cast<char*>("127.0.0.1"),
                          const_cast<char*>("-r"), ratio.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int error = posix_spawn(&mPid, EmulatorPath, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error(std::string("cannot start ") + EmulatorPath + " (scripts/setup installs it)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!controlPortBound()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // A throwing constructor runs no destructor, so the child is ended and reaped here.
            kill();
            throw std::runtime_error("the fake GigE Vision camera did not bind its control port");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FakeGigECamera::~FakeGigECamera() {
    if (mPid <= 0) return;
    ::kill(mPid, SIGTERM);
    // A paused emulator takes the signal only once it goes on.
    ::kill(mPid, SIGCONT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // waitpid gives 0 while the child still runs; any other result ends the wait.
    while (::waitpid(mPid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void FakeGigECamera::pause() {
    // The guard matters: signalling pid -1 would reach every process the caller may signal.
    if (mPid > 0) ::kill(mPid, SIGSTOP);
}

void FakeGigECamera::resume() {
    if (mPid > 0) ::kill(mPid, SIGCONT);
}

void FakeGigECamera::kill() {
    if (mPid <= 0) return;
    ::kill(mPid, SIGKILL);
    ::waitpid(mPid, nullptr, 0);
    mPid = -1;
}

}  // namespace OrvaneGenicamTest
