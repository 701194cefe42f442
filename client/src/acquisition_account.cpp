// Reading the runner's account of an acquisition from its settings document, and the words for a failure.
#include "orvane/client/acquisition_account.h"

#include <cstring>

#include "orvane/client/camera_settings.h"

namespace OrvaneClient {
namespace {

struct StateName {
    AcquisitionState state;
    const char* name;
};

constexpr StateName StateNames[] = {
    {AcquisitionState::Grabbing, "grabbing"}, {AcquisitionState::Ended, "ended"},
    {AcquisitionState::Stopped, "idle"},      {AcquisitionState::DeviceLost, "deviceLost"},
    {AcquisitionState::Silent, "silent"},     {AcquisitionState::Failed, "failed"},
};

std::optional<std::uint64_t> countOf(const Json::Value& value) {
    if (!value.isUInt64()) return std::nullopt;
    return value.asUInt64();
}

}  // namespace

const char* stateName(AcquisitionState state) noexcept {
    for (const StateName& entry : StateNames) {
        if (entry.state == state) return entry.name;
    }
    return "unknown";
}

AcquisitionAccount acquisitionAccount(const Json::Value& settings) {
    AcquisitionAccount account;
    if (!settings.isObject()) return account;
    const Json::Value& acquisition = settings["acquisition"];
    if (acquisition.isObject() && acquisition["state"].isString()) {
        const std::string state = acquisition["state"].asString();
        for (const StateName& entry : StateNames) {
            if (state == entry.name) account.state = entry.state;
        }
        if (acquisition["reason"].isString()) account.reason = acquisition["reason"].asString();
        account.frames = countOf(acquisition["frames"]);
        account.missing = countOf(acquisition["missing"]);
        return account;
    }
    // A runner that says only whether it grabs: it stopped by itself, or was stopped.
    const std::optional<bool> grabbing = grabbingState(settings);
    if (grabbing) account.state = *grabbing ? AcquisitionState::Grabbing : AcquisitionState::Ended;
    return account;
}

AcquisitionAccount acquisitionOf(OrvaneIFCli::OrvaneIFCli& facade, const std::string& cameraId) {
    return acquisitionAccount(cameraSettings(facade, cameraId));
}

bool isFailure(const AcquisitionAccount& account) noexcept {
    return account.state == AcquisitionState::DeviceLost || account.state == AcquisitionState::Silent ||
           account.state == AcquisitionState::Failed;
}

std::string failureText(const AcquisitionAccount& account) {
    std::string text;
    if (account.state == AcquisitionState::DeviceLost) {
        text = "device lost";
        if (account.frames) text += " after " + std::to_string(*account.frames) + (*account.frames == 1 ? " frame" : " frames");
    } else if (account.state == AcquisitionState::Silent) {
        text = "silent";
    } else if (account.state == AcquisitionState::Failed) {
        text = "acquisition failed";
        if (account.frames) text += " after " + std::to_string(*account.frames) + (*account.frames == 1 ? " frame" : " frames");
    } else {
        return text;
    }
    if (!account.reason.empty()) text += ": " + account.reason;
    return text;
}

}  // namespace OrvaneClient
