# The package's OrvaneIFCli: the extension's facade class with the helpers scripts want on top (the
# frame iterator, settings as a dict, the raising mode). The facade's operations themselves, frames and
# disposal are the extension's.
from __future__ import annotations

import functools
from typing import Any, Callable, Dict, Optional

from . import _orvane
from ._orvane import InvalidOperationError, ObjectDisposedError, OrvaneError
from .frame_iterator import BLOCK, DROP_OLDEST, FrameIterator, FrameQueue
from .json_texts import settings_document
from .result_codes import ResultCode, ResultCodeError

_Base = _orvane.OrvaneIFCli
_NO_CALLBACK = object()

# The operations whose result is a result code when negative (a value or a run mode otherwise).
_CODE_OPERATIONS = (
    "connectOrvane", "disconnectOrvane", "prepareGrab", "startGrab", "stopGrab", "swtrigger", "setExposure",
    "getExposure", "setGain", "getGain", "setCameraSetting", "changeRunMode", "getRunMode", "hookCommand",
)
_WITHOUT_CAMERA = ("connectOrvane", "disconnectOrvane")


def _frame_handler_of(callback: Any) -> Callable[..., object]:
    """Returns what each frame calls: the OnGrabCompleted method, else the callable itself."""
    if hasattr(callback, "OnGrabCompleted"):
        return callback.OnGrabCompleted
    if callable(callback):
        return callback
    raise TypeError("callback must be callable or have an OnGrabCompleted method")


def _checked(name: str) -> Callable[..., Any]:
    """Returns the extension's operation `name`, raising ResultCodeError for a negative result when the
    facade was made with raise_on_error."""
    base = getattr(_Base, name)
    takes_camera = name not in _WITHOUT_CAMERA

    @functools.wraps(base)
    def operation(self, *args, **kwargs):
        result = base(self, *args, **kwargs)
        if result < 0 and self._raise_on_error:
            camera_id = (args[0] if args else kwargs.get("camera_id")) if takes_camera else None
            raise ResultCodeError(name, result, camera_id)
        return result

    operation.__qualname__ = f"OrvaneIFCli.{name}"
    return operation


class OrvaneIFCli(_Base):
    """One runner, driven through the bridge's facade, with helpers for scripts.

    OrvaneIFCli(name, callback) creates the runner `name` and sends its frames to `callback` (a callable
    or an object with an OnGrabCompleted method, see the extension's class); without a callback, frames
    reach only the iterators of frames(). Operations return the runner's result codes, as the facade
    does; with raise_on_error=True a negative result code raises ResultCodeError instead.
    """

    def __init__(self, name: Optional[str], callback: Any = _NO_CALLBACK, *, raise_on_error: bool = False) -> None:
        self._queues: Dict[str, FrameQueue] = {}
        self._raise_on_error = bool(raise_on_error)
        if callback is None:
            handler = None  # The facade refuses a null callback (TypeError) below.
        else:
            # It holds the queues and the handler, never the facade, so a forgotten facade goes at once.
            handler = _orvane.FrameDispatch(None if callback is _NO_CALLBACK else _frame_handler_of(callback),
                                            self._queues)
        super().__init__(name, handler)

    @property
    def raise_on_error(self) -> bool:
        """True when a negative result code raises ResultCodeError instead of being returned."""
        return self._raise_on_error

    def frames(self, camera_id: str, count: int = 0, *, scan_id: int = 1, inspect_param: str = "{}",
               queue_size: int = 4, overflow: str = DROP_OLDEST, max_wait: float = 1.0,
               timeout: Optional[float] = 10.0) -> FrameIterator:
        """Starts `camera_id` and returns an iterator over copies of its frames (Frame objects).

        Calls startGrab(camera_id, scan_id, count, inspect_param): `count` frames (0: until the iterator
        is closed); the iterator ends once the acquisition's frames were all taken. Frames wait in a
        queue of `queue_size` copies. When the consumer falls behind and the queue is full, `overflow`
        decides: "drop_oldest" (the default) discards the oldest queued frame, and the runner's thread
        never waits; "block" makes the runner's thread wait for room, at most `max_wait` seconds a frame,
        then discards the oldest. The iterator counts both (dropped, blocked). Each next() waits at most
        `timeout` seconds for a frame (None: no limit) and raises TimeoutError after.

        Once no frame came for a quarter of a second, the iterator asks the runner what became of the
        acquisition (the settings' "acquisition" object), and again every quarter second while none
        comes: an acquisition that ended by itself (its last frames lost, or stopped elsewhere) ends the
        iterator at once; a device that vanished raises DeviceLostError once the frames before it were
        taken (and ends the iterator); a camera the runner calls silent (no frame for its frame
        timeout) raises CameraSilentError, a TimeoutError. So timeout=None never waits on a lost device.

        The acquisition is stopped when the iterator ends, is closed or is collected (a for loop left by
        break or an exception), and never left running. The callback, if any, still gets every frame.
        Raises ResultCodeError when startGrab fails (whatever raise_on_error says), InvalidOperationError
        when the camera already has an open iterator, ValueError for a bad argument.
        """
        if isinstance(count, bool) or not isinstance(count, int) or count < 0:
            raise ValueError(f"count must be an int of 0 or more, not {count!r}")
        if isinstance(queue_size, bool) or not isinstance(queue_size, int) or queue_size < 1:
            raise ValueError(f"queue_size must be an int of 1 or more, not {queue_size!r}")
        if overflow not in (DROP_OLDEST, BLOCK):
            raise ValueError(f"overflow must be {DROP_OLDEST!r} or {BLOCK!r}, not {overflow!r}")
        if not max_wait > 0:
            raise ValueError(f"max_wait must be more than 0 seconds, not {max_wait!r}")
        if timeout is not None and not timeout > 0:
            raise ValueError(f"timeout must be None or more than 0 seconds, not {timeout!r}")
        if camera_id in self._queues:
            raise InvalidOperationError(f"camera {camera_id!r} already has an open frame iterator; close it first")
        queue = FrameQueue(queue_size, overflow, max_wait, count)
        # Registered before the start, so the acquisition's first frame already finds it.
        self._queues[camera_id] = queue
        try:
            code = _Base.startGrab(self, camera_id, scan_id, count, inspect_param)
        except BaseException:
            self._release_queue(camera_id, queue)
            raise
        if code < 0:
            self._release_queue(camera_id, queue)
            raise ResultCodeError("startGrab", code, camera_id)
        return FrameIterator(self, camera_id, queue, timeout)

    def settings_dict(self, camera_id: str) -> Optional[Dict[str, Any]]:
        """Returns the settings of `camera_id` (getCameraSetting) parsed into a dict.

        The runner gives a null document for an unknown camera or without a connection: then None, or
        with raise_on_error ResultCodeError naming the reason (the result code getRunMode gives).
        """
        settings = settings_document(_Base.getCameraSetting(self, camera_id))
        if settings is None and self._raise_on_error:
            code = _Base.getRunMode(self, camera_id)
            if code < 0:
                raise ResultCodeError("getCameraSetting", code, camera_id)
            raise OrvaneError(f"getCameraSetting({camera_id!r}) gave no settings")
        return settings

    def close(self) -> None:
        """Disposes of the facade (see the extension's close); open frame iterators then raise
        ObjectDisposedError."""
        queues = list(self._queues.values())
        # A runner's thread waiting for room in a queue would hold up the disposal, which waits for it.
        for queue in queues:
            queue.allow_waiting(False)
        try:
            super().close()
        except BaseException:
            # Refused (inside a frame callback): the facade and its iterators go on as they were.
            for queue in queues:
                queue.allow_waiting(True)
            raise
        for queue in queues:
            queue.close(disposed=True)

    def __exit__(self, *exc_info: object) -> bool:
        self.close()
        return False

    def _acquisition_state(self, camera_id: str) -> Optional[Dict[str, Any]]:
        """Returns what the runner says of the camera's acquisition ({"state", "reason", "frames", ...}),
        or None when it says nothing."""
        return _Base._acquisition(self, camera_id)

    def _stop_camera(self, camera_id: str) -> int:
        """Stops the camera of a frame iterator; Ok when the facade was closed (nothing runs then)."""
        try:
            return _Base.stopGrab(self, camera_id)
        except ObjectDisposedError:
            return ResultCode.Ok

    def _release_queue(self, camera_id: str, queue: FrameQueue) -> None:
        if self._queues.get(camera_id) is queue:
            del self._queues[camera_id]


for _name in _CODE_OPERATIONS:
    setattr(OrvaneIFCli, _name, _checked(_name))
del _name
