// The run modes as the tool's user writes them ("continuous", "software", "hardware") and back; the
// numbers belong to the facade.
#pragma once

#include <optional>
#include <string>

#include "orvane/bridge/run_mode.h"

namespace OrvaneGrab {

/// Returns "continuous", "software" or "hardware", or "unknown" for a number outside the three.
[[nodiscard]] std::string runModeName(OrvaneIFCli::RunMode mode);

/// Returns the mode a user's word names: "continuous", "software", "hardware" or the facade's member
/// names (CONTINUOUS, SW_TRIGGER, HW_TRIGGER), any letter case; nothing for another word.
[[nodiscard]] std::optional<OrvaneIFCli::RunMode> parseRunMode(const std::string& word);

}  // namespace OrvaneGrab
