// The simulated cameras the end-to-end benches grab from: 8-bit grey 2448×2048 frames at rate 0 (as fast
// as the runner can make them), as the camera runner's connect configuration says.
#pragma once

#include <cstdint>
#include <string>

namespace OrvaneBench {

constexpr std::int64_t SimFrameWidth = 2448;
constexpr std::int64_t SimFrameHeight = 2048;
constexpr std::int64_t SimFrameBytes = SimFrameWidth * SimFrameHeight;

/// Returns the connect configuration of `cameraCount` such cameras, named cam0, cam1, ..., with the
/// runner's log lines sent nowhere so that they do not interleave with the bench's table.
inline std::string simCamerasConfig(int cameraCount) {
    std::string config = "{\"logFile\": \"/dev/null\", \"cameras\": [";
    for (int index = 0; index < cameraCount; ++index) {
        config += index == 0 ? "" : ", ";
        config += "{\"id\": \"cam" + std::to_string(index) + "\", \"width\": " + std::to_string(SimFrameWidth) +
                  ", \"height\": " + std::to_string(SimFrameHeight) +
                  ", \"channels\": 1, \"bitDepth\": 8, \"frameRate\": 0, \"pattern\": \"ramp\"}";
    }
    config += "]}";
    return config;
}

}  // namespace OrvaneBench
