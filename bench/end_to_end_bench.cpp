// End to end: frames and bytes per second delivered end to end (simulated cameras, runner threads, the
// event route) to a discarding handler at rate 0, for one and four 8-bit 2448×2048 cameras.
#include <benchmark/benchmark.h>

#include <clocale>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvane/bridge/orvane_if_cli.h"
#include "ratio_report.h"
#include "sim_cameras.h"

namespace {

using OrvaneBench::SimFrameBytes;
using OrvaneBench::SimFrameHeight;
using OrvaneBench::SimFrameWidth;

/// The application: counts frames and lets every other thing go. Safe on every camera's thread at once.
class FrameCounter final : public OrvaneIFCli::IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String&, std::int32_t, std::int32_t, const OrvaneIFCli::ImageData&,
                         const System::String&) override {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ++mFrames;
        }
        mFramesChanged.notify_one();
    }

    /// Returns the frames counted so far.
    [[nodiscard]] std::uint64_t frames() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFrames;
    }

    /// Waits until `count` frames were counted in all.
    void waitFor(std::uint64_t count) {
        std::unique_lock<std::mutex> lock(mMutex);
        mFramesChanged.wait(lock, [&] { return mFrames >= count; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mFramesChanged;
    std::uint64_t mFrames = 0;
};

void countFrames(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * SimFrameBytes);
    state.SetItemsProcessed(state.iterations());
    // Per iteration, for the summary's rates over real time.
    state.counters["frameBytes"] =
        benchmark::Counter(static_cast<double>(state.iterations() * SimFrameBytes), benchmark::Counter::kAvgIterations);
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kAvgIterations);
}

/// One iteration is one frame delivered, from whichever camera; every camera grabs at rate 0 throughout.
void deliverEndToEnd(benchmark::State& state, int cameraCount) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    auto counter = std::make_shared<FrameCounter>();
    OrvaneIFCli::OrvaneIFCli facade(u"end-to-end", counter);
    if (facade.connectOrvane(System::String::fromUtf8(OrvaneBench::simCamerasConfig(cameraCount))) != 0) {
        state.SkipWithError("the simulated runner refused the configuration");
        return;
    }
    const auto cameras = facade.getCameraList();
    for (const System::String& camera : cameras) {
        if (facade.startGrab(camera, 1, 0, u"{}") != 0) {
            state.SkipWithError("startGrab failed");
            facade.disconnectOrvane();
            return;
        }
    }
    // Every camera's thread is running once a frame per camera went by.
    std::uint64_t awaited = counter->frames() + static_cast<std::uint64_t>(cameraCount);
    counter->waitFor(awaited);
    for (auto _ : state) counter->waitFor(++awaited);
    for (const System::String& camera : cameras) (void)facade.stopGrab(camera);
    (void)facade.disconnectOrvane();
    facade.Dispose();
    countFrames(state);
}

/// The memory's own speed for one frame: every byte of a 2448×2048 buffer written once with memset, on
/// one thread, with no runner, no bridge and no handler. A simulated camera writes at least that much.
void writeFramePlainly(benchmark::State& state) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(SimFrameBytes));
    int value = 0;
    for (auto _ : state) {
        std::memset(pixels.data(), ++value & 0xFF, pixels.size());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    countFrames(state);
}

bool registerEndToEndBenches() {
    benchmark::RegisterBenchmark("EndToEnd/sim/1camera", deliverEndToEnd, 1)->UseRealTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("EndToEnd/sim/4cameras", deliverEndToEnd, 4)->UseRealTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("EndToEnd/memset/1frame", writeFramePlainly)->UseRealTime();
    OrvaneBench::limitRate("End to end, 1 camera 2448×2048 8-bit, rate 0: bytes/s (beside memset of one frame)",
                           "EndToEnd/sim/1camera", "frameBytes", "B", OrvaneBench::atLeast(1e9),
                           "EndToEnd/memset/1frame");
    OrvaneBench::limitRate("End to end, 1 camera: frames/s", "EndToEnd/sim/1camera", "frames", "frames",
                           std::nullopt);
    OrvaneBench::limitRate("End to end, 4 cameras: bytes/s", "EndToEnd/sim/4cameras", "frameBytes", "B",
                           std::nullopt);
    OrvaneBench::limitRate("End to end, 4 cameras: frames/s", "EndToEnd/sim/4cameras", "frames", "frames",
                           std::nullopt);
    OrvaneBench::compareSpeed("End to end: 4 cameras' frames/s over 1 camera's", "EndToEnd/sim/4cameras",
                              "EndToEnd/sim/1camera");
    return true;
}

[[maybe_unused]] const bool Registered = registerEndToEndBenches();

}  // namespace
