// Ctrl+C and SIGTERM as a flag: an async-signal-safe handler that stores the signal number and nothing more.
#include "interrupt_watch.h"

#include <csignal>

#include <signal.h>

namespace OrvaneGrab {
namespace {

volatile std::sig_atomic_t gSignal = 0;
struct sigaction gFormerInt;
struct sigaction gFormerTerm;

extern "C" void onSignal(int signalNumber) { gSignal = signalNumber; }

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
    install(SIGINT, &gFormerInt);
    install(SIGTERM, &gFormerTerm);
}

InterruptWatch::~InterruptWatch() {
    sigaction(SIGINT, &gFormerInt, nullptr);
    sigaction(SIGTERM, &gFormerTerm, nullptr);
}

bool InterruptWatch::requested() const noexcept { return gSignal != 0; }

}  // namespace OrvaneGrab
