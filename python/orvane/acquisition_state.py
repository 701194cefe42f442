# What the runner says became of a camera's acquisition (the settings' "acquisition" object), read by the
# frame iterator once its camera has gone quiet, and the errors for an acquisition that cannot go on.
from __future__ import annotations

from typing import Any, Dict, Optional

from ._orvane import OrvaneError, _acquisition_failure_text

#: The states a runner of this project gives (docs/virtual_cameras.md, "What happened to an acquisition").
GRABBING = "grabbing"
ENDED = "ended"
IDLE = "idle"
DEVICE_LOST = "deviceLost"
SILENT = "silent"
FAILED = "failed"


class DeviceLostError(OrvaneError):
    """Raised by a frame iterator whose camera's device vanished (killed, frozen, unplugged).

    `camera_id` names the camera, `frames` the frames its acquisition delivered, `reason` the runner's
    sentence. The frames that came before the loss were all given first.
    """

    def __init__(self, camera_id: str, reason: str, frames: int) -> None:
        self.camera_id = camera_id
        self.reason = reason
        self.frames = frames
        # The words every front end gives a lost camera (the grab tool's summary, orvanesrc's error).
        super().__init__(f"camera {camera_id!r}: {_acquisition_failure_text(DEVICE_LOST, reason, frames)}")

    def __reduce__(self):
        return type(self), (self.camera_id, self.reason, self.frames)


class CameraSilentError(OrvaneError, TimeoutError):
    """Raised by a frame iterator whose camera delivers nothing for its frame timeout, though its device
    still answers (its stream's packets do not arrive). Also a TimeoutError; the acquisition stays
    started, so iterating on may yet give frames."""

    def __init__(self, camera_id: str, reason: str) -> None:
        self.camera_id = camera_id
        self.reason = reason
        super().__init__(f"camera {camera_id!r}: {_acquisition_failure_text(SILENT, reason)}")

    def __reduce__(self):
        return type(self), (self.camera_id, self.reason)


class AcquisitionFailedError(OrvaneError):
    """Raised by a frame iterator whose camera's acquisition ended because the runner could not go on.

    `camera_id` names the camera, `frames` the frames its acquisition delivered, `reason` the runner's
    sentence. The frames that came before the failure were all given first.
    """

    def __init__(self, camera_id: str, reason: str, frames: int) -> None:
        self.camera_id = camera_id
        self.reason = reason
        self.frames = frames
        super().__init__(f"camera {camera_id!r}: {_acquisition_failure_text(FAILED, reason, frames)}")

    def __reduce__(self):
        return type(self), (self.camera_id, self.reason, self.frames)


def acquisition_state(settings: Optional[Dict[str, Any]]) -> Optional[Dict[str, Any]]:
    """Returns the settings' acquisition object ({"state", "reason", "frames", "missing", ...}).

    A runner without one says only whether it grabs: then {"state": "grabbing"} or {"state": "ended"};
    None when the settings say neither.
    """
    if not isinstance(settings, dict):
        return None
    acquisition = settings.get("acquisition")
    if isinstance(acquisition, dict) and isinstance(acquisition.get("state"), str):
        return acquisition
    grabbing = settings.get("grabbing")
    if isinstance(grabbing, bool):
        return {"state": GRABBING if grabbing else ENDED, "reason": ""}
    return None
