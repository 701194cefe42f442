// The grab tool's throughput with PNG writing off (`--discard`), timed from outside as a user runs it,
// process start and connection included, beside the in-process figures.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quiet_tool_run.h"
#include "ratio_report.h"
#include "sim_cameras.h"

namespace {

constexpr int FramesPerCamera = 300;

/// A configuration file the tool reads, removed when the benchmark is done.
class ConfigFile {
public:
    explicit ConfigFile(const std::string& text) {
        char path[] = "/tmp/orvane-grab-bench-XXXXXX";
        const int descriptor = mkstemp(path);
        if (descriptor >= 0) {
            close(descriptor);
            mPath = path;
            std::ofstream(mPath) << text;
        }
    }
    ~ConfigFile() {
        if (!mPath.empty()) std::remove(mPath.c_str());
    }
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    [[nodiscard]] const std::string& path() const noexcept { return mPath; }

private:
    std::string mPath;
};

/// Runs the grab tool with `arguments`, its output thrown away; returns its exit status, or -1 when it
/// could not be started or did not exit normally.
int runTool(std::vector<std::string> arguments) { return runToolQuietly(std::move(arguments)).exitStatus; }

/// One iteration is one whole run of the tool: FramesPerCamera frames of every camera, counted, not stored.
void grabToolDiscarding(benchmark::State& state, int cameraCount) {
    if (access(ORVANE_GRAB_PATH, X_OK) != 0) {
        state.SkipWithError("orvane_grab is not built");
        return;
    }
    const ConfigFile config(OrvaneBench::simCamerasConfig(cameraCount));
    if (config.path().empty()) {
        state.SkipWithError("cannot write the configuration file");
        return;
    }
    const std::vector<std::string> arguments{ORVANE_GRAB_PATH, "--config", config.path(), "grab",
                                             "--frames", std::to_string(FramesPerCamera), "--discard",
                                             "--no-progress"};
    for (auto _ : state) {
        if (runTool(arguments) != 0) {
            state.SkipWithError("orvane_grab failed");
            break;
        }
    }
    const auto frames = static_cast<double>(state.iterations()) * FramesPerCamera * cameraCount;
    state.SetBytesProcessed(static_cast<std::int64_t>(frames) * OrvaneBench::SimFrameBytes);
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.counters["frameBytes"] =
        benchmark::Counter(frames * OrvaneBench::SimFrameBytes, benchmark::Counter::kAvgIterations);
}

bool registerGrabToolBenches() {
    benchmark::RegisterBenchmark("GrabTool/discard/1camera", grabToolDiscarding, 1)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("GrabTool/discard/4cameras", grabToolDiscarding, 4)->UseRealTime()->Iterations(1);
    OrvaneBench::limitRate("orvane_grab --discard, 1 camera: bytes/s (beside the in-process figure)",
                           "GrabTool/discard/1camera", "frameBytes", "B", std::nullopt, "EndToEnd/sim/1camera");
    OrvaneBench::limitRate("orvane_grab --discard, 4 cameras: bytes/s (beside the in-process figure)",
                           "GrabTool/discard/4cameras", "frameBytes", "B", std::nullopt, "EndToEnd/sim/4cameras");
    return true;
}

[[maybe_unused]] const bool Registered = registerGrabToolBenches();

}  // namespace
