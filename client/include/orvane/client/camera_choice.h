// Which of a runner's cameras an application works on; asking the runner for its list belongs to the
// session.
#pragma once

#include <string>
#include <vector>

namespace OrvaneClient {

/// Returns the cameras of `wanted` in its order without repeats, or all of `listed` when `wanted` is
/// empty. Throws ClientError naming the first camera of `wanted` that `listed` lacks (and what it has),
/// or when `listed` is empty.
[[nodiscard]] std::vector<std::string> selectCameras(const std::vector<std::string>& listed,
                                                     const std::vector<std::string>& wanted);

/// Returns `wanted`, or the first of `listed` when `wanted` is empty. Throws ClientError as
/// `selectCameras` does.
[[nodiscard]] std::string chooseCamera(const std::vector<std::string>& listed, const std::string& wanted);

}  // namespace OrvaneClient
