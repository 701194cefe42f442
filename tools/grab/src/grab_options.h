// What the user asked the grab to do, as the command line parsed it; checking it against the runner
// belongs to the grab session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvane/bridge/run_mode.h"

namespace OrvaneGrab {

/// The grab's settings. Values are already within their ranges.
struct GrabOptions {
    std::string runnerName = "grab";
    std::string configText;                 ///< empty: the runner's embedded default
    std::string configOrigin;               ///< where the text came from, for a JSON error; empty: given
    std::vector<std::string> cameraIds;     ///< empty: every camera the runner lists
    std::optional<std::int32_t> exposure;
    std::optional<std::int32_t> gain;
    std::optional<OrvaneIFCli::RunMode> mode;  ///< nothing: keep the camera's mode
    std::uint32_t frames = 10;              ///< per camera, when no duration is given
    std::optional<double> durationSeconds;  ///< grab until this much time has passed instead
    bool forever = false;                   ///< grab until interrupted instead
    std::optional<double> frameRate;        ///< the cameras' `frameRate` setting
    double triggerRate = 20.0;              ///< software or hardware triggers per second per camera
    std::uint32_t scanId = 1;
    std::string outputDir = "grab-output";
    std::string namePattern = "{camera}_{frame}.png";
    bool overwrite = false;
    bool discard = false;                   ///< count frames only, store nothing
    bool fullRange = false;                 ///< scale samples of a sensor narrower than its container
    std::size_t bufferCount = 8;            ///< frame buffers between the cameras and the writer
    bool progress = true;
    bool rateLines = false;                 ///< print "N frames/s" on standard output each second
};

}  // namespace OrvaneGrab
