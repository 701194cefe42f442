// The runner's operations: the order of their checks, the camera table of cameras of every kind, and the
// calls refused on acquisition threads. Each camera does the work of its own operations.
#include "camera_runner.h"

#include <stdexcept>
#include <utility>

#include "callback_thread.h"
#include "connect_document.h"
#include "orvane/cameras/result_codes.h"

namespace OrvaneCameras {
// Passes interface calls on to cameras looked up by id in a table guarded by one mutex. Apart from
// logging, each interface operation first gives a pending injected fault the chance to throw; the
// per-camera ones then fetch a shared pointer through findCamera and call the camera with the
// mutex released. Connecting builds the cameras outside the lock and publishes them under it;
// disconnecting and shutting down empty the table under the lock and retire the cameras after it.
// mName is declared before mLog, so it is ready when the log is built from it.
CameraRunner::CameraRunner(std::string name, OrvaneIF::IOrvaneRunnerCallback* callback)
    : mName(std::move(name)), mCallback(callback), mLog(mName), mVersion{"OrvaneCameras", {"CameraRunner", 1, 0}} {}

// Waits for the cameras as shutDown does, so it must not run on an acquisition thread. After an
// earlier shutDown the table is already empty and there is nothing left to retire.
CameraRunner::~CameraRunner() { shutDown(); }

void CameraRunner::raiseIfAsked() {
    // The exchange reads and clears the flag in one step, so when two calls race just one of them
    // throws.
    if (mRaiseOnNextCall.exchange(false)) {
        mLog.write("raising the injected fault");
        throw std::runtime_error("injected fault");
    }
}

// Searches the table in order and hands out a shared pointer, with `result` telling a missing
// connection from an unknown id. The lock ends on return, so the camera may be retired by another
// thread before the caller uses it; the pointer keeps the object alive, not the connection.
std::shared_ptr<ICamera> CameraRunner::findCamera(const std::string& cameraId, std::int32_t& result) const {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mConnected) {
        result = NotConnected;
        return nullptr;
    }
    for (const std::shared_ptr<ICamera>& camera : mCameras) {
        if (camera->id() == cameraId) {
            result = Ok;
            return camera;
        }
    }
    result = UnknownCamera;
    return nullptr;
}

// Clears the flag and empties the table in one locked step, so no other thread sees a connected
// runner without its cameras. The caller becomes responsible for retiring what it receives.
std::vector<std::shared_ptr<ICamera>> CameraRunner::takeCameras() {
    std::lock_guard<std::mutex> lock(mMutex);
    mConnected = false;
    return std::exchange(mCameras, {});
}

void CameraRunner::shutDown() {
    std::vector<std::shared_ptr<ICamera>> cameras = takeCameras();
    // Retired without the runner's lock: a callback under way may still call into the runner.
    for (const std::shared_ptr<ICamera>& camera : cameras) camera->retire();
}

std::int32_t CameraRunner::connectOrvane(const std::string& config) {
    raiseIfAsked();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // An early answer that spares a connected runner from parsing the text and opening devices
        // a second time.
        if (mConnected) {
            mLog.write("connectOrvane: already connected");
            return Busy;
        }
    }
    ConnectedCameras made;
    std::string error;
    // The cameras receive pointers to this runner's own members, so they must be retired before
    // the runner goes away, which the destructor sees to.
    const CameraContext context{this, mCallback, &mLog, &mRaiseOnNextCall};
    // Called without the lock because opening devices can take time; until the table is published
    // below, other threads' calls are answered with NotConnected rather than blocked.
    const ResultCode madeResult = makeCameras(config, context, made, error);
    if (madeResult != Ok) {
        mLog.write("connectOrvane: " + error);
        return madeResult;
    }
    // Declared after `made`, so on an early return the lock is released first and the unused
    // cameras are destroyed outside it.
    std::lock_guard<std::mutex> lock(mMutex);
    // Checked again: another thread may have connected while this one parsed.
    if (mConnected) {
        mLog.write("connectOrvane: already connected");
        return Busy;
    }
    // The log target is changed only after the second connection check, so a connect that loses
    // the race cannot redirect the winner's log. If the file cannot be opened, the runner stays
    // unconnected and the new cameras are dropped.
    if (!made.logFile.empty() && !mLog.openFile(made.logFile)) {
        mLog.write("connectOrvane: key 'logFile': cannot open '" + made.logFile + "'");
        return BadParameter;
    }
    mCameras = std::move(made.cameras);
    mConnected = true;
    return Ok;
}

std::int32_t CameraRunner::disconnectOrvane() {
    raiseIfAsked();
    // Disconnecting waits for the cameras' threads: refused on any acquisition thread, this runner's or
    // another's, so that two callbacks never wait for each other.
    if (isCallbackThread()) {
        mLog.write("disconnectOrvane refused inside a runner's callback: it would wait for callback threads");
        return FromCallback;
    }
    std::vector<std::shared_ptr<ICamera>> cameras;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mConnected) return NotConnected;
        // Cleared before the cameras are retired, so calls arriving during the wait get
        // NotConnected. Of two simultaneous disconnects, one takes the cameras and the other
        // returns NotConnected.
        mConnected = false;
        cameras = std::exchange(mCameras, {});
    }
    // Runs with the lock released: retire waits for the acquisition thread, and a callback on that
    // thread may be calling an operation that needs the same lock, which would leave both waiting.
    for (const std::shared_ptr<ICamera>& camera : cameras) camera->retire();
    std::lock_guard<std::mutex> lock(mMutex);
    // A connect that came in meanwhile owns the log target now.
    if (!mConnected) mLog.useStandardError();
    return Ok;
}

std::string CameraRunner::getInterfaceVersion() {
    raiseIfAsked();
    return InterfaceVersionText;
}

// The reference points into the runner, so it is valid only as long as the runner lives.
const OrvaneIF::VersionInfo& CameraRunner::getAdapterVersion() {
    raiseIfAsked();
    return mVersion;
}

std::int32_t CameraRunner::getCameraList(std::vector<std::string>& cameraList) {
    raiseIfAsked();
    // Emptied before the connection check, so the caller's old entries are gone even when the
    // result is NotConnected.
    cameraList.clear();
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mConnected) return NotConnected;
    for (const std::shared_ptr<ICamera>& camera : mCameras) cameraList.push_back(camera->id());
    return Ok;
}

std::int32_t CameraRunner::prepareGrab(const std::string& cameraId, const Json::Value& param) {
    raiseIfAsked();
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    // The camera's own result is returned unchanged; the lookup's code is used only when there is
    // no camera. The other per-camera operations follow the same pattern.
    return camera != nullptr ? camera->prepare(param) : result;
}

// The last parameter is unnamed because it is not used: nothing in it reaches the camera.
std::int32_t CameraRunner::startGrab(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameCount,
                                  const Json::Value&) {
    raiseIfAsked();
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    return camera != nullptr ? camera->start(scanId, frameCount) : result;
}

std::int32_t CameraRunner::stopGrab(const std::string& cameraId) {
    raiseIfAsked();
    // Stopping waits for the camera's thread, which may be the very thread asking, or a thread whose
    // callback waits in turn for this one (two callbacks stopping each other's cameras).
    if (isCallbackThread()) {
        mLog.write("stopGrab refused inside a runner's callback: it would wait for a callback thread");
        return FromCallback;
    }
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    if (camera == nullptr) return result;
    // Called on the shared pointer with the runner's lock already released, so a callback that is
    // still finishing can look up cameras while this thread waits.
    camera->stop();
    return Ok;
}

std::int32_t CameraRunner::swtrigger(const std::string& cameraId, const std::string& imagePath) {
    raiseIfAsked();
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    return camera != nullptr ? camera->imageTrigger(imagePath) : result;
}

std::int32_t CameraRunner::swtrigger(const std::string& cameraId) {
    raiseIfAsked();
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    return camera != nullptr ? camera->softwareTrigger() : result;
}

std::int32_t CameraRunner::setExposure(const std::string& cameraId, std::int32_t value) {
    raiseIfAsked();
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    return camera != nullptr ? camera->setExposure(value) : result;
}

std::int32_t CameraRunner::getExposure(const std::string& cameraId) {
    raiseIfAsked();
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    // Value and error share one return: zero or more is an exposure, while a negative number is a
    // code from the lookup or from the camera.
    return camera != nullptr ? camera->exposure() : result;
}

std::int32_t CameraRunner::setGain(const std::string& cameraId, std::int32_t value) {
    raiseIfAsked();
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    return camera != nullptr ? camera->setGain(value) : result;
}

std::int32_t CameraRunner::getGain(const std::string& cameraId) {
    raiseIfAsked();
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    return camera != nullptr ? camera->gain() : result;
}

std::int32_t CameraRunner::setCameraSetting(const std::string& cameraId, const Json::Value& param) {
    raiseIfAsked();
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    return camera != nullptr ? camera->applySettings(param) : result;
}

Json::Value CameraRunner::getCameraSetting(const std::string& cameraId) {
    raiseIfAsked();
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    // The lookup's code is dropped here: an unconnected runner and an unknown id both give a JSON
    // null.
    return camera != nullptr ? camera->describe() : Json::Value(Json::nullValue);
}

std::int32_t CameraRunner::changeRunMode(const std::string& cameraId, const OrvaneIF::RunMode& mode) {
    raiseIfAsked();
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    return camera != nullptr ? camera->changeRunMode(mode) : result;
}

OrvaneIF::RunMode CameraRunner::getRunMode(const std::string& cameraId) {
    raiseIfAsked();
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    // No run mode to give: the result code travels in the mode's place, as every other getter does.
    return camera != nullptr ? camera->runMode() : static_cast<OrvaneIF::RunMode>(result);
}

// A command that arms the injected fault returns normally, since the flag was tested before the
// command ran; the next operation that tests it throws.
std::int32_t CameraRunner::hookCommand(const std::string& cameraId, const Json::Value& param) {
    raiseIfAsked();
    std::int32_t result = Ok;
    const std::shared_ptr<ICamera> camera = findCamera(cameraId, result);
    return camera != nullptr ? camera->hookCommand(param) : result;
}

// Leaves a pending injected fault in place, so writing a log line neither throws nor uses it up.
void CameraRunner::logging(const std::string& message) { mLog.write(message); }

}  // namespace OrvaneCameras
