# The orvane package: names the public surface, the facade class with its script helpers, frames,
# result codes and errors. The facade itself is the extension orvane._orvane; the helpers live beside it.
"""Camera acquisition through the bridge's facade, with frames as read-only numpy arrays.

    import orvane

    with orvane.OrvaneIFCli("demo") as cam:
        cam.connectOrvane("")                          # "" = the camera runner's default cameras
        for frame in cam.frames("cam0", count=10):     # copies; the acquisition stops with the loop
            print(frame.frame_seq, frame.array.mean())

or, frame by frame on the runner's thread:

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        kept.append(image.array)    # the frame's own pixels: read during this call, kept as long as needed

    with orvane.OrvaneIFCli("demo", on_frame) as cam:
        ...
"""

from typing import Callable, Protocol

try:
    import numpy  # noqa: F401  (the extension needs numpy's C API; say so before it fails obscurely)
except ImportError as _error:
    raise ImportError(
        "orvane needs numpy, which this interpreter cannot import: install Debian's python3-numpy "
        "(apt-get install python3-numpy; in a virtual environment made with "
        "'python3 -m venv --system-site-packages') or 'pip install numpy'",
        name="orvane",
    ) from _error

from ._orvane import ImageData, InvalidOperationError, ObjectDisposedError, OrvaneError, OutOfMemoryError, RunMode
from ._orvane import OrvaneIFCli as _ExtensionOrvaneIFCli
from ._version import __version__
from .acquisition_state import AcquisitionFailedError, CameraSilentError, DeviceLostError
from .facade import OrvaneIFCli
from .frame_iterator import Frame, FrameIterator
from .json_texts import extra_data_dict
from .result_codes import ResultCode, ResultCodeError

# The package's class of that name is the one users meet; the extension's stays reachable under its own.
_ExtensionOrvaneIFCli.__module__ = "orvane._orvane"

FrameCallback = Callable[[str, int, int, ImageData, str], object]
"""The type of a frame callback: ``callback(camera_id, scan_id, frame_seq, image, extra_data)``."""


class GrabCompletedHandler(Protocol):
    """The type of an object that takes each frame in its OnGrabCompleted method."""

    def OnGrabCompleted(self, camera_id: str, scan_id: int, frame_seq: int, image: ImageData, extra_data: str) -> object:
        """Takes one frame, on the runner's thread; ``image`` is valid only during the call."""


__all__ = [
    "AcquisitionFailedError",
    "CameraSilentError",
    "DeviceLostError",
    "Frame",
    "FrameCallback",
    "FrameIterator",
    "GrabCompletedHandler",
    "ImageData",
    "InvalidOperationError",
    "ObjectDisposedError",
    "OrvaneError",
    "OrvaneIFCli",
    "OutOfMemoryError",
    "ResultCode",
    "ResultCodeError",
    "RunMode",
    "__version__",
    "extra_data_dict",
]
