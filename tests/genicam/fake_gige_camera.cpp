// Starting the device emulator, waiting for its control port, and ending it.
#include "fake_gige_camera.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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
    const bool taken = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
    ::close(probe);
    return taken;
}

}  // namespace

FakeGigECamera::FakeGigECamera(int lostPerThousand) {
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
            kill();
            throw std::runtime_error("the fake GigE Vision camera did not bind its control port");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FakeGigECamera::~FakeGigECamera() {
    if (mPid <= 0) return;
    ::kill(mPid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (::waitpid(mPid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void FakeGigECamera::kill() {
    if (mPid <= 0) return;
    ::kill(mPid, SIGKILL);
    ::waitpid(mPid, nullptr, 0);
    mPid = -1;
}

}  // namespace OrvaneGenicamTest
