# The frame iterator of OrvaneIFCli.frames(): a bounded queue of frames, pixels copied, filled on the
# runner's thread, and the iterator that starts one camera's acquisition, ends with it (asking the runner
# what became of it once the camera is quiet) and always stops it. The facade's own callback and the
# runner's threads belong to the facade.
from __future__ import annotations

import collections
import threading
import time
from typing import TYPE_CHECKING, Any, Callable, Dict, Optional, Set

import numpy as np

from ._orvane import ObjectDisposedError
from .acquisition_state import (
    DEVICE_LOST,
    FAILED,
    GRABBING,
    SILENT,
    AcquisitionFailedError,
    CameraSilentError,
    DeviceLostError,
    _EndedAcquisitionError,
)
from .json_texts import extra_data_dict
from .result_codes import ResultCode

if TYPE_CHECKING:
    from .facade import OrvaneIFCli

#: The policies for a full queue.
DROP_OLDEST = "drop_oldest"
BLOCK = "block"

#: How long the iterator waits without a frame before it asks the runner what became of the acquisition,
#: and again after each answer. Only a quiet camera is asked: a flowing one costs nothing.
QUIET_CHECK = 0.25


class Frame:
    """One frame taken out of the callback: its numbers, its pixels and its extra data.

    `array` is the ImageData.array the callback read: a read-only numpy array with the frame's own copy
    of the runner's buffer, valid as long as it is kept (array.copy() gives a writeable one).
    """

    __slots__ = ("camera_id", "scan_id", "frame_seq", "array", "bit_depth", "extra_data")

    def __init__(self, camera_id: str, scan_id: int, frame_seq: int, array: np.ndarray, bit_depth: int,
                 extra_data: str) -> None:
        self.camera_id = camera_id
        self.scan_id = scan_id
        self.frame_seq = frame_seq
        self.array = array
        self.bit_depth = bit_depth
        self.extra_data = extra_data

    @property
    def width(self) -> int:
        """Width in pixels."""
        return self.array.shape[1]

    @property
    def height(self) -> int:
        """Height in pixels."""
        return self.array.shape[0]

    @property
    def channel(self) -> int:
        """Channels per pixel."""
        return 1 if self.array.ndim == 2 else self.array.shape[2]

    def extra_data_dict(self) -> Dict[str, Any]:
        """Returns the frame's extra data parsed into a dict (see orvane.extra_data_dict)."""
        return extra_data_dict(self.extra_data)

    def __repr__(self) -> str:
        return (f"<orvane.Frame {self.camera_id!r} scan {self.scan_id} frame {self.frame_seq}: "
                f"{self.width}x{self.height}, {self.channel} channel(s), {self.bit_depth} bit(s)>")


class FrameQueue:
    """The bounded queue between the runner's thread (put) and the iterator (take).

    put() never waits with `overflow` DROP_OLDEST: a full queue drops its oldest frame. With BLOCK it
    waits for room, at most `max_wait` seconds a frame, then drops the oldest. Either way put() returns
    at once after close().
    """

    def __init__(self, size: int, overflow: str, max_wait: float, count: int) -> None:
        self._frames: collections.deque = collections.deque()
        self._size = size
        self._block = overflow == BLOCK
        self._max_wait = max_wait
        self._count = count
        # One lock, a condition for each side, so that each hand-over wakes only the side it concerns.
        self._lock = threading.Lock()
        self._not_empty = threading.Condition(self._lock)
        self._not_full = threading.Condition(self._lock)
        self._closed = False
        self._disposed = False
        self._may_wait = True
        self._last_seen = False
        #: The threads that delivered frames: closing the iterator on one of them is closing it from
        #: inside the runner's callback, where stopGrab must not wait.
        self.threads: Set[int] = set()
        self.received = 0
        self.dropped = 0
        self.blocked = 0

    def put(self, camera_id: str, scan_id: int, frame_seq: int, image: Any, extra_data: str) -> None:
        """Queues the frame with its pixels; runs on the runner's thread inside the facade's callback."""
        if self._closed:
            return
        self.threads.add(threading.get_ident())
        try:
            # image.array already is the frame's own copy of the pixels: no second copy.
            frame = Frame(camera_id, scan_id, frame_seq, image.array, image.bit_depth, extra_data)
        except BaseException:
            with self._lock:
                self.received += 1
                self.dropped += 1
                self._not_empty.notify()
            raise
        frames = self._frames
        with self._lock:
            if self._closed:
                return
            if self._block and len(frames) >= self._size:
                self.blocked += 1
                deadline = time.monotonic() + self._max_wait
                while len(frames) >= self._size and self._may_wait and not self._closed:
                    remaining = deadline - time.monotonic()
                    if remaining <= 0:
                        break
                    self._not_full.wait(remaining)
                if self._closed:
                    return
            if len(frames) >= self._size:
                frames.popleft()
                self.dropped += 1
            frames.append(frame)
            # Counted once queued: the iterator ends when the queue is empty and all were counted.
            self.received += 1
            # The runner numbers an acquisition's frames from 0: the last number ends it, even when the
            # runner itself skipped some.
            if self._count and frame_seq >= self._count - 1:
                self._last_seen = True
            self._not_empty.notify()

    def take(self, timeout: Optional[float], camera_id: str,
             acquisition: Optional[Callable[[], Optional[Dict[str, Any]]]] = None) -> Optional[Frame]:
        """Returns the next frame, or None once the acquisition's frames are all taken or the queue closed.

        `acquisition` returns what the runner says of the acquisition (see the facade's _acquisition_state); it is
        called without the lock, only after QUIET_CHECK seconds without a frame. Raises TimeoutError
        when no frame came within `timeout` seconds (None: no limit), DeviceLostError or
        AcquisitionFailedError once the frames that came before the device vanished or the runner
        failed are taken, CameraSilentError while the camera is silent,
        and ObjectDisposedError when the facade was closed.
        """
        frames = self._frames
        deadline: Optional[float] = None
        while True:
            with self._lock:
                # A frame already queued, the common case, is taken without reading the clock.
                if not frames:
                    now = time.monotonic()
                    if deadline is None and timeout is not None:
                        deadline = now + timeout
                    quiet_until = now + QUIET_CHECK
                while not frames:
                    if self._disposed:
                        raise ObjectDisposedError("the facade was closed while its frames were iterated")
                    if self._closed or (self._count and (self.received >= self._count or self._last_seen)):
                        return None
                    now = time.monotonic()
                    remaining = None if deadline is None else deadline - now
                    if remaining is not None and remaining <= 0:
                        raise TimeoutError(f"no frame from {camera_id!r} within {timeout} s "
                                           f"({self.received} received, {self.dropped} dropped)")
                    if acquisition is not None and now >= quiet_until:
                        break
                    wait = None if acquisition is None else quiet_until - now
                    if remaining is not None and (wait is None or remaining < wait):
                        wait = remaining
                    self._not_empty.wait(wait)
                else:
                    frame = frames.popleft()
                    if self._block:
                        self._not_full.notify()
                    return frame
            # Quiet: asked without the lock, as the runner's thread may be queueing a frame meanwhile.
            try:
                state = acquisition()
            except ObjectDisposedError:
                state = None
            if state is None or state["state"] == GRABBING:
                continue
            with self._lock:
                if frames or self._disposed:
                    # The frames that came before the end are given first; the next take ends.
                    continue
            if state["state"] == DEVICE_LOST:
                raise DeviceLostError(camera_id, str(state.get("reason", "")), int(state.get("frames", self.received)))
            if state["state"] == SILENT:
                raise CameraSilentError(camera_id, str(state.get("reason", "")))
            if state["state"] == FAILED:
                raise AcquisitionFailedError(camera_id, str(state.get("reason", "")), int(state.get("frames", self.received)))
            # Ended by itself (its frame count), or stopped by someone else: its frames are all here.
            return None

    def allow_waiting(self, allowed: bool) -> None:
        """Lets put() wait for room under BLOCK, or not (a full queue then drops its oldest at once)."""
        with self._lock:
            self._may_wait = allowed
            self._not_full.notify_all()

    def close(self, disposed: bool = False) -> None:
        """Refuses later frames, drops the queued ones and wakes both sides; `disposed`: the facade closed."""
        with self._lock:
            self._closed = True
            self._disposed = self._disposed or disposed
            self._frames.clear()
            self._not_empty.notify_all()
            self._not_full.notify_all()


class FrameIterator:
    """Iterates over one camera's frames as Frame copies; made by OrvaneIFCli.frames(), which starts it.

    The acquisition stops when the iterator ends, is closed (close(), a with block), or is collected,
    e.g. when a for loop over it ends by break or an exception. `received`, `dropped` and `blocked`
    count the frames the callback handed over, those the full queue discarded, and the times the
    runner's thread waited for room.
    """

    def __init__(self, facade: OrvaneIFCli, camera_id: str, queue: FrameQueue, timeout: Optional[float]) -> None:
        self._facade = facade
        self._camera_id = camera_id
        self._queue = queue
        self._timeout = timeout
        self._acquisition = lambda: facade._acquisition_state(camera_id)
        self._closed = False
        self.yielded = 0

    @property
    def camera_id(self) -> str:
        """The camera whose frames this iterator gives."""
        return self._camera_id

    @property
    def received(self) -> int:
        """Frames the callback handed to the queue, dropped ones included."""
        return self._queue.received

    @property
    def dropped(self) -> int:
        """Frames the full queue discarded (the oldest first) because the consumer was behind."""
        return self._queue.dropped

    @property
    def blocked(self) -> int:
        """Times the runner's thread waited for room in the queue (overflow="block" only)."""
        return self._queue.blocked

    @property
    def closed(self) -> bool:
        """True once the iterator ended or was closed; its acquisition is then stopped."""
        return self._closed

    def __iter__(self) -> FrameIterator:
        return self

    def __next__(self) -> Frame:
        if self._closed:
            raise StopIteration
        try:
            frame = self._queue.take(self._timeout, self._camera_id, self._acquisition)
        except _EndedAcquisitionError:
            # The acquisition ended by itself (its device lost, or the runner could not go on): nothing
            # more will come.
            self.close()
            raise
        if frame is None:
            self.close()
            raise StopIteration
        self.yielded += 1
        return frame

    def close(self) -> None:
        """Stops the acquisition and drops the frames not yet taken; a second call does nothing.

        From inside the facade's callback the stop is left to a thread of its own, since stopGrab
        waits for that very callback.
        """
        if self._closed:
            return
        self._closed = True
        self._queue.close()
        if threading.get_ident() not in self._queue.threads:
            try:
                code = self._facade._stop_camera(self._camera_id)
            except BaseException:
                self._facade._release_queue(self._camera_id, self._queue)
                raise
            if code != ResultCode.FromCallback:
                self._facade._release_queue(self._camera_id, self._queue)
                return
        # On a runner's thread (a callback of this or another camera): the stop waits for that callback.
        threading.Thread(target=self._stop_later, name=f"orvane stop {self._camera_id}", daemon=True).start()

    def _stop_later(self) -> None:
        try:
            self._facade._stop_camera(self._camera_id)
        finally:
            self._facade._release_queue(self._camera_id, self._queue)

    def __enter__(self) -> FrameIterator:
        return self

    def __exit__(self, *exc_info: object) -> bool:
        self.close()
        return False

    def __del__(self) -> None:
        # Not made fully (frames() raised) when the queue is missing.
        if hasattr(self, "_queue"):
            self.close()

    def __repr__(self) -> str:
        state = "closed" if self._closed else "open"
        return (f"<orvane.FrameIterator {self._camera_id!r} {state}: {self.yielded} yielded, "
                f"{self.received} received, {self.dropped} dropped, {self.blocked} blocked>")
