// The tool's own key in the connect configuration: a camera's "runMode", taken out before the runner
// sees the text (the runner does not know the key) and set through the facade after connecting.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "orvane/bridge/run_mode.h"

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

}  // namespace OrvaneGrab
