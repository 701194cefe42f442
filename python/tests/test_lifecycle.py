# Disposal under Python: close(), the with block, the finalizer, the cycle collector and interpreter
# exit each dispose of the facade once, and every operation afterwards raises ObjectDisposedError.
import gc
import os
import subprocess
import sys
import textwrap
import time

import pytest

from conftest import Frames, requires_sim, unique_name, wait_until

AFTER_CLOSE = [
    ("connectOrvane", lambda c: c.connectOrvane("")),
    ("disconnectOrvane", lambda c: c.disconnectOrvane()),
    ("getCameraList", lambda c: c.getCameraList()),
    ("prepareGrab", lambda c: c.prepareGrab("c")),
    ("startGrab", lambda c: c.startGrab("c", 1, 1)),
    ("stopGrab", lambda c: c.stopGrab("c")),
    ("swtrigger", lambda c: c.swtrigger("c")),
    ("swtrigger-image", lambda c: c.swtrigger("c", "p")),
    ("setExposure", lambda c: c.setExposure("c", 1)),
    ("getExposure", lambda c: c.getExposure("c")),
    ("setGain", lambda c: c.setGain("c", 1)),
    ("getGain", lambda c: c.getGain("c")),
    ("setCameraSetting", lambda c: c.setCameraSetting("c", "{}")),
    ("getCameraSetting", lambda c: c.getCameraSetting("c")),
    ("changeRunMode", lambda c: c.changeRunMode("c", 0)),
    ("getRunMode", lambda c: c.getRunMode("c")),
    ("hookCommand", lambda c: c.hookCommand("c", "{}")),
    ("getInterfaceVersion", lambda c: c.getInterfaceVersion()),
    ("getAdapterVersion", lambda c: c.getAdapterVersion()),
    ("logging", lambda c: c.logging("m")),
]


def destroyed(rec, name):
    return rec.runner.destroyed_names().count(name.encode())


@pytest.mark.parametrize("operation, call", AFTER_CLOSE, ids=[a[0] for a in AFTER_CLOSE])
def test_every_operation_after_close_raises_object_disposed(rec, operation, call):
    name = unique_name("closed")
    cam = rec.OrvaneIFCli(name, Frames())
    cam.close()
    with pytest.raises(rec.ObjectDisposedError, match="Cannot access a disposed object"):
        call(cam)
    assert rec.runner.calls(name) == []


def test_close_disposes_once_and_a_second_close_does_nothing(rec):
    name = unique_name("twice")
    cam = rec.OrvaneIFCli(name, Frames())
    assert not cam.closed
    cam.close()
    cam.close()
    assert cam.closed
    assert destroyed(rec, name) == 1
    assert "closed" in repr(cam)


def test_a_with_block_closes_the_facade_and_lets_errors_through(rec):
    name = unique_name("with")
    with pytest.raises(KeyError):
        with rec.OrvaneIFCli(name, Frames()) as cam:
            assert not cam.closed
            raise KeyError("inside")
    assert cam.closed
    assert destroyed(rec, name) == 1


def test_a_forgotten_facade_is_disposed_when_collected(rec):
    name = unique_name("forgotten")
    cam = rec.OrvaneIFCli(name, Frames())
    del cam
    assert destroyed(rec, name) == 1


def test_a_callback_that_refers_back_to_its_facade_does_not_keep_it_alive(rec):
    class Camera:
        def __init__(self, name):
            self.frames = 0
            self.cam = rec.OrvaneIFCli(name, self.on_frame)

        def on_frame(self, *frame):
            self.frames += 1

    name = unique_name("cycle")
    camera = Camera(name)
    del camera
    gc.collect()
    assert destroyed(rec, name) == 1


def test_a_closed_facade_drops_its_callback(rec):
    import weakref

    class Handler:
        def OnGrabCompleted(self, *frame):
            pass

    handler = Handler()
    probe = weakref.ref(handler)
    cam = rec.OrvaneIFCli(unique_name("drop"), handler)
    del handler
    assert probe() is not None
    cam.close()
    assert probe() is None


def test_close_inside_the_own_callback_is_refused(rec):
    errors = []
    holder = {}

    def on_frame(*frame):
        try:
            holder["cam"].close()
        except Exception as error:  # noqa: BLE001 - the test looks at what was raised
            errors.append(error)

    name = unique_name("self-close")
    holder["cam"] = rec.OrvaneIFCli(name, on_frame)
    assert rec.runner.deliver_frame(name, b"c", 1, 0, None, 0, 0, 1, 8, b"{}")
    assert len(errors) == 1 and isinstance(errors[0], rec.InvalidOperationError)
    assert not holder["cam"].closed
    holder["cam"].close()
    assert destroyed(rec, name) == 1


def test_the_last_reference_dropped_inside_the_callback_disposes_without_deadlock(rec):
    holder = {}

    def on_frame(*frame):
        holder.pop("cam", None)

    name = unique_name("last-ref")
    holder["cam"] = rec.OrvaneIFCli(name, on_frame)
    assert rec.runner.deliver_frame(name, b"c", 1, 0, None, 0, 0, 1, 8, b"{}")
    wait_until(lambda: destroyed(rec, name) == 1, what="the facade's disposal")
    assert not rec.runner.deliver_frame(name, b"c", 1, 1, None, 0, 0, 1, 8, b"{}")


def run_python(script):
    env = dict(os.environ)
    return subprocess.run([sys.executable, "-c", textwrap.dedent(script)], env=env, capture_output=True, text=True,
                          timeout=120)


@requires_sim
def test_a_facade_streaming_at_exit_is_closed_and_the_interpreter_ends_cleanly(sim):
    result = run_python("""
        import threading
        import orvane

        class Viewer:
            def __init__(self):
                self.first = threading.Event()
                self.cam = orvane.OrvaneIFCli("exit-test", self.on_frame)   # a cycle through the callback

            def on_frame(self, camera_id, scan_id, frame_seq, image, extra_data):
                image.array.mean()
                self.first.set()

        viewer = Viewer()
        assert viewer.cam.connectOrvane('{"cameras":[{"id":"fast","width":64,"height":64,"frameRate":0}]}') == 0
        assert viewer.cam.startGrab("fast", 1, 0) == 0
        assert viewer.first.wait(30)
        print("streaming", flush=True)
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "streaming\n"
    assert "Traceback" not in result.stderr


@requires_sim
def test_with_block_disposal_while_streaming_stops_the_frames(sim):
    frames = Frames()
    with sim.OrvaneIFCli(unique_name("stream"), frames) as cam:
        assert cam.connectOrvane('{"cameras":[{"id":"fast","width":32,"height":8,"frameRate":0}]}') == 0
        assert cam.startGrab("fast", 1, 0) == 0
        wait_until(lambda: len(frames) >= 50, what="50 frames")
    count = len(frames)
    assert cam.closed
    with pytest.raises(sim.ObjectDisposedError):
        cam.getCameraList()
    # Disposal returned only when no frame could follow: a little later there is still none.
    time.sleep(0.05)
    assert len(frames) == count
    assert [call["frame_seq"] for call in frames.calls] == list(range(count))


def test_close_of_another_facade_inside_a_callback_is_refused_and_both_close_later(rec):
    errors = []
    holder = {}

    def on_frame(*frame):
        try:
            holder["other"].close()
        except Exception as error:  # noqa: BLE001 - the test looks at what was raised
            errors.append(error)

    name, other_name = unique_name("closer"), unique_name("closed-in-callback")
    holder["other"] = rec.OrvaneIFCli(other_name, Frames())
    cam = rec.OrvaneIFCli(name, on_frame)
    assert rec.runner.deliver_frame(name, b"c", 1, 0, None, 0, 0, 1, 8, b"{}")
    assert len(errors) == 1 and isinstance(errors[0], rec.InvalidOperationError), errors
    assert "inside a frame callback" in str(errors[0])
    assert not holder["other"].closed and destroyed(rec, other_name) == 0
    holder["other"].close()
    # Closing a facade that is closed already is nothing to refuse, inside a callback too.
    assert rec.runner.deliver_frame(name, b"c", 1, 1, None, 0, 0, 1, 8, b"{}")
    assert len(errors) == 1
    cam.close()
    assert destroyed(rec, other_name) == 1 and destroyed(rec, name) == 1


def test_the_last_reference_to_another_facade_dropped_inside_a_callback_disposes_it(rec):
    holder = {}

    def on_frame(*frame):
        holder.pop("other", None)

    name, other_name = unique_name("dropper"), unique_name("dropped-in-callback")
    holder["other"] = rec.OrvaneIFCli(other_name, Frames())
    with rec.OrvaneIFCli(name, on_frame):
        assert rec.runner.deliver_frame(name, b"c", 1, 0, None, 0, 0, 1, 8, b"{}")
        wait_until(lambda: destroyed(rec, other_name) == 1, what="the dropped facade's disposal")


MUTUAL_ACTION = """
    import threading
    import orvane

    ACTION = {action!r}
    barrier = threading.Barrier(2, timeout=20)
    results = {{}}
    both = threading.Event()
    cams = {{}}

    def callback(side, other):
        def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
            if frame_seq != 1:
                return
            barrier.wait()  # both callbacks are inside before either acts on the other facade
            try:
                results[side] = cams[other].stopGrab("fast") if ACTION == "stopGrab" else cams[other].close()
            except Exception as error:
                results[side] = type(error).__name__
            if len(results) == 2:
                both.set()
        return on_frame

    config = '{{"cameras":[{{"id":"fast","width":16,"height":8,"frameRate":0}}]}}'
    for side, other in (("left", "right"), ("right", "left")):
        cams[side] = orvane.OrvaneIFCli("mutual-" + side, callback(side, other))
    for cam in cams.values():
        assert cam.connectOrvane(config) == 0 and cam.startGrab("fast", 1, 0) == 0
    assert both.wait(30), results
    for cam in cams.values():
        cam.close()
    print(sorted(results.values()))
"""


@requires_sim
@pytest.mark.parametrize("action, refusal", [("close", "InvalidOperationError"), ("stopGrab", -7)])
def test_callbacks_acting_on_each_others_facade_at_once_are_refused_not_deadlocked(sim, action, refusal):
    # In a process of its own, whose timeout is the watchdog: a deadlock would hang it, not the test run.
    result = run_python(MUTUAL_ACTION.format(action=action))
    assert result.returncode == 0, result.stderr
    assert result.stdout == f"{[refusal, refusal]}\n"


@requires_sim
def test_arrays_kept_from_callbacks_stay_whole_after_close(sim):
    # One pooled buffer, reused for every frame and freed by close(): a view of it would show the last
    # frame's pixels, then crash the interpreter.
    result = run_python("""
        import queue
        import numpy as np
        import orvane

        kept = queue.Queue()

        def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
            array = image.array
            kept.put((frame_seq, array, array[1:, ::2], memoryview(array)))

        cam = orvane.OrvaneIFCli("kept-arrays", on_frame)
        config = '{"cameras":[{"id":"big","width":1024,"height":1024,"frameRate":0,"poolSize":1}]}'
        assert cam.connectOrvane(config) == 0 and cam.startGrab("big", 1, 4) == 0
        frames = [kept.get(timeout=30) for _ in range(4)]
        cam.close()
        y, x = np.mgrid[0:1024, 0:1024]
        for frame_seq, array, view, raw in frames:
            expected = ((x + 2 * y + 3 * frame_seq) % 256).astype(np.uint8)
            assert np.array_equal(array, expected), frame_seq
            assert np.array_equal(view, expected[1:, ::2]), frame_seq
            assert bytes(raw) == expected.tobytes(), frame_seq
        print("read", len(frames))
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "read 4\n"
