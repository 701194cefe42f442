// The runner library's result codes (every camera kind's), version texts and embedded default configuration, named for tests
// and tools. What each code means for each operation is told in docs/virtual_cameras.md.
#pragma once

#include <cstdint>

namespace OrvaneCameras {

/// Names the signed result codes the runner's operations return (0 or negative), for cameras of every kind.
enum ResultCode : std::int32_t {
    Ok = 0,
    NotConnected = -1,
    UnknownCamera = -2,
    BadParameter = -3,
    Busy = -4,
    WrongMode = -5,
    NotGrabbing = -6,
    FromCallback = -7,
    ImageFile = -8,
    InjectedFault = -9,
    DeviceNotFound = -10,
    DeviceLost = -11,
    DeviceError = -12,
    NotSupported = -13,
};

/// Returns the name of result code `code` ("Ok", "Busy", ...), or "Unknown" for a code the runner never
/// returns. The text is static; safe on any thread.
[[nodiscard]] constexpr const char* resultName(std::int32_t code) noexcept {
    switch (code) {
        case Ok: return "Ok";
        case NotConnected: return "NotConnected";
        case UnknownCamera: return "UnknownCamera";
        case BadParameter: return "BadParameter";
        case Busy: return "Busy";
        case WrongMode: return "WrongMode";
        case NotGrabbing: return "NotGrabbing";
        case FromCallback: return "FromCallback";
        case ImageFile: return "ImageFile";
        case InjectedFault: return "InjectedFault";
        case DeviceNotFound: return "DeviceNotFound";
        case DeviceLost: return "DeviceLost";
        case DeviceError: return "DeviceError";
        case NotSupported: return "NotSupported";
        default: return "Unknown";
    }
}

/// Holds the text `getInterfaceVersion` returns.
inline constexpr char InterfaceVersionText[] = "orvane-camera-runner 1.0";

/// Holds the configuration `connectOrvane` uses for an empty or blank text: two 640x480 cameras at 30
/// frames per second, a grey ramp (`cam0`) and an RGB moving bar (`cam1`).
inline constexpr char DefaultConfigText[] = R"json({
  "cameras": [
    {"id": "cam0", "width": 640, "height": 480, "channels": 1, "bitDepth": 8,  "frameRate": 30, "pattern": "ramp"},
    {"id": "cam1", "width": 640, "height": 480, "channels": 3, "bitDepth": 8,  "frameRate": 30, "pattern": "moving"}
  ]
}
)json";

}  // namespace OrvaneCameras
