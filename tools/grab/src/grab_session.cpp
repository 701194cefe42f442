// One grab from start to summary numbers: the facade driven the way an application drives it, with the
// main thread pacing the triggers and watching for the end while the runner's threads deliver frames.
#include "grab_session.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "orvane/client/acquisition_account.h"
#include "orvane/client/camera_settings.h"
#include "orvane/client/runner_session.h"

#include "configured_run_modes.h"
#include "file_name_pattern.h"
#include "frame_receiver.h"
#include "frame_sink.h"
#include "image_format.h"
#include "image_writer.h"
#include "output_folder.h"
#include "progress_bar.h"
#include "tool_error.h"

namespace OrvaneGrab {
namespace {

using OrvaneClient::cameraSubject;
using OrvaneClient::checkResult;
using OrvaneClient::managed;
using OrvaneClient::RunnerSession;
using Clock = std::chrono::steady_clock;

// The longest the main thread sleeps. A signal wakes it through the interrupt watch; where the watch
// cannot (no pipe), the flag is looked at every 20 ms. Frames wake it only when a camera reaches its
// target or a triggered camera delivers. Each wake-up costs CPU that a grab of hundreds of frames a
// second feels, so the sleep is long when nothing else needs the thread.
constexpr auto InterruptCheckInterval = std::chrono::milliseconds(20);
constexpr auto WokenBySignalInterval = std::chrono::milliseconds(1000);

/// Has the interrupt watch wake the follower while it lives.
class InterruptWake {
public:
    InterruptWake(const InterruptWatch& interrupt, FrameReceiver& receiver)
        : mInterrupt(interrupt), mActive(interrupt.setWake([&receiver] { receiver.interruptWait(); })) {}
    ~InterruptWake() {
        if (mActive) (void)mInterrupt.setWake({});
    }
    InterruptWake(const InterruptWake&) = delete;
    InterruptWake& operator=(const InterruptWake&) = delete;

    /// Tells whether a signal wakes the follower.
    [[nodiscard]] bool active() const noexcept { return mActive; }

private:
    const InterruptWatch& mInterrupt;
    const bool mActive;
};
constexpr auto SettingsPollInterval = std::chrono::milliseconds(200);
// Triggers sent ahead of the frames that came back; more would only queue up in the runner.
constexpr std::uint64_t MaxOutstandingTriggers = 2;
// Frame counts up to this are checked for existing files before the grab starts; larger ones only as
// each file is created.
constexpr std::uint32_t EarlyExistenceCheckLimit = 100000;
// A trigger whose frame did not come (dropped, or a pulse the camera missed) must not stall the grab.
constexpr auto TriggerStall = std::chrono::seconds(1);

/// Returns false when the settings say the camera stopped grabbing; true when they say it grabs or do
/// not say (a runner without the key).
bool stillGrabbing(OrvaneIFCli::OrvaneIFCli& facade, const std::string& cameraId) {
    return OrvaneClient::grabbingState(OrvaneClient::cameraSettings(facade, cameraId)).value_or(true);
}

/// Tells whether the runner's account says the acquisition will deliver no more frames: it ended, was
/// stopped, its device vanished, or it is silent (which is an error, not a wait).
bool overByAccount(const OrvaneClient::AcquisitionAccount& account) {
    return account.state != OrvaneClient::AcquisitionState::Grabbing &&
           account.state != OrvaneClient::AcquisitionState::Unknown;
}

/// One camera's acquisition as the main thread follows it.
struct CameraRun {
    std::string id;
    OrvaneIFCli::RunMode mode = OrvaneIFCli::RunMode::CONTINUOUS;
    bool finished = false;  ///< delivered its frames, or the runner says it will deliver no more
    OrvaneClient::AcquisitionAccount account;  ///< what the runner said when it ended the camera
    std::uint64_t triggersSent = 0;
    std::uint64_t receivedAtLastCheck = 0;
    Clock::time_point nextTrigger;
    Clock::time_point lastChange;  ///< the last trigger sent or frame received
};

void applySettings(RunnerSession& session, const GrabOptions& options, CameraRun& camera) {
    OrvaneIFCli::OrvaneIFCli& facade = session.facade();
    const System::String id = managed(camera.id);
    if (options.exposure) session.checked("setExposure", camera.id, [&] { return facade.setExposure(id, *options.exposure); });
    if (options.gain) session.checked("setGain", camera.id, [&] { return facade.setGain(id, *options.gain); });
    if (options.mode) session.checked("changeRunMode", camera.id, [&] { return facade.changeRunMode(id, *options.mode); });
    if (options.frameRate) {
        Json::Value change(Json::objectValue);
        change["frameRate"] = *options.frameRate;
        const std::string text = Json::writeString(Json::StreamWriterBuilder(), change);
        session.checked("setCameraSetting frameRate", camera.id, [&] { return facade.setCameraSetting(id, managed(text)); });
    }
    camera.mode = facade.getRunMode(id);
}

void trigger(OrvaneIFCli::OrvaneIFCli& facade, const CameraRun& camera) {
    const System::String id = managed(camera.id);
    if (camera.mode == OrvaneIFCli::RunMode::SW_TRIGGER) {
        checkResult(facade.swtrigger(id), "swtrigger", cameraSubject(camera.id));
    } else {
        checkResult(facade.hookCommand(id, managed(R"({"command":"trigger"})")), "hookCommand trigger",
                    cameraSubject(camera.id));
    }
}

bool triggeredByTool(OrvaneIFCli::RunMode mode) {
    return mode == OrvaneIFCli::RunMode::SW_TRIGGER || mode == OrvaneIFCli::RunMode::HW_TRIGGER;
}

/// Throws ToolError naming the first file of the grab that already exists. Failing before the grab leaves
/// nothing half done; renaming each file into place without replacing still guards against files that
/// appear meanwhile.
void refuseExistingFiles(const GrabOptions& options, const FileNamePattern& pattern, ImageFormat format,
                         const std::vector<CameraRun>& cameras) {
    for (const CameraRun& camera : cameras) {
        for (std::uint32_t frame = 0; frame < options.frames; ++frame) {
            const auto path = std::filesystem::path(options.outputDir) / pattern.fileName(camera.id, options.scanId, frame);
            for (const std::filesystem::path& file : writtenFiles(path, format)) {
                try {
                    refuseExisting(file);
                } catch (const FileExistsError& error) {
                    throw ToolError(std::string(error.what()) + " (use --overwrite to replace it)");
                }
            }
        }
    }
}

/// Throws ToolError when the settings say the camera's frames do not fit `format` (three channels for a
/// .pgm name): better before the grab than for every frame. Runners whose settings do not say are
/// checked frame by frame as they write.
void refuseUnfitFormat(const Json::Value& settings, const std::string& cameraId, ImageFormat format,
                       const std::string& namePattern) {
    if (!settings.isObject() || !settings["channels"].isUInt()) return;
    // Only the channels: the depth of the settings may be the sensor's rather than the frames'.
    const FrameLayout layout{1, 1, settings["channels"].asUInt(), 8};
    const std::string reason = unfitReason(format, layout);
    if (!reason.empty()) {
        throw ToolError("camera '" + cameraId + "' gives " + OrvaneClient::channelCountText(layout.channels) + ", which '" +
                        namePattern + "' cannot hold: " + reason);
    }
}

/// Returns a sink that writes each frame into the output folder in the format of its name, with the
/// significant bits of each camera in `depths`.
std::unique_ptr<FrameSink> makeImageSink(const GrabOptions& options, const FileNamePattern& pattern, ImageFormat format,
                                         std::map<std::string, SampleDepth> depths) {
    const ExistingFile existing = options.overwrite ? ExistingFile::Replace : ExistingFile::Refuse;
    return std::make_unique<FrameSink>(
        options.bufferCount, [folder = std::filesystem::path(options.outputDir), pattern, format, existing,
                              depths = std::move(depths)](const StoredFrame& frame) {
            const auto path = folder / pattern.fileName(frame.cameraId, frame.scanId, frame.frameSeq);
            const auto found = depths.find(frame.cameraId);
            try {
                writeImage(path, format, frame.layout, frame.pixels.data(),
                           found != depths.end() ? found->second : SampleDepth{}, existing);
            } catch (const FileExistsError& error) {
                throw FileExistsError(std::string(error.what()) + " (use --overwrite to replace it)");
            }
        });
}

/// Follows the started acquisitions on the main thread until every camera delivered its frames, the
/// duration passed or an interrupt came: sends the triggers of triggered cameras and draws the progress.
/// Returns true when interrupted.
bool followGrab(OrvaneIFCli::OrvaneIFCli& facade, const GrabOptions& options, FrameReceiver& receiver,
                std::vector<CameraRun>& cameras, Clock::time_point start, const InterruptWatch& interrupt) {
    const bool byDuration = options.durationSeconds.has_value();
    // Without a frame target: a duration, or until interrupted.
    const bool openEnded = byDuration || options.forever;
    const std::uint64_t target = openEnded ? 0 : options.frames;
    ProgressBar progress(options.progress, target * cameras.size(), byDuration ? *options.durationSeconds : 0.0);
    const auto triggerInterval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / options.triggerRate));
    Clock::time_point nextSettingsPoll = start + SettingsPollInterval;
    std::vector<FrameWake> wakes(cameras.size());
    const InterruptWake interruptWake(interrupt, receiver);
    // A bar on the terminal is redrawn ten times a second.
    const auto longestSleep = interruptWake.active() && !progress.drawn() ? Clock::duration(WokenBySignalInterval)
                              : interruptWake.active()                    ? Clock::duration(std::chrono::milliseconds(100))
                                                                          : Clock::duration(InterruptCheckInterval);
    Clock::time_point nextRateLine = start + std::chrono::seconds(1);
    std::uint64_t receivedAtRateLine = 0;
    for (;;) {
        if (interrupt.requested()) return true;
        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        if (byDuration && elapsed >= *options.durationSeconds) return false;
        if (options.rateLines && now >= nextRateLine) {
            // Flushed at once: a script reading the pipe samples the process at the moment the line comes.
            const std::uint64_t received = receiver.totalReceived();
            std::printf("%llu frames/s\n", static_cast<unsigned long long>(received - receivedAtRateLine));
            std::fflush(stdout);
            receivedAtRateLine = received;
            nextRateLine += std::chrono::seconds(1);
        }
        const bool pollSettings = now >= nextSettingsPoll;
        if (pollSettings) nextSettingsPoll = now + SettingsPollInterval;

        // An open-ended grab ends too once no camera is left (each lost, silent or stopped elsewhere).
        bool allFinished = true;
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            CameraRun& camera = cameras[i];
            const CameraProgress reached = receiver.progress(i);
            if (reached.received != camera.receivedAtLastCheck) {
                camera.receivedAtLastCheck = reached.received;
                camera.lastChange = now;
            }
            if (!camera.finished) {
                // The frame number, not the count, decides: frames the runner dropped never arrive. The
                // runner is asked what became of the acquisition only once the camera has gone quiet: for
                // a network camera each settings document is a round of reads from the device.
                const bool quiet = now - camera.lastChange >= SettingsPollInterval;
                if (!openEnded && reached.nextFrameSeq >= target) {
                    camera.finished = true;
                } else if (pollSettings && quiet) {
                    OrvaneClient::AcquisitionAccount account = OrvaneClient::acquisitionOf(facade, camera.id);
                    if (overByAccount(account)) {
                        camera.finished = true;
                        camera.account = std::move(account);
                    }
                }
            }
            if (!camera.finished) allFinished = false;
            if (camera.finished || !triggeredByTool(camera.mode) || now < camera.nextTrigger) continue;
            const bool inBudget = openEnded || camera.triggersSent < target;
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
        progress.update(receiver.totalReceived(), receiver.totalLost(), elapsed);

        // Sleep until the next thing to do: a trigger, a stalled trigger, the settings poll, the end of
        // the duration, or the frames that finish a camera or make room for its next trigger.
        Clock::time_point deadline = now + longestSleep;
        if (byDuration) {
            deadline = std::min(deadline, start + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(*options.durationSeconds)));
        }
        if (options.rateLines) deadline = std::min(deadline, nextRateLine);
        bool anyUnfinished = false;
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            const CameraRun& camera = cameras[i];
            wakes[i] = FrameWake{};
            if (camera.finished) continue;
            anyUnfinished = true;
            if (!openEnded) wakes[i].nextFrameSeq = target;
            if (!triggeredByTool(camera.mode)) continue;
            wakes[i].received = camera.receivedAtLastCheck + 1;
            const bool inBudget = openEnded || camera.triggersSent < target;
            const bool roomAhead = camera.triggersSent < camera.receivedAtLastCheck + MaxOutstandingTriggers;
            // Due now or later, or (with no room ahead) when it would count as stalled.
            const Clock::time_point due = inBudget && roomAhead ? camera.nextTrigger
                                                                : std::max(camera.nextTrigger, camera.lastChange + TriggerStall);
            deadline = std::min(deadline, std::max(due, now));
        }
        if (anyUnfinished) deadline = std::min(deadline, nextSettingsPoll);
        receiver.waitForFrames(wakes, deadline);
    }
}

CameraReport reportCamera(OrvaneIFCli::OrvaneIFCli& facade, const std::string& cameraId, CameraTally tally,
                          const OrvaneClient::AcquisitionAccount& ended) {
    const Json::Value settings = OrvaneClient::cameraSettings(facade, cameraId);
    CameraReport camera;
    // The account that ended the camera, or the runner's now (after the stop) for one that ended otherwise.
    const OrvaneClient::AcquisitionAccount account =
        ended.state != OrvaneClient::AcquisitionState::Unknown ? ended : OrvaneClient::acquisitionAccount(settings);
    if (account.state != OrvaneClient::AcquisitionState::Unknown) camera.acquisition = OrvaneClient::stateName(account.state);
    camera.failure = OrvaneClient::failureText(account);
    camera.cameraId = cameraId;
    camera.received = tally.received;
    camera.lost = tally.lost;
    camera.late = OrvaneClient::statsCount(settings, "late");
    camera.dropped = OrvaneClient::statsCount(settings, "dropped");
    camera.bytes = tally.bytes;
    camera.unwritable = tally.unwritable;
    camera.firstUnwritable = std::move(tally.firstUnwritable);
    camera.firstArrivalSeconds = tally.firstArrivalSeconds;
    camera.lastArrivalSeconds = tally.lastArrivalSeconds;
    camera.latencies = tally.latencies;
    return camera;
}

}  // namespace

GrabReport runGrab(const GrabOptions& options, const InterruptWatch& interrupt) {
    const FileNamePattern pattern(options.namePattern);
    const bool openEnded = options.durationSeconds.has_value() || options.forever;
    GrabReport report;
    report.discarded = options.discard;

    // Declared before the connection so that it is destroyed after it: the runner is gone, and no
    // callback can submit a frame, before the writer is stopped.
    std::unique_ptr<OutputFolder> folder;
    std::unique_ptr<FrameSink> sink;
    const auto receiver = std::make_shared<FrameReceiver>();
    RunnerSession session(options.runnerName, receiver);
    OrvaneIFCli::OrvaneIFCli& facade = session.facade();
    connectWithRunModes(session, options.configText, options.configOrigin);

    std::vector<CameraRun> cameras;
    const std::vector<std::string> ids = session.selectCameras(options.cameraIds);
    for (const std::string& id : ids) {
        cameras.emplace_back();
        cameras.back().id = id;
    }

    if (!options.discard) {
        if (cameras.size() > 1 && !pattern.namesCameras()) {
            throw ToolError("file-name pattern '" + options.namePattern + "' needs {camera} for several cameras");
        }
        if ((openEnded || options.frames > 1) && !pattern.namesFrames()) {
            throw ToolError("file-name pattern '" + options.namePattern + "' needs {frame} for several frames");
        }
        const ImageFormat format = imageFormatOf(options.namePattern);
        std::map<std::string, SampleDepth> depths;
        for (const CameraRun& camera : cameras) {
            const Json::Value settings = session.settings(camera.id);
            refuseUnfitFormat(settings, camera.id, format, options.namePattern);
            SampleDepth& depth = depths[camera.id];
            depth.fullRange = options.fullRange;
            if (settings.isObject() && settings["sensorBits"].isUInt()) depth.significantBits = settings["sensorBits"].asUInt();
            // A camera's BGR pixel format (GenICam's BGR8): the files hold R, G, B as every format expects.
            depth.blueFirst = settings.isObject() && settings["pixelFormat"].isString() &&
                              settings["pixelFormat"].asString().rfind("BGR", 0) == 0;
        }
        folder = std::make_unique<OutputFolder>(options.outputDir);
        report.outputDir = folder->path();
        if (!options.overwrite && !openEnded && options.frames <= EarlyExistenceCheckLimit) {
            refuseExistingFiles(options, pattern, format, cameras);
        }
        sink = makeImageSink(options, pattern, format, std::move(depths));
    }

    for (CameraRun& camera : cameras) {
        applySettings(session, options, camera);
        session.checked("prepareGrab", camera.id, [&] { return facade.prepareGrab(managed(camera.id), managed("{}")); });
    }

    const Clock::time_point start = Clock::now();
    receiver->begin(ids, sink.get(), start);
    for (CameraRun& camera : cameras) {
        session.checked("startGrab", camera.id, [&] {
            return facade.startGrab(managed(camera.id), options.scanId, openEnded ? 0u : options.frames, managed("{}"));
        });
        camera.nextTrigger = camera.lastChange = Clock::now();
    }
    report.interrupted = followGrab(facade, options, *receiver, cameras, start, interrupt);

    for (CameraRun& camera : cameras) {
        const std::int32_t result = facade.stopGrab(managed(camera.id));
        // A camera that ended its acquisition by itself may answer that there is nothing to stop.
        if (result < 0 && !camera.finished && (openEnded || stillGrabbing(facade, camera.id))) {
            checkResult(result, "stopGrab", cameraSubject(camera.id));
        }
    }
    report.elapsedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Every camera is stopped, so the tallies are final.
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        CameraTally tally = receiver->tally(i);
        // A camera that ended its frame count short of the target: the numbers after the last one that
        // came never came either (the runner's last frames dropped, or all of them).
        // Not so for a device that vanished or fell silent: it never sent the rest, and the failure line
        // says why.
        if (!openEnded && !report.interrupted && cameras[i].finished && !OrvaneClient::isFailure(cameras[i].account) &&
            tally.nextFrameSeq < options.frames) {
            tally.lost += options.frames - tally.nextFrameSeq;
        }
        report.cameras.push_back(reportCamera(facade, cameras[i].id, std::move(tally), cameras[i].account));
    }

    session.close();
    if (sink) {
        sink->finish();
        const SinkReport written = sink->report();
        report.filesWritten = written.written;
        report.writeFailures = written.failed;
        report.firstWriteFailure = written.firstFailure;
        report.writerWaits = written.waited;
        report.writerWaitSeconds = written.waitSeconds;
        // A grab that stored nothing leaves no empty folder of its own making behind.
        if (written.written == 0) {
            report.outputDirRemoved = folder->removeIfEmpty();
        } else {
            folder->keep();
        }
    }
    return report;
}

}  // namespace OrvaneGrab
