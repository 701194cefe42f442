// Aravis' process-wide state: its interfaces and device list, and opening a device by name. Aravis keeps
// one list for the process and does not guard it, so every use goes through the lock here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <arv.h>

namespace OrvaneCameras {

/// Releases a GObject reference (ArvCamera, ArvStream, ArvBuffer) when its owner ends.
struct GObjectUnref {
    void operator()(void* object) const noexcept { g_object_unref(object); }
};

/// Owns one reference to an ArvCamera.
using CameraHandle = std::unique_ptr<ArvCamera, GObjectUnref>;

/// Describes one device that Aravis' discovery found.
struct FoundDevice {
    std::string id;
    std::string serial;
    std::string address;
    std::string protocol;
    std::string vendor;
    std::string model;
};

/// Tells whether `name` is one of Aravis' interfaces ("GigEVision", "USB3Vision", "Fake", ...).
[[nodiscard]] bool isAravisInterface(const std::string& name);

/// Lists Aravis' interface names, for messages.
[[nodiscard]] std::string aravisInterfaceNames();

/// Enables the Aravis interface `name` for the whole process (the "Fake" one is off until asked for).
void enableAravisInterface(const std::string& name);

/// Runs discovery on every enabled interface and returns the devices found. Safe on any thread.
[[nodiscard]] std::vector<FoundDevice> discoverDevices();

/// Opens the device Aravis knows as `name` (a device id, or a GigE Vision address). Returns null with
/// Aravis' reason in `error` when it cannot, setting `heldElsewhere` when the device is there but
/// another program controls it (a GigE Vision device whose control privilege another application
/// holds: Aravis would open it, and every write to it would time out). Safe on any thread.
[[nodiscard]] CameraHandle openAravisCamera(const std::string& name, std::string& error, bool& heldElsewhere);

/// Releases `stream` then `camera` (either may be null) on a thread of their own, which ends when they
/// are gone. For a device that vanished: Aravis then waits out its timeouts while it lets go (about ten
/// seconds on GigE Vision), which no stop, disconnect or Destroy should wait for. Neither object may be
/// used by the caller afterwards; no frame or callback comes from them.
void releaseInBackground(ArvStream* stream, ArvCamera* camera);

}  // namespace OrvaneCameras
