// The element's hold on one camera through the public facade.
#include "camera_session.h"

namespace OrvaneGst {
namespace {

const char* resultName(std::int32_t result) noexcept {
    static const char* const Names[] = {"Ok",   "NotConnected", "UnknownCamera", "BadParameter", "Busy",
                                        "WrongMode", "NotGrabbing", "FromCallback", "ImageFile", "InjectedFault"};
    return result <= 0 && result >= -9 ? Names[-result] : nullptr;
}

System::String managed(const std::string& text) { return System::String::fromUtf8(text); }

}  // namespace

std::string CameraSession::failure(const std::string& operation, const std::string& subject, std::int32_t result) {
    std::string text = operation + " of " + subject;
    text += " failed with result code " + std::to_string(result);
    if (const char* name = resultName(result)) text += std::string(" (") + name + ")";
    return text;
}

CameraSession::CameraSession(const SessionOptions& options, std::shared_ptr<OrvaneIFCli::IOrvaneCallback> callback)
    : mOptions(options), mCameraId(options.cameraId) {
    try {
        mFacade = std::make_unique<OrvaneIFCli::OrvaneIFCli>(managed(options.runnerName), std::move(callback));
    } catch (const std::exception& error) {
        throw SessionError("creating runner '" + options.runnerName + "' failed: " + error.what());
    }
    try {
        check(mFacade->connectOrvane(managed(options.config)), "connectOrvane");
        mConnected = true;
        const auto ids = mFacade->getCameraList();
        if (ids.Count() == 0) throw SessionError("runner '" + options.runnerName + "' has no camera");
        if (mCameraId.empty()) {
            mCameraId = ids[0].toUtf8();
        } else {
            bool found = false;
            std::string known;
            for (const System::String& id : ids) {
                const std::string text = id.toUtf8();
                found = found || text == mCameraId;
                known += (known.empty() ? "'" : ", '") + text + "'";
            }
            if (!found) {
                throw SessionError("camera '" + mCameraId + "' is not one of runner '" + options.runnerName +
                                   "''s cameras (" + known + ")");
            }
        }
        mCamera = managed(mCameraId);
        if (options.exposure >= 0) check(mFacade->setExposure(mCamera, options.exposure), "setExposure");
        if (options.gain >= 0) check(mFacade->setGain(mCamera, options.gain), "setGain");
        check(mFacade->changeRunMode(mCamera, options.runMode), "changeRunMode");
        check(mFacade->prepareGrab(mCamera, managed(options.prepareParam)), "prepareGrab");
    } catch (const SessionError&) {
        close();
        throw;
    } catch (const std::exception& error) {
        close();
        throw SessionError("runner '" + options.runnerName + "', camera '" + mCameraId + "': " + error.what());
    }
}

CameraSession::~CameraSession() { close(); }

FrameLayout CameraSession::layout() {
    try {
        return layoutFromSettings(mFacade->getCameraSetting(mCamera).toUtf8());
    } catch (const std::exception& error) {
        throw SessionError("getCameraSetting of camera '" + mCameraId + "': " + error.what());
    }
}

void CameraSession::start() {
    try {
        // Frame count 0: the element counts num-buffers itself, since it may drop frames on the way.
        check(mFacade->startGrab(mCamera, mOptions.scanId, 0, managed(mOptions.inspectParam)), "startGrab");
    } catch (const SessionError&) {
        throw;
    } catch (const std::exception& error) {
        throw SessionError("startGrab of camera '" + mCameraId + "' failed: " + error.what());
    }
}

void CameraSession::stop() {
    try {
        check(mFacade->stopGrab(mCamera), "stopGrab");
    } catch (const SessionError&) {
        throw;
    } catch (const std::exception& error) {
        throw SessionError("stopGrab of camera '" + mCameraId + "' failed: " + error.what());
    }
}

std::int32_t CameraSession::trigger() { return mFacade->swtrigger(mCamera); }

void CameraSession::check(std::int32_t result, const char* operation) const {
    if (result >= 0) return;
    // Before a camera is chosen, the runner is what the operation concerns.
    const std::string subject = mCamera.isNull() ? (mCameraId.empty() ? "runner '" + mOptions.runnerName + "'"
                                                                      : "runner '" + mOptions.runnerName + "' for camera '" + mCameraId + "'")
                                                 : "camera '" + mCameraId + "'";
    throw SessionError(failure(operation, subject, result));
}

void CameraSession::close() noexcept {
    if (!mFacade) return;
    try {
        if (mConnected) (void)mFacade->disconnectOrvane();
    } catch (...) {
        // The session ends either way; disposal below is what guarantees that no frame follows.
    }
    try {
        mFacade->Dispose();
    } catch (...) {
        // Dispose destroys the runner before anything that can fail; there is nothing left to undo.
    }
    mFacade.reset();
}

}  // namespace OrvaneGst
