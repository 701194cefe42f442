# A GenICam camera through the Python module, exactly as a virtual one: Aravis' in-process fake device
# (no process, no network), its diagonal ramp checked pixel by pixel through the frame's numpy array;
# and the fake GigE Vision camera process, killed under a frame iterator.
import json
import shutil
import socket
import subprocess
import threading
import time

import numpy as np
import pytest

from conftest import unique_name, wait_until

FAKE = {"cameras": [{"kind": "genicam", "id": "fake", "deviceId": "Fake_1", "interfaces": ["Fake"]}]}
BAD_PARAMETER = -3


def test_frames_of_the_fake_device_carry_its_ramp(sim):
    frames = []
    arrived = threading.Event()

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        frames.append((frame_seq, image.array.copy(), json.loads(extra_data)))
        if len(frames) >= 3:
            arrived.set()

    with sim.OrvaneIFCli(unique_name("genicam"), on_frame) as cam:
        result = cam.connectOrvane(json.dumps(FAKE))
        if result == BAD_PARAMETER:
            pytest.skip("this build has no GenICam cameras (Aravis was not found)")
        assert result == 0
        assert list(cam.getCameraList()) == ["fake"]
        assert cam.prepareGrab("fake", json.dumps({"Width": 48, "Height": 20, "frameRate": 200})) == 0
        assert cam.startGrab("fake", 5, 3) == 0
        assert arrived.wait(15)
        wait_until(lambda: not json.loads(cam.getCameraSetting("fake"))["grabbing"], what="the end of the grab")

    y, x = np.mgrid[0:20, 0:48]
    for n, (frame_seq, pixels, extra) in enumerate(frames):
        assert frame_seq == n
        assert pixels.shape == (20, 48) and pixels.dtype == np.uint8
        assert extra["pixelFormat"] == "Mono8"
        expected = (x + y + extra["frameId"]) % 255
        assert np.array_equal(pixels, expected.astype(np.uint8))


def _control_port_taken(address):
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        probe.bind((address, 3956))
        return False
    except OSError:
        return True
    finally:
        probe.close()


@pytest.fixture
def fake_gige(sim):
    """The fake GigE Vision camera process on loopback (CTest runs this module under its lock)."""
    if shutil.which("arv-fake-gv-camera-0.8") is None:
        pytest.skip("arv-fake-gv-camera-0.8 is not installed (scripts/setup installs aravis-tools)")
    if _control_port_taken("127.0.0.1"):
        pytest.fail("the GigE Vision control port on 127.0.0.1 is already taken")
    device = subprocess.Popen(["arv-fake-gv-camera-0.8", "-i", "127.0.0.1"], stdout=subprocess.DEVNULL)
    try:
        wait_until(lambda: _control_port_taken("127.0.0.1"), timeout=5, what="the fake camera's control port")
        yield device
    finally:
        if device.poll() is None:
            device.kill()
        device.wait()


@pytest.mark.parametrize("timeout", [None, 30.0])
def test_a_killed_device_ends_the_iteration_with_device_lost_error(sim, fake_gige, timeout):
    config = {"cameras": [{"kind": "genicam", "id": "gige", "address": "127.0.0.1"}]}
    with sim.OrvaneIFCli(unique_name("genicam-lost")) as cam:
        result = cam.connectOrvane(json.dumps(config))
        if result == BAD_PARAMETER:
            pytest.skip("this build has no GenICam cameras (Aravis was not found)")
        assert result == 0
        assert cam.prepareGrab("gige", json.dumps({"Width": 64, "Height": 32, "frameRate": 100})) == 0
        seqs = []
        outcome = []

        def iterate():
            try:
                for frame in cam.frames("gige", count=1000, timeout=timeout):
                    seqs.append(frame.frame_seq)
                    if len(seqs) == 5:
                        fake_gige.kill()
                        outcome.append(time.monotonic())
                outcome.append("ended")
            except BaseException as error:
                outcome.append(error)

        worker = threading.Thread(target=iterate, daemon=True)
        worker.start()
        worker.join(20)
        if worker.is_alive():
            cam.stopGrab("gige")
            worker.join(10)
            pytest.fail("the iteration went on after the device was killed")
        killed_at, error = outcome
        assert isinstance(error, sim.DeviceLostError), error
        assert error.camera_id == "gige" and error.frames >= len(seqs) >= 5
        assert "device lost after" in str(error)
        print(f"device killed: DeviceLostError {time.monotonic() - killed_at:.1f} s later")
        assert not cam.settings_dict("gige")["grabbing"]
