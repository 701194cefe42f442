# The orvane package: re-exports the extension's facade class, image record, run modes and errors.
# Everything is implemented in the extension orvane._orvane; this file only names the public surface.
"""Camera acquisition through the bridge's facade, with frames as read-only numpy views.

    import orvane

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        kept.append(image.array.copy())    # image.array is valid only during this call

    with orvane.OrvaneIFCli("demo", on_frame) as cam:
        cam.connectOrvane("")
        cam.startGrab("cam0", 1, 10)
        ...
"""

from typing import Callable, Protocol

from ._orvane import (
    ImageData,
    InvalidOperationError,
    ObjectDisposedError,
    OrvaneError,
    OrvaneIFCli,
    OutOfMemoryError,
    RunMode,
)

FrameCallback = Callable[[str, int, int, ImageData, str], object]
"""The type of a frame callback: ``callback(camera_id, scan_id, frame_seq, image, extra_data)``."""


class GrabCompletedHandler(Protocol):
    """The type of an object that takes each frame in its OnGrabCompleted method."""

    def OnGrabCompleted(self, camera_id: str, scan_id: int, frame_seq: int, image: ImageData, extra_data: str) -> object:
        """Takes one frame, on the runner's thread; ``image`` is valid only during the call."""


__all__ = [
    "FrameCallback",
    "GrabCompletedHandler",
    "ImageData",
    "InvalidOperationError",
    "ObjectDisposedError",
    "OrvaneError",
    "OrvaneIFCli",
    "OutOfMemoryError",
    "RunMode",
]
