// The outcome of a grab and its printed summary. Collecting the numbers belongs to the grab session,
// the maths to grab_statistics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "latency_histogram.h"

namespace OrvaneGrab {

/// One camera's part of a grab.
struct CameraReport {
    std::string cameraId;
    std::uint64_t received = 0;
    std::uint64_t lost = 0;                 ///< frame numbers skipped
    std::optional<std::int64_t> late;       ///< the runner's count, when its settings give one
    std::optional<std::int64_t> dropped;    ///< the runner's count, when its settings give one
    std::uint64_t bytes = 0;
    std::uint64_t unwritable = 0;           ///< frames the tool could not store
    std::string firstUnwritable;
    double firstArrivalSeconds = 0;         ///< since the grab started
    double lastArrivalSeconds = 0;
    LatencyHistogram latencies;             ///< event latencies in nanoseconds
    std::string acquisition;                ///< the runner's state at the end ("ended", "deviceLost"), if it says
    std::string failure;                    ///< what failed ("device lost after 31 frames: ..."), empty if nothing
};

/// A whole grab.
struct GrabReport {
    std::vector<CameraReport> cameras;
    double elapsedSeconds = 0;              ///< from the first start to the last stop
    bool interrupted = false;
    bool discarded = false;                 ///< --discard: nothing was written
    std::string outputDir;                  ///< absolute
    bool outputDirRemoved = false;          ///< nothing was written, and the folder the grab made is gone
    std::uint64_t filesWritten = 0;
    std::uint64_t writeFailures = 0;
    std::string firstWriteFailure;
    std::uint64_t writerWaits = 0;          ///< frames that waited for the writer to free a buffer
    double writerWaitSeconds = 0;
};

/// Returns the summary text: a table with one row per camera (frames received, lost, late, dropped,
/// frames and megabytes per second, latency p50/p90/p99/max in milliseconds; "-" where there is no
/// figure), a total row for more than one camera, a legend line, whether the writer kept up, where the
/// files went, and one line per camera that failed (device lost, silent). Ends with a line feed.
[[nodiscard]] std::string formatSummary(const GrabReport& report);

/// Returns the summary as one JSON object for scripts, with keys that stay: `cameras` (each with `id`,
/// `frames`, `lost`, `late`, `dropped`, `fps`, `bytesPerSecond`, `latencyNs` {`p50`, `p90`, `p99`,
/// `max`}, `notStored`, `acquisition` (the runner's state at the end: "ended", "idle", "deviceLost",
/// "silent", or null) and `failure` (the failure line's text, or null)), `total` (the figures without them), `elapsedSeconds`, `interrupted`, `discarded`,
/// `outputFolder`, `outputFolderRemoved`, `filesWritten`, `writeFailures`, `firstWriteFailure`,
/// `writerWaits`, `writerWaitSeconds` and `version` (1). A figure that does not exist is null. Ends with
/// a line feed.
[[nodiscard]] std::string formatJsonSummary(const GrabReport& report);

}  // namespace OrvaneGrab
