// The tool's hold on one runner through the facade, and the checks of what the runner returns.
#include "runner_connection.h"

#include "orvane/system/exceptions.h"

#include "configured_run_modes.h"
#include "result_code_name.h"
#include "tool_error.h"

namespace OrvaneGrab {

std::int32_t checkResult(std::int32_t result, const std::string& operation, const std::string& cameraId,
                         const std::string& reason) {
    if (result >= 0) return result;
    std::string message = operation;
    if (!cameraId.empty()) message += " of camera '" + cameraId + "'";
    const std::string name = resultCodeName(result);
    const std::string code = "result code " + std::to_string(result);
    message += " failed: ";
    if (!reason.empty()) {
        message += oneLine(reason) + " (" + (name.empty() ? code : name + ", " + code) + ")";
    } else {
        message += name.empty() ? code : name + " (" + code + ")";
    }
    throw ToolError(message);
}

std::string oneLine(std::string text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (i + 1 < text.size()) line += "; ";
    }
    return line;
}

System::String managed(const std::string& text) { return System::String::fromUtf8(text); }

RunnerConnection::RunnerConnection(const std::string& runnerName,
                                   std::shared_ptr<OrvaneIFCli::IOrvaneCallback> callback)
    : mFacade(std::make_unique<OrvaneIFCli::OrvaneIFCli>(managed(runnerName), std::move(callback))) {}

RunnerConnection::~RunnerConnection() {
    try {
        close();
    } catch (...) {
        // Leaving through an error already under way, or at the end of a run whose result is known: a
        // failed disconnection changes nothing the user can act on, and the facade is disposed anyway.
    }
}

void RunnerConnection::connect(const std::string& config) {
    const ConfiguredRunModes configured = takeRunModes(config);
    checkedCall("connectOrvane", {}, [&] { return mFacade->connectOrvane(managed(configured.runnerText)); });
    mConnected = true;
    for (const auto& camera : configured.modes) {
        checkedCall("changeRunMode", camera.first,
                    [&] { return mFacade->changeRunMode(managed(camera.first), camera.second); });
    }
}

std::vector<std::string> RunnerConnection::cameraIds() {
    std::vector<std::string> ids;
    for (const System::String& id : mFacade->getCameraList()) ids.push_back(id.toUtf8());
    return ids;
}

void RunnerConnection::close() {
    if (mClosed) return;
    mClosed = true;
    std::int32_t result = 0;
    try {
        if (mConnected) result = mFacade->disconnectOrvane();
    } catch (...) {
        mFacade->Dispose();
        throw;
    }
    // Disposal destroys the runner, which returns only when no callback of it can follow.
    mFacade->Dispose();
    checkResult(result, "disconnectOrvane");
}

}  // namespace OrvaneGrab
