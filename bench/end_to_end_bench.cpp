// End to end: frames and bytes per second delivered end to end (simulated cameras, runner threads, the
// event route) to a counting handler at rate 0, for one and four 8-bit 2448×2048 cameras, beside the
// runner's native callback alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orvane/bridge/orvane_if_cli.h"
#include "orvane/runner/orvane_runner.h"
#include "plain_text_loop.h"
#include "ratio_report.h"
#include "sim_cameras.h"

namespace {

using OrvaneBench::SimFrameBytes;
using OrvaneBench::SimFrameHeight;
using OrvaneBench::SimFrameWidth;

/// Counts frames from every camera's thread at once, each thread in a counter of its own (a shared one
/// would bounce between the cameras' cores and become what the bench measures); the bench sums them.
class FrameCount {
public:
    /// Counts one frame; any thread, at most MaxThreads of them.
    void add() noexcept {
        thread_local Slot* slot = nullptr;
        if (slot == nullptr) slot = &mSlots[mNextSlot.fetch_add(1, std::memory_order_relaxed) % MaxThreads];
        slot->frames.fetch_add(1, std::memory_order_relaxed);
    }

    /// Returns the frames counted so far.
    [[nodiscard]] std::uint64_t frames() const noexcept {
        std::uint64_t total = 0;
        for (const Slot& slot : mSlots) total += slot.frames.load(std::memory_order_relaxed);
        return total;
    }

    /// Waits until `count` frames were counted in all, looking every 100 µs: runs last a second or more,
    /// so the look's granularity stays far below the spread.
    void waitFor(std::uint64_t count) const {
        while (frames() < count) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

private:
    static constexpr std::size_t MaxThreads = 16;
    struct alignas(64) Slot {
        std::atomic<std::uint64_t> frames{0};
    };
    Slot mSlots[MaxThreads];
    std::atomic<std::size_t> mNextSlot{0};
};

/// The application behind the facade: counts frames and lets every other thing go.
class FacadeCounter final : public OrvaneIFCli::IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String&, std::int32_t, std::int32_t, const OrvaneIFCli::ImageData&,
                         const System::String&) override {
        mCount.add();
    }
    FrameCount mCount;
};

/// The same application on the runner's native callback, without the bridge: what a user would write
/// instead, widening the same two texts plainly before counting the frame.
class NativeCounter final : public OrvaneIF::IOrvaneRunnerCallback {
public:
    void onGrabCompleted(const std::string& cameraId, std::uint32_t, std::uint32_t, OrvaneIF::FrameImage& image,
                         const std::string& extraData) override {
        const System::String managedCameraId = OrvaneBench::widenPlainly(cameraId);
        const System::String managedExtraData = OrvaneBench::widenPlainly(extraData);
        benchmark::DoNotOptimize(image.buffer.data);
        benchmark::DoNotOptimize(managedCameraId.data());
        benchmark::DoNotOptimize(managedExtraData.data());
        mCount.add();
    }
    FrameCount mCount;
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

/// Times the frames of one benchmark run as a whole: an iteration is one frame delivered, from whichever
/// camera, and each is given its share of the run's wall time (manual time), since waiting for every
/// frame on its own would measure the bench's wake-ups.
void timeFrames(benchmark::State& state, FrameCount& count, int cameraCount) {
    // Every camera's thread is running once a frame per camera went by.
    count.waitFor(count.frames() + static_cast<std::uint64_t>(cameraCount));
    const auto frames = static_cast<std::uint64_t>(state.max_iterations);
    const auto begin = std::chrono::steady_clock::now();
    count.waitFor(count.frames() + frames);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    for (auto _ : state) state.SetIterationTime(elapsed.count() / static_cast<double>(frames));
}

/// Every camera grabs at rate 0 through the facade to a counting application.
void deliverEndToEnd(benchmark::State& state, int cameraCount) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    auto counter = std::make_shared<FacadeCounter>();
    OrvaneIFCli::OrvaneIFCli facade(u"end-to-end", counter);
    if (facade.connectOrvane(System::String::fromUtf8(OrvaneBench::simCamerasConfig(cameraCount))) != 0) {
        state.SkipWithError("the camera runner refused the configuration");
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
    timeFrames(state, counter->mCount, cameraCount);
    for (const System::String& camera : cameras) (void)facade.stopGrab(camera);
    (void)facade.disconnectOrvane();
    facade.Dispose();
    countFrames(state);
}

/// The same grab with the runner library driven directly and its frames counted by a native callback:
/// what the runner costs alone.
void deliverNatively(benchmark::State& state, int cameraCount) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    NativeCounter counter;
    const std::string name = "end-to-end-native";
    OrvaneIF::IOrvaneRunner* runner = OrvaneIF::OrvaneRunnerFactory::Create(name, &counter);
    std::vector<std::string> cameras;
    if (runner->connectOrvane(OrvaneBench::simCamerasConfig(cameraCount)) != 0 || runner->getCameraList(cameras) != 0) {
        state.SkipWithError("the camera runner refused the configuration");
        OrvaneIF::OrvaneRunnerFactory::Destroy(name);
        return;
    }
    const Json::Value none(Json::objectValue);
    for (const std::string& camera : cameras) {
        if (runner->startGrab(camera, 1, 0, none) != 0) {
            state.SkipWithError("startGrab failed");
            OrvaneIF::OrvaneRunnerFactory::Destroy(name);
            return;
        }
    }
    timeFrames(state, counter.mCount, cameraCount);
    for (const std::string& camera : cameras) (void)runner->stopGrab(camera);
    (void)runner->disconnectOrvane();
    OrvaneIF::OrvaneRunnerFactory::Destroy(name);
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
    benchmark::RegisterBenchmark("EndToEnd/sim/1camera", deliverEndToEnd, 1)->UseManualTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("EndToEnd/native/1camera", deliverNatively, 1)->UseManualTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("EndToEnd/sim/4cameras", deliverEndToEnd, 4)->UseManualTime()->MinTime(1.0);
    benchmark::RegisterBenchmark("EndToEnd/native/4cameras", deliverNatively, 4)->UseManualTime()->MinTime(1.0);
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
    OrvaneBench::compareTime("End to end, 1 camera at rate 0: facade route over the runner's native callback alone",
                             "EndToEnd/sim/1camera", "EndToEnd/native/1camera", OrvaneBench::atMost(1.05));
    OrvaneBench::compareSpeed("End to end: 4 cameras' frames/s over 1 camera's", "EndToEnd/sim/4cameras",
                              "EndToEnd/sim/1camera", OrvaneBench::atLeast(3.8));
    // What the runner and the machine allow four cameras without the bridge: the ceiling of the ratio above.
    OrvaneBench::compareSpeed("End to end, native callback alone: 4 cameras' frames/s over 1 camera's",
                              "EndToEnd/native/4cameras", "EndToEnd/native/1camera", std::nullopt);
    return true;
}

[[maybe_unused]] const bool Registered = registerEndToEndBenches();

}  // namespace
