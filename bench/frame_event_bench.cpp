// The frame event: one frame through the whole event route, called on a runner's acquisition thread,
// beside a native route doing the same useful work, for a 1 KiB and a 24 MiB frame, with heap allocations.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "orvane/bridge/orvane_if_cli.h"
#include "orvane_bench/bench_runner.h"
#include "plain_text_loop.h"
#include "ratio_report.h"

namespace {

using OrvaneIFCli::ImageData;
using OrvaneIFCli::IOrvaneCallback;

constexpr char16_t RunnerName[] = u"frame-events";
const std::string NarrowRunnerName = "frame-events";
const std::string CameraId = "camera01";
// 150 bytes, of the kind a runner sends with every frame.
const std::string ExtraData =
    R"({"camera":"camera01","scan":7,"frame":41,"timestampNs":123456789012345,"exposure":10000,)"
    R"("gain":100,"trigger":"continuous","sensorTemp":41.25,"late":0})";

/// The application: reads one pixel of each frame and the lengths of its texts, and keeps nothing.
class PixelReader final : public IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String& cameraId, std::int32_t, std::int32_t frameSeq,
                         const ImageData& imageData, const System::String& extraData) override {
        const auto* pixels = static_cast<const std::uint8_t*>(imageData.image.ToPointer());
        mSum += pixels[0] + cameraId.length() + extraData.length() + static_cast<std::uint32_t>(frameSeq);
        benchmark::DoNotOptimize(mSum);
    }

private:
    std::uint64_t mSum = 0;
};

/// A frame in a buffer of the runner's, every page of it touched beforehand.
struct RunnerFrame {
    RunnerFrame(std::int64_t width, std::int64_t height, std::int32_t channels)
        : pixels(static_cast<std::size_t>(width * height * channels), 0x5A) {
        image.width = width;
        image.height = height;
        image.channel = channels;
        image.bitDepth = 8;
        image.buffer.data = pixels.data();
        image.buffer.size = pixels.size();
    }

    std::vector<std::uint8_t> pixels;
    OrvaneIF::FrameImage image;
};

struct FrameShape {
    const char* label;
    std::int64_t width;
    std::int64_t height;
    std::int32_t channels;
};

constexpr FrameShape Small{"1KiB", 32, 32, 1};
constexpr FrameShape Large{"24MiB", 4096, 2048, 3};

/// What an application without the bridge does with a runner frame: widens the same two texts into
/// fresh strings, fills the same record and calls the same handler through one virtual call.
[[gnu::noinline]] void deliverNatively(IOrvaneCallback& application, const std::string& cameraId,
                                       std::uint32_t scanId, std::uint32_t frameSeq, OrvaneIF::FrameImage& image,
                                       const std::string& extraData) {
    const System::String managedCameraId = OrvaneBench::widenPlainly(cameraId);
    const ImageData imageData(static_cast<std::int32_t>(image.width), static_cast<std::int32_t>(image.height),
                              image.channel, image.bitDepth, System::IntPtr(image.buffer.data));
    const System::String managedExtraData = OrvaneBench::widenPlainly(extraData);
    application.OnGrabCompleted(managedCameraId, static_cast<std::int32_t>(scanId),
                                static_cast<std::int32_t>(frameSeq), imageData, managedExtraData);
}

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
