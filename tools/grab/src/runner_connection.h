// The tool's hold on one runner through the facade: construction, connection, result checks, and the
// disconnection and disposal on every way out. What the tool does with the runner belongs to others.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvane/bridge/orvane_if_cli.h"

namespace OrvaneGrab {

/// Throws ToolError "`operation` failed with result code N" (naming `cameraId` when given) when `result`
/// is negative; returns `result` otherwise.
std::int32_t checkResult(std::int32_t result, const std::string& operation, const std::string& cameraId = {});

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

    /// Connects with the configuration text `config` (empty for the runner's default). Throws ToolError
    /// for a negative result and what the facade raises.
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
