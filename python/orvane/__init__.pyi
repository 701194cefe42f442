# Type stubs of the orvane package for editors and type checkers; the behaviour is documented in the
# docstrings of the extension and of the package's modules, which these mirror.
import enum
from typing import Any, Callable, Dict, Iterator, Literal, Protocol, Union, overload

import numpy as np
import numpy.typing as npt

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

__version__: str
"""The package's version, the project's version."""

class OrvaneError(RuntimeError):
    """Raised for an error of the facade or its runtime that is not an argument error."""

class InvalidOperationError(OrvaneError):
    """Raised for a call that is not valid in the facade's current state."""

class ObjectDisposedError(InvalidOperationError):
    """Raised for an operation on a facade that was closed."""

class OutOfMemoryError(OrvaneError, MemoryError):
    """Raised when the facade could not get the memory a result needs."""

class ResultCode(enum.IntEnum):
    """The camera runner's result codes by name (the runner library's table, bound by the extension);
    another runner library may return other numbers."""

    Ok = 0
    NotConnected = -1
    UnknownCamera = -2
    BadParameter = -3
    Busy = -4
    WrongMode = -5
    NotGrabbing = -6
    FromCallback = -7
    ImageFile = -8
    InjectedFault = -9
    DeviceNotFound = -10
    DeviceLost = -11
    DeviceError = -12
    NotSupported = -13

class ResultCodeError(OrvaneError):
    """Raised for a negative result code: by every operation with raise_on_error, and by frames()."""

    operation: str
    """The operation that returned the code, e.g. "startGrab"."""
    code: ResultCode | int
    """The result code: a ResultCode when it is one of the table's, else the plain int."""
    camera_id: str | None
    """The camera the operation was given, if it takes one."""
    def __init__(self, operation: str, code: int, camera_id: str | None = None) -> None: ...
    @property
    def code_name(self) -> str:
        """The code's name ("Busy"), or "unknown result code"."""

class DeviceLostError(OrvaneError):
    """Raised by a frame iterator whose camera's device vanished, once the frames before it were taken."""

    camera_id: str
    """The camera whose device vanished."""
    reason: str
    """The runner's sentence saying how."""
    frames: int
    """The frames the acquisition delivered."""
    def __init__(self, camera_id: str, reason: str, frames: int) -> None: ...

class CameraSilentError(OrvaneError, TimeoutError):
    """Raised by a frame iterator whose camera delivered nothing for its frame timeout (its device answers)."""

    camera_id: str
    """The silent camera."""
    reason: str
    """The runner's sentence, with the time without a frame."""
    def __init__(self, camera_id: str, reason: str) -> None: ...

class AcquisitionFailedError(OrvaneError):
    """Raised by a frame iterator whose camera's acquisition ended because the runner could not go on,
    once the frames before it were taken."""

    camera_id: str
    """The camera whose acquisition failed."""
    reason: str
    """The runner's sentence saying why."""
    frames: int
    """The frames the acquisition delivered."""
    def __init__(self, camera_id: str, reason: str, frames: int) -> None: ...

def extra_data_dict(extra_data: str | None) -> Dict[str, Any]:
    """Returns a frame's extra-data text as a dict ({} for an empty or null text).

    Raises ValueError for a text that is not a JSON object.
    """

class RunMode(enum.IntEnum):
    """How a camera acquires; values pass to and from the runner by number."""

    CONTINUOUS = 0
    SW_TRIGGER = 1
    HW_TRIGGER = 2

class ImageData:
    """One frame as a callback receives it; made by the module, its pixels readable only during that call."""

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
        """Read-only array of the frame's pixels, (height, width) or (height, width, channel).

        The frame's own copy of the runner's buffer, made at the first read. Read it during the callback
        that received the image (afterwards it raises RuntimeError); the array itself may be kept and read
        at any time. ``image.array.copy()`` gives a writeable one.
        """

FrameCallback = Callable[[str, int, int, ImageData, str], object]
"""``callback(camera_id, scan_id, frame_seq, image, extra_data)``, run on the runner's thread."""

class GrabCompletedHandler(Protocol):
    """An object whose OnGrabCompleted method takes each frame, like a FrameCallback."""

    def OnGrabCompleted(self, camera_id: str, scan_id: int, frame_seq: int, image: ImageData, extra_data: str) -> object: ...

class Frame:
    """One frame taken out of the callback by frames(): its numbers, its pixels and its extra data."""

    camera_id: str
    scan_id: int
    frame_seq: int
    array: npt.NDArray[Union[np.uint8, np.uint16]]
    """The frame's ImageData.array: read-only, its own copy of the pixels (copy() for a writeable one)."""
    bit_depth: int
    extra_data: str
    @property
    def width(self) -> int:
        """Width in pixels."""
    @property
    def height(self) -> int:
        """Height in pixels."""
    @property
    def channel(self) -> int:
        """Channels per pixel."""
    def extra_data_dict(self) -> Dict[str, Any]:
        """Returns the extra data parsed into a dict."""

class FrameIterator(Iterator[Frame]):
    """Iterates over one camera's frames; stops the acquisition when it ends, is closed or collected."""

    yielded: int
    """Frames the iterator gave out."""
    @property
    def camera_id(self) -> str:
        """The camera whose frames this iterator gives."""
    @property
    def received(self) -> int:
        """Frames the callback handed to the queue, dropped ones included."""
    @property
    def dropped(self) -> int:
        """Frames the full queue discarded (the oldest first)."""
    @property
    def blocked(self) -> int:
        """Times the runner's thread waited for room (overflow="block")."""
    @property
    def closed(self) -> bool:
        """True once the iterator ended or was closed."""
    def __iter__(self) -> FrameIterator: ...
    def __next__(self) -> Frame:
        """Returns the next frame; ends with the acquisition; raises TimeoutError after `timeout` seconds
        without one, DeviceLostError once the device vanished, AcquisitionFailedError once the runner
        could not go on, CameraSilentError while the camera is silent, and ObjectDisposedError when the
        facade was closed."""
    def close(self) -> None:
        """Stops the acquisition and drops the frames not yet taken; a second call does nothing."""
    def __enter__(self) -> FrameIterator: ...
    def __exit__(self, *exc_info: object) -> Literal[False]: ...

class OrvaneIFCli:
    """One runner, driven through the bridge's facade; frames go to the callback on the runner's thread.

    Every operation releases the GIL while it waits. Texts are str (None is a null text, which the
    facade refuses with TypeError); results are the runner's int result codes unless said otherwise,
    or with raise_on_error=True, a negative result code raises ResultCodeError.
    """

    def __init__(self, name: str | None, callback: FrameCallback | GrabCompletedHandler | None = ...,
                 *, raise_on_error: bool = False) -> None:
        """Creates the runner `name` with frames sent to `callback` (omitted: frames reach only frames()).

        Raises TypeError for a None name or callback, InvalidOperationError when the runner library
        makes no runner (e.g. the name is in use).
        """
    @property
    def raise_on_error(self) -> bool:
        """True when a negative result code raises ResultCodeError instead of being returned."""
    # Helpers for scripts.
    def frames(self, camera_id: str, count: int = 0, *, scan_id: int = 1, inspect_param: str = "{}",
               queue_size: int = 4, overflow: Literal["drop_oldest", "block"] = "drop_oldest",
               max_wait: float = 1.0, timeout: float | None = 10.0) -> FrameIterator:
        """Starts `camera_id` (startGrab with `count`, 0: until closed) and returns an iterator over
        copies of its frames, queued up to `queue_size`. A full queue drops its oldest frame, or with
        overflow="block" makes the runner's thread wait up to `max_wait` seconds first. Raises
        ResultCodeError when startGrab fails, InvalidOperationError when the camera has an open iterator.
        """
    def settings_dict(self, camera_id: str) -> Dict[str, Any] | None:
        """Returns getCameraSetting(camera_id) parsed into a dict; None for the runner's null document
        (with raise_on_error: ResultCodeError naming the reason)."""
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
        """Returns the run mode of `camera_id`; a plain int when it is not a RunMode value (a negative
        one is a result code)."""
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
