// The one copy of a frame, split into row stripes over a few helper threads for large frames: a single
// thread copies a multi-megabyte frame at well below the memory's bandwidth. Whose pixels and buffers
// they are belongs to the caller.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace OrvaneGst {

/// Copies tightly packed rows into rows of a wider stride, with `helpers` threads of its own besides the
/// calling one. `copy` runs on one thread at a time (the runner's thread of one camera).
///
/// While frames come close together, helpers wait for the next one by spinning and the caller for the
/// helpers' stripes too, so a frame costs no wake-up. Frames far apart (a camera at a few dozen frames a
/// second) are copied by the caller alone while the helpers sleep: their copy's time limits nothing.
class StripeCopier {
public:
    /// Starts `helpers` threads (0: the caller copies alone).
    explicit StripeCopier(unsigned helpers);
    /// Stops and joins the helpers.
    ~StripeCopier();
    StripeCopier(const StripeCopier&) = delete;
    StripeCopier& operator=(const StripeCopier&) = delete;

    /// Copies `rows` rows of `rowBytes` from `source` (packed) to `target` (rows `stride` apart); returns
    /// when every stripe is done.
    void copy(std::uint8_t* target, std::size_t stride, const std::uint8_t* source, std::size_t rowBytes,
              std::size_t rows) noexcept;

    /// Returns the helper threads worth using for frames of `bytes`: none below a few hundred kilobytes,
    /// where waking a thread costs more than the copy, and at most three beside the caller.
    [[nodiscard]] static unsigned helpersFor(std::size_t bytes) noexcept;

    /// The longest a helper spins for the next frame, and the longest gap between frames for which it
    /// does: beyond it sleeping costs less than spinning.
    static constexpr std::chrono::microseconds SpinLimit{200};
    /// Frames further apart than this many times a striped copy's duration are copied by the caller
    /// alone: their copy's time limits no frame rate, and waking helpers only costs CPU.
    static constexpr int AloneAfter = 8;

private:
    struct Job {
        std::uint8_t* target = nullptr;
        std::size_t stride = 0;
        const std::uint8_t* source = nullptr;
        std::size_t rowBytes = 0;
        std::size_t rows = 0;
    };

    static void copyStripe(const Job& job, std::size_t stripe, std::size_t stripes) noexcept;
    void run(std::size_t stripe);

    std::mutex mMutex;
    std::condition_variable mStart;
    std::condition_variable mDone;
    Job mJob;  // written by `copy` before the generation moves on, read by helpers after they see it
    // What spinning threads poll, each on a cache line of its own, so that polling one does not slow the
    // writes to the other.
    alignas(64) std::atomic<std::uint64_t> mGeneration{0};
    alignas(64) std::atomic<std::size_t> mPending{0};
    alignas(64) std::byte mPendingLineEnd{};
    std::atomic<unsigned> mSleepingHelpers{0};  // changed under the mutex
    std::atomic<bool> mCallerSleeping{false};   // changed under the mutex
    std::atomic<std::int64_t> mLastGapNs{0};    // between the last two frames
    std::chrono::steady_clock::time_point mLastCopy;   // the caller's own
    std::chrono::steady_clock::duration mLastDuration{};  // of the last copy, striped (estimated when alone)
    std::atomic<bool> mStopping{false};
    const std::size_t mStripes;  // the helpers and the caller
    std::vector<std::thread> mHelpers;  // last: started once everything they read is set
};

}  // namespace OrvaneGst
