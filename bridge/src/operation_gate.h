// The facade's gate between its operations and its disposal: operations pass it with one atomic add each
// way and no lock; disposal closes it and waits for the operations under way. What disposal releases, and
// in which order, belongs to the facade.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace OrvaneIFCli {

/// Counts the operations under way on one facade and closes once, for good. Safe on any thread.
class OperationGate {
public:
    OperationGate() = default;
    OperationGate(const OperationGate&) = delete;
    OperationGate& operator=(const OperationGate&) = delete;

    /// Enters for one operation and returns true, or returns false, without entering, once close() began.
    [[nodiscard]] bool enter() noexcept {
        if ((mState.fetch_add(1, std::memory_order_acquire) & ClosedBit) == 0) return true;
        leave();
        return false;
    }
    /// Leaves after an enter() that returned true.
    void leave() noexcept {
        if (mState.fetch_sub(1, std::memory_order_acq_rel) == (ClosedBit | 1U)) wakeCloser();
    }

    /// Closes the gate: later enter() calls fail. The first caller waits until every operation under way
    /// has left and returns true; it then releases what the gate guards and calls finishClose(). Any later
    /// caller waits for that finishClose() and returns false. Must not run inside an operation.
    [[nodiscard]] bool close();
    /// Ends the first close(): the guarded objects are released. Wakes the later closers.
    void finishClose() noexcept;
    /// Tells whether close() began.
    [[nodiscard]] bool closed() const noexcept;

private:
    void wakeCloser() noexcept;

    static constexpr std::uint32_t ClosedBit = 0x80000000U;

    // The closed bit and, below it, the number of operations under way (entered and not yet left,
    // counting for a moment those that find the gate closed and back out).
    std::atomic<std::uint32_t> mState{0};
    // The closers' wait; never held while anything else is locked or called.
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mClosing = false;
    bool mReleased = false;
};

}  // namespace OrvaneIFCli
