// The GenICam device's calls: Aravis' camera API for exposure, gain, triggers and acquisition (it copes
// with old and new feature names), the feature map for the rest, and the loss watch.
#include "genicam_device.h"

#include <cmath>
#include <utility>

#include "feature_map.h"
#include "pixel_formats.h"

namespace OrvaneCameras {
namespace {

std::string text(const char* value) { return value != nullptr ? std::string(value) : std::string(); }

// Aravis' string reads may return their buffer, unterminated, along with an error: the text is read only
// when the call succeeded, and is empty otherwise.
template <typename Read>
std::string textOf(Read read) {
    GError* failure = nullptr;
    const char* value = read(&failure);
    if (failure != nullptr) {
        g_error_free(failure);
        return std::string();
    }
    return text(value);
}

}  // namespace

GenicamDevice::GenicamDevice(CameraHandle camera, std::string cameraId, RunnerLog* log)
    : mCameraId(std::move(cameraId)), mLog(log), mCamera(std::move(camera)) {
    ArvCamera* handle = mCamera.get();
    arv_camera_set_range_check_policy(handle, ARV_RANGE_CHECK_POLICY_ENABLE);
    arv_camera_set_access_check_policy(handle, ARV_ACCESS_CHECK_POLICY_ENABLE);
    // Registers the device description marks cachable are read once, not on every settings document.
    arv_camera_set_register_cache_policy(handle, ARV_REGISTER_CACHE_POLICY_ENABLE);
    mDeviceId = textOf([handle](GError** failure) { return arv_camera_get_device_id(handle, failure); });
    mVendor = textOf([handle](GError** failure) { return arv_camera_get_vendor_name(handle, failure); });
    mModel = textOf([handle](GError** failure) { return arv_camera_get_model_name(handle, failure); });
    mSerial = textOf([handle](GError** failure) { return arv_camera_get_device_serial_number(handle, failure); });
    // The closure holds its own reference to the watch (a heap-held shared pointer that GLib frees with
    // the closure), so a signal still under way on Aravis' thread never touches a freed object.
    auto* holder = new std::shared_ptr<LossWatch>(mWatch);
    mLostHandler = g_signal_connect_data(
        arv_camera_get_device(handle), "control-lost", G_CALLBACK(onControlLost), holder,
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<LossWatch>*>(data); }, GConnectFlags(0));
}

GenicamDevice::~GenicamDevice() {
    stopWatching();
    mCamera.reset();
}

void GenicamDevice::stopWatching() noexcept {
    if (mCamera != nullptr && mLostHandler != 0) g_signal_handler_disconnect(arv_camera_get_device(mCamera.get()), mLostHandler);
    mLostHandler = 0;
}

ArvCamera* GenicamDevice::takeCamera() noexcept {
    const std::lock_guard<std::mutex> lock(mMutex);
    stopWatching();
    mWatch->lost.store(true);
    mLossLogged.store(true);
    return mCamera.release();
}

bool GenicamDevice::lost() const noexcept {
    if (!mWatch->lost.load(std::memory_order_acquire)) return false;
    if (!mLossLogged.exchange(true)) {
        try {
            log("the device vanished (control lost); its frames stop and its operations return DeviceLost");
        } catch (...) {
            // A log line that cannot be made changes nothing about the loss.
        }
    }
    return true;
}

void GenicamDevice::markLost(const char* how) const noexcept {
    const char* none = nullptr;
    mLossHow.compare_exchange_strong(none, how);
    mWatch->lost.store(true, std::memory_order_release);
    if (!mLossLogged.exchange(true)) {
        try {
            log(std::string("the device vanished (") + how + "); its frames stop and its operations return DeviceLost");
        } catch (...) {
            // As above.
        }
    }
}

void GenicamDevice::onControlLost(ArvDevice*, void* watch) noexcept {
    (*static_cast<std::shared_ptr<LossWatch>*>(watch))->lost.store(true, std::memory_order_release);
}

bool GenicamDevice::isSilence(const GError* failure) noexcept {
    return failure != nullptr && failure->domain == ARV_DEVICE_ERROR &&
           (failure->code == ARV_DEVICE_ERROR_TIMEOUT || failure->code == ARV_DEVICE_ERROR_NOT_CONNECTED);
}

ResultCode GenicamDevice::check(const char* what, GError* failure) {
    if (failure == nullptr) return Ok;
    log(std::string(what) + ": " + failure->message);
    // Aravis gives up only after its own retries (about 2.5 s of silence on GigE Vision), longer than a
    // device keeps its controller without heartbeats: the link is gone, and waiting on it for every
    // later call would make each one slow.
    if (isSilence(failure)) markLost("it stopped answering");
    const bool lostNow = lost();
    g_error_free(failure);
    return lostNow ? DeviceLost : DeviceError;
}

ResultCode GenicamDevice::setExposureUs(double value) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return DeviceLost;
    GError* failure = nullptr;
    double low = 0, high = 0;
    arv_camera_get_exposure_time_bounds(mCamera.get(), &low, &high, &failure);
    if (failure == nullptr && (value < low || value > high)) {
        log("feature 'ExposureTime': " + std::to_string(value) + " µs outside " + std::to_string(low) + " to " +
            std::to_string(high));
        return BadParameter;
    }
    if (failure == nullptr) arv_camera_set_exposure_time(mCamera.get(), value, &failure);
    return check("feature 'ExposureTime'", failure);
}

ResultCode GenicamDevice::exposureUs(double& value) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return DeviceLost;
    GError* failure = nullptr;
    value = arv_camera_get_exposure_time(mCamera.get(), &failure);
    return check("feature 'ExposureTime'", failure);
}

ResultCode GenicamDevice::exposureUsIfAny(double& value) {
    const std::lock_guard<std::mutex> lock(mMutex);
    value = 0;
    if (lost()) return DeviceLost;
    GError* failure = nullptr;
    if (!arv_camera_is_exposure_time_available(mCamera.get(), &failure)) return check("feature 'ExposureTime'", failure);
    value = arv_camera_get_exposure_time(mCamera.get(), &failure);
    return check("feature 'ExposureTime'", failure);
}

ResultCode GenicamDevice::setGain(double value) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return DeviceLost;
    GError* failure = nullptr;
    double low = 0, high = 0;
    arv_camera_get_gain_bounds(mCamera.get(), &low, &high, &failure);
    if (failure == nullptr && (value < low || value > high)) {
        log("feature 'Gain': " + std::to_string(value) + " outside " + std::to_string(low) + " to " +
            std::to_string(high));
        return BadParameter;
    }
    if (failure == nullptr) arv_camera_set_gain(mCamera.get(), value, &failure);
    return check("feature 'Gain'", failure);
}

ResultCode GenicamDevice::gain(double& value) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return DeviceLost;
    GError* failure = nullptr;
    value = arv_camera_get_gain(mCamera.get(), &failure);
    return check("feature 'Gain'", failure);
}

ResultCode GenicamDevice::setFrameRate(double value) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return DeviceLost;
    GError* failure = nullptr;
    double low = 0, high = 0;
    arv_camera_get_frame_rate_bounds(mCamera.get(), &low, &high, &failure);
    if (failure == nullptr && (value < low || value > high)) {
        log("feature 'AcquisitionFrameRate': " + std::to_string(value) + " outside " + std::to_string(low) + " to " +
            std::to_string(high));
        return BadParameter;
    }
    if (failure == nullptr) arv_camera_set_frame_rate(mCamera.get(), value, &failure);
    return check("feature 'AcquisitionFrameRate'", failure);
}

ResultCode GenicamDevice::frameRate(double& value) {
    const std::lock_guard<std::mutex> lock(mMutex);
    value = 0;
    if (lost()) return DeviceLost;
    GError* failure = nullptr;
    if (!arv_camera_is_frame_rate_available(mCamera.get(), &failure)) return check("feature 'AcquisitionFrameRate'", failure);
    value = arv_camera_get_frame_rate(mCamera.get(), &failure);
    return check("feature 'AcquisitionFrameRate'", failure);
}

FrameIdWidth GenicamDevice::frameIdWidth() {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (!arv_camera_is_gv_device(mCamera.get())) return FrameIdWidth::Long;
    if (lost()) return FrameIdWidth::Short;
    ArvGcNode* node = arv_device_get_feature(arv_camera_get_device(mCamera.get()), "GevGVSPExtendedIDMode");
    if (node == nullptr || !ARV_IS_GC_FEATURE_NODE(node)) return FrameIdWidth::Short;
    ArvGcFeatureNode* feature = ARV_GC_FEATURE_NODE(node);
    GError* failure = nullptr;
    const char* value = arv_gc_feature_node_is_available(feature, &failure) != FALSE && failure == nullptr
                            ? arv_gc_feature_node_get_value_as_string(feature, &failure)
                            : nullptr;
    // A device that cannot tell is taken at GigE Vision's default, extended ids off; were its ids 64-bit
    // after all, one past 65535 still tells them apart (framesBetween).
    const std::string mode = failure == nullptr && value != nullptr ? value : "";
    if (failure != nullptr) g_error_free(failure);
    // An enumeration ("On") on most devices, a boolean on some.
    return mode == "On" || mode == "true" || mode == "1" ? FrameIdWidth::Long : FrameIdWidth::Short;
}

ResultCode GenicamDevice::probe() {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return DeviceLost;
    GError* failure = nullptr;
    guint32 value = 0;
    // Address 0 is the first register of the bootstrap block of GigE Vision and USB3 Vision alike (their
    // version); the register cache holds GenICam features only, so this read reaches the device.
    arv_device_read_register(arv_camera_get_device(mCamera.get()), 0, &value, &failure);
    if (failure == nullptr) return Ok;
    if (!isSilence(failure)) {
        // The device answered, with an error: it is there.
        g_error_free(failure);
        return Ok;
    }
    return check("probing the device", failure);
}

std::string GenicamDevice::lossReason() const {
    if (!mWatch->lost.load(std::memory_order_acquire)) return std::string();
    const char* how = mLossHow.load();
    return how != nullptr ? how : "control lost";
}

void GenicamDevice::describeInto(Json::Value& document) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return;
    ArvCamera* camera = mCamera.get();
    GError* failure = nullptr;
    // A read that gets no answer marks the device lost and ends the document there: each further read
    // of a silent device would wait out Aravis' retries again, under the lock the loss probe needs.
    const auto silenced = [this, &failure] {
        if (!isSilence(failure)) return false;
        g_clear_error(&failure);
        markLost("it stopped answering");
        return true;
    };
    const ArvPixelFormat format = arv_camera_get_pixel_format(camera, &failure);
    if (silenced()) return;
    // The frame layout under the same keys as every camera of the runner library, so that a program reads
    // width, height, channels and depth alike for each kind; only a deliverable format has them.
    PixelLayout layout;
    if (failure == nullptr && pixelLayoutOf(format, layout)) {
        document["pixelFormat"] = layout.name;
        document["channels"] = layout.channels;
        document["bitDepth"] = layout.bitDepth;
        document["sensorBits"] = layout.sensorBits;
    } else if (failure == nullptr) {
        // A format that is not delivered has no layout; its name takes a second read of the device.
        const std::string name =
            textOf([camera](GError** failure) { return arv_camera_get_pixel_format_as_string(camera, failure); });
        if (!name.empty()) document["pixelFormat"] = name;
    }
    g_clear_error(&failure);
    gint x = 0, y = 0, width = 0, height = 0;
    arv_camera_get_region(camera, &x, &y, &width, &height, &failure);
    if (silenced()) return;
    if (failure == nullptr) {
        Json::Value& region = document["region"];
        region["x"] = x;
        region["y"] = y;
        region["width"] = width;
        region["height"] = height;
        document["width"] = width;
        document["height"] = height;
    }
    g_clear_error(&failure);
    const bool hasFrameRate = arv_camera_is_frame_rate_available(camera, &failure);
    if (silenced()) return;
    g_clear_error(&failure);
    if (hasFrameRate) {
        const double rate = arv_camera_get_frame_rate(camera, &failure);
        if (silenced()) return;
        if (failure == nullptr) document["frameRate"] = rate;
        g_clear_error(&failure);
    }
    describeLimitsLocked(document["limits"]);
    // Read quietly: a device without the feature simply has no such member.
    const bool hasExposure = arv_camera_is_exposure_time_available(camera, &failure);
    if (silenced()) return;
    g_clear_error(&failure);
    if (hasExposure) {
        const double exposure = arv_camera_get_exposure_time(camera, &failure);
        if (silenced()) return;
        if (failure == nullptr) document["exposure"] = static_cast<Json::Int64>(std::llround(exposure));
        g_clear_error(&failure);
    }
    const bool hasGain = arv_camera_is_gain_available(camera, &failure);
    if (silenced()) return;
    g_clear_error(&failure);
    if (hasGain) {
        const double gain = arv_camera_get_gain(camera, &failure);
        if (silenced()) return;
        if (failure == nullptr) document["gain"] = static_cast<Json::Int64>(std::llround(gain * 100.0));
        g_clear_error(&failure);
    }
}

void GenicamDevice::describeLimitsLocked(Json::Value& limits) {
    // What the region, pixel format and frame rate may be set to now, with the setCameraSetting key that
    // sets each: a GStreamer source turns them into caps and the caps it settles on back into settings.
    ArvCamera* camera = mCamera.get();
    GError* failure = nullptr;
    const auto side = [&](const char* name, const char* key, auto bounds, auto increment) {
        gint low = 0, high = 0;
        bounds(camera, &low, &high, &failure);
        const gint step = failure == nullptr ? increment(camera, &failure) : 1;
        if (failure == nullptr && low <= high) {
            Json::Value& range = limits[name];
            range["min"] = low;
            range["max"] = high;
            range["step"] = step > 0 ? step : 1;
            range["key"] = key;
        }
        g_clear_error(&failure);
    };
    side("width", "Width", arv_camera_get_width_bounds, arv_camera_get_width_increment);
    side("height", "Height", arv_camera_get_height_bounds, arv_camera_get_height_increment);
    if (arv_camera_is_frame_rate_available(camera, nullptr)) {
        double low = 0, high = 0;
        arv_camera_get_frame_rate_bounds(camera, &low, &high, &failure);
        if (failure == nullptr && low <= high) {
            Json::Value& range = limits["frameRate"];
            range["min"] = low;
            range["max"] = high;
            range["key"] = "frameRate";
        }
        g_clear_error(&failure);
    }
    guint count = 0;
    gint64* formats = arv_camera_dup_available_pixel_formats(camera, &count, &failure);
    Json::Value& offered = limits["pixelFormats"];
    offered = Json::Value(Json::arrayValue);
    for (guint index = 0; failure == nullptr && formats != nullptr && index < count; ++index) {
        PixelLayout layout;
        if (!pixelLayoutOf(static_cast<ArvPixelFormat>(formats[index]), layout)) continue;
        Json::Value entry(Json::objectValue);
        entry["pixelFormat"] = layout.name;
        entry["channels"] = layout.channels;
        entry["bitDepth"] = layout.bitDepth;
        entry["sensorBits"] = layout.sensorBits;
        if (layout.bayer != nullptr) entry["bayer"] = layout.bayer;
        entry["set"]["PixelFormat"] = layout.name;
        offered.append(entry);
    }
    g_free(formats);
    g_clear_error(&failure);
}

ResultCode GenicamDevice::useRunMode(OrvaneIF::RunMode mode, const std::string& line) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return DeviceLost;
    GError* failure = nullptr;
    if (mode == OrvaneIF::RunMode::CONTINUOUS) {
        arv_camera_clear_triggers(mCamera.get(), &failure);
        return check("TriggerMode Off", failure);
    }
    const std::string source = mode == OrvaneIF::RunMode::SW_TRIGGER ? std::string("Software") : line;
    guint count = 0;
    const char** sources = arv_camera_dup_available_trigger_sources(mCamera.get(), &count, &failure);
    bool offered = false;
    for (guint index = 0; index < count && sources != nullptr; ++index) offered = offered || source == sources[index];
    g_free(sources);
    if (failure != nullptr) return check("feature 'TriggerSource'", failure);
    if (!offered) {
        log("feature 'TriggerSource': the device offers no source '" + source + "'");
        return NotSupported;
    }
    // FrameStart on the source, rising edge; AcquisitionStart's trigger off.
    arv_camera_set_trigger(mCamera.get(), source.c_str(), &failure);
    return check("feature 'TriggerSource'", failure);
}

ResultCode GenicamDevice::softwareTrigger() {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return DeviceLost;
    GError* failure = nullptr;
    arv_camera_software_trigger(mCamera.get(), &failure);
    return check("command 'TriggerSoftware'", failure);
}

ResultCode GenicamDevice::startAcquisition() {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return DeviceLost;
    GError* failure = nullptr;
    arv_camera_set_acquisition_mode(mCamera.get(), ARV_ACQUISITION_MODE_CONTINUOUS, &failure);
    if (failure == nullptr) arv_camera_start_acquisition(mCamera.get(), &failure);
    return check("command 'AcquisitionStart'", failure);
}

ResultCode GenicamDevice::stopAcquisition() {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return Ok;
    GError* failure = nullptr;
    arv_camera_stop_acquisition(mCamera.get(), &failure);
    return check("command 'AcquisitionStop'", failure);
}

ResultCode GenicamDevice::frameFormat(std::size_t& payload, ArvPixelFormat& format, std::string& name) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return DeviceLost;
    GError* failure = nullptr;
    payload = arv_camera_get_payload(mCamera.get(), &failure);
    if (failure == nullptr) format = arv_camera_get_pixel_format(mCamera.get(), &failure);
    if (failure == nullptr) {
        const char* value = arv_camera_get_pixel_format_as_string(mCamera.get(), &failure);
        if (failure == nullptr) name = text(value);
    }
    return check("feature 'PayloadSize' / 'PixelFormat'", failure);
}

std::string GenicamDevice::firstTriggerLine() {
    const std::lock_guard<std::mutex> lock(mMutex);
    std::string line = "Line1";
    if (lost()) return line;
    guint count = 0;
    const char** sources = arv_camera_dup_available_trigger_sources(mCamera.get(), &count, nullptr);
    for (guint index = 0; index < count && sources != nullptr; ++index) {
        if (std::string(sources[index]) != "Software") {
            line = sources[index];
            break;
        }
    }
    g_free(sources);
    return line;
}

ArvStream* GenicamDevice::createStream(ArvStreamCallback callback, void* data) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return nullptr;
    GError* failure = nullptr;
    ArvStream* stream = arv_camera_create_stream(mCamera.get(), callback, data, &failure);
    if (stream == nullptr) {
        (void)check("creating the stream", failure != nullptr ? failure : g_error_new_literal(ARV_DEVICE_ERROR, 0, "no stream"));
    }
    return stream;
}

ResultCode GenicamDevice::writeFeatures(const Json::Value& features) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return DeviceLost;
    ArvDevice* device = arv_camera_get_device(mCamera.get());
    std::string error;
    bool silent = false;
    if (!checkFeatureSet(device, features, error) || !writeFeatureSet(device, features, error, silent)) {
        log(error);
        if (silent) markLost("it stopped answering");
        return lost() ? DeviceLost : BadParameter;
    }
    return Ok;
}

ResultCode GenicamDevice::executeCommand(const std::string& feature) {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return DeviceLost;
    // Aravis would run the command named by the part before a NUL ("AcquisitionStart\0junk").
    if (feature.find('\0') != std::string::npos) {
        log("hookCommand: '" + feature + "': the name holds a NUL character");
        return BadParameter;
    }
    ArvGcNode* node = arv_device_get_feature(arv_camera_get_device(mCamera.get()), feature.c_str());
    if (node == nullptr || !ARV_IS_GC_COMMAND(node)) {
        log("hookCommand: '" + feature + "' is not a command of the device");
        return BadParameter;
    }
    GError* failure = nullptr;
    arv_gc_command_execute(ARV_GC_COMMAND(node), &failure);
    return check(("command '" + feature + "'").c_str(), failure);
}

Json::Value GenicamDevice::readFeatures() {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (lost()) return Json::Value(Json::objectValue);
    bool silent = false;
    Json::Value features = readMainFeatures(arv_camera_get_device(mCamera.get()), silent);
    if (silent) markLost("it stopped answering");
    return features;
}

}  // namespace OrvaneCameras
