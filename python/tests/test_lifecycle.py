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
