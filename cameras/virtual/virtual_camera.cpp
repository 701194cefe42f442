// The virtual camera's operations and its acquisition thread: pacing, trigger queues, painting into the
// pool and delivery to the callback with no lock held.
#include "virtual_camera.h"

#include <chrono>
#include <exception>
#include <new>
#include <utility>

#include "callback_thread.h"

namespace OrvaneCameras {
namespace {

using Clock = SlotClock::Clock;

constexpr std::int32_t MaxExposure = 10000000;
constexpr std::int32_t MaxGain = 10000;
// A pool larger than this is refused rather than left to the system's out-of-memory handling.
constexpr std::uint64_t MaxPoolBytes = std::uint64_t{8} << 30U;

bool sameLayout(const FrameLayout& left, const FrameLayout& right) noexcept {
    return left.width == right.width && left.height == right.height && left.channels == right.channels &&
           left.bitDepth == right.bitDepth && left.sensorBits == right.sensorBits;
}

std::int64_t steadyNanoseconds() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

VirtualCamera::VirtualCamera(CameraConfig config, CameraContext context)
    : mId(config.id), mContext(context), mConfig(std::move(config)) {}

VirtualCamera::~VirtualCamera() { retire(); }

void VirtualCamera::log(const std::string& message) const {
    mContext.log->write("camera '" + mId + "': " + message);
}

ResultCode VirtualCamera::prepare(const Json::Value& param) {
    if (!param.isNull() && !param.isObject()) {
        log("prepareGrab: the parameter must be an object");
        return BadParameter;
    }
    std::int32_t poolSize = 0;
    if (param.isObject()) {
        for (const std::string& key : param.getMemberNames()) {
            const Json::Value& value = param[key];
            if (key != "poolSize") {
                log("prepareGrab: unknown key '" + key + "'");
                return BadParameter;
            }
            if (!value.isInt() || value.asInt() < 1 || value.asInt() > 64) {
                log("prepareGrab: key 'poolSize': expected an integer from 1 to 64");
                return BadParameter;
            }
            poolSize = value.asInt();
        }
    }
    std::lock_guard<std::mutex> lock(mMutex);
    if (mRetired) return NotConnected;
    if (!isIdle()) return Busy;
    if (poolSize != 0) mConfig.poolSize = poolSize;
    return ensurePool();
}

ResultCode VirtualCamera::ensurePool() {
    const FrameLayout layout = layoutOf(mConfig);
    const auto poolSize = static_cast<std::size_t>(mConfig.poolSize);
    if (mPool.size() == poolSize && sameLayout(mPoolLayout, layout)) return Ok;
    const std::uint64_t frameBytes = bufferBytes(layout);
    if (frameBytes * poolSize > MaxPoolBytes) {
        log("a pool of " + std::to_string(poolSize) + " frames of " + std::to_string(frameBytes) +
            " bytes is larger than 8 GiB");
        return BadParameter;
    }
    // The old pool goes first, so that the old and the new one never take memory together.
    mPool.clear();
    mPool.shrink_to_fit();
    try {
        std::vector<std::vector<std::uint8_t>> pool(poolSize);
        for (std::vector<std::uint8_t>& buffer : pool) buffer.resize(static_cast<std::size_t>(frameBytes));
        mPool = std::move(pool);
    } catch (const std::bad_alloc&) {
        log("cannot allocate a pool of " + std::to_string(poolSize) + " frames of " + std::to_string(frameBytes) +
            " bytes");
        return BadParameter;
    }
    mPoolLayout = layout;
    return Ok;
}

ResultCode VirtualCamera::start(std::uint32_t scanId, std::uint32_t frameCount) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mRetired) return NotConnected;
    if (!isIdle()) return Busy;
    if (mFailNextStart) {
        mFailNextStart = false;
        log("startGrab: injected fault");
        return InjectedFault;
    }
    // A thread still joinable here ended its acquisition by itself: it set mGrabbing under this lock and
    // takes the lock no more, so joining it while holding the lock cannot wait on us.
    if (mThread.joinable()) mThread.join();
    const ResultCode pool = ensurePool();
    if (pool != Ok) return pool;
    mSoftwareTriggers.clear();
    mPendingPulses = 0;
    mDelivered.store(0, std::memory_order_relaxed);
    mLate.store(0, std::memory_order_relaxed);
    mDropped.store(0, std::memory_order_relaxed);
    const Acquisition acquisition{scanId, frameCount, mRunMode, layoutOf(mConfig)};
    mStopRequested = false;
    mGrabbing = true;
    mState.begin();
    try {
        mThread = std::thread(&VirtualCamera::runAcquisition, this, acquisition);
    } catch (...) {
        mGrabbing = false;
        mState.set(AcquisitionPhase::Idle, "the acquisition thread could not be started");
        throw;
    }
    return Ok;
}

void VirtualCamera::stop() {
    std::unique_lock<std::mutex> lock(mMutex);
    stopLocked(lock);
}

void VirtualCamera::retire() {
    std::unique_lock<std::mutex> lock(mMutex);
    mRetired = true;
    stopLocked(lock);
}

void VirtualCamera::stopLocked(std::unique_lock<std::mutex>& lock) {
    if (mStopping) {
        // Another caller is joining; this one returns only when the thread has ended too.
        mStopped.wait(lock, [this] { return !mStopping; });
        return;
    }
    if (!mThread.joinable()) return;
    mStopRequested = true;
    mStopping = true;
    std::thread thread = std::move(mThread);
    mWake.notify_all();
    // The lock is let go while joining: the thread needs it to see the request and to end, and a callback
    // under way may call into this camera.
    lock.unlock();
    thread.join();
    lock.lock();
    mStopping = false;
    mStopRequested = false;
    mGrabbing = false;
    mSoftwareTriggers.clear();
    mPendingPulses = 0;
    mStopped.notify_all();
}

ResultCode VirtualCamera::checkTrigger(OrvaneIF::RunMode mode) const {
    if (mRunMode != mode) return WrongMode;
    if (!mGrabbing || mStopRequested) return NotGrabbing;
    return Ok;
}

ResultCode VirtualCamera::softwareTrigger() {
    std::lock_guard<std::mutex> lock(mMutex);
    const ResultCode check = checkTrigger(OrvaneIF::RunMode::SW_TRIGGER);
    if (check != Ok) return check;
    mSoftwareTriggers.push_back(TriggerOrder{TriggerKind::Software, nullptr});
    mWake.notify_all();
    return Ok;
}

ResultCode VirtualCamera::imageTrigger(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const ResultCode check = checkTrigger(OrvaneIF::RunMode::SW_TRIGGER);
        if (check != Ok) return check;
    }
    // Decoded without the lock: a large file must not hold up the acquisition or the other operations.
    auto image = std::make_unique<DecodedImage>();
    std::string error;
    bool loaded = false;
    try {
        loaded = loadImageFile(path, *image, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    if (!loaded) {
        log("image file '" + path + "': " + error);
        return ImageFile;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // The acquisition may have ended while the file was read.
    const ResultCode check = checkTrigger(OrvaneIF::RunMode::SW_TRIGGER);
    if (check != Ok) return check;
    mSoftwareTriggers.push_back(TriggerOrder{TriggerKind::Image, std::move(image)});
    mWake.notify_all();
    return Ok;
}

ResultCode VirtualCamera::hardwarePulses(std::uint32_t count) {
    std::lock_guard<std::mutex> lock(mMutex);
    const ResultCode check = checkTrigger(OrvaneIF::RunMode::HW_TRIGGER);
    if (check != Ok) return check;
    mPendingPulses += count;
    mWake.notify_all();
    return Ok;
}

void VirtualCamera::dropFrames(std::uint32_t count) {
    std::lock_guard<std::mutex> lock(mMutex);
    mDropPending += count;
}

void VirtualCamera::failNextStart() {
    std::lock_guard<std::mutex> lock(mMutex);
    mFailNextStart = true;
}

ResultCode VirtualCamera::setExposure(std::int32_t value) {
    if (value < 1 || value > MaxExposure) return BadParameter;
    mExposure.store(value, std::memory_order_relaxed);
    return Ok;
}

ResultCode VirtualCamera::setGain(std::int32_t value) {
    if (value < 1 || value > MaxGain) return BadParameter;
    mGain.store(value, std::memory_order_relaxed);
    return Ok;
}

ResultCode VirtualCamera::applySettings(const Json::Value& param) {
    if (!param.isObject()) {
        log("setCameraSetting: the parameter must be an object");
        return BadParameter;
    }
    Json::Value cameraKeys(Json::objectValue);
    std::int32_t exposure = 0;
    std::int32_t gain = 0;
    bool layout = false;
    for (const std::string& key : param.getMemberNames()) {
        const Json::Value& value = param[key];
        if (key == "exposure" || key == "gain") {
            const std::int32_t high = key == "exposure" ? MaxExposure : MaxGain;
            if (!value.isInt() || value.asInt() < 1 || value.asInt() > high) {
                log("setCameraSetting: key '" + key + "': expected an integer from 1 to " + std::to_string(high));
                return BadParameter;
            }
            (key == "exposure" ? exposure : gain) = value.asInt();
        } else {
            cameraKeys[key] = value;
            layout = layout || isLayoutKey(key);
        }
    }
    std::lock_guard<std::mutex> lock(mMutex);
    CameraConfig changed = mConfig;
    std::string error;
    if (!applyCameraKeys(cameraKeys, false, changed, error)) {
        // The reason names the camera already.
        mContext.log->write("setCameraSetting: " + error);
        return BadParameter;
    }
    if (layout && !isIdle()) return Busy;
    mConfig = std::move(changed);
    if (exposure != 0) mExposure.store(exposure, std::memory_order_relaxed);
    if (gain != 0) mGain.store(gain, std::memory_order_relaxed);
    // A changed frame or trigger rate takes effect at once, not after the slot already waited for.
    mWake.notify_all();
    return Ok;
}

Json::Value VirtualCamera::describe() const {
    Json::Value document(Json::objectValue);
    std::lock_guard<std::mutex> lock(mMutex);
    describeCamera(mConfig, document);
    describeLimits(document["limits"]);
    document["exposure"] = exposure();
    document["gain"] = gain();
    document["runMode"] = static_cast<std::int32_t>(mRunMode);
    document["grabbing"] = mGrabbing;
    Json::Value& stats = document["stats"];
    stats["delivered"] = Json::UInt64(mDelivered.load(std::memory_order_relaxed));
    stats["late"] = Json::UInt64(mLate.load(std::memory_order_relaxed));
    stats["dropped"] = Json::UInt64(mDropped.load(std::memory_order_relaxed));
    // A virtual camera paints every frame itself: it is never silent, so it has no frame timeout.
    mState.describeInto(document, mDelivered.load(std::memory_order_relaxed), mDropped.load(std::memory_order_relaxed),
                        std::chrono::milliseconds(0));
    return document;
}

ResultCode VirtualCamera::changeRunMode(OrvaneIF::RunMode mode) {
    const auto number = static_cast<std::int32_t>(mode);
    if (number < 0 || number > 2) return BadParameter;
    std::lock_guard<std::mutex> lock(mMutex);
    if (!isIdle()) return Busy;
    mRunMode = mode;
    return Ok;
}

OrvaneIF::RunMode VirtualCamera::runMode() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunMode;
}

// ---- the acquisition thread ----

void VirtualCamera::runAcquisition(Acquisition acquisition) noexcept {
    const CallbackThreadMark mark(mContext.owner);
    std::string failure;
    try {
        acquire(acquisition);
    } catch (const std::exception& error) {
        failure = error.what();
        log(std::string("acquisition ended: ") + error.what());
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // Told before `grabbing` turns false, under the same lock the settings document takes.
    if (mStopRequested) {
        mState.set(AcquisitionPhase::Idle, "stopped by stopGrab");
    } else if (!failure.empty()) {
        // Not `ended`: the frames of the count that were never made must not read as a finished grab.
        mState.set(AcquisitionPhase::Failed, failure);
    } else {
        mState.set(AcquisitionPhase::Ended, "its frame count was sent");
    }
    mGrabbing = false;
}

void VirtualCamera::acquire(const Acquisition& acquisition) {
    FramePainter painter(acquisition.layout);
    ExtraDataWriter extraData;
    extraData.begin(mId, acquisition.scanId);
    SlotClock clock;
    std::size_t nextBuffer = 0;
    // What each pool buffer holds painted ahead, if anything.
    struct PaintedAhead {
        bool valid = false;
        std::int32_t exposure = 0;
        std::int32_t gain = 0;
    };
    std::vector<PaintedAhead> paintedAhead(mPool.size());
    std::unique_lock<std::mutex> lock(mMutex);
    for (std::uint32_t frameSeq = 0; acquisition.frameCount == 0 || frameSeq < acquisition.frameCount; ++frameSeq) {
        FrameOrder order;
        if (!awaitFrame(lock, acquisition, clock, order)) return;
        lock.unlock();
        if (order.drop) {
            // Counted as made: its number is skipped, as a frame lost on the way would be.
            mDropped.fetch_add(1, std::memory_order_relaxed);
        } else {
            const std::int32_t exposure = this->exposure();
            const std::int32_t gain = this->gain();
            OrvaneIF::FrameImage image;
            if (order.image != nullptr) {
                DecodedImage& decoded = *order.image;
                image.width = decoded.width;
                image.height = decoded.height;
                image.channel = decoded.channels;
                image.bitDepth = decoded.bitDepth;
                image.buffer = OrvaneIF::PixelBuffer{decoded.pixels.data(), decoded.pixels.size(), &decoded};
            } else {
                // The callback is synchronous, so the buffer handed out last is free again: the round
                // robin only spreads frames over the pool the way a driver's queue would.
                const std::size_t slot = nextBuffer;
                std::vector<std::uint8_t>& buffer = mPool[slot];
                nextBuffer = (nextBuffer + 1) % mPool.size();
                std::uint8_t* pixels = buffer.data();
                if (painter.paintsAhead(order.pattern)) {
                    // The ramp is painted once per buffer (again after a change of exposure or gain), and
                    // each frame is a window into it: the camera then costs no more than the bridge and
                    // the application, whose cost is what an end-to-end figure is for.
                    PaintedAhead& painted = paintedAhead[slot];
                    if (!painted.valid || painted.exposure != exposure || painted.gain != gain) {
                        painter.paintAhead(exposure, gain, pixels);
                        painted = PaintedAhead{true, exposure, gain};
                    }
                    pixels += painter.aheadOffset(frameSeq);
                } else {
                    painter.paint(order.pattern, frameSeq, exposure, gain, pixels);
                    paintedAhead[slot].valid = false;
                }
                image.width = acquisition.layout.width;
                image.height = acquisition.layout.height;
                image.channel = acquisition.layout.channels;
                image.bitDepth = acquisition.layout.bitDepth;
                image.buffer = OrvaneIF::PixelBuffer{pixels, acquisition.layout.frameBytes(), &buffer};
            }
            const std::string& text = extraData.write(frameSeq, steadyNanoseconds(), exposure, gain, order.kind);
            deliver(text, acquisition.scanId, frameSeq, image);
        }
        // An image frame's pixels are freed here, after its callback returned, not under the lock.
        order.image.reset();
        lock.lock();
    }
}

void VirtualCamera::deliver(const std::string& extraData, std::uint32_t scanId, std::uint32_t frameSeq,
                            OrvaneIF::FrameImage& image) {
    if (mContext.callback != nullptr) {
        // An exception left on this thread would end the process; the frame is logged and counted instead.
        try {
            mContext.callback->onGrabCompleted(mId, scanId, frameSeq, image, extraData);
        } catch (const std::exception& error) {
            log("frame " + std::to_string(frameSeq) + ": the callback raised: " + error.what());
        } catch (...) {
            log("frame " + std::to_string(frameSeq) + ": the callback raised a non-standard exception");
        }
    }
    mDelivered.fetch_add(1, std::memory_order_relaxed);
}

bool VirtualCamera::awaitFrame(std::unique_lock<std::mutex>& lock, const Acquisition& acquisition, SlotClock& clock,
                               FrameOrder& order) {
    switch (acquisition.mode) {
        case OrvaneIF::RunMode::SW_TRIGGER:
            mWake.wait(lock, [this] { return mStopRequested || !mSoftwareTriggers.empty(); });
            if (mStopRequested) return false;
            order.kind = mSoftwareTriggers.front().kind;
            order.image = std::move(mSoftwareTriggers.front().image);
            mSoftwareTriggers.pop_front();
            break;
        case OrvaneIF::RunMode::HW_TRIGGER:
            order.kind = TriggerKind::Hardware;
            if (!awaitPacedSlot(lock, clock, true)) return false;
            break;
        case OrvaneIF::RunMode::CONTINUOUS:
        default:
            order.kind = TriggerKind::Continuous;
            if (!awaitPacedSlot(lock, clock, false)) return false;
            break;
    }
    order.pattern = mConfig.pattern;
    if (mDropPending > 0) {
        --mDropPending;
        order.drop = true;
    }
    return true;
}

bool VirtualCamera::awaitPacedSlot(std::unique_lock<std::mutex>& lock, SlotClock& clock, bool triggerLine) {
    for (;;) {
        if (mStopRequested) return false;
        if (triggerLine && mPendingPulses > 0) {
            --mPendingPulses;
            return true;
        }
        const double rate = triggerLine ? mConfig.triggerRate : mConfig.frameRate;
        if (rate <= 0.0) {
            // Forgetting the schedule makes a later rate start afresh instead of counting the pause as late.
            clock.restart(0.0, Clock::time_point{});
            if (!triggerLine) return true;
            mWake.wait(lock, [this] { return mStopRequested || mPendingPulses > 0 || mConfig.triggerRate > 0.0; });
            continue;
        }
        if (rate != clock.rate()) clock.restart(rate, Clock::now());
        const Clock::time_point due = clock.nextDue();
        const bool woken = mWake.wait_until(lock, due, [&] {
            const double current = triggerLine ? mConfig.triggerRate : mConfig.frameRate;
            return mStopRequested || (triggerLine && mPendingPulses > 0) || current != rate;
        });
        if (woken) continue;
        const Clock::time_point now = Clock::now();
        if (now < due) continue;
        mLate.fetch_add(clock.take(now), std::memory_order_relaxed);
        return true;
    }
}

}  // namespace OrvaneCameras
