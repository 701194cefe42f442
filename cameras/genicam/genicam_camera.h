// One GenICam camera as the runner drives it: run modes, prepare/start/stop, settings and commands over
// its device, the delivery of each complete Aravis buffer to the callback without a copy, on Aravis'
// receiving thread (marked as the runner's callback thread while it delivers), and the acquisition
// thread (ours) that ends an acquisition: at stopGrab, at the frame count, or when the device vanished.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <json/value.h>

#include "acquisition_state.h"
#include "camera.h"
#include "genicam_device.h"
#include "genicam_stream.h"
#include "pixel_formats.h"

namespace OrvaneCameras {

/// Holds a GenICam camera's connect keys (other than how its device was found).
struct GenicamOptions {
    /// Buffers of the stream, 1 to 256.
    unsigned int bufferCount = 16;
    /// Trigger source of HW_TRIGGER; empty for the device's first line.
    std::string triggerLine;
    /// The frame timeout in ms (0: derived from the frame rate and exposure; see frameTimeoutOf).
    std::int64_t frameTimeoutMs = 0;
};

/// A GenICam camera. Every operation is safe on any thread; none holds the camera's lock while the callback
/// runs (only the stream's delivery lock is held then, which start takes only while no acquisition is
/// attached, and stop and the destructor only outside a callback), so a callback may call every operation
/// but the two that wait for it (refused by the runner). The
/// destructor stops the acquisition; it must not run inside the callback.
class GenicamCamera final : public ICamera, private IBufferHandler {
public:
    /// Makes an idle camera `id` over `device` in CONTINUOUS mode (its triggers turned off).
    GenicamCamera(std::string id, std::unique_ptr<GenicamDevice> device, GenicamOptions options,
                  CameraContext context);
    ~GenicamCamera() override;
    GenicamCamera(const GenicamCamera&) = delete;
    GenicamCamera& operator=(const GenicamCamera&) = delete;

    /// Returns the camera's device (its names, its loss).
    [[nodiscard]] const GenicamDevice& device() const noexcept { return *mDevice; }

    [[nodiscard]] const std::string& id() const noexcept override { return mId; }
    /// Applies `param` as applySettings does, then makes the stream for the frame format. BadParameter for
    /// a bad feature or a pixel format that cannot be delivered.
    [[nodiscard]] ResultCode prepare(const Json::Value& param) override;
    [[nodiscard]] ResultCode start(std::uint32_t scanId, std::uint32_t frameCount) override;
    void stop() override;
    void retire() override;
    [[nodiscard]] ResultCode softwareTrigger() override;
    /// Refuses: a GenICam camera cannot deliver an image file (NotSupported, with a log line).
    [[nodiscard]] ResultCode imageTrigger(const std::string& path) override;
    [[nodiscard]] ResultCode setExposure(std::int32_t value) override;
    [[nodiscard]] std::int32_t exposure() const override;
    /// Sets the gain in hundredths of the device's Gain unit (dB on standard devices): 250 is 2.5 dB.
    [[nodiscard]] ResultCode setGain(std::int32_t value) override;
    [[nodiscard]] std::int32_t gain() const override;
    /// Writes the GenICam features of object `param` (see GenicamDevice::writeFeatures), then its runner
    /// keys `exposure` (µs), `gain` (hundredths), `frameRate` and `bufferCount` (the next stream's).
    /// Busy for a layout feature or `bufferCount` while grabbing.
    [[nodiscard]] ResultCode applySettings(const Json::Value& param) override;
    [[nodiscard]] Json::Value describe() const override;
    [[nodiscard]] ResultCode changeRunMode(OrvaneIF::RunMode mode) override;
    [[nodiscard]] OrvaneIF::RunMode runMode() const override;
    /// Runs {"command": "execute", "feature": NAME} or {"command": "set", "features": {...}}.
    [[nodiscard]] ResultCode hookCommand(const Json::Value& param) override;

private:
    // One acquisition as the receiving thread delivers it: written by start before the stream is
    // attached, then used only on the receiving thread (the attach publishes it).
    struct Acquisition {
        std::uint32_t scanId = 0;
        std::uint32_t frameCount = 0;
        std::uint64_t frameSeq = 0;
        // The device's id of the last whole frame and the number it took, once one came: the next whole
        // frame's id says how many frames the device sent in between.
        std::uint64_t lastFrameId = 0;
        std::uint64_t lastWholeSeq = 0;
        bool haveFrameId = false;
        FrameIdWidth frameIdWidth = FrameIdWidth::Short;
        // The part every frame's extra data shares, and the reused text the rest is appended to.
        std::string prefix;
        std::string extraData;
    };

    void onBuffer(ArvBuffer* buffer) noexcept override;
    void handleBuffer(ArvBuffer* buffer);
    void reachFrameCount();
    void runAcquisition() noexcept;
    [[nodiscard]] AcquisitionPhase watchAcquisition();
    void deliver(ArvBuffer* buffer);
    [[nodiscard]] ResultCode makeStreamLocked();
    [[nodiscard]] ResultCode writeSettingsLocked(const Json::Value& features);
    [[nodiscard]] ResultCode applyLocked(const Json::Value& param, const char* operation);
    [[nodiscard]] ResultCode idleCheckLocked() const;
    [[nodiscard]] ResultCode setExposureLocked(std::int32_t value);
    // Stores the frame timeout of the settings and, when derived, of the device's frame rate and exposure
    // now. DeviceLost when the device vanished.
    [[nodiscard]] ResultCode deriveFrameTimeoutLocked();

    const std::string mId;
    const CameraContext mContext;
    const std::unique_ptr<GenicamDevice> mDevice;

    // Guards every member below but the atomics.
    mutable std::mutex mMutex;
    std::condition_variable mStopped;
    GenicamOptions mOptions;
    OrvaneIF::RunMode mRunMode = OrvaneIF::RunMode::CONTINUOUS;
    bool mGrabbing = false;
    bool mStopping = false;
    bool mRetired = false;
    bool mStreamStale = true;
    // Replaced only while no acquisition runs (the stream detached); the receiving thread and the
    // acquisition thread use them without the lock.
    std::unique_ptr<GenicamStream> mStream;
    PixelLayout mLayout;
    Acquisition mAcquisition;
    std::thread mThread;

    // Wakes the acquisition thread: a stop asked for, or the frame count delivered.
    std::mutex mEndMutex;
    std::condition_variable mEndWake;
    bool mStopRequested = false;
    bool mFrameCountReached = false;

    std::atomic<std::uint64_t> mDelivered{0};
    std::atomic<std::uint64_t> mIncomplete{0};
    std::atomic<std::uint64_t> mTimeouts{0};
    std::atomic<std::uint64_t> mUnderruns{0};
    std::atomic<std::uint64_t> mSkipped{0};
    // The frame timeout of the acquisition under way (or the last), in ms; 0 for none. Written under the
    // lock (at start, and by settings while grabbing); the acquisition thread reads it on each pass.
    std::atomic<std::int64_t> mFrameTimeoutMs{0};
    AcquisitionState mState;
    std::uint64_t mUnderrunBase = 0;
};

}  // namespace OrvaneCameras
