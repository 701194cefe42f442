// A bounded busy wait for a hand-over between two threads that usually comes within microseconds: the
// waiter polls instead of sleeping, so the other side needs no system call to wake it. Sleeping (and
// waking) remains the callers' own, for the waits that run longer.
#pragma once

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace OrvaneGst {

/// Tells the processor that the thread is spinning, so that its sibling hardware thread runs meanwhile.
inline void spinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

/// Polls `ready` until it returns true or `limit` has passed; returns what it returned last. Reads the
/// clock only every few dozen polls.
template <typename Ready>
[[nodiscard]] bool spinUntil(Ready&& ready, std::chrono::nanoseconds limit) noexcept {
    if (ready()) return true;
    if (limit <= std::chrono::nanoseconds::zero()) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            spinPause();
            if (ready()) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return ready();
    }
}

}  // namespace OrvaneGst
