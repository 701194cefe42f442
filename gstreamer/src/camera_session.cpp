// The element's hold on one camera through the client layer.
#include "camera_session.h"

namespace OrvaneGst {

using OrvaneClient::ClientError;
using OrvaneClient::managed;

// The catch order matters: a ClientError passes through first, and the broader handlers below turn
// everything else into one. `run` executes on the calling thread before `step` returns, so the
// callers' lambdas can safely capture locals by reference.
template <typename Step>
void CameraSession::step(const char* operation, Step&& run) {
    // Before a camera is chosen, the runner is what the operation concerns.
    const auto subject = [&] {
        // Evaluated only once something was caught. If chooseCamera throws, the assignment to
        // mCameraId never happens, so that failure still names the runner.
        return mCameraId.empty() ? OrvaneClient::runnerSubject(mRunner.runnerName()) : OrvaneClient::cameraSubject(mCameraId);
    };
    try {
        run();
    } catch (const ClientError&) {
        // Its text is already complete; wrapping it again would put a second "... failed:" in
        // front.
        throw;
    } catch (const System::Exception& error) {
        throw ClientError(std::string(operation) + " of " + subject() + " failed: " +
                          OrvaneClient::oneLine(error.Message().toUtf8()));
    } catch (const std::exception& error) {
        throw ClientError(std::string(operation) + " of " + subject() + " failed: " + OrvaneClient::oneLine(error.what()));
    }
}

// Each step relies on the ones before it, and the first that throws ends the construction. The
// destructor of the already built mRunner then cleans up.
CameraSession::CameraSession(const SessionOptions& options, std::shared_ptr<OrvaneIFCli::IOrvaneCallback> callback)
    : mRunner(options.runnerName, std::move(callback)), mOptions(options) {
    OrvaneIFCli::OrvaneIFCli& facade = mRunner.facade();
    step("connectOrvane", [&] { mRunner.connect(options.config, options.configOrigin); });
    step("getCameraList", [&] { mCameraId = mRunner.chooseCamera(options.cameraId); });
    // Converted once, after the choice, because the facade calls below and in the other methods
    // take this form of the id.
    mCamera = managed(mCameraId);
    step("setExposure", [&] {
        // Zero is sent to the camera like any other value; with a negative one the step does
        // nothing and cannot fail.
        if (options.exposure >= 0) mRunner.checked("setExposure", mCameraId, [&] { return facade.setExposure(mCamera, options.exposure); });
    });
    step("setGain", [&] {
        if (options.gain >= 0) mRunner.checked("setGain", mCameraId, [&] { return facade.setGain(mCamera, options.gain); });
    });
    step("changeRunMode", [&] {
        mRunner.checked("changeRunMode", mCameraId, [&] { return facade.changeRunMode(mCamera, options.runMode); });
    });
    step("prepareGrab", [&] {
        mRunner.checked("prepareGrab", mCameraId, [&] { return facade.prepareGrab(mCamera, managed(options.prepareParam)); });
    });
}

CameraFormat CameraSession::format(const std::string& settings) const {
    try {
        return OrvaneClient::cameraFormatFromSettings(settings);
    } catch (const ClientError& error) {
        // Parsing involves no runner call, so the text gets the camera's name but no operation.
        // Other exception types leave unchanged.
        throw ClientError(OrvaneClient::cameraSubject(mCameraId) + ": " + error.what());
    }
}

std::string CameraSession::settings() {
    std::string text;
    // This call returns the document instead of a result code, so it goes without `checked`; only
    // an exception signals failure.
    step("getCameraSetting", [&] { text = mRunner.facade().getCameraSetting(mCamera).toUtf8(); });
    return text;
}

void CameraSession::changeSettings(const std::string& param) {
    step("setCameraSetting", [&] {
        mRunner.checked("setCameraSetting", mCameraId, [&] { return mRunner.facade().setCameraSetting(mCamera, managed(param)); });
    });
}

OrvaneClient::AcquisitionAccount CameraSession::acquisition() {
    // Not run through `step`, so exceptions reach the caller unwrapped.
    return OrvaneClient::acquisitionOf(mRunner.facade(), mCameraId);
}

void CameraSession::start() {
    step("startGrab", [&] {
        // Frame count 0: the element counts num-buffers itself, since it may drop frames on the way.
        mRunner.checked("startGrab", mCameraId, [&] {
            // Repeated starts reuse the scan id and inspect parameter stored at construction.
            return mRunner.facade().startGrab(mCamera, mOptions.scanId, 0, managed(mOptions.inspectParam));
        });
    });
}

void CameraSession::stop() {
    step("stopGrab", [&] { mRunner.checked("stopGrab", mCameraId, [&] { return mRunner.facade().stopGrab(mCamera); }); });
}

// The code is returned unjudged, and exceptions are not converted to ClientError.
std::int32_t CameraSession::trigger() { return mRunner.facade().swtrigger(mCamera); }

}  // namespace OrvaneGst
