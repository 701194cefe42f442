# Shared fixtures of the Python module's tests: the two extensions under test, unique runner names and
# a wait helper. The tests themselves live in the test_*.py files beside this one.
import itertools
import os
import threading
import time

import pytest

_names = itertools.count()

# CTest says whether the camera runner (and with it the orvane package) was built; run by hand, the
# import decides.
_sim_setting = os.environ.get("ORVANE_PYTHON_HAS_SIM")
if _sim_setting is None:
    try:
        import orvane  # noqa: F401

        _sim_setting = "ON"
    except ImportError:
        _sim_setting = "OFF"
HAS_SIM = _sim_setting.upper() in ("ON", "1", "TRUE", "YES")

requires_sim = pytest.mark.skipif(
    not HAS_SIM, reason="the camera runner (cameras/, target orvane_camera_runner) was absent at configure time"
)


def unique_name(prefix="py"):
    """Returns a runner name no other test uses (the camera runner refuses a name in use)."""
    return f"{prefix}-{os.getpid()}-{next(_names)}"


def wait_until(predicate, timeout=20.0, what="the condition"):
    """Polls `predicate` until it is true; fails the test when it is not within `timeout` seconds.

    The timeout only keeps a broken build from hanging the run; no test measures speed with it.
    """
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            pytest.fail(f"timed out waiting for {what}")
        time.sleep(0.002)


@pytest.fixture
def sim():
    """The orvane package over the camera runner."""
    if not HAS_SIM:
        pytest.skip("the camera runner (cameras/, target orvane_camera_runner) was absent at configure time")
    import orvane

    return orvane


@pytest.fixture
def rec():
    """The tests' extension over the recording runner; its runners are forgotten after the test."""
    import orvane_recording

    yield orvane_recording
    orvane_recording.runner.reset()


@pytest.fixture
def rec_cam(rec):
    """An open recording facade with its frames collected, and its runner's name."""
    frames = Frames()
    name = unique_name("rec")
    cam = rec.OrvaneIFCli(name, frames)
    yield cam, name, frames
    cam.close()


class Frames:
    """A frame callback that keeps every call's arguments (the image's fields copied, not its array)."""

    def __init__(self, on_frame=None):
        self.calls = []
        self.on_frame = on_frame
        self.lock = threading.Lock()

    def __call__(self, camera_id, scan_id, frame_seq, image, extra_data):
        record = {
            "camera_id": camera_id,
            "scan_id": scan_id,
            "frame_seq": frame_seq,
            "width": image.width,
            "height": image.height,
            "channel": image.channel,
            "bit_depth": image.bit_depth,
            "address": image.address,
            "extra_data": extra_data,
            "thread": threading.get_ident(),
        }
        if self.on_frame is not None:
            record["result"] = self.on_frame(camera_id, scan_id, frame_seq, image, extra_data)
        with self.lock:
            self.calls.append(record)

    def __len__(self):
        with self.lock:
            return len(self.calls)
