// One GenICam device: the ArvCamera it owns, the lock that serializes every feature access to it, and
// the watch for a device that vanished. Runs on the caller's thread (any), and the loss watch on Aravis'
// own control thread; the acquisition's thread belongs to genicam_camera.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include <arv.h>
#include <json/value.h>

#include "aravis_system.h"
#include "frame_ids.h"
#include "orvane/runner/orvane_runner.h"
#include "orvane/cameras/result_codes.h"
#include "runner_log.h"

namespace OrvaneCameras {

/// A device opened through Aravis. Every operation takes the device's lock, so that Aravis' feature tree
/// (not safe for concurrent use) sees one caller at a time; none runs a frame callback. Each returns Ok,
/// DeviceLost once the device vanished (without touching it), or DeviceError / BadParameter with one log
/// line naming the feature and Aravis' reason.
class GenicamDevice {
public:
    /// Takes `camera`, logs for camera `cameraId` to `log` (which outlives the device), turns Aravis' range
    /// and access checks on and starts watching for the device's loss.
    GenicamDevice(CameraHandle camera, std::string cameraId, RunnerLog* log);
    /// Stops the watch and releases the camera; Aravis ends its control thread here.
    ~GenicamDevice();
    GenicamDevice(const GenicamDevice&) = delete;
    GenicamDevice& operator=(const GenicamDevice&) = delete;

    /// Tells whether the device vanished: Aravis lost control of it, or it stopped answering (a read or
    /// write timed out after Aravis' retries). The first caller to see it writes the one log line. Safe on
    /// any thread, lock-free.
    [[nodiscard]] bool lost() const noexcept;

    /// Hands the camera over (no longer watched for loss), for a release that must not wait; the
    /// device makes no call afterwards. Returns null when it was handed over already.
    [[nodiscard]] ArvCamera* takeCamera() noexcept;

    /// Returns the device's own DeviceID feature ("GV01" for the fake GigE Vision camera).
    [[nodiscard]] const std::string& deviceId() const noexcept { return mDeviceId; }

    /// Returns the device's vendor, model and serial number, read once when it was opened.
    [[nodiscard]] const std::string& vendor() const noexcept { return mVendor; }
    [[nodiscard]] const std::string& model() const noexcept { return mModel; }
    [[nodiscard]] const std::string& serial() const noexcept { return mSerial; }

    /// Sets the exposure time in µs (ExposureTime, or ExposureTimeAbs on older devices).
    [[nodiscard]] ResultCode setExposureUs(double value);
    /// Reads the exposure time in µs.
    [[nodiscard]] ResultCode exposureUs(double& value);
    /// Reads the exposure time in µs; 0 (and Ok) for a device that has none.
    [[nodiscard]] ResultCode exposureUsIfAny(double& value);
    /// Sets the gain in the device's Gain unit (dB for standard devices; GainRaw's steps on older ones).
    [[nodiscard]] ResultCode setGain(double value);
    /// Reads the gain in the device's Gain unit.
    [[nodiscard]] ResultCode gain(double& value);

    /// Sets the frame rate in frames per second (AcquisitionFrameRate, turning its enable on where there is one).
    [[nodiscard]] ResultCode setFrameRate(double value);
    /// Reads the frame rate in frames per second; 0 (and Ok) for a device that has none.
    [[nodiscard]] ResultCode frameRate(double& value);
    /// Returns how the device numbers its frames now: Short for a GigE Vision device without extended ids
    /// on (GevGVSPExtendedIDMode), or one that cannot tell; Long otherwise.
    [[nodiscard]] FrameIdWidth frameIdWidth();

    /// Asks the device for one register of its bootstrap block, past every cache: Ok when it answers,
    /// DeviceLost when it does not (after Aravis' retries, about 2.5 s on GigE Vision), which marks the
    /// device lost. The way to tell a device that went quiet from one that vanished.
    [[nodiscard]] ResultCode probe();
    /// Returns how the loss was noticed ("control lost", "it stopped answering"); empty while not lost.
    [[nodiscard]] std::string lossReason() const;

    /// Adds the settings Aravis' camera API reads whatever the device's feature names: `pixelFormat`,
    /// `region` (x, y, width, height), `frameRate`, `exposure` (µs) and `gain` (hundredths), each where the
    /// device has it, and `limits`: the bounds of `width`, `height` and `frameRate` with the key that sets
    /// each, and the deliverable `pixelFormats` the device offers. Leaves out what cannot be read; adds
    /// nothing for a lost device.
    void describeInto(Json::Value& document);


    /// Sets the triggers of run mode `mode`: all off (CONTINUOUS), FrameStart on the "Software" source
    /// (SW_TRIGGER) or on trigger line `line` (HW_TRIGGER). NotSupported when the device lacks the source.
    [[nodiscard]] ResultCode useRunMode(OrvaneIF::RunMode mode, const std::string& line);
    /// Executes TriggerSoftware.
    [[nodiscard]] ResultCode softwareTrigger();

    /// Executes AcquisitionStart, in continuous acquisition mode.
    [[nodiscard]] ResultCode startAcquisition();
    /// Executes AcquisitionStop. Skipped (Ok) for a lost device, so a stop never waits on a dead link.
    ResultCode stopAcquisition();

    /// Reads the payload size in bytes and the pixel format (code and name) the next frames will have.
    [[nodiscard]] ResultCode frameFormat(std::size_t& payload, ArvPixelFormat& format, std::string& name);

    /// Returns the first trigger source the device offers other than "Software" ("Line1" if none).
    [[nodiscard]] std::string firstTriggerLine();

    /// Makes a stream to receive frames into, or null (logged). Aravis starts its receiving thread here
    /// and calls `callback` with `data` on it (see GenicamStream).
    [[nodiscard]] ArvStream* createStream(ArvStreamCallback callback, void* data);

    /// Writes the features in object `features` (GenICam names to JSON values) in the order that keeps
    /// dependent limits valid (binning, pixel format, width, height, offsets, then the rest by name).
    /// Unknown, unavailable, read-only, command, mistyped or out-of-range features are refused with a log
    /// line naming the feature (BadParameter); names and types are checked before anything is written,
    /// ranges as each is written, so a refused range stops the rest.
    [[nodiscard]] ResultCode writeFeatures(const Json::Value& features);
    /// Executes the GenICam command `feature`. BadParameter for a name that is not a command.
    [[nodiscard]] ResultCode executeCommand(const std::string& feature);
    /// Returns the readable features of the main categories (device, image format, acquisition, analog
    /// control) as an object of GenICam names to values; empty for a lost device.
    [[nodiscard]] Json::Value readFeatures();

    /// Writes one log line for this camera.
    void log(const std::string& message) const { mLog->write("camera '" + mCameraId + "': " + message); }

private:
    void describeLimitsLocked(Json::Value& limits);

    // What Aravis' control thread touches when it signals the loss: shared with the signal's closure, so
    // that it lives as long as any emission under way.
    struct LossWatch {
        std::atomic<bool> lost{false};
    };
    // What markLost was told, kept for lossReason; the control thread's signal sets none.
    mutable std::atomic<const char*> mLossHow{nullptr};

    static void onControlLost(ArvDevice* device, void* watch) noexcept;
    [[nodiscard]] static bool isSilence(const GError* failure) noexcept;
    void markLost(const char* how) const noexcept;
    void stopWatching() noexcept;
    [[nodiscard]] ResultCode check(const char* what, GError* failure);

    const std::string mCameraId;
    RunnerLog* const mLog;
    std::mutex mMutex;
    CameraHandle mCamera;
    unsigned long mLostHandler = 0;
    const std::shared_ptr<LossWatch> mWatch = std::make_shared<LossWatch>();
    mutable std::atomic<bool> mLossLogged{false};
    std::string mDeviceId;
    std::string mVendor;
    std::string mModel;
    std::string mSerial;
};

}  // namespace OrvaneCameras
