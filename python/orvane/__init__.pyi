# Type stubs of the orvane package for editors and type checkers; the behaviour is documented in the
# extension's docstrings, which these mirror.
import enum
from typing import Callable, Literal, Protocol, Union, overload

import numpy as np
import numpy.typing as npt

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

class OrvaneError(RuntimeError):
    """Raised for an error of the facade or its runtime that is not an argument error."""

class InvalidOperationError(OrvaneError):
    """Raised for a call that is not valid in the facade's current state."""

class ObjectDisposedError(InvalidOperationError):
    """Raised for an operation on a facade that was closed."""

class OutOfMemoryError(OrvaneError, MemoryError):
    """Raised when the facade could not get the memory a result needs."""

class RunMode(enum.IntEnum):
    """How a camera acquires; values pass to and from the runner by number."""

    CONTINUOUS = 0
    SW_TRIGGER = 1
    HW_TRIGGER = 2

class ImageData:
    """One frame as a callback receives it; made by the module, valid only during that call."""

    @property
    def width(self) -> int:
        """Width in pixels."""
    @property
    def height(self) -> int:
        """Height in pixels."""
    @property
    def channel(self) -> int:
        """Channels per pixel: 1 grey, 3 interleaved RGB."""
    @property
    def bit_depth(self) -> int:
        """Bits per sample; above 8 the samples are native-order uint16."""
    @property
    def address(self) -> int:
        """Address of the first pixel byte in the runner's buffer."""
    @property
    def array(self) -> npt.NDArray[Union[np.uint8, np.uint16]]:
        """Read-only view of the runner's pixels, (height, width) or (height, width, channel).

        Valid only during the callback that received the image (afterwards it raises RuntimeError);
        keep a frame with ``image.array.copy()``.
        """

FrameCallback = Callable[[str, int, int, ImageData, str], object]
"""``callback(camera_id, scan_id, frame_seq, image, extra_data)``, run on the runner's thread."""

class GrabCompletedHandler(Protocol):
    """An object whose OnGrabCompleted method takes each frame, like a FrameCallback."""

    def OnGrabCompleted(self, camera_id: str, scan_id: int, frame_seq: int, image: ImageData, extra_data: str) -> object: ...

class OrvaneIFCli:
    """One runner, driven through the bridge's facade; frames go to the callback on the runner's thread.

    Every operation releases the GIL while it waits. Texts are str (None is a null text, which the
    facade refuses with TypeError); results are the runner's int result codes unless said otherwise.
    """

    def __init__(self, name: str | None, callback: FrameCallback | GrabCompletedHandler | None) -> None:
        """Creates the runner `name` with frames sent to `callback`.

        Raises TypeError for a None name or callback, InvalidOperationError when the runner library
        makes no runner (e.g. the name is in use).
        """
    # Acquisition control.
    def connectOrvane(self, config: str | None) -> int:
        """Connects the runner with the configuration text `config`."""
    def disconnectOrvane(self) -> int:
        """Disconnects the runner, stopping its cameras."""
    def getCameraList(self) -> list[str]:
        """Returns the runner's camera ids in its order."""
    def prepareGrab(self, camera_id: str | None, param: str | None = "{}") -> int:
        """Prepares acquisition on `camera_id` with the JSON text `param`."""
    def startGrab(self, camera_id: str | None, scan_id: int, frame_count: int, inspect_param: str | None = "{}") -> int:
        """Starts acquiring `frame_count` frames (0: until stopGrab) under `scan_id`."""
    def stopGrab(self, camera_id: str | None) -> int:
        """Stops acquisition on `camera_id`; returns once its frames stopped."""
    @overload
    def swtrigger(self, camera_id: str | None) -> int:
        """Triggers `camera_id` by software."""
    @overload
    def swtrigger(self, camera_id: str | None, image_path: str | None) -> int:
        """Triggers `camera_id` by software with the image file at `image_path`."""
    # Camera parameters, versions and logging.
    def setExposure(self, camera_id: str | None, value: int) -> int:
        """Sets the exposure of `camera_id`."""
    def getExposure(self, camera_id: str | None) -> int:
        """Returns the exposure of `camera_id` (or a negative result code)."""
    def setGain(self, camera_id: str | None, value: int) -> int:
        """Sets the gain of `camera_id`."""
    def getGain(self, camera_id: str | None) -> int:
        """Returns the gain of `camera_id` (or a negative result code)."""
    def setCameraSetting(self, camera_id: str | None, param: str | None) -> int:
        """Changes the settings of `camera_id` given in the JSON text `param`."""
    def getCameraSetting(self, camera_id: str | None) -> str:
        """Returns the settings of `camera_id` as styled JSON text."""
    def changeRunMode(self, camera_id: str | None, mode: RunMode | int) -> int:
        """Hands the run mode `mode` to `camera_id` by number."""
    def getRunMode(self, camera_id: str | None) -> RunMode | int:
        """Returns the run mode of `camera_id`; a plain int when it is not a RunMode value."""
    def hookCommand(self, camera_id: str | None, param: str | None) -> int:
        """Hands the JSON command text `param` to `camera_id`."""
    def getInterfaceVersion(self) -> str:
        """Returns the runner's interface version text."""
    def getAdapterVersion(self) -> str:
        """Returns the runner's version record as 'name_adapter.major.minor'."""
    def logging(self, message: str | None) -> None:
        """Passes `message` to the runner's log."""
    # Disposal.
    def close(self) -> None:
        """Disposes of the facade; returns once no frame can follow. A second close does nothing."""
    @property
    def closed(self) -> bool:
        """True once close() began."""
    def __enter__(self) -> OrvaneIFCli:
        """Returns the facade itself."""
    def __exit__(self, *exc_info: object) -> Literal[False]:
        """Closes the facade; exceptions from the block propagate."""
