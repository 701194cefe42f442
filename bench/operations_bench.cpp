// Operations through the facade to the bench runner beside direct calls on the runner: the
// camera list of 1,000 cameras and the setExposure round trip.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "orvane/bridge/orvane_if_cli.h"
#include "orvane_bench/bench_runner.h"
#include "plain_text_loop.h"
#include "ratio_report.h"

namespace {

// Times operations on the facade against the same operations called on the runner, for one bulk
// result and one small round trip. Each bench builds its own OperationsFixture before its timed
// loop, which creates the facade, sets the locale and loads the camera list. The facade then
// serves the bridge side, while runner() hands out the interface for the baseline side.
// Registration happens during static initialisation and ties the benchmark names to the rows that
// compare them.
constexpr char16_t RunnerName[] = u"operations";
// Spells the same name as RunnerName. The facade is created with one and the runner looked up with
// the other, so they must change together.
const std::string NarrowRunnerName = "operations";
// Also scales the items-processed figures. The row titles spell out 1,000 and must follow any
// change.
constexpr std::size_t CameraCount = 1000;

/// Ignores frames: the operation benches send none.
class IdleApplication final : public OrvaneIFCli::IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String&, std::int32_t, std::int32_t, const OrvaneIFCli::ImageData&,
                         const System::String&) override {}
};

std::vector<std::string> cameraIds() {
    std::vector<std::string> ids;
    for (std::size_t index = 0; index < CameraCount; ++index) {
        // Index 7 becomes "cam-0007": eight characters and a terminator, well within the buffer.
        char id[16];
        std::snprintf(id, sizeof id, "cam-%04zu", index);
        ids.emplace_back(id);
    }
    return ids;
}

/// A facade over a bench runner with 1,000 cameras, for the length of one benchmark call.
class OperationsFixture {
public:
    OperationsFixture() {
        // The application's thread converts in the global locale's code page; a UTF-8 one.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        // mFacade's initialiser has already run when this body starts, so the lookup follows the
        // facade's creation under the same name.
        mRunner = OrvaneBench::benchRunnerNamed(NarrowRunnerName);
        mRunner->setCameraList(cameraIds());
    }
    // Runs before the members are destroyed, so the facade is disposed while the whole fixture
    // still exists.
    ~OperationsFixture() { mFacade.Dispose(); }
    OperationsFixture(const OperationsFixture&) = delete;
    OperationsFixture& operator=(const OperationsFixture&) = delete;

    OrvaneIFCli::OrvaneIFCli& facade() noexcept { return mFacade; }

    /// Returns the runner through its interface, with the compiler's knowledge of its type laundered away,
    /// so that every call is the virtual call a program makes on the runner library.
    OrvaneIF::IOrvaneRunner& runner() noexcept {
        OrvaneIF::IOrvaneRunner* runner = mRunner;
        // Given a modifiable pointer, the compiler must assume it was rewritten, so it can no
        // longer tie the pointer to mRunner's concrete type.
        benchmark::DoNotOptimize(runner);
        return *runner;
    }

private:
    OrvaneIFCli::OrvaneIFCli mFacade{RunnerName, std::make_shared<IdleApplication>()};
    // Null until the constructor body sets it; the fixture never deletes it.
    OrvaneBench::BenchRunner* mRunner = nullptr;
};

void cameraListThroughBridge(benchmark::State& state) {
    OperationsFixture fixture;
    for (auto _ : state) {
        auto list = fixture.facade().getCameraList();
        benchmark::DoNotOptimize(list);
    }
    // Counts cameras rather than calls, so the rate reads as cameras per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(CameraCount));
}

void cameraListFromRunner(benchmark::State& state) {
    OperationsFixture fixture;
    OrvaneIF::IOrvaneRunner& runner = fixture.runner();
    for (auto _ : state) {
        // Starts empty in each iteration, so no capacity carries over and the growth of the vector
        // is paid for every time.
        std::vector<std::string> cameras;
        (void)runner.getCameraList(cameras);
        benchmark::DoNotOptimize(cameras.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(CameraCount));
}

// Does by hand what the facade's answer requires: the runner call, then one widened string per id.
// Its excess over cameraListFromRunner is the price of plain widening.
void cameraListNatively(benchmark::State& state) {
    OperationsFixture fixture;
    OrvaneIF::IOrvaneRunner& runner = fixture.runner();
    for (auto _ : state) {
        std::vector<std::string> cameras;
        (void)runner.getCameraList(cameras);
        System::Collections::Generic::List<System::String> list;
        // Makes room for all ids at once, so the baseline is not slowed by repeated growth of the
        // list.
        list.reserve(cameras.size());
        for (const std::string& id : cameras) list.Add(OrvaneBench::widenPlainly(id));
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(CameraCount));
}

void setExposureThroughBridge(benchmark::State& state) {
    OperationsFixture fixture;
    const System::String cameraId(u"camera01");
    std::int32_t value = 1000;
    // The first call passes 1001 and each later one a new value. setExposureOnRunner counts the
    // same way, so both sides send the same sequence.
    for (auto _ : state) benchmark::DoNotOptimize(fixture.facade().setExposure(cameraId, ++value));
}

void setExposureOnRunner(benchmark::State& state) {
    OperationsFixture fixture;
    OrvaneIF::IOrvaneRunner& runner = fixture.runner();
    // Already narrow, so the baseline includes no text conversion.
    const std::string cameraId("camera01");
    std::int32_t value = 1000;
    for (auto _ : state) benchmark::DoNotOptimize(runner.setExposure(cameraId, ++value));
}

// None of these rows has a bound, so they are all printed as details and cannot count as missed
// targets.
bool registerOperationBenches() {
    benchmark::RegisterBenchmark("Ops/getCameraList/bridge", cameraListThroughBridge);
    benchmark::RegisterBenchmark("Ops/getCameraList/native", cameraListNatively);
    benchmark::RegisterBenchmark("Ops/getCameraList/runner", cameraListFromRunner);
    benchmark::RegisterBenchmark("Ops/setExposure/bridge", setExposureThroughBridge);
    benchmark::RegisterBenchmark("Ops/setExposure/runner", setExposureOnRunner);
    OrvaneBench::compareTime("getCameraList, 1,000 cameras: bridge over native (runner call + plain widening)",
                             "Ops/getCameraList/bridge", "Ops/getCameraList/native");
    OrvaneBench::compareTime("getCameraList, 1,000 cameras: bridge over the runner call alone",
                             "Ops/getCameraList/bridge", "Ops/getCameraList/runner");
    OrvaneBench::compareTime("setExposure round trip: facade over a direct virtual call", "Ops/setExposure/bridge",
                             "Ops/setExposure/runner");
    return true;
}

[[maybe_unused]] const bool Registered = registerOperationBenches();

}  // namespace
