// The tool's own key in the connect configuration: a camera's "runMode", taken out before the runner
// sees the text (the runner does not know the key) and set through the facade after connecting.
// Connecting itself belongs to the client layer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "orvane/bridge/run_mode.h"
#include "orvane/client/runner_session.h"

namespace OrvaneGrab {

/// A configuration text split into what the runner reads and the run modes the tool sets.
struct ConfiguredRunModes {
    std::string runnerText;                                          ///< the text for `connectOrvane`
    std::vector<std::pair<std::string, OrvaneIFCli::RunMode>> modes; ///< camera id and mode, in order
};

/// Takes `"runMode"` (a word `parseRunMode` knows, or 0, 1, 2) out of each object of the text's
/// `cameras` array. A text without the key, or one that is not strict JSON, passes unchanged (the
/// runner judges it). Throws ToolError naming the camera for a mode it does not know.
[[nodiscard]] ConfiguredRunModes takeRunModes(const std::string& configText);

/// Connects `session` with `configText` less its run modes, then sets the run modes it gave; `origin`
/// names where the text came from in a JSON error (see RunnerSession::connect). Throws ToolError for a
/// bad run mode, and what the session raises.
void connectWithRunModes(OrvaneClient::RunnerSession& session, const std::string& configText,
                         const std::string& origin = {});

}  // namespace OrvaneGrab
