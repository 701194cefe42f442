// The printed summary of a grab: the per-camera table and the files line.
#include "grab_report.h"

#include <algorithm>
#include <cstdio>

#include "grab_statistics.h"

namespace OrvaneGrab {
namespace {

// Prints an absent count as "-", so an unknown value stays distinct from a real 0.
std::string count(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string("-");
}

// Divides by 1e6 and keeps three decimals, so 1234567 ns becomes "1.235".
std::string milliseconds(std::int64_t nanoseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(nanoseconds) / 1e6);
    return text;
}

// Formats one table line for a camera or for the total. The column widths and the two spaces
// before the latency must match the header in formatSummary, or the columns drift apart. The rate
// comes in as bytes per second and is printed in units of 1e6 bytes.
std::string row(const std::string& name, std::uint64_t received, std::uint64_t lost, const std::string& late,
                const std::string& dropped, double fps, double bytesPerSecond, const std::string& latency,
                std::size_t nameWidth) {
    char text[256];
    std::snprintf(text, sizeof text, "%-*s %8llu %6llu %6s %8s %9.1f %9.2f  %s\n", static_cast<int>(nameWidth),
                  name.c_str(), static_cast<unsigned long long>(received), static_cast<unsigned long long>(lost),
                  late.c_str(), dropped.c_str(), fps, bytesPerSecond / 1e6, latency.c_str());
    return text;
}

// Joins the percentiles in the order the header names them; when there is no summary to show, the
// whole cell is "-".
std::string latencyText(const std::vector<std::int64_t>& latenciesNs) {
    const auto summary = summarizeLatencies(latenciesNs);
    if (!summary) return "-";
    return milliseconds(summary->p50) + " / " + milliseconds(summary->p90) + " / " + milliseconds(summary->p99) +
           " / " + milliseconds(summary->max);
}

}  // namespace

std::string formatSummary(const GrabReport& report) {
    // Six is the length of the heading "camera", which also covers "total"; longer camera ids
    // widen the column for every row.
    std::size_t nameWidth = 6;
    for (const CameraReport& camera : report.cameras) nameWidth = std::max(nameWidth, camera.cameraId.size());

    std::string text;
    char header[256];
    std::snprintf(header, sizeof header, "%-*s %8s %6s %6s %8s %9s %9s  %s\n", static_cast<int>(nameWidth), "camera",
                  "frames", "lost", "late", "dropped", "fps", "MB/s", "latency ms p50 / p90 / p99 / max");
    text += header;

    std::uint64_t received = 0;
    std::uint64_t lost = 0;
    double fpsSum = 0.0;
    double bytesPerSecondSum = 0.0;
    // These start at 0 rather than empty because an empty total stays empty through the loop
    // below.
    std::optional<std::int64_t> late = 0;
    std::optional<std::int64_t> dropped = 0;
    std::vector<std::int64_t> latencies;
    for (const CameraReport& camera : report.cameras) {
        const double span = camera.lastArrivalSeconds - camera.firstArrivalSeconds;
        const double fps = framesPerSecond(camera.received, span);
        // The byte rate is the frame rate times the mean frame size, so both rates rest on the
        // same time span: 10 frames of 20000000 bytes in total at 30 fps give 60.00 MB/s. The
        // check for zero frames avoids 0/0.
        const double bytesPerFrame =
            camera.received > 0 ? static_cast<double>(camera.bytes) / static_cast<double>(camera.received) : 0.0;
        text += row(camera.cameraId, camera.received, camera.lost, count(camera.late), count(camera.dropped), fps,
                    fps * bytesPerFrame, latencyText(camera.latenciesNs), nameWidth);
        received += camera.received;
        lost += camera.lost;
        fpsSum += fps;
        bytesPerSecondSum += fps * bytesPerFrame;
        // One camera without a count makes the total unknown for good: 3, absent, 2 prints "-",
        // not a misleading 5.
        late = late && camera.late ? std::optional<std::int64_t>(*late + *camera.late) : std::nullopt;
        dropped = dropped && camera.dropped ? std::optional<std::int64_t>(*dropped + *camera.dropped) : std::nullopt;
        // Percentiles of separate cameras cannot be combined, so the raw values are pooled and
        // summarized again for the total row.
        latencies.insert(latencies.end(), camera.latenciesNs.begin(), camera.latenciesNs.end());
    }
    // With a single camera the total would only repeat its row.
    if (report.cameras.size() > 1) {
        // The cameras run side by side, so their rates add up.
        text += row("total", received, lost, count(late), count(dropped), fpsSum, bytesPerSecondSum,
                    latencyText(latencies), nameWidth);
    }

    char timing[128];
    std::snprintf(timing, sizeof timing, "grabbed %llu frames in %.3f s%s\n", static_cast<unsigned long long>(received),
                  report.elapsedSeconds, report.interrupted ? " (interrupted)" : "");
    text += timing;
    if (report.discarded) {
        text += "frames discarded (--discard): no files written\n";
    } else {
        text += "wrote " + std::to_string(report.filesWritten) + (report.filesWritten == 1 ? " file" : " files") +
                " to " + report.outputDir + "\n";
        if (report.writeFailures > 0) {
            text += std::to_string(report.writeFailures) + " frames not written; first: " + report.firstWriteFailure +
                    "\n";
        }
    }
    // Stands outside the discard branch, so these lines appear whether or not files were written.
    for (const CameraReport& camera : report.cameras) {
        if (camera.unwritable > 0) {
            text += std::to_string(camera.unwritable) + " frames of camera '" + camera.cameraId +
                    "' not stored; first: " + camera.firstUnwritable + "\n";
        }
    }
    return text;
}

}  // namespace OrvaneGrab
