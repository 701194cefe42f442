# The frame iterator over the camera runner: counts, the ramp's pixels in the copies, the two
# policies for a slow consumer, and the acquisition stopped however the iteration ends.
import gc
import json
import threading
import time

import numpy as np
import pytest

from conftest import requires_sim, unique_name, wait_until

pytestmark = requires_sim


def ramp(width, height, channels, frame, sensor_bits=8):
    y, x, c = np.mgrid[0:height, 0:width, 0:channels]
    values = (x + 2 * y + 3 * frame + 85 * c) % (1 << sensor_bits)
    return values[:, :, 0] if channels == 1 else values


def config(frame_rate=0, width=64, height=32, channels=1, bit_depth=8, **extra):
    camera = {"id": "cam0", "width": width, "height": height, "channels": channels, "bitDepth": bit_depth,
              "frameRate": frame_rate, **extra}
    return json.dumps({"cameras": [camera]})


@pytest.fixture
def connect(sim):
    """Opens a facade over the camera runner connected with `config_text`; closes it afterwards."""
    opened = []

    def make(config_text, callback=None, **options):
        args = () if callback is None else (callback,)
        cam = sim.OrvaneIFCli(unique_name("iter"), *args, **options)
        opened.append(cam)
        assert cam.connectOrvane(config_text) == 0
        return cam

    yield make
    for cam in opened:
        cam.close()


def grabbing(cam, camera_id="cam0"):
    return cam.settings_dict(camera_id)["grabbing"]


@pytest.mark.parametrize("channels, bit_depth, sensor_bits", [(1, 8, 8), (3, 8, 8), (1, 16, 12)])
def test_count_frames_arrive_in_order_with_the_ramps_pixels(connect, channels, bit_depth, sensor_bits):
    cam = connect(config(frame_rate=200, channels=channels, bit_depth=bit_depth, sensorBits=sensor_bits))
    frames = list(cam.frames("cam0", count=6, scan_id=7, overflow="block"))
    assert [frame.frame_seq for frame in frames] == list(range(6))
    for frame in frames:
        assert (frame.camera_id, frame.scan_id, frame.bit_depth) == ("cam0", 7, bit_depth)
        assert (frame.width, frame.height, frame.channel) == (64, 32, channels)
        assert frame.array.dtype == (np.uint16 if bit_depth > 8 else np.uint8)
        assert not frame.array.flags.writeable
        assert np.array_equal(frame.array, ramp(64, 32, channels, frame.frame_seq, sensor_bits))
        extra = frame.extra_data_dict()
        assert (extra["camera"], extra["scan"], extra["frame"]) == ("cam0", 7, frame.frame_seq)
    assert not grabbing(cam)


def test_the_copies_outlive_the_callback_and_later_frames(connect):
    cam = connect(config(poolSize=1))
    first, *rest = list(cam.frames("cam0", count=5, overflow="block"))
    # With one pixel buffer the runner painted every later frame over the first one's buffer.
    assert np.array_equal(first.array, ramp(64, 32, 1, 0))
    assert len(rest) == 4


def test_a_slow_consumer_under_drop_oldest_loses_the_oldest_frames_counted(connect):
    cam = connect(config(frame_rate=0))
    iterator = cam.frames("cam0", count=40, queue_size=2)
    seen = []
    for frame in iterator:
        time.sleep(0.01)
        assert np.array_equal(frame.array, ramp(64, 32, 1, frame.frame_seq))
        seen.append(frame.frame_seq)
    assert iterator.received == 40
    assert iterator.dropped > 0
    assert len(seen) + iterator.dropped == 40
    assert iterator.blocked == 0
    assert seen == sorted(seen) and seen[-1] == 39  # the newest frames are kept
    assert iterator.closed and not grabbing(cam)


def test_a_slow_consumer_under_block_gets_every_frame_and_the_waits_are_counted(connect):
    cam = connect(config(frame_rate=0))
    iterator = cam.frames("cam0", count=20, queue_size=2, overflow="block")
    seen = []
    for frame in iterator:
        time.sleep(0.01)
        assert np.array_equal(frame.array, ramp(64, 32, 1, frame.frame_seq))
        seen.append(frame.frame_seq)
    assert seen == list(range(20))
    assert (iterator.received, iterator.dropped) == (20, 0)
    assert iterator.blocked > 0


def test_block_waits_at_most_max_wait_then_drops_the_oldest(connect):
    cam = connect(config(frame_rate=0))
    with cam.frames("cam0", count=6, queue_size=1, overflow="block", max_wait=0.05) as iterator:
        first = next(iterator)
        wait_until(lambda: iterator.received == 6, what="the runner's thread to give up waiting")
        rest = list(iterator)
    assert first.frame_seq == 0
    assert [frame.frame_seq for frame in rest] == [5]
    # Frame 1 waited for room (blocked, not dropped) only when it came before the first next().
    assert iterator.dropped == 4 and iterator.blocked in (4, 5)


def test_break_stops_the_acquisition_at_once(connect):
    cam = connect(config(frame_rate=200))
    for frame in cam.frames("cam0"):
        if frame.frame_seq == 2:
            break
    assert not grabbing(cam)
    # The camera is free for the next iterator.
    assert [frame.frame_seq for frame in cam.frames("cam0", count=2, overflow="block")] == [0, 1]


def test_an_exception_in_the_loop_stops_the_acquisition(connect):
    cam = connect(config(frame_rate=200))

    def consume():
        for frame in cam.frames("cam0"):
            raise KeyError(frame.frame_seq)

    with pytest.raises(KeyError):
        consume()
    assert not grabbing(cam)


def test_a_forgotten_iterator_stops_the_acquisition_when_collected(connect):
    cam = connect(config(frame_rate=200))
    iterator = cam.frames("cam0")
    next(iterator)
    assert grabbing(cam)
    del iterator
    gc.collect()
    assert not grabbing(cam)


def test_close_and_a_with_block_stop_it_and_end_the_iteration(connect):
    cam = connect(config(frame_rate=200))
    with cam.frames("cam0") as iterator:
        next(iterator)
    assert iterator.closed and not grabbing(cam)
    assert list(iterator) == []
    iterator.close()


def test_closing_from_inside_the_callback_does_not_deadlock(connect, sim):
    state = {}

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        if frame_seq >= 3 and "iterator" in state:
            state["iterator"].close()

    cam = connect(config(frame_rate=200), on_frame)
    state["iterator"] = cam.frames("cam0")
    wait_until(lambda: state["iterator"].closed, what="the callback to close the iterator")

    def starts_again():
        # The stop waits for the callback to return, on a thread of its own; the camera is free after.
        try:
            state["again"] = list(cam.frames("cam0", count=2, overflow="block"))
        except sim.InvalidOperationError:
            return False
        return True

    wait_until(starts_again, what="the camera to be free again")
    assert [frame.frame_seq for frame in state["again"]] == [0, 1]


def test_closing_from_another_cameras_callback_does_not_deadlock(connect, sim):
    state = {}

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        if camera_id == "cam1" and "iterator" in state:
            state["iterator"].close()

    cameras = [{"id": camera_id, "width": 16, "height": 8, "frameRate": 200} for camera_id in ("cam0", "cam1")]
    cam = connect(json.dumps({"cameras": cameras}), on_frame)
    state["iterator"] = cam.frames("cam0")
    assert cam.startGrab("cam1", 1, 0) == 0
    wait_until(lambda: state["iterator"].closed, what="cam1's callback to close cam0's iterator")
    wait_until(lambda: not grabbing(cam, "cam0"), what="cam0 to stop")
    assert cam.stopGrab("cam1") == 0


def test_the_callback_still_gets_every_frame(connect):
    seqs = []
    cam = connect(config(frame_rate=200), lambda camera_id, scan_id, frame_seq, image, extra: seqs.append(frame_seq))
    assert [frame.frame_seq for frame in cam.frames("cam0", count=4, overflow="block")] == [0, 1, 2, 3]
    assert seqs == [0, 1, 2, 3]


def test_no_frame_within_the_timeout_raises_timeout_error(connect, sim):
    cam = connect(config())
    assert cam.changeRunMode("cam0", sim.RunMode.SW_TRIGGER) == 0
    iterator = cam.frames("cam0", count=2, timeout=0.1)
    with pytest.raises(TimeoutError, match="'cam0' within 0.1 s"):
        next(iterator)
    assert cam.swtrigger("cam0") == 0
    assert next(iterator).frame_seq == 0
    iterator.close()
    assert not grabbing(cam)


def test_the_runners_own_dropped_frames_still_end_the_iteration(connect):
    cam = connect(config(frame_rate=200))
    assert cam.hookCommand("cam0", '{"command": "dropFrames", "count": 2}') == 0
    frames = list(cam.frames("cam0", count=5, timeout=5, overflow="block"))
    assert [frame.frame_seq for frame in frames] == [2, 3, 4]


def test_an_acquisition_whose_last_frames_were_dropped_ends_the_iteration_without_a_timeout(connect):
    # The frames after the third are made and dropped: no frame ends the count, the runner's state does.
    cam = connect(config(frame_rate=40))
    seqs = []
    outcome = []

    def iterate():
        try:
            for frame in cam.frames("cam0", count=6, timeout=None):
                seqs.append(frame.frame_seq)
                if frame.frame_seq == 2:
                    assert cam.hookCommand("cam0", '{"command": "dropFrames", "count": 100}') == 0
            outcome.append("ended")
        except BaseException as error:  # reported by the test below, not lost in the thread
            outcome.append(error)

    worker = threading.Thread(target=iterate, daemon=True)
    worker.start()
    worker.join(10)
    if worker.is_alive():
        cam.stopGrab("cam0")
        worker.join(10)
        pytest.fail("frames(count=6, timeout=None) waited on after its acquisition ended")
    assert outcome == ["ended"]
    assert seqs[:3] == [0, 1, 2] and len(seqs) < 6
    assert cam.settings_dict("cam0")["acquisition"]["state"] == "ended"


def test_closing_the_facade_ends_an_iteration_on_another_thread(connect, sim):
    cam = connect(config(frame_rate=50))
    iterator = cam.frames("cam0")
    errors = []

    def consume():
        try:
            for _ in iterator:
                pass
        except sim.ObjectDisposedError as error:
            errors.append(error)

    consumer = threading.Thread(target=consume)
    consumer.start()
    wait_until(lambda: iterator.received >= 2, what="two frames")
    cam.close()
    consumer.join(10)
    assert not consumer.is_alive()
    assert len(errors) == 1


def test_a_close_refused_inside_a_callback_leaves_the_iterators_going(connect, sim):
    refused = []
    first = connect(config(frame_rate=200))

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        try:
            first.close()
        except sim.InvalidOperationError as error:
            refused.append(error)

    second = connect(config(frame_rate=200), on_frame)
    with first.frames("cam0", overflow="block") as iterator:
        next(iterator)
        assert len(list(second.frames("cam0", count=1))) == 1
        assert len(refused) == 1 and not first.closed
        assert next(iterator).camera_id == "cam0"


def test_refusals(connect, sim):
    cam = connect(config())
    with pytest.raises(sim.ResultCodeError) as refused:
        cam.frames("nope")
    assert (refused.value.code, refused.value.operation, refused.value.camera_id) == (
        sim.ResultCode.UnknownCamera, "startGrab", "nope")
    open_iterator = cam.frames("cam0")
    with pytest.raises(sim.InvalidOperationError, match="already has an open frame iterator"):
        cam.frames("cam0")
    open_iterator.close()
    for bad in [dict(count=-1), dict(count=1.5), dict(queue_size=0), dict(overflow="newest"), dict(max_wait=0),
                dict(timeout=0)]:
        with pytest.raises(ValueError):
            cam.frames("cam0", **bad)
    assert not grabbing(cam)
    with pytest.raises(TypeError):
        cam.frames(None)
    # Nothing of the refused calls stays behind: the camera starts.
    assert len(list(cam.frames("cam0", count=1))) == 1


def test_a_dropped_facade_and_its_iterator_are_disposed(sim):
    name = unique_name("iter")
    cam = sim.OrvaneIFCli(name)
    assert cam.connectOrvane(config(frame_rate=200)) == 0
    iterator = cam.frames("cam0")
    next(iterator)
    del cam, iterator
    gc.collect()
    # The camera runner refuses a name in use: the first runner was destroyed.
    sim.OrvaneIFCli(name).close()


class _StubImage:
    def __init__(self):
        self.array = np.zeros((2, 2), dtype=np.uint8)
        self.bit_depth = 8


class _StubFacade:
    """The facade's part that an iterator uses, with the runner's account of the acquisition given."""

    def __init__(self, acquisition):
        self.acquisition = acquisition
        self.stopped = []

    def _acquisition_state(self, camera_id):
        return self.acquisition

    def _stop_camera(self, camera_id):
        self.stopped.append(camera_id)
        return 0

    def _release_queue(self, camera_id, queue):
        pass


# (the runner's account once the camera is quiet, the error the next take raises or None for the end,
# whether the iterator is closed and the camera stopped afterwards)
END_STATES = [
    pytest.param({"state": "deviceLost", "reason": "gone", "frames": 1}, "DeviceLostError", True, id="deviceLost"),
    pytest.param({"state": "failed", "reason": "out of memory", "frames": 1}, "AcquisitionFailedError", True,
                 id="failed"),
    pytest.param({"state": "silent", "reason": "no frame for 1000 ms"}, "CameraSilentError", False, id="silent"),
    pytest.param({"state": "ended", "reason": "", "frames": 1}, None, True, id="ended"),
    pytest.param({"state": "idle", "reason": "stopped"}, None, True, id="stopped-elsewhere"),
]


@pytest.mark.parametrize("acquisition, error, closed", END_STATES)
def test_a_quiet_cameras_end_comes_after_its_queued_frames_and_closes_what_cannot_go_on(sim, acquisition, error,
                                                                                       closed):
    from orvane.frame_iterator import DROP_OLDEST, FrameIterator, FrameQueue

    queue = FrameQueue(4, DROP_OLDEST, 0.0, 0)
    facade = _StubFacade(acquisition)
    iterator = FrameIterator(facade, "cam0", queue, timeout=5.0)
    queue.put("cam0", 1, 0, _StubImage(), "")
    assert next(iterator).frame_seq == 0  # the frame before the end is given first
    if error is None:
        with pytest.raises(StopIteration):
            next(iterator)
    else:
        with pytest.raises(getattr(sim, error)) as raised:
            next(iterator)
        assert raised.value.camera_id == "cam0" and raised.value.reason == acquisition["reason"]
    assert iterator.closed == closed
    assert facade.stopped == (["cam0"] if closed else [])
    iterator.close()
