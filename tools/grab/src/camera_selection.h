// Which of the runner's cameras a command works on; asking the runner for its list belongs to others.
#pragma once

#include <string>
#include <vector>

namespace OrvaneGrab {

/// Returns the cameras of `wanted` in its order without repeats, or all of `listed` when `wanted` is
/// empty. Throws ToolError naming the first camera of `wanted` that `listed` lacks (and what it has), or
/// when `listed` is empty.
[[nodiscard]] std::vector<std::string> selectCameras(const std::vector<std::string>& listed,
                                                     const std::vector<std::string>& wanted);

}  // namespace OrvaneGrab
