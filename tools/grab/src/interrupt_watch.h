// Ctrl+C and SIGTERM as a flag the main thread looks at, and a wake-up for a thread that sleeps meanwhile.
// Reacting to it (stopping the grab) belongs to others.
#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace OrvaneGrab {

/// Catches SIGINT and SIGTERM while it lives; the handler only records the signal and writes one byte to a
/// pipe, which a thread of the watch turns into a call of the registered wake-up. A second signal of the
/// same kind takes its default action, so a run that hangs can still be ended. Restores the former
/// handlers on destruction. One at a time per process; construct and destroy on the main thread.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    /// Returns true once a signal arrived.
    [[nodiscard]] bool requested() const noexcept;

    /// Calls `wake` on the watch's thread when a signal arrives (at once if one already did), until it is
    /// replaced or cleared with an empty one; returns when the former one can no longer run. Returns false
    /// when the watch has no such thread (no pipe could be made): the caller must then look at
    /// `requested()` on its own.
    bool setWake(std::function<void()> wake) const;

private:
    void watch() noexcept;

    int mPipe[2] = {-1, -1};
    mutable std::mutex mWakeMutex;
    mutable std::function<void()> mWake;
    std::thread mThread;
};

}  // namespace OrvaneGrab
