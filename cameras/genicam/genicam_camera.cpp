// The GenICam camera's operations, its delivery on Aravis' receiving thread and its acquisition thread:
// the order of checks, run modes, the frame count, and the frames that are counted rather than delivered
// (incomplete, timed out, underrun).
#include "genicam_camera.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <charconv>
#include <exception>
#include <limits>
#include <utility>

#include <json/writer.h>

#include "callback_thread.h"
#include "feature_map.h"
#include "frame_ids.h"

namespace OrvaneCameras {
namespace {

// How often the acquisition thread looks at the device (a vanished one sends no more frames, so this
// only bounds how late its acquisition is ended) and at Aravis' underrun counter for slow frame rates.
// Seldom: each look is a wake-up, which at hundreds of frames a second costs more than the frames' own
// bookkeeping.
constexpr auto WatchInterval = std::chrono::milliseconds(250);
// How long the acquisition thread waits without a delivered frame before it asks the device whether it is
// still there, and again after each answer: a device killed or frozen sends nothing and answers nothing,
// and Aravis' heartbeat would notice only after several seconds. A live device answers one register
// read in well under a millisecond.
constexpr auto ProbeAfter = std::chrono::milliseconds(500);
constexpr unsigned int MaxBufferCount = 256;
// Aravis looks its counters up by name: the receiving thread reads them every few frames, not on each.
constexpr std::uint32_t CountersEvery = 16;

// Stores `value` unless the counter already holds more: two threads read Aravis' counter, and the
// later store may carry the older reading.
void raiseTo(std::atomic<std::uint64_t>& counter, std::uint64_t value) noexcept {
    std::uint64_t seen = counter.load(std::memory_order_relaxed);
    while (seen < value && !counter.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

bool readBufferCount(const Json::Value& value, unsigned int& count) {
    if (!value.isInt() || value.asInt() < 1 || value.asInt() > static_cast<int>(MaxBufferCount)) return false;
    count = static_cast<unsigned int>(value.asInt());
    return true;
}

// Tells whether settings change how long a frame may take: the runner keys, or the GenICam features behind
// them (AcquisitionFrameRate, ExposureTime, ExposureTimeAbs and their kin, such as ...Enable or ...Auto).
bool changesFrameInterval(const Json::Value& param, const Json::Value& features) {
    if (param.isMember("frameRate") || param.isMember("exposure") || param.isMember("frameTimeout")) return true;
    for (const std::string& name : features.getMemberNames()) {
        if (name.rfind("AcquisitionFrameRate", 0) == 0 || name.rfind("Exposure", 0) == 0) return true;
    }
    return false;
}

void appendNumber(std::string& text, std::int64_t number) {
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
    text.append(digits, end.ptr);
}

void appendField(std::string& text, const char* key, std::int64_t number) {
    text += ",\"";
    text += key;
    text += "\":";
    appendNumber(text, number);
}

std::int64_t clampToInt64(std::uint64_t value) {
    return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(value);
}

// The host's completion time of a buffer on the steady clock, which is what event latency is measured
// against: Aravis stamps buffers with the wall clock.
std::int64_t steadyCompletionNs(ArvBuffer* buffer) {
    const std::int64_t steadyNow =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const std::uint64_t system = arv_buffer_get_system_timestamp(buffer);
    if (system == 0) return steadyNow;
    const std::int64_t wallNow =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::int64_t age = wallNow - clampToInt64(system);
    return age > 0 ? steadyNow - age : steadyNow;
}

}  // namespace

GenicamCamera::GenicamCamera(std::string id, std::unique_ptr<GenicamDevice> device, GenicamOptions options,
                             CameraContext context)
    : mId(std::move(id)), mContext(context), mDevice(std::move(device)), mOptions(std::move(options)) {
    if (mOptions.triggerLine.empty()) mOptions.triggerLine = mDevice->firstTriggerLine();
    // A device keeps its trigger settings across connections; the runner's cameras start free-running.
    (void)mDevice->useRunMode(OrvaneIF::RunMode::CONTINUOUS, mOptions.triggerLine);
}

GenicamCamera::~GenicamCamera() {
    stop();
    if (mDevice->lost()) {
        releaseInBackground(mStream != nullptr ? mStream->take() : nullptr, mDevice->takeCamera());
    }
    // The stream goes before the device: its receiving thread uses the device's connection.
    mStream.reset();
}

ResultCode GenicamCamera::idleCheckLocked() const {
    if (mRetired) return NotConnected;
    if (mGrabbing || mStopping) return Busy;
    if (mDevice->lost()) return DeviceLost;
    return Ok;
}

ResultCode GenicamCamera::writeSettingsLocked(const Json::Value& features) {
    if (features.empty()) return Ok;
    for (const std::string& name : features.getMemberNames()) {
        if (isLayoutFeature(name)) mStreamStale = true;
    }
    return mDevice->writeFeatures(features);
}

ResultCode GenicamCamera::makeStreamLocked() {
    std::size_t payload = 0;
    ArvPixelFormat format = 0;
    std::string formatName;
    const ResultCode read = mDevice->frameFormat(payload, format, formatName);
    if (read != Ok) return read;
    PixelLayout layout;
    if (!pixelLayoutOf(format, layout)) {
        mDevice->log("prepareGrab: pixel format '" + formatName + "' cannot be delivered as a frame image; use one of " +
                     deliverablePixelFormatNames());
        return BadParameter;
    }
    // One stream per device at a time: the old one (and its stream channel) goes first.
    mStream.reset();
    mStream = GenicamStream::open(*mDevice, payload, mOptions.bufferCount);
    if (mStream == nullptr) return mDevice->lost() ? DeviceLost : DeviceError;
    mLayout = layout;
    mStreamStale = false;
    return Ok;
}

ResultCode GenicamCamera::prepare(const Json::Value& param) {
    if (!param.isNull() && !param.isObject()) {
        mDevice->log("prepareGrab: expected an object of GenICam features, 'exposure', 'gain', 'frameRate', "
                     "'bufferCount'");
        return BadParameter;
    }
    const std::lock_guard<std::mutex> lock(mMutex);
    const ResultCode idle = idleCheckLocked();
    if (idle != Ok) return idle;
    if (param.isObject()) {
        const ResultCode applied = applyLocked(param, "prepareGrab");
        if (applied != Ok) return applied;
    }
    return makeStreamLocked();
}

ResultCode GenicamCamera::start(std::uint32_t scanId, std::uint32_t frameCount) {
    std::unique_lock<std::mutex> lock(mMutex);
    const ResultCode idle = idleCheckLocked();
    if (idle != Ok) return idle;
    // A thread that ended by itself (its frame count reached) has nothing left to do but end.
    if (mThread.joinable()) mThread.join();
    if (mStreamStale || mStream == nullptr) {
        const ResultCode made = makeStreamLocked();
        if (made != Ok) return made;
    }
    mStream->drain();
    mDelivered.store(0);
    mIncomplete.store(0);
    mTimeouts.store(0);
    mUnderruns.store(0);
    mSkipped.store(0);
    mUnderrunBase = mStream->counters().underruns;
    if (deriveFrameTimeoutLocked() == DeviceLost) return DeviceLost;
    mAcquisition.scanId = scanId;
    mAcquisition.frameCount = frameCount;
    mAcquisition.frameSeq = 0;
    mAcquisition.haveFrameId = false;
    mAcquisition.frameIdWidth = mDevice->frameIdWidth();
    mAcquisition.prefix = "{\"camera\":" + Json::valueToQuotedString(mId.c_str());
    appendField(mAcquisition.prefix, "scan", scanId);
    mAcquisition.extraData.reserve(mAcquisition.prefix.size() + 256);
    {
        const std::lock_guard<std::mutex> end(mEndMutex);
        mStopRequested = false;
        mFrameCountReached = false;
    }
    // Attached before the start, so the first frames are delivered rather than requeued. Taking the
    // stream's lock under ours cannot wait for a callback: none runs while no acquisition is attached.
    mStream->attach(*this);
    const ResultCode started = mDevice->startAcquisition();
    if (started != Ok) {
        mStream->detach();
        return started;
    }
    mGrabbing = true;
    mState.begin();
    mThread = std::thread(&GenicamCamera::runAcquisition, this);
    return Ok;
}

ResultCode GenicamCamera::deriveFrameTimeoutLocked() {
    double frameRate = 0, exposureUs = 0;
    if (mRunMode == OrvaneIF::RunMode::CONTINUOUS && mOptions.frameTimeoutMs == 0) {
        // A device without either, or one that refuses to tell, gets the timeout of what it does tell.
        if (mDevice->frameRate(frameRate) == DeviceLost) return DeviceLost;
        if (mDevice->exposureUsIfAny(exposureUs) == DeviceLost) return DeviceLost;
    }
    mFrameTimeoutMs.store(frameTimeoutOf(mOptions.frameTimeoutMs, mRunMode, frameRate, exposureUs).count(),
                          std::memory_order_relaxed);
    return Ok;
}

void GenicamCamera::stop() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mStopping) {
        mStopped.wait(lock, [this] { return !mStopping; });
        return;
    }
    if (!mThread.joinable()) return;
    mStopping = true;
    {
        const std::lock_guard<std::mutex> end(mEndMutex);
        mStopRequested = true;
    }
    mEndWake.notify_one();
    std::thread thread = std::move(mThread);
    // Joined without the lock: the callback under way may call this camera's other operations. The
    // thread detaches the stream before it ends, so once joined no callback can follow.
    lock.unlock();
    thread.join();
    lock.lock();
    mStopping = false;
    mStopped.notify_all();
}

void GenicamCamera::retire() {
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mRetired = true;
    }
    stop();
}

AcquisitionPhase GenicamCamera::watchAcquisition() {
    std::uint64_t delivered = mDelivered.load();
    auto lastDelivery = std::chrono::steady_clock::now();
    auto nextProbe = lastDelivery + ProbeAfter;
    bool silent = false;
    std::unique_lock<std::mutex> end(mEndMutex);
    for (;;) {
        if (mStopRequested) return AcquisitionPhase::Idle;
        if (mFrameCountReached) return AcquisitionPhase::Ended;
        mEndWake.wait_for(end, WatchInterval);
        if (mStopRequested) return AcquisitionPhase::Idle;
        if (mFrameCountReached) return AcquisitionPhase::Ended;
        // The device logged its loss once; its frames will not come.
        if (mDevice->lost()) return AcquisitionPhase::DeviceLost;
        raiseTo(mUnderruns, mStream->counters().underruns - mUnderrunBase);
        // Progress is read from the delivered count, so the receiving thread pays nothing for the watch.
        // Between start and the end below only this thread sets the phase, so silence needs no guard.
        const auto now = std::chrono::steady_clock::now();
        const std::uint64_t deliveredNow = mDelivered.load(std::memory_order_relaxed);
        if (deliveredNow != delivered) {
            delivered = deliveredNow;
            lastDelivery = now;
            nextProbe = now + ProbeAfter;
            if (silent) {
                silent = false;
                mState.set(AcquisitionPhase::Grabbing, "frames came again");
                mDevice->log("frames came again");
            }
            continue;
        }
        const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastDelivery);
        // Read on each pass: a frame rate or exposure set while grabbing changes it.
        const std::chrono::milliseconds frameTimeout(mFrameTimeoutMs.load(std::memory_order_relaxed));
        if (now >= nextProbe) {
            // Without the end lock: a stop asked for meanwhile is seen as soon as the probe returns.
            end.unlock();
            const ResultCode answer = mDevice->probe();
            end.lock();
            if (answer == DeviceLost) return AcquisitionPhase::DeviceLost;
            nextProbe = std::chrono::steady_clock::now() + ProbeAfter;
        }
        if (!silent && frameTimeout.count() > 0 && quiet >= frameTimeout) {
            silent = true;
            const std::string reason = "no frame for " + std::to_string(quiet.count()) + " ms (frame timeout " +
                                       std::to_string(frameTimeout.count()) +
                                       " ms); the device answers, but its frames do not arrive";
            mState.set(AcquisitionPhase::Silent, reason);
            mDevice->log(reason);
        }
    }
}

void GenicamCamera::runAcquisition() noexcept {
    AcquisitionPhase phase = AcquisitionPhase::Idle;
    std::string failure;
    try {
        phase = watchAcquisition();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (!failure.empty()) {
        mDevice->log("acquisition watch: " + failure);
        // Not `idle`: a watch that gave up left the acquisition unwatched, which no front end may read as
        // a stopGrab. A stop asked for meanwhile still reads as one, as the virtual cameras tell it.
        const std::lock_guard<std::mutex> end(mEndMutex);
        phase = mStopRequested ? AcquisitionPhase::Idle : AcquisitionPhase::Failed;
    }
    // Waits for a frame under way on the receiving thread; none is delivered after this.
    mStream->detach();
    (void)mDevice->stopAcquisition();
    if (mDevice->lost()) phase = AcquisitionPhase::DeviceLost;
    if (!mDevice->lost()) raiseTo(mUnderruns, mStream->counters().underruns - mUnderrunBase);
    const std::uint64_t incomplete = mIncomplete.load(), timeouts = mTimeouts.load(), skipped = mSkipped.load();
    const std::uint64_t delivered = mDelivered.load();
    if (incomplete + timeouts + skipped != 0) {
        mDevice->log("acquisition ended: " + std::to_string(delivered) + " delivered, " + std::to_string(incomplete) +
                     " incomplete, " + std::to_string(timeouts) + " timed out, " + std::to_string(skipped) +
                     " skipped by the device's frame ids (never delivered); " +
                     std::to_string(mUnderruns.load()) + " underruns");
    }
    // Told before `grabbing` turns false: a front end that sees the end reads why.
    switch (phase) {
        case AcquisitionPhase::DeviceLost:
            mState.set(phase, "the device vanished (" + mDevice->lossReason() + ")");
            break;
        case AcquisitionPhase::Ended: mState.set(phase, "its frame count was sent"); break;
        case AcquisitionPhase::Failed: mState.set(phase, "its acquisition watch failed: " + failure); break;
        default: mState.set(AcquisitionPhase::Idle, "stopped by stopGrab"); break;
    }
    const std::lock_guard<std::mutex> lock(mMutex);
    mGrabbing = false;
}

void GenicamCamera::onBuffer(ArvBuffer* buffer) noexcept {
    const CallbackThreadMark mark(mContext.owner);
    try {
        handleBuffer(buffer);
    } catch (const std::exception& error) {
        mDevice->log(std::string("receiving thread: ") + error.what());
    } catch (...) {
        mDevice->log("receiving thread: unknown error");
    }
}

void GenicamCamera::handleBuffer(ArvBuffer* buffer) {
    Acquisition& acquisition = mAcquisition;
    // Frames the device sends after the count, until the acquisition thread stops it, are not ours.
    if (acquisition.frameCount != 0 && acquisition.frameSeq >= acquisition.frameCount) return;
    const ArvBufferStatus status = arv_buffer_get_status(buffer);
    const bool whole = status == ARV_BUFFER_STATUS_SUCCESS && arv_buffer_get_payload_type(buffer) == ARV_BUFFER_PAYLOAD_TYPE_IMAGE;
    if (whole) {
        // Frames the device numbered that never became a buffer (none free while the handler was slow,
        // every packet lost) take their numbers too, so the gap in frameSeq matches the device's ids. Only
        // a whole frame's id is read: Aravis writes it from the leader packet, so a buffer that missed its
        // leader still holds an earlier frame's id.
        const std::uint64_t frameId = arv_buffer_get_frame_id(buffer);
        if (acquisition.haveFrameId) {
            const std::uint64_t due = acquisition.lastWholeSeq + framesBetween(acquisition.lastFrameId, frameId, acquisition.frameIdWidth) + 1;
            if (due > acquisition.frameSeq) {
                std::uint64_t skipped = due - acquisition.frameSeq;
                if (acquisition.frameCount != 0) {
                    skipped = std::min<std::uint64_t>(skipped, acquisition.frameCount - acquisition.frameSeq);
                }
                mSkipped.fetch_add(skipped, std::memory_order_relaxed);
                acquisition.frameSeq += skipped;
            }
        }
        acquisition.lastFrameId = frameId;
        acquisition.lastWholeSeq = acquisition.frameSeq;
        acquisition.haveFrameId = true;
        if (acquisition.frameCount != 0 && acquisition.frameSeq >= acquisition.frameCount) {
            reachFrameCount();
            return;
        }
    }
    if ((acquisition.frameSeq & (CountersEvery - 1)) == 0) raiseTo(mUnderruns, mStream->counters().underruns - mUnderrunBase);
    if (whole) {
        deliver(buffer);
    } else if (status == ARV_BUFFER_STATUS_TIMEOUT) {
        mTimeouts.fetch_add(1, std::memory_order_relaxed);
    } else {
        mIncomplete.fetch_add(1, std::memory_order_relaxed);
    }
    // Every frame the camera sent takes a number, so one not delivered leaves a gap a handler can see.
    ++acquisition.frameSeq;
    if (acquisition.frameCount != 0 && acquisition.frameSeq == acquisition.frameCount) reachFrameCount();
}

void GenicamCamera::reachFrameCount() {
    {
        const std::lock_guard<std::mutex> end(mEndMutex);
        mFrameCountReached = true;
    }
    mEndWake.notify_one();
}

void GenicamCamera::deliver(ArvBuffer* buffer) {
    // The callback's number wraps at 2^32 as the record's field does; the count behind it does not.
    const std::uint32_t scanId = mAcquisition.scanId, frameSeq = static_cast<std::uint32_t>(mAcquisition.frameSeq);
    std::string& extraData = mAcquisition.extraData;
    PixelLayout layout = mLayout;
    const ArvPixelFormat format = arv_buffer_get_image_pixel_format(buffer);
    std::size_t size = 0;
    const void* data = arv_buffer_get_image_data(buffer, &size);
    const std::int64_t width = arv_buffer_get_image_width(buffer);
    const std::int64_t height = arv_buffer_get_image_height(buffer);
    gint xPadding = 0, yPadding = 0;
    arv_buffer_get_image_padding(buffer, &xPadding, &yPadding);
    const bool known = pixelLayoutOf(format, layout);
    const std::uint64_t needed = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                                 static_cast<std::uint64_t>(layout.channels) * (layout.bitDepth / 8);
    // A frame the image record cannot describe (a padded row, a format changed behind our back, a short
    // buffer) is not a frame the handler can read safely.
    if (!known || data == nullptr || width <= 0 || height <= 0 || xPadding != 0 || size < needed) {
        mIncomplete.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    extraData.assign(mAcquisition.prefix);
    appendField(extraData, "frame", frameSeq);
    appendField(extraData, "timestampNs", steadyCompletionNs(buffer));
    appendField(extraData, "deviceTimestampNs", clampToInt64(arv_buffer_get_timestamp(buffer)));
    appendField(extraData, "frameId", clampToInt64(arv_buffer_get_frame_id(buffer)));
    extraData += ",\"pixelFormat\":\"";
    extraData += layout.name;
    extraData += '"';
    if (layout.bayer != nullptr) {
        extraData += ",\"bayer\":\"";
        extraData += layout.bayer;
        extraData += '"';
    }
    appendField(extraData, "incomplete", clampToInt64(mIncomplete.load(std::memory_order_relaxed)));
    appendField(extraData, "timeouts", clampToInt64(mTimeouts.load(std::memory_order_relaxed)));
    appendField(extraData, "underruns", clampToInt64(mUnderruns.load(std::memory_order_relaxed)));
    appendField(extraData, "skipped", clampToInt64(mSkipped.load(std::memory_order_relaxed)));
    extraData += '}';

    // The pixels are the Aravis buffer's own memory; the buffer is requeued only after the callback
    // returns. The record's pointer is not const, but the frame route only reads through it.
    OrvaneIF::FrameImage image;
    image.width = width;
    image.height = height;
    image.channel = layout.channels;
    image.bitDepth = layout.bitDepth;
    image.buffer.data = static_cast<std::uint8_t*>(const_cast<void*>(data));
    image.buffer.size = size;
    image.buffer.owner = buffer;
    mDelivered.fetch_add(1, std::memory_order_relaxed);
    if (mContext.callback == nullptr) return;
    try {
        mContext.callback->onGrabCompleted(mId, scanId, frameSeq, image, extraData);
    } catch (const std::exception& error) {
        mDevice->log(std::string("the callback raised: ") + error.what());
    } catch (...) {
        mDevice->log("the callback raised an unknown error");
    }
}

ResultCode GenicamCamera::softwareTrigger() {
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (mRetired) return NotConnected;
        if (mRunMode != OrvaneIF::RunMode::SW_TRIGGER) return WrongMode;
        if (!mGrabbing) return NotGrabbing;
    }
    return mDevice->softwareTrigger();
}

ResultCode GenicamCamera::imageTrigger(const std::string& path) {
    mDevice->log("swtrigger with image '" + path + "': not supported by a GenICam camera");
    return NotSupported;
}

ResultCode GenicamCamera::setExposure(std::int32_t value) {
    const std::lock_guard<std::mutex> lock(mMutex);
    const ResultCode set = setExposureLocked(value);
    if (set == Ok && mGrabbing) (void)deriveFrameTimeoutLocked();
    return set;
}

ResultCode GenicamCamera::setExposureLocked(std::int32_t value) {
    if (value < 1) {
        mDevice->log("setExposure: expected at least 1 µs");
        return BadParameter;
    }
    return mDevice->setExposureUs(static_cast<double>(value));
}

std::int32_t GenicamCamera::exposure() const {
    double value = 0;
    const ResultCode read = mDevice->exposureUs(value);
    if (read != Ok) return read;
    return static_cast<std::int32_t>(std::llround(std::min(value, 2147483647.0)));
}

ResultCode GenicamCamera::setGain(std::int32_t value) { return mDevice->setGain(static_cast<double>(value) / 100.0); }

std::int32_t GenicamCamera::gain() const {
    double value = 0;
    const ResultCode read = mDevice->gain(value);
    if (read != Ok) return read;
    return static_cast<std::int32_t>(std::llround(std::clamp(value * 100.0, -2147483648.0, 2147483647.0)));
}

ResultCode GenicamCamera::applyLocked(const Json::Value& param, const char* operation) {
    const std::string where = operation;
    Json::Value features(Json::objectValue);
    unsigned int bufferCount = 0;
    std::int64_t frameTimeoutMs = mOptions.frameTimeoutMs;
    for (const std::string& key : param.getMemberNames()) {
        const Json::Value& value = param[key];
        if (key == "bufferCount") {
            if (!readBufferCount(value, bufferCount)) {
                mDevice->log(where + ": key 'bufferCount': expected an integer from 1 to 256");
                return BadParameter;
            }
        } else if (key == "exposure" || key == "gain") {
            if (!value.isInt()) {
                mDevice->log(where + ": key '" + key + "': expected an integer");
                return BadParameter;
            }
        } else if (key == "frameTimeout") {
            if (!readFrameTimeout(value, frameTimeoutMs)) {
                mDevice->log(where + ": key 'frameTimeout': expected ms from 0 (derived from the frame rate) to " +
                             std::to_string(LongestFrameTimeoutMs));
                return BadParameter;
            }
        } else if (key == "frameRate") {
            if (!value.isDouble() || !std::isfinite(value.asDouble())) {
                mDevice->log(where + ": key 'frameRate': expected a number of frames per second");
                return BadParameter;
            }
        } else {
            features[key] = value;
        }
    }
    if (mGrabbing || mStopping) {
        for (const std::string& name : features.getMemberNames()) {
            if (isLayoutFeature(name)) {
                mDevice->log(where + ": feature '" + name + "' changes the frame layout; stop grabbing first");
                return Busy;
            }
        }
        if (bufferCount != 0) {
            mDevice->log(where + ": key 'bufferCount': stop grabbing first");
            return Busy;
        }
    }
    ResultCode result = writeSettingsLocked(features);
    if (result == Ok && param.isMember("exposure")) result = setExposureLocked(param["exposure"].asInt());
    if (result == Ok && param.isMember("gain")) result = setGain(param["gain"].asInt());
    if (result == Ok && param.isMember("frameRate")) result = mDevice->setFrameRate(param["frameRate"].asDouble());
    if (result == Ok) mOptions.frameTimeoutMs = frameTimeoutMs;
    // The acquisition under way takes a new frame rate, exposure or timeout at once, so that a camera
    // slowed down while grabbing is not called silent between its frames.
    if (result == Ok && mGrabbing && !mStopping && changesFrameInterval(param, features)) {
        (void)deriveFrameTimeoutLocked();
    }
    if (result == Ok && bufferCount != 0 && bufferCount != mOptions.bufferCount) {
        mOptions.bufferCount = bufferCount;
        mStreamStale = true;
    }
    return result;
}

ResultCode GenicamCamera::applySettings(const Json::Value& param) {
    if (!param.isObject()) {
        mDevice->log("setCameraSetting: expected an object of GenICam features, 'exposure', 'gain', 'frameRate', "
                     "'bufferCount'");
        return BadParameter;
    }
    const std::lock_guard<std::mutex> lock(mMutex);
    if (mRetired) return NotConnected;
    if (mDevice->lost()) return DeviceLost;
    return applyLocked(param, "setCameraSetting");
}

Json::Value GenicamCamera::describe() const {
    Json::Value document(Json::objectValue);
    document["id"] = mId;
    document["kind"] = "genicam";
    document["deviceId"] = mDevice->deviceId();
    document["vendor"] = mDevice->vendor();
    document["model"] = mDevice->model();
    document["serial"] = mDevice->serial();
    document["deviceLost"] = mDevice->lost();
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        document["runMode"] = static_cast<int>(mRunMode);
        document["grabbing"] = mGrabbing;
        document["bufferCount"] = mOptions.bufferCount;
        document["triggerLine"] = mOptions.triggerLine;
        document["frameTimeout"] = static_cast<Json::Int64>(mOptions.frameTimeoutMs);
    }
    mDevice->describeInto(document);
    document["features"] = mDevice->readFeatures();
    Json::Value& stats = document["stats"];
    const std::uint64_t incomplete = mIncomplete.load(), timeouts = mTimeouts.load(), skipped = mSkipped.load();
    const std::uint64_t delivered = mDelivered.load();
    stats["delivered"] = static_cast<Json::UInt64>(delivered);
    stats["incomplete"] = static_cast<Json::UInt64>(incomplete);
    stats["timeouts"] = static_cast<Json::UInt64>(timeouts);
    stats["skipped"] = static_cast<Json::UInt64>(skipped);
    stats["underruns"] = static_cast<Json::UInt64>(mUnderruns.load());
    stats["dropped"] = static_cast<Json::UInt64>(incomplete + timeouts + skipped);
    stats["late"] = 0;
    mState.describeInto(document, delivered, incomplete + timeouts + skipped,
                        std::chrono::milliseconds(mFrameTimeoutMs.load()));
    return document;
}

ResultCode GenicamCamera::changeRunMode(OrvaneIF::RunMode mode) {
    const auto number = static_cast<std::int32_t>(mode);
    if (number < 0 || number > 2) {
        mDevice->log("changeRunMode: expected 0, 1 or 2");
        return BadParameter;
    }
    const std::lock_guard<std::mutex> lock(mMutex);
    const ResultCode idle = idleCheckLocked();
    if (idle != Ok) return idle;
    const ResultCode applied = mDevice->useRunMode(mode, mOptions.triggerLine);
    if (applied == Ok) mRunMode = mode;
    return applied;
}

OrvaneIF::RunMode GenicamCamera::runMode() const {
    const std::lock_guard<std::mutex> lock(mMutex);
    return mRunMode;
}

ResultCode GenicamCamera::hookCommand(const Json::Value& param) {
    if (!param.isObject() || !param["command"].isString()) {
        mDevice->log("hookCommand: expected an object with a text 'command' (\"execute\" or \"set\")");
        return BadParameter;
    }
    const std::string command = param["command"].asString();
    const char* const argument = command == "execute" ? "feature" : command == "set" ? "features" : nullptr;
    if (argument == nullptr) {
        mDevice->log("hookCommand: unknown command '" + command + "' (\"execute\" or \"set\")");
        return BadParameter;
    }
    for (const std::string& key : param.getMemberNames()) {
        if (key != "command" && key != argument) {
            mDevice->log("hookCommand " + command + ": unknown key '" + key + "'");
            return BadParameter;
        }
    }
    if (command == "set") {
        if (!param["features"].isObject()) {
            mDevice->log("hookCommand set: key 'features': expected an object of GenICam features");
            return BadParameter;
        }
        Json::Value settings = param["features"];
        for (const char* runnerKey : {"exposure", "gain", "frameRate", "bufferCount", "frameTimeout"}) {
            if (settings.isMember(runnerKey)) {
                mDevice->log(std::string("hookCommand set: '") + runnerKey + "' is not a GenICam feature");
                return BadParameter;
            }
        }
        return applySettings(settings);
    }
    if (!param["feature"].isString()) {
        mDevice->log("hookCommand execute: key 'feature': expected the name of a GenICam command");
        return BadParameter;
    }
    const std::string feature = param["feature"].asString();
    // The acquisition belongs to startGrab and stopGrab: a stream the runner does not follow would stall.
    if (feature == "AcquisitionStart" || feature == "AcquisitionStop" || feature == "AcquisitionAbort") {
        mDevice->log("hookCommand execute: '" + feature + "' is run by startGrab / stopGrab");
        return BadParameter;
    }
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (mRetired) return NotConnected;
    }
    return mDevice->executeCommand(feature);
}

}  // namespace OrvaneCameras
