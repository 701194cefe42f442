// Ctrl+C and SIGTERM as a flag the main thread polls. Reacting to it (stopping the grab) belongs to others.
#pragma once

namespace OrvaneGrab {

/// Catches SIGINT and SIGTERM while it lives; the handler only records the signal. A second signal of
/// the same kind takes its default action, so a run that hangs can still be ended. Restores the former
/// handlers on destruction. One at a time per process; construct and destroy on the main thread.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    /// Returns true once a signal arrived.
    [[nodiscard]] bool requested() const noexcept;
};

}  // namespace OrvaneGrab
