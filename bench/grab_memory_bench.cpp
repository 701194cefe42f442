// The grab tool's memory over a long grab: its peak resident size after many frames beside a short grab
// (flat: the latency percentiles come from a fixed-size histogram), and the histogram's bytes beside
// keeping every frame's latency, as a plain program would.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "latency_histogram.h"
#include "quiet_tool_run.h"
#include "ratio_report.h"

namespace {

constexpr std::int64_t ShortGrabFrames = 20000;
constexpr std::int64_t LongGrabFrames = 200000;

/// Runs the grab tool with `arguments`, its output thrown away; returns its peak resident size in bytes,
/// or -1 when it could not be started or failed.
long long peakResidentBytes(std::vector<std::string> arguments) {
    const QuietToolRun run = runToolQuietly(std::move(arguments));
    return run.exitStatus == 0 ? run.peakResidentBytes : -1;
}

/// One iteration is one whole run of the tool over `frames` tiny frames at full speed, counted only, so
/// that what grows with the frame count (if anything) is all there is to see.
void grabToolMemory(benchmark::State& state, std::int64_t frames) {
    if (access(ORVANE_GRAB_PATH, X_OK) != 0) {
        state.SkipWithError("orvane_grab is not built");
        return;
    }
    const std::vector<std::string> arguments{
        ORVANE_GRAB_PATH, "--config-text",
        R"({"logFile":"/dev/null","cameras":[{"id":"tiny","width":8,"height":8,"frameRate":0}]})", "grab",
        "--frames", std::to_string(frames), "--discard", "--no-progress"};
    double peak = 0;
    for (auto _ : state) {
        const long long bytes = peakResidentBytes(arguments);
        if (bytes < 0) {
            state.SkipWithError("orvane_grab failed");
            break;
        }
        peak += static_cast<double>(bytes);
    }
    state.counters["peakBytes"] = benchmark::Counter(peak, benchmark::Counter::kAvgIterations);
    state.counters["frames"] = static_cast<double>(frames);
}

/// The latency store of one camera after `frames` frames: the tool's histogram, or every value kept.
template <bool Histogram>
void latencyStore(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    double bytes = 0;
    for (auto _ : state) {
        if constexpr (Histogram) {
            auto histogram = std::make_unique<OrvaneGrab::LatencyHistogram>();
            for (std::size_t i = 0; i < frames; ++i) histogram->add(static_cast<std::int64_t>(20000 + (i * 7919) % 50000));
            benchmark::DoNotOptimize(histogram->percentile(99));
            bytes += sizeof(OrvaneGrab::LatencyHistogram);
        } else {
            std::vector<std::int64_t> latencies;
            for (std::size_t i = 0; i < frames; ++i) latencies.push_back(static_cast<std::int64_t>(20000 + (i * 7919) % 50000));
            benchmark::DoNotOptimize(latencies.data());
            bytes += static_cast<double>(latencies.capacity() * sizeof(std::int64_t));
        }
    }
    state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
}

bool registerGrabMemoryBenches() {
    benchmark::RegisterBenchmark("GrabTool/memory/20k", grabToolMemory, ShortGrabFrames)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("GrabTool/memory/200k", grabToolMemory, LongGrabFrames)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("GrabTool/latencies/histogram", latencyStore<true>)->Arg(LongGrabFrames);
    benchmark::RegisterBenchmark("GrabTool/latencies/everyValue", latencyStore<false>)->Arg(LongGrabFrames);
    // Keeping every latency (16 bytes a frame as the tool once did) would add about 3 MB over the short grab
    // (measured before the histogram: 5.4 MB peak after 20k frames, 11.2 MB after 400k, 36 MB after 2M).
    OrvaneBench::compareCounter("orvane_grab peak memory, 200k frames over 20k frames", "GrabTool/memory/200k",
                                "GrabTool/memory/20k", "peakBytes", OrvaneBench::atMost(1.1));
    OrvaneBench::compareCounter("latency store after 200k frames: the histogram over every value kept",
                                "GrabTool/latencies/histogram", "GrabTool/latencies/everyValue", "bytes",
                                OrvaneBench::atMost(0.05));
    return true;
}

[[maybe_unused]] const bool Registered = registerGrabMemoryBenches();

}  // namespace
