// One virtual camera: settings, pixel pool, trigger queues, and the thread that paces, paints and delivers
// its frames. Finding cameras by id and refusing calls from callbacks belong to the runner.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/value.h>

#include "acquisition_state.h"
#include "camera.h"
#include "camera_config.h"
#include "extra_data.h"
#include "frame_pattern.h"
#include "image_file.h"
#include "orvane/runner/orvane_runner.h"
#include "orvane/cameras/result_codes.h"
#include "slot_clock.h"
#include "runner_log.h"

namespace OrvaneCameras {

/// A virtual camera. Every operation is safe on any thread at any time; none holds the camera's lock while
/// the callback runs, and the acquisition thread takes no other lock than the camera's own (and the log's).
/// Its destructor stops the acquisition; it must not run on the camera's own acquisition thread.
class VirtualCamera final : public ICamera {
public:
    /// Makes an idle camera in CONTINUOUS mode with `config`, exposure 10000 µs and gain 100 %.
    VirtualCamera(CameraConfig config, CameraContext context);
    /// Stops the acquisition and waits for the thread.
    ~VirtualCamera() override;
    VirtualCamera(const VirtualCamera&) = delete;
    VirtualCamera& operator=(const VirtualCamera&) = delete;

    /// Returns the camera's id.
    [[nodiscard]] const std::string& id() const noexcept override { return mId; }

    /// Readies the pixel pool; `param` is null or an object that may hold `poolSize`. Returns Ok,
    /// BadParameter, Busy while grabbing, or NotConnected once retired.
    [[nodiscard]] ResultCode prepare(const Json::Value& param) override;

    /// Starts the acquisition thread for `frameCount` frames (0 = until stopped) of scan `scanId`. Returns
    /// Ok, Busy, InjectedFault (once, when asked for), BadParameter (no pool) or NotConnected once retired.
    [[nodiscard]] ResultCode start(std::uint32_t scanId, std::uint32_t frameCount) override;

    /// Ends the acquisition and returns when the acquisition thread has ended. Must not run on it.
    void stop() override;

    /// Stops as `stop` does and refuses every later start.
    void retire() override;

    /// Queues one software-triggered frame. Returns Ok, WrongMode or NotGrabbing.
    [[nodiscard]] ResultCode softwareTrigger() override;

    /// Decodes the image at `path` on the calling thread and queues it as one frame. Returns Ok, WrongMode,
    /// NotGrabbing or ImageFile (with a log line).
    [[nodiscard]] ResultCode imageTrigger(const std::string& path) override;

    /// Sends `count` pulses on the simulated trigger line. Returns Ok, WrongMode or NotGrabbing.
    [[nodiscard]] ResultCode hardwarePulses(std::uint32_t count);

    /// Runs a hookCommand document: `trigger`, `dropFrames`, `failNextStart` or `raiseOnNextCall`
    /// (docs/virtual_cameras.md). Returns Ok, BadParameter, or the trigger's result.
    [[nodiscard]] ResultCode hookCommand(const Json::Value& param) override;

    /// Makes the next `count` frames without delivering them.
    void dropFrames(std::uint32_t count);

    /// Makes the next start fail with InjectedFault.
    void failNextStart();

    /// Sets the exposure in µs for the next frames. Returns Ok or BadParameter.
    [[nodiscard]] ResultCode setExposure(std::int32_t value) override;
    /// Returns the exposure in µs.
    [[nodiscard]] std::int32_t exposure() const noexcept override { return mExposure.load(std::memory_order_relaxed); }
    /// Sets the gain in percent for the next frames. Returns Ok or BadParameter.
    [[nodiscard]] ResultCode setGain(std::int32_t value) override;
    /// Returns the gain in percent.
    [[nodiscard]] std::int32_t gain() const noexcept override { return mGain.load(std::memory_order_relaxed); }

    /// Changes the camera keys (and `exposure`, `gain`) in object `param`, all or nothing. Returns Ok,
    /// BadParameter, or Busy for a layout key while grabbing.
    [[nodiscard]] ResultCode applySettings(const Json::Value& param) override;

    /// Returns every camera key with `exposure`, `gain`, `runMode`, `grabbing` and `stats`.
    [[nodiscard]] Json::Value describe() const override;

    /// Changes the run mode. Returns Ok, BadParameter for a mode other than 0, 1, 2, or Busy while grabbing.
    [[nodiscard]] ResultCode changeRunMode(OrvaneIF::RunMode mode) override;
    /// Returns the run mode.
    [[nodiscard]] OrvaneIF::RunMode runMode() const override;

private:
    struct TriggerOrder {
        TriggerKind kind = TriggerKind::Software;
        std::unique_ptr<DecodedImage> image;
    };
    struct FrameOrder {
        TriggerKind kind = TriggerKind::Continuous;
        std::unique_ptr<DecodedImage> image;
        Pattern pattern = Pattern::Ramp;
        bool drop = false;
    };
    struct Acquisition {
        std::uint32_t scanId = 0;
        std::uint32_t frameCount = 0;
        OrvaneIF::RunMode mode = OrvaneIF::RunMode::CONTINUOUS;
        FrameLayout layout;
    };

    void runAcquisition(Acquisition acquisition) noexcept;
    void acquire(const Acquisition& acquisition);
    [[nodiscard]] bool awaitFrame(std::unique_lock<std::mutex>& lock, const Acquisition& acquisition,
                                  SlotClock& clock, FrameOrder& order);
    [[nodiscard]] bool awaitPacedSlot(std::unique_lock<std::mutex>& lock, SlotClock& clock, bool triggerLine);
    void deliver(const std::string& extraData, std::uint32_t scanId, std::uint32_t frameSeq,
                 OrvaneIF::FrameImage& image);
    void stopLocked(std::unique_lock<std::mutex>& lock);
    [[nodiscard]] ResultCode ensurePool();
    [[nodiscard]] ResultCode checkTrigger(OrvaneIF::RunMode mode) const;
    [[nodiscard]] bool isIdle() const noexcept { return !mGrabbing && !mStopping; }
    void log(const std::string& message) const;

    const std::string mId;
    const CameraContext mContext;

    // Guards every member below but the atomics.
    mutable std::mutex mMutex;
    // Wakes the acquisition thread: a stop, a trigger, a rate change.
    std::condition_variable mWake;
    // Wakes a second stopper once the first has joined the thread.
    std::condition_variable mStopped;
    CameraConfig mConfig;
    OrvaneIF::RunMode mRunMode = OrvaneIF::RunMode::CONTINUOUS;
    bool mGrabbing = false;
    bool mStopRequested = false;
    bool mStopping = false;
    bool mRetired = false;
    bool mFailNextStart = false;
    std::uint64_t mDropPending = 0;
    std::uint64_t mPendingPulses = 0;
    std::deque<TriggerOrder> mSoftwareTriggers;
    // Changed only while idle; the acquisition thread reads it without the lock while grabbing.
    std::vector<std::vector<std::uint8_t>> mPool;
    FrameLayout mPoolLayout;
    std::thread mThread;

    std::atomic<std::int32_t> mExposure{10000};
    std::atomic<std::int32_t> mGain{100};
    std::atomic<std::uint64_t> mDelivered{0};
    std::atomic<std::uint64_t> mLate{0};
    std::atomic<std::uint64_t> mDropped{0};
    AcquisitionState mState;
};

}  // namespace OrvaneCameras
