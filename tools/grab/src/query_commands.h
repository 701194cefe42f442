// The subcommands that look at a runner without grabbing: list, settings, version. Option parsing and
// error printing belong to main.
#pragma once

#include <ostream>
#include <string>

namespace OrvaneGrab {

/// Connects runner `runnerName` with `configText` (from `configOrigin`, see GrabOptions) and writes its cameras to `out`, one a line: the id,
/// then size, channels, depth, run mode, and vendor and model where the settings give them.
/// Throws ToolError for a negative result, and what the facade raises.
void listCameras(const std::string& runnerName, const std::string& configText, const std::string& configOrigin,
                 std::ostream& out);

/// Connects and writes the settings document of camera `cameraId` to `out`, with `runModeName` beside the
/// runner's `runMode` number when it has one. Throws ToolError for a camera
/// the runner does not list or a negative result, and what the facade raises.
void printCameraSettings(const std::string& runnerName, const std::string& configText, const std::string& configOrigin,
                         const std::string& cameraId, std::ostream& out);

/// Writes the tool's version and the runner's interface and adapter version texts to `out` (no
/// connection needed). Throws what
/// the facade raises.
void printVersions(const std::string& runnerName, std::ostream& out);

}  // namespace OrvaneGrab
