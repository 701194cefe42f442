// One grab from start to summary numbers: the facade driven the way an application drives it, with the
// main thread pacing the triggers and watching for the end while the runner's threads deliver frames.
#include "grab_session.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

#include "camera_selection.h"
#include "file_name_pattern.h"
#include "frame_receiver.h"
#include "frame_sink.h"
#include "png_writer.h"
#include "progress_bar.h"
#include "runner_connection.h"
#include "tool_error.h"

namespace OrvaneGrab {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto PollInterval = std::chrono::milliseconds(2);
constexpr auto SettingsPollInterval = std::chrono::milliseconds(200);
// Triggers sent ahead of the frames that came back; more would only queue up in the runner.
constexpr std::uint64_t MaxOutstandingTriggers = 2;
// Frame counts up to this are checked for existing files before the grab starts; larger ones only as
// each file is created.
constexpr std::uint32_t EarlyExistenceCheckLimit = 100000;
// A trigger whose frame did not come (dropped, or a pulse the camera missed) must not stall the grab.
constexpr auto TriggerStall = std::chrono::seconds(1);

/// Creates the folder if needed and proves it writable by making and removing a file in it; returns its
/// absolute path.
std::string prepareOutputFolder(const std::string& folder) {
    const std::filesystem::path path(folder);
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) throw ToolError("cannot create output folder '" + folder + "': " + error.message());
    if (!std::filesystem::is_directory(path, error)) {
        throw ToolError("output folder '" + folder + "' exists and is not a folder");
    }
    std::string probe = (path / ".orvane_grab_probe_XXXXXX").string();
    const int descriptor = mkstemp(probe.data());
    if (descriptor < 0) {
        throw ToolError("cannot write to output folder '" + folder + "': " + std::strerror(errno));
    }
    close(descriptor);
    unlink(probe.c_str());
    return std::filesystem::absolute(path, error).lexically_normal().string();
}

/// Returns the camera's settings document, or a null document when the text is not JSON.
Json::Value cameraSettings(OrvaneIFCli::OrvaneIFCli& facade, const std::string& cameraId) {
    const std::string text = facade.getCameraSetting(managed(cameraId)).toUtf8();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    if (!reader->parse(text.data(), text.data() + text.size(), &document, nullptr)) return Json::Value();
    return document;
}

/// Returns false when the settings say the camera stopped grabbing; true when they say it grabs or do
/// not say (a runner without the key).
bool stillGrabbing(OrvaneIFCli::OrvaneIFCli& facade, const std::string& cameraId) {
    const Json::Value settings = cameraSettings(facade, cameraId);
    if (!settings.isObject() || !settings["grabbing"].isBool()) return true;
    return settings["grabbing"].asBool();
}

std::optional<std::int64_t> statsCount(const Json::Value& settings, const char* key) {
    if (!settings.isObject() || !settings["stats"].isObject()) return std::nullopt;
    const Json::Value& value = settings["stats"][key];
    if (!value.isIntegral()) return std::nullopt;
    return value.asInt64();
}

/// One camera's acquisition as the main thread follows it.
struct CameraRun {
    std::string id;
    OrvaneIFCli::RunMode mode = OrvaneIFCli::RunMode::CONTINUOUS;
    bool finished = false;  ///< delivered its frames, or the runner says it stopped by itself
    std::uint64_t triggersSent = 0;
    std::uint64_t receivedAtLastCheck = 0;
    Clock::time_point nextTrigger;
    Clock::time_point lastChange;  ///< the last trigger sent or frame received
};

void applySettings(OrvaneIFCli::OrvaneIFCli& facade, const GrabOptions& options, CameraRun& camera) {
    const System::String id = managed(camera.id);
    if (options.exposure) checkResult(facade.setExposure(id, *options.exposure), "setExposure", camera.id);
    if (options.gain) checkResult(facade.setGain(id, *options.gain), "setGain", camera.id);
    if (options.mode) checkResult(facade.changeRunMode(id, *options.mode), "changeRunMode", camera.id);
    camera.mode = facade.getRunMode(id);
}

void trigger(OrvaneIFCli::OrvaneIFCli& facade, const CameraRun& camera) {
    const System::String id = managed(camera.id);
    if (camera.mode == OrvaneIFCli::RunMode::SW_TRIGGER) {
        checkResult(facade.swtrigger(id), "swtrigger", camera.id);
    } else {
        checkResult(facade.hookCommand(id, managed(R"({"command":"trigger"})")), "hookCommand trigger", camera.id);
    }
}

bool triggeredByTool(OrvaneIFCli::RunMode mode) {
    return mode == OrvaneIFCli::RunMode::SW_TRIGGER || mode == OrvaneIFCli::RunMode::HW_TRIGGER;
}

/// Throws ToolError naming the first file of the grab that already exists. Failing before the grab leaves
/// nothing half done; creating each file exclusively still guards against files that appear meanwhile.
void refuseExistingFiles(const GrabOptions& options, const FileNamePattern& pattern,
                         const std::vector<CameraRun>& cameras) {
    for (const CameraRun& camera : cameras) {
        for (std::uint32_t frame = 0; frame < options.frames; ++frame) {
            const auto path = std::filesystem::path(options.outputDir) / pattern.fileName(camera.id, options.scanId, frame);
            std::error_code error;
            if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
                throw ToolError("file '" + path.string() + "' already exists (use --overwrite to replace it)");
            }
        }
    }
}

/// Returns a sink that writes each frame as a PNG file into the output folder.
std::unique_ptr<FrameSink> makePngSink(const GrabOptions& options, const FileNamePattern& pattern) {
    const ExistingFile existing = options.overwrite ? ExistingFile::Replace : ExistingFile::Refuse;
    return std::make_unique<FrameSink>(
        options.bufferCount,
        [folder = std::filesystem::path(options.outputDir), pattern, existing](const StoredFrame& frame) {
            const auto path = folder / pattern.fileName(frame.cameraId, frame.scanId, frame.frameSeq);
            try {
                writePng(path, frame.layout, frame.pixels.data(), existing);
            } catch (const FileExistsError& error) {
                throw FileExistsError(std::string(error.what()) + " (use --overwrite to replace it)");
            }
        });
}

/// Follows the started acquisitions on the main thread until every camera delivered its frames, the
/// duration passed or an interrupt came: sends the triggers of triggered cameras and draws the progress.
/// Returns true when interrupted.
bool followGrab(OrvaneIFCli::OrvaneIFCli& facade, const GrabOptions& options, const FrameReceiver& receiver,
                std::vector<CameraRun>& cameras, Clock::time_point start, const InterruptWatch& interrupt) {
    const bool byDuration = options.durationSeconds.has_value();
    const std::uint64_t target = byDuration ? 0 : options.frames;
    ProgressBar progress(options.progress, target * cameras.size(), byDuration ? *options.durationSeconds : 0.0);
    const auto triggerInterval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / options.triggerRate));
    Clock::time_point nextSettingsPoll = start + SettingsPollInterval;
    for (;;) {
        if (interrupt.requested()) return true;
        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        if (byDuration && elapsed >= *options.durationSeconds) return false;
        const bool pollSettings = now >= nextSettingsPoll;
        if (pollSettings) nextSettingsPoll = now + SettingsPollInterval;

        bool allFinished = !byDuration;
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            CameraRun& camera = cameras[i];
            const CameraProgress reached = receiver.progress(i);
            if (reached.received != camera.receivedAtLastCheck) {
                camera.receivedAtLastCheck = reached.received;
                camera.lastChange = now;
            }
            if (!byDuration && !camera.finished) {
                // The frame number, not the count, decides: frames the runner dropped never arrive.
                camera.finished = reached.nextFrameSeq >= target || (pollSettings && !stillGrabbing(facade, camera.id));
            }
            if (!camera.finished) allFinished = false;
            if (camera.finished || !triggeredByTool(camera.mode) || now < camera.nextTrigger) continue;
            const bool inBudget = byDuration || camera.triggersSent < target;
            const bool roomAhead = camera.triggersSent < reached.received + MaxOutstandingTriggers;
            const bool stalled = now - camera.lastChange >= TriggerStall;
            if ((inBudget && roomAhead) || stalled) {
                trigger(facade, camera);
                ++camera.triggersSent;
                camera.lastChange = now;
                // Paced from the schedule, but never in a burst to catch up after a slow spell.
                camera.nextTrigger = std::max(camera.nextTrigger + triggerInterval, now);
            }
        }
        if (allFinished) return false;
        progress.update(receiver.totalReceived(), elapsed);
        std::this_thread::sleep_for(PollInterval);
    }
}

CameraReport reportCamera(OrvaneIFCli::OrvaneIFCli& facade, const std::string& cameraId, CameraTally tally) {
    const Json::Value settings = cameraSettings(facade, cameraId);
    CameraReport camera;
    camera.cameraId = cameraId;
    camera.received = tally.received;
    camera.lost = tally.lost;
    camera.late = statsCount(settings, "late");
    camera.dropped = statsCount(settings, "dropped");
    camera.bytes = tally.bytes;
    camera.unwritable = tally.unwritable;
    camera.firstUnwritable = std::move(tally.firstUnwritable);
    camera.firstArrivalSeconds = tally.firstArrivalSeconds;
    camera.lastArrivalSeconds = tally.lastArrivalSeconds;
    camera.latenciesNs = std::move(tally.latenciesNs);
    return camera;
}

}  // namespace

GrabReport runGrab(const GrabOptions& options, const InterruptWatch& interrupt) {
    const FileNamePattern pattern(options.namePattern);
    const bool byDuration = options.durationSeconds.has_value();
    GrabReport report;
    report.discarded = options.discard;

    // Declared before the connection so that it is destroyed after it: the runner is gone, and no
    // callback can submit a frame, before the writer is stopped.
    std::unique_ptr<FrameSink> sink;
    const auto receiver = std::make_shared<FrameReceiver>();
    RunnerConnection connection(options.runnerName, receiver);
    OrvaneIFCli::OrvaneIFCli& facade = connection.facade();
    connection.connect(options.configText);

    std::vector<CameraRun> cameras;
    const std::vector<std::string> ids = selectCameras(connection.cameraIds(), options.cameraIds);
    for (const std::string& id : ids) {
        cameras.emplace_back();
        cameras.back().id = id;
    }

    if (!options.discard) {
        if (cameras.size() > 1 && !pattern.namesCameras()) {
            throw ToolError("file-name pattern '" + options.namePattern + "' needs {camera} for several cameras");
        }
        if ((byDuration || options.frames > 1) && !pattern.namesFrames()) {
            throw ToolError("file-name pattern '" + options.namePattern + "' needs {frame} for several frames");
        }
        report.outputDir = prepareOutputFolder(options.outputDir);
        if (!options.overwrite && !byDuration && options.frames <= EarlyExistenceCheckLimit) {
            refuseExistingFiles(options, pattern, cameras);
        }
        sink = makePngSink(options, pattern);
    }

    for (CameraRun& camera : cameras) {
        applySettings(facade, options, camera);
        checkResult(facade.prepareGrab(managed(camera.id), managed("{}")), "prepareGrab", camera.id);
    }

    const Clock::time_point start = Clock::now();
    receiver->begin(ids, sink.get(), start);
    for (CameraRun& camera : cameras) {
        checkResult(facade.startGrab(managed(camera.id), options.scanId, byDuration ? 0u : options.frames,
                                     managed("{}")),
                    "startGrab", camera.id);
        camera.nextTrigger = camera.lastChange = Clock::now();
    }
    report.interrupted = followGrab(facade, options, *receiver, cameras, start, interrupt);

    for (CameraRun& camera : cameras) {
        const std::int32_t result = facade.stopGrab(managed(camera.id));
        // A camera that ended its acquisition by itself may answer that there is nothing to stop.
        if (result < 0 && !camera.finished && (byDuration || stillGrabbing(facade, camera.id))) {
            checkResult(result, "stopGrab", camera.id);
        }
    }
    report.elapsedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Every camera is stopped, so the tallies are final.
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        report.cameras.push_back(reportCamera(facade, cameras[i].id, receiver->tally(i)));
    }

    connection.close();
    if (sink) {
        sink->finish();
        const SinkReport written = sink->report();
        report.filesWritten = written.written;
        report.writeFailures = written.failed;
        report.firstWriteFailure = written.firstFailure;
    }
    return report;
}

}  // namespace OrvaneGrab
