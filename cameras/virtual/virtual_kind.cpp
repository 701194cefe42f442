// The virtual cameras of a connect document: each entry parsed into its configuration, then one camera
// made of each. The keys themselves belong to camera_config.cpp.
#include "virtual_kind.h"

#include <utility>

#include "camera_config.h"
#include "virtual_camera.h"

namespace OrvaneCameras {
namespace {

class VirtualCameraPlan final : public ICameraPlan {
public:
    explicit VirtualCameraPlan(std::vector<CameraConfig> configs) : mConfigs(std::move(configs)) {}

    std::vector<std::string> knownIds() const override {
        std::vector<std::string> ids;
        for (const CameraConfig& config : mConfigs) ids.push_back(config.id);
        return ids;
    }

    ResultCode make(const CameraContext& context, std::vector<std::shared_ptr<ICamera>>& cameras,
                    std::string&) override {
        for (CameraConfig& config : mConfigs) cameras.push_back(std::make_shared<VirtualCamera>(std::move(config), context));
        mConfigs.clear();
        return Ok;
    }

private:
    std::vector<CameraConfig> mConfigs;
};

}  // namespace

std::unique_ptr<ICameraPlan> planVirtualCameras(const std::vector<CameraEntry>& entries, std::string& error) {
    std::vector<CameraConfig> configs(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (!parseCameraEntry(entries[index].keys, entries[index].name, configs[index], error)) return nullptr;
    }
    return std::make_unique<VirtualCameraPlan>(std::move(configs));
}

}  // namespace OrvaneCameras
