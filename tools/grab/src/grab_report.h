// The outcome of a grab and its printed summary. Collecting the numbers belongs to the grab session,
// the maths to grab_statistics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    std::vector<std::int64_t> latenciesNs;
};

/// A whole grab.
struct GrabReport {
    std::vector<CameraReport> cameras;
    double elapsedSeconds = 0;              ///< from the first start to the last stop
    bool interrupted = false;
    bool discarded = false;                 ///< --discard: nothing was written
    std::string outputDir;                  ///< absolute
    std::uint64_t filesWritten = 0;
    std::uint64_t writeFailures = 0;
    std::string firstWriteFailure;
};

/// Returns the summary text: a table with one row per camera (frames received, lost, late, dropped,
/// frames and megabytes per second, latency p50/p90/p99/max in milliseconds), a total row for more than
/// one camera, then where the files went. Ends with a line feed.
[[nodiscard]] std::string formatSummary(const GrabReport& report);

}  // namespace OrvaneGrab
