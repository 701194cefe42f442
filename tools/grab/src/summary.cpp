// The printed summary of a grab: the per-camera table, its legend, the writer's pace and the files line,
// and the same figures as JSON for scripts.
#include "grab_report.h"

#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <cstdio>

#include "grab_statistics.h"

namespace OrvaneGrab {
namespace {

/// One row's figures, a camera's or the total's.
struct RowFigures {
    std::uint64_t received = 0;
    std::uint64_t lost = 0;
    // An empty value means that no figure exists, which differs from 0: it prints as "-" and
    // becomes null in JSON. The same holds for the optional fields below.
    std::optional<std::int64_t> late;
    std::optional<std::int64_t> dropped;
    std::optional<double> fps;             ///< nothing for fewer than two frames
    // Set only together with `fps`, from which it is derived.
    std::optional<double> bytesPerSecond;
    LatencyHistogram latencies;
    // Goes into the JSON only; the text summary reports these frames on lines of their own, taken
    // from the camera's report.
    std::uint64_t notStored = 0;
};

// Both summaries turn a camera's report into figures here, so the table and the JSON cannot
// disagree on how a rate is made.
RowFigures cameraFigures(const CameraReport& camera) {
    RowFigures figures;
    figures.received = camera.received;
    figures.lost = camera.lost;
    figures.late = camera.late;
    figures.dropped = camera.dropped;
    // Two frames that share one arrival time span no interval, so the strict comparison keeps a
    // zero span from being used for a rate.
    if (camera.received >= 2 && camera.lastArrivalSeconds > camera.firstArrivalSeconds) {
        const double fps = framesPerSecond(camera.received, camera.lastArrivalSeconds - camera.firstArrivalSeconds);
        figures.fps = fps;
        // Frame rate times the mean frame size: 25 frames of 50,000,000 bytes in all average
        // 2,000,000, so 10 fps gives 20,000,000 bytes per second.
        figures.bytesPerSecond = fps * static_cast<double>(camera.bytes) / static_cast<double>(camera.received);
    }
    figures.latencies = camera.latencies;
    figures.notStored = camera.unwritable;
    return figures;
}

// One missing operand makes the sum missing, because a partial total would pass for a complete
// one.
std::optional<std::int64_t> sum(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b) {
    return a && b ? std::optional<std::int64_t>(*a + *b) : std::nullopt;
}

RowFigures totalFigures(const std::vector<RowFigures>& cameras) {
    RowFigures total;
    // These two start at 0, not empty, because `sum` lets an empty value through to the end: one
    // camera without the figure leaves the total without it. The rates start empty instead, so
    // that a total in which no camera had a rate shows none.
    total.late = 0;
    total.dropped = 0;
    for (const RowFigures& camera : cameras) {
        total.received += camera.received;
        total.lost += camera.lost;
        total.late = sum(total.late, camera.late);
        total.dropped = sum(total.dropped, camera.dropped);
        // The cameras run side by side, so their rates add up; a camera without a rate adds none.
        if (camera.fps) total.fps = total.fps.value_or(0.0) + *camera.fps;
        if (camera.bytesPerSecond) total.bytesPerSecond = total.bytesPerSecond.value_or(0.0) + *camera.bytesPerSecond;
        // The total's percentiles come from the merged histogram, since percentiles of single
        // cameras can be neither added nor averaged into a correct one.
        total.latencies.merge(camera.latencies);
        total.notStored += camera.notStored;
    }
    return total;
}

std::string count(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string("-");
}

// Divides by `scale` before printing: 20,000,000 with scale 1e6 and 2 decimals gives "20.00".
std::string fixed(const std::optional<double>& value, double scale, int decimals) {
    if (!value) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, *value / scale);
    return text;
}

// 1,234,567 ns gives "1.235".
std::string milliseconds(std::int64_t nanoseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(nanoseconds) / 1e6);
    return text;
}

// The order of the four values must match the last column's heading in formatSummary.
std::string latencyText(const LatencyHistogram& latencies) {
    const auto summary = summarizeLatencies(latencies);
    if (!summary) return "-";
    return milliseconds(summary->p50) + " / " + milliseconds(summary->p90) + " / " + milliseconds(summary->p99) +
           " / " + milliseconds(summary->max);
}

// The column widths repeat those of the header in formatSummary, so a change to one needs the same
// change in the other. The temporary strings behind the c_str() calls live until the whole
// snprintf statement ends.
std::string row(const std::string& name, const RowFigures& figures, std::size_t nameWidth) {
    char text[256];
    std::snprintf(text, sizeof text, "%-*s %8llu %6llu %6s %8s %9s %9s  %s\n", static_cast<int>(nameWidth),
                  name.c_str(), static_cast<unsigned long long>(figures.received),
                  static_cast<unsigned long long>(figures.lost), count(figures.late).c_str(),
                  count(figures.dropped).c_str(), fixed(figures.fps, 1.0, 1).c_str(),
                  fixed(figures.bytesPerSecond, 1e6, 2).c_str(), latencyText(figures.latencies).c_str());
    return text;
}

// A default-constructed Json::Value is null, so a missing figure stays distinct from a counted 0.
Json::Value jsonCount(const std::optional<std::int64_t>& value) {
    return value ? Json::Value(static_cast<Json::Int64>(*value)) : Json::Value();
}

Json::Value jsonNumber(const std::optional<double>& value) { return value ? Json::Value(*value) : Json::Value(); }

// Cameras and the total share this function and so carry the same keys. Values stay unscaled, in
// bytes and nanoseconds, where the table shows MB and milliseconds.
Json::Value jsonFigures(const RowFigures& figures) {
    Json::Value object(Json::objectValue);
    // The casts name jsoncpp's own 64-bit types, which picks one constructor whatever the standard
    // integer types are on the platform.
    object["frames"] = static_cast<Json::UInt64>(figures.received);
    object["lost"] = static_cast<Json::UInt64>(figures.lost);
    object["late"] = jsonCount(figures.late);
    object["dropped"] = jsonCount(figures.dropped);
    object["fps"] = jsonNumber(figures.fps);
    object["bytesPerSecond"] = jsonNumber(figures.bytesPerSecond);
    const auto latency = summarizeLatencies(figures.latencies);
    if (latency) {
        // Indexing creates the member, and the reference then fills it in place.
        Json::Value& percentiles = object["latencyNs"];
        percentiles["p50"] = static_cast<Json::Int64>(latency->p50);
        percentiles["p90"] = static_cast<Json::Int64>(latency->p90);
        percentiles["p99"] = static_cast<Json::Int64>(latency->p99);
        percentiles["max"] = static_cast<Json::Int64>(latency->max);
    } else {
        // The key is written even without latencies, so a script finds it in every entry.
        object["latencyNs"] = Json::Value();
    }
    object["notStored"] = static_cast<Json::UInt64>(figures.notStored);
    return object;
}

}  // namespace

std::string formatSummary(const GrabReport& report) {
    // The width of the heading "camera", the least the first column needs; longer camera ids widen
    // it for all rows.
    std::size_t nameWidth = 6;
    for (const CameraReport& camera : report.cameras) nameWidth = std::max(nameWidth, camera.cameraId.size());

    std::string text;
    char header[256];
    std::snprintf(header, sizeof header, "%-*s %8s %6s %6s %8s %9s %9s  %s\n", static_cast<int>(nameWidth), "camera",
                  "frames", "lost", "late", "dropped", "fps", "MB/s", "latency ms p50 / p90 / p99 / max");
    text += header;

    std::vector<RowFigures> figures;
    for (const CameraReport& camera : report.cameras) {
        // The figures are kept as well as printed, because the total is computed from them after
        // the loop.
        figures.push_back(cameraFigures(camera));
        text += row(camera.cameraId, figures.back(), nameWidth);
    }
    // Needed even for a single camera, whose total row would only repeat its own: the timing line
    // below takes its frame count from here.
    const RowFigures total = totalFigures(figures);
    if (report.cameras.size() > 1) text += row("total", total, nameWidth);
    text += "(lost: frame numbers that never arrived, dropped ones included; late: frame times the camera skipped "
            "because frames were taken too slowly; dropped: frames the runner made but did not deliver; latency: "
            "from the frame's timestampNs (when a virtual camera made it, when a GenICam camera's frame was "
            "received whole) to its arrival in the tool's handler; -: no figure)\n";

    char timing[128];
    std::snprintf(timing, sizeof timing, "grabbed %llu frames in %.3f s%s\n",
                  static_cast<unsigned long long>(total.received), report.elapsedSeconds,
                  report.interrupted ? " (interrupted)" : "");
    text += timing;
    if (report.writerWaits > 0) {
        char behind[256];
        std::snprintf(behind, sizeof behind,
                      "the writer could not keep up with the cameras: %llu frames waited %.3f s in all for a free "
                      "buffer, which slowed the cameras (--buffers, a faster format or --discard help)\n",
                      static_cast<unsigned long long>(report.writerWaits), report.writerWaitSeconds);
        text += behind;
    }
    // A discarding run has no folder or write failures to report. The lines on frames not stored
    // and on camera failures follow in either case.
    if (report.discarded) {
        text += "frames discarded (--discard): no files written\n";
    } else {
        if (report.outputDirRemoved) {
            text += "wrote no files; removed the empty output folder " + report.outputDir + "\n";
        } else {
            text += "wrote " + std::to_string(report.filesWritten) + (report.filesWritten == 1 ? " file" : " files") +
                    " to " + report.outputDir + "\n";
        }
        if (report.writeFailures > 0) {
            text += std::to_string(report.writeFailures) + " frames not written; first: " + report.firstWriteFailure +
                    "\n";
        }
    }
    // Two separate loops group the lines by kind: the frames not stored of every camera come
    // first, then the failures.
    for (const CameraReport& camera : report.cameras) {
        if (camera.unwritable > 0) {
            text += std::to_string(camera.unwritable) + " frames of camera '" + camera.cameraId +
                    "' not stored; first: " + camera.firstUnwritable + "\n";
        }
    }
    for (const CameraReport& camera : report.cameras) {
        if (!camera.failure.empty()) text += "camera '" + camera.cameraId + "': " + camera.failure + "\n";
    }
    return text;
}

std::string formatJsonSummary(const GrabReport& report) {
    Json::Value document(Json::objectValue);
    document["version"] = 1;
    Json::Value& cameras = document["cameras"] = Json::Value(Json::arrayValue);
    std::vector<RowFigures> figures;
    for (const CameraReport& camera : report.cameras) {
        figures.push_back(cameraFigures(camera));
        // Starts from the shared figures and adds the keys that only a camera has, so the total
        // below lacks them.
        Json::Value entry = jsonFigures(figures.back());
        entry["id"] = camera.cameraId;
        // An empty text means there is nothing to tell and becomes null, as it does for the
        // failure texts.
        entry["acquisition"] = camera.acquisition.empty() ? Json::Value() : Json::Value(camera.acquisition);
        entry["failure"] = camera.failure.empty() ? Json::Value() : Json::Value(camera.failure);
        cameras.append(entry);
    }
    // Present for any number of cameras, unlike the table's total row, which needs at least two.
    document["total"] = jsonFigures(totalFigures(figures));
    document["elapsedSeconds"] = report.elapsedSeconds;
    document["interrupted"] = report.interrupted;
    document["discarded"] = report.discarded;
    // Null when frames were discarded. A folder that was removed is still named here, and the next
    // key tells that it is gone.
    document["outputFolder"] = report.discarded ? Json::Value() : Json::Value(report.outputDir);
    document["outputFolderRemoved"] = report.outputDirRemoved;
    document["filesWritten"] = static_cast<Json::UInt64>(report.filesWritten);
    document["writeFailures"] = static_cast<Json::UInt64>(report.writeFailures);
    document["firstWriteFailure"] =
        report.firstWriteFailure.empty() ? Json::Value() : Json::Value(report.firstWriteFailure);
    document["writerWaits"] = static_cast<Json::UInt64>(report.writerWaits);
    document["writerWaitSeconds"] = report.writerWaitSeconds;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    // writeString ends without a line break, so one is added.
    return Json::writeString(builder, document) + "\n";
}

}  // namespace OrvaneGrab
