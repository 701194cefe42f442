// The gate's counting and its closers' waits.
#include "operation_gate.h"

namespace OrvaneIFCli {

void OperationGate::wakeCloser() noexcept {
    // The last one out of a closing gate wakes the closer. The notify happens under the mutex: otherwise the
    // closer could see the count at zero, finish, and have the facade freed before this thread notifies.
    const std::lock_guard<std::mutex> lock(mMutex);
    mChanged.notify_all();
}

bool OperationGate::close() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mClosing) {
        mChanged.wait(lock, [this] { return mReleased; });
        return false;
    }
    mClosing = true;
    // Set under the mutex, so that a leaver that sees the bit notifies only once this thread waits.
    (void)mState.fetch_or(ClosedBit, std::memory_order_acq_rel);
    mChanged.wait(lock, [this] { return (mState.load(std::memory_order_acquire) & ~ClosedBit) == 0; });
    return true;
}

void OperationGate::finishClose() noexcept {
    const std::lock_guard<std::mutex> lock(mMutex);
    mReleased = true;
    mChanged.notify_all();
}

bool OperationGate::closed() const noexcept { return (mState.load(std::memory_order_acquire) & ClosedBit) != 0; }

}  // namespace OrvaneIFCli
