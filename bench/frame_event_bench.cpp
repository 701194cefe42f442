// The frame event: one frame through the whole event route, called on a runner's acquisition thread,
// beside a native route doing the same useful work, for a 1 KiB and a 24 MiB frame, with heap allocations.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "frame_event_routes.h"
#include "orvane/bridge/orvane_if_cli.h"
#include "orvane_bench/bench_runner.h"
#include "ratio_report.h"

namespace {

using namespace OrvaneBench;

constexpr char16_t RunnerName[] = u"frame-events";
const std::string NarrowRunnerName = "frame-events";

/// Runs the measured loop on an acquisition thread, where a runner's frames arrive, and counts the heap
/// allocations that thread makes in it. One frame goes first, as frames went before in a real run.
template <typename DeliverFrame>
void measureOnAcquisitionThread(benchmark::State& state, DeliverFrame&& deliverFrame) {
    OrvaneBench::runOnAcquisitionThread([&] {
        std::uint32_t frameSeq = 0;
        deliverFrame(frameSeq++);
        const std::uint64_t before = OrvaneBench::threadAllocations();
        for (auto _ : state) deliverFrame(frameSeq++);
        const std::uint64_t allocations = OrvaneBench::threadAllocations() - before;
        state.counters["allocs"] =
            benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    });
    state.SetItemsProcessed(state.iterations());
}

void frameEventThroughBridge(benchmark::State& state, FrameShape shape) {
    // Runner threads convert in the global locale's code page; a UTF-8 one, as applications set.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    auto application = std::make_shared<PixelReader>();
    OrvaneIFCli::OrvaneIFCli facade(RunnerName, application);
    OrvaneIF::IOrvaneRunnerCallback& callback = OrvaneBench::benchRunnerNamed(NarrowRunnerName)->callback();
    RunnerFrame frame(shape.width, shape.height, shape.channels);
    measureOnAcquisitionThread(state, [&](std::uint32_t frameSeq) {
        callback.onGrabCompleted(CameraId, 7, frameSeq, frame.image, ExtraData);
    });
    facade.Dispose();
}

void frameEventNatively(benchmark::State& state, FrameShape shape) {
    PixelReader application;
    RunnerFrame frame(shape.width, shape.height, shape.channels);
    measureOnAcquisitionThread(state, [&](std::uint32_t frameSeq) {
        deliverNatively(application, CameraId, 7, frameSeq, frame.image, ExtraData);
    });
}

std::string nameOf(const char* route, const FrameShape& shape) {
    return std::string("FrameEvent/") + route + "/" + shape.label;
}

bool registerFrameEventBenches() {
    // Each size's bridge and native runs go back to back, so that both see the same machine.
    for (const FrameShape& shape : {Small, Large}) {
        benchmark::RegisterBenchmark(nameOf("bridge", shape).c_str(), frameEventThroughBridge, shape)->UseRealTime();
        benchmark::RegisterBenchmark(nameOf("native", shape).c_str(), frameEventNatively, shape)->UseRealTime();
    }
    OrvaneBench::compareTime("Frame event (1 KiB): bridge over native route", nameOf("bridge", Small),
                             nameOf("native", Small), OrvaneBench::atMost(1.5));
    OrvaneBench::compareCounter("Heap allocations per frame event: bridge over native (the two texts)",
                                nameOf("bridge", Small), nameOf("native", Small), "allocs", OrvaneBench::atMost(1.0));
    OrvaneBench::compareTime("Frame event: 24 MiB frame over 1 KiB frame (bridge)", nameOf("bridge", Large),
                             nameOf("bridge", Small), OrvaneBench::atMost(1.05));
    OrvaneBench::compareTime("Frame event (24 MiB): bridge over native route", nameOf("bridge", Large),
                             nameOf("native", Large));
    OrvaneBench::compareTime("Frame event: 24 MiB frame over 1 KiB frame (native)", nameOf("native", Large),
                             nameOf("native", Small));
    return true;
}

[[maybe_unused]] const bool Registered = registerFrameEventBenches();

}  // namespace
