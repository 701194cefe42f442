// What happened to a camera's acquisition, as the runner tells it in the settings' "acquisition" object:
// the one account every front end gives of a camera whose frames stopped (ended, lost, silent). The
// runner keeps the state; this file reads it and words it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>

#include "orvane/bridge/orvane_if_cli.h"

namespace OrvaneClient {

/// Where a camera's acquisition stands, as the runner says.
enum class AcquisitionState {
    Unknown,     ///< the runner says nothing (no settings, or a runner without the keys)
    Grabbing,    ///< started; frames come, or none are due yet
    Ended,       ///< ended by itself: its frame count was sent
    Stopped,     ///< ended by stopGrab (this program's or another's), or never started
    DeviceLost,  ///< ended by itself: the camera's device vanished
    Silent,      ///< started, but no frame came for the camera's frame timeout
    Failed,      ///< ended by itself: the runner could not go on
};

/// One camera's acquisition as the runner accounts for it.
struct AcquisitionAccount {
    AcquisitionState state = AcquisitionState::Unknown;
    std::string reason;                   ///< the runner's sentence; may be empty
    std::optional<std::uint64_t> frames;  ///< frames delivered, when the runner says
    std::optional<std::uint64_t> missing; ///< frames the camera sent that were not delivered
};

/// Returns what `settings` (a settings document) say of the acquisition: its "acquisition" object, or for
/// a runner without one, Grabbing or Ended from "grabbing"; Unknown when neither is there.
[[nodiscard]] AcquisitionAccount acquisitionAccount(const Json::Value& settings);

/// Returns what happened to camera `cameraId`'s acquisition, read from the runner now. Costs a settings
/// document (for a network camera, a round of reads from the device): ask when the camera has gone quiet,
/// not per frame. Throws what the facade raises.
[[nodiscard]] AcquisitionAccount acquisitionOf(OrvaneIFCli::OrvaneIFCli& facade, const std::string& cameraId);

/// Tells whether the account is a failure a front end must report: the device lost, the camera silent, or
/// the acquisition failed.
[[nodiscard]] bool isFailure(const AcquisitionAccount& account) noexcept;

/// Returns the failure in the words every front end uses, without the camera's name: "device lost after
/// 152 frames: the device vanished (it stopped answering)", "silent: no frame for 1000 ms ..."; empty when
/// the account is no failure.
[[nodiscard]] std::string failureText(const AcquisitionAccount& account);

/// Returns the state's name in the settings document ("deviceLost"), "unknown" for Unknown.
[[nodiscard]] const char* stateName(AcquisitionState state) noexcept;

}  // namespace OrvaneClient
