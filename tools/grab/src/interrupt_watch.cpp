// Ctrl+C and SIGTERM as a flag: an async-signal-safe handler that stores the signal number and writes one
// byte to a pipe, and the thread that reads the pipe and wakes whoever sleeps.
#include "interrupt_watch.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace OrvaneGrab {
namespace {

volatile std::sig_atomic_t gSignal = 0;
// The pipe's write end for the handler; -1 while there is none.
volatile std::sig_atomic_t gWakeFd = -1;
struct sigaction gFormerInt;
struct sigaction gFormerTerm;

extern "C" void onSignal(int signalNumber) {
    const int savedErrno = errno;
    gSignal = signalNumber;
    const int fd = gWakeFd;
    if (fd >= 0) {
        const char byte = 1;
        // Non-blocking: a full pipe already holds a wake-up.
        (void)!write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void install(int signalNumber, struct sigaction* former) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signalNumber, &action, former);
}

}  // namespace

InterruptWatch::InterruptWatch() {
    gSignal = 0;
    if (pipe2(mPipe, O_CLOEXEC) == 0) {
        (void)fcntl(mPipe[1], F_SETFL, O_NONBLOCK);
        gWakeFd = mPipe[1];
        mThread = std::thread(&InterruptWatch::watch, this);
    } else {
        mPipe[0] = mPipe[1] = -1;
    }
    install(SIGINT, &gFormerInt);
    install(SIGTERM, &gFormerTerm);
}

InterruptWatch::~InterruptWatch() {
    sigaction(SIGINT, &gFormerInt, nullptr);
    sigaction(SIGTERM, &gFormerTerm, nullptr);
    if (mThread.joinable()) {
        gWakeFd = -1;
        // The closed write end ends the thread's read.
        close(mPipe[1]);
        mThread.join();
        close(mPipe[0]);
    }
}

bool InterruptWatch::requested() const noexcept { return gSignal != 0; }

bool InterruptWatch::setWake(std::function<void()> wake) const {
    if (!mThread.joinable()) return false;
    std::function<void()> former;
    {
        const std::lock_guard<std::mutex> lock(mWakeMutex);
        former.swap(mWake);
        mWake = std::move(wake);
        // A signal that came before is not lost on the new sleeper.
        if (mWake && requested()) mWake();
    }
    return true;
}

void InterruptWatch::watch() noexcept {
    for (;;) {
        char bytes[16];
        const ssize_t got = read(mPipe[0], bytes, sizeof bytes);
        if (got == 0) return;
        if (got < 0) {
            if (errno == EINTR) continue;
            return;
        }
        const std::lock_guard<std::mutex> lock(mWakeMutex);
        if (mWake) mWake();
    }
}

}  // namespace OrvaneGrab
