// One runner through the facade: its life, its cameras and the checks of what it returns.
#include "orvane/client/runner_session.h"

#include "orvane/client/camera_choice.h"
#include "orvane/client/configuration_file.h"
#include "orvane/system/exceptions.h"

namespace OrvaneClient {
namespace {

/// Returns the text of the exception under way.
std::string currentErrorText() {
    try {
        throw;
    } catch (const System::Exception& error) {
        return oneLine(error.Message().toUtf8());
    } catch (const std::exception& error) {
        return oneLine(error.what());
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

RunnerSession::RunnerSession(const std::string& runnerName, std::shared_ptr<OrvaneIFCli::IOrvaneCallback> callback)
    : mRunnerName(runnerName) {
    try {
        mFacade = std::make_unique<OrvaneIFCli::OrvaneIFCli>(managed(runnerName), std::move(callback));
    } catch (...) {
        throw ClientError("creating " + runnerSubject(runnerName) + " failed: " + currentErrorText());
    }
}

RunnerSession::~RunnerSession() {
    try {
        close();
    } catch (...) {
        // Leaving through an error already under way, or at the end of a run whose result is known: a
        // failed disconnection changes nothing the user can act on, and the facade is disposed anyway.
    }
}

void RunnerSession::connect(const std::string& config, const std::string& origin) {
    RunnerLogCapture capture;
    const std::int32_t result = mFacade->connectOrvane(managed(config));
    if (result >= 0) {
        mConnected = true;
        return;
    }
    std::string reason = reasonOf("connectOrvane", {}, capture.take());
    // jsoncpp's own text spans lines (written out as \n in the log) and names no file: say it anew.
    if (reason.rfind("invalid JSON", 0) == 0) {
        const std::string where = jsonErrorText(config, origin);
        if (!where.empty()) reason = where;
    }
    throw ResultError(failureText("connectOrvane", runnerSubject(mRunnerName), result, reason), result);
}

std::vector<std::string> RunnerSession::cameraIds() {
    std::vector<std::string> ids;
    for (const System::String& id : mFacade->getCameraList()) ids.push_back(id.toUtf8());
    return ids;
}

std::string RunnerSession::chooseCamera(const std::string& wanted) { return OrvaneClient::chooseCamera(cameraIds(), wanted); }

std::vector<std::string> RunnerSession::selectCameras(const std::vector<std::string>& wanted) {
    return OrvaneClient::selectCameras(cameraIds(), wanted);
}

Json::Value RunnerSession::settings(const std::string& cameraId) { return cameraSettings(*mFacade, cameraId); }

CameraFormat RunnerSession::cameraFormat(const std::string& cameraId) {
    try {
        return cameraFormatFromSettings(mFacade->getCameraSetting(managed(cameraId)).toUtf8());
    } catch (...) {
        throw ClientError(cameraSubject(cameraId) + ": " + currentErrorText());
    }
}

void RunnerSession::close() {
    if (mClosed) return;
    mClosed = true;
    std::int32_t result = 0;
    std::string logText;
    try {
        if (mConnected) {
            RunnerLogCapture capture;
            result = mFacade->disconnectOrvane();
            if (result < 0) logText = capture.take();
        }
    } catch (...) {
        mFacade->Dispose();
        throw;
    }
    // Disposal destroys the runner, which returns only when no callback of it can follow.
    mFacade->Dispose();
    if (result < 0) failed(result, "disconnectOrvane", {}, logText);
}

std::string RunnerSession::reasonOf(const std::string& operation, const std::string& cameraId,
                                    const std::string& logText) const {
    const RunnerLogLines lines = splitRunnerLog(logText, mRunnerName);
    // Whatever else was written meanwhile (another component's lines) goes where it was meant to go.
    writeStandardError(lines.others);
    std::string reason = lines.reason;
    // The runner's line may name the camera and the operation itself, which the error line names already.
    const std::string camera = cameraSubject(cameraId) + ": ";
    if (!cameraId.empty() && reason.rfind(camera, 0) == 0) reason.erase(0, camera.size());
    if (reason.rfind(operation + ": ", 0) == 0) reason.erase(0, operation.size() + 2);
    return reason;
}

void RunnerSession::failed(std::int32_t result, const std::string& operation, const std::string& cameraId,
                           const std::string& logText) const {
    const std::string subject = cameraId.empty() ? runnerSubject(mRunnerName) : cameraSubject(cameraId);
    throw ResultError(failureText(operation, subject, result, reasonOf(operation, cameraId, logText)), result);
}

}  // namespace OrvaneClient
