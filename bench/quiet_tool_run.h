// Running a tool as a child process with its output thrown away, for the benchmarks that time or
// measure a whole tool run.
#pragma once

#include <string>
#include <vector>

/// What one run of a child process gave.
struct QuietToolRun {
    /// The exit status, or -1 when the process could not be started or did not exit normally.
    int exitStatus = -1;
    /// The child's peak resident size in bytes (0 when it did not run).
    long long peakResidentBytes = 0;
};

/// Runs `arguments[0]` with `arguments`, standard output and error to /dev/null, and waits for it. Runs on
/// the calling thread.
[[nodiscard]] QuietToolRun runToolQuietly(std::vector<std::string> arguments);
