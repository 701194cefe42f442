// The names of the runner's result codes, for error lines a person reads; the codes themselves belong to
// the runner.
#pragma once

#include <cstdint>
#include <string>

namespace OrvaneGrab {

/// Returns the name of the runner's result code `code` ("BadParameter" for -3), or an empty text for a
/// code without a known name.
[[nodiscard]] std::string resultCodeName(std::int32_t code);

}  // namespace OrvaneGrab
