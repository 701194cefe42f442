// The one copy of a frame, split into row stripes over a few helper threads for large frames: a single
// thread copies a multi-megabyte frame at well below the memory's bandwidth. Whose pixels and buffers
// they are belongs to the caller.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace OrvaneGst {

/// Copies tightly packed rows into rows of a wider stride, with `helpers` threads of its own besides the
/// calling one. `copy` runs on one thread at a time (the runner's thread of one camera).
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
    Job mJob;
    std::uint64_t mGeneration = 0;
    std::size_t mPending = 0;
    bool mStopping = false;
    std::vector<std::thread> mHelpers;  // last: started once everything they read is set
};

}  // namespace OrvaneGst
