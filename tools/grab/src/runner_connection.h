// The tool's hold on one runner through the facade: construction, connection, result checks, and the
// disconnection and disposal on every way out. What the tool does with the runner belongs to others.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvane/bridge/orvane_if_cli.h"

#include "standard_error_capture.h"

namespace OrvaneGrab {

/// Throws ToolError "`operation` of camera 'ID' failed: REASON (NAME, result code N)" when `result` is
/// negative, with the camera part when `cameraId` is given, REASON when `reason` is not empty and the
/// code's name when it has one; returns `result` otherwise.
std::int32_t checkResult(std::int32_t result, const std::string& operation, const std::string& cameraId = {},
                         const std::string& reason = {});

/// Calls `call` (which returns a runner result) with standard error captured, and checks its result as
/// `checkResult` does, with the reason the runner logged meanwhile. A call that succeeds has its log
/// text passed on to standard error. Use on the main thread while the tool itself writes nothing there.
template <typename Call>
std::int32_t checkedCall(const std::string& operation, const std::string& cameraId, Call&& call) {
    StandardErrorCapture capture;
    const std::int32_t result = call();
    if (result >= 0) return result;
    std::string reason = logReason(capture.take());
    // The runner's line may name the operation itself, which the tool's line names already.
    if (reason.rfind(operation + ": ", 0) == 0) reason.erase(0, operation.size() + 2);
    return checkResult(result, operation, cameraId, reason);
}

/// Returns the facade's error texts on one line: line breaks (the runtime puts the parameter name on a
/// line of its own) become "; ".
[[nodiscard]] std::string oneLine(std::string text);

/// A facade over the runner `runnerName`, disposed on destruction. Connecting is a separate step so that
/// operations that need no connection (the versions) can run without one.
class RunnerConnection {
public:
    /// Constructs the facade with frames going to `callback`. Throws what the facade raises.
    RunnerConnection(const std::string& runnerName, std::shared_ptr<OrvaneIFCli::IOrvaneCallback> callback);
    /// Disconnects (when connected) and disposes, raising nothing: no frame arrives after it.
    ~RunnerConnection();
    RunnerConnection(const RunnerConnection&) = delete;
    RunnerConnection& operator=(const RunnerConnection&) = delete;

    /// Connects with the configuration text `config` (empty for the runner's default), then sets the run
    /// modes its cameras' "runMode" keys give (keys the runner never sees). Throws ToolError for a
    /// negative result or a bad run mode, and what the facade raises.
    void connect(const std::string& config);
    /// Returns the runner's camera ids in its order. Throws what the facade raises.
    [[nodiscard]] std::vector<std::string> cameraIds();
    /// Disconnects and disposes now, reporting a negative disconnection result as ToolError. The facade
    /// is disposed even then. Later calls do nothing.
    void close();
    /// Returns the facade, for the operations the caller drives itself.
    [[nodiscard]] OrvaneIFCli::OrvaneIFCli& facade() noexcept { return *mFacade; }

private:
    std::unique_ptr<OrvaneIFCli::OrvaneIFCli> mFacade;
    bool mConnected = false;
    bool mClosed = false;
};

/// Returns System::String text for a UTF-8 `text`.
[[nodiscard]] System::String managed(const std::string& text);

}  // namespace OrvaneGrab
