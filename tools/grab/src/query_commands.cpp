// The subcommands that look at a runner without grabbing, each over a connection of its own.
#include "query_commands.h"

#include <memory>

#include "orvane/bridge/orvane_callback.h"

#include "camera_selection.h"
#include "runner_connection.h"

namespace OrvaneGrab {
namespace {

/// A callback for connections that never grab: frames, should any come, are let go.
class IgnoringCallback final : public OrvaneIFCli::IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String&, std::int32_t, std::int32_t, const OrvaneIFCli::ImageData&,
                         const System::String&) override {}
};

}  // namespace

void listCameras(const std::string& runnerName, const std::string& configText, std::ostream& out) {
    RunnerConnection connection(runnerName, std::make_shared<IgnoringCallback>());
    connection.connect(configText);
    for (const std::string& id : connection.cameraIds()) out << id << '\n';
    connection.close();
}

void printCameraSettings(const std::string& runnerName, const std::string& configText, const std::string& cameraId,
                         std::ostream& out) {
    RunnerConnection connection(runnerName, std::make_shared<IgnoringCallback>());
    connection.connect(configText);
    static_cast<void>(selectCameras(connection.cameraIds(), {cameraId}));
    out << connection.facade().getCameraSetting(managed(cameraId)).toUtf8();
    connection.close();
}

void printVersions(const std::string& runnerName, std::ostream& out) {
    RunnerConnection connection(runnerName, std::make_shared<IgnoringCallback>());
    out << "interface version: " << connection.facade().getInterfaceVersion().toUtf8() << '\n';
    out << "adapter version: " << connection.facade().getAdapterVersion().toUtf8() << '\n';
    connection.close();
}

}  // namespace OrvaneGrab
