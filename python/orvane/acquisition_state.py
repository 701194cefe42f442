# The states of a camera's acquisition that a frame iterator acts on (the client layer reads them from the
# settings' "acquisition" object), and the errors for an acquisition that cannot go on.
from __future__ import annotations

from ._orvane import OrvaneError, _acquisition_failure_text

#: The states a runner of this project gives (docs/virtual_cameras.md, "What happened to an acquisition").
GRABBING = "grabbing"
DEVICE_LOST = "deviceLost"
SILENT = "silent"
FAILED = "failed"


class _EndedAcquisitionError(OrvaneError):
    """An acquisition that ended by itself and failed. `camera_id` names the camera, `frames` the frames
    its acquisition delivered, `reason` the runner's sentence. The frames before the end were all given
    first."""

    _state = ""  # the settings' state name, set by each subclass

    def __init__(self, camera_id: str, reason: str, frames: int) -> None:
        self.camera_id = camera_id
        self.reason = reason
        self.frames = frames
        # The words every front end gives (the grab tool's summary, orvanesrc's error).
        super().__init__(f"camera {camera_id!r}: {_acquisition_failure_text(self._state, reason, frames)}")

    def __reduce__(self):
        return type(self), (self.camera_id, self.reason, self.frames)


class DeviceLostError(_EndedAcquisitionError):
    """Raised by a frame iterator whose camera's device vanished (killed, frozen, unplugged)."""

    _state = DEVICE_LOST


class AcquisitionFailedError(_EndedAcquisitionError):
    """Raised by a frame iterator whose camera's acquisition ended because the runner could not go on."""

    _state = FAILED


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
