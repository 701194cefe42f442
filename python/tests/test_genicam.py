# A GenICam camera through the Python module, exactly as a virtual one: Aravis' in-process fake device
# (no process, no network), its diagonal ramp checked pixel by pixel through the frame's numpy array;
# and the fake GigE Vision camera process, killed under a frame iterator.
import json
import os
import shutil
import subprocess
import sys
import threading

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



def _own_network_prefix():
    """Returns the command prefix that runs a program in a network namespace of its own (util-linux's
    unshare: directly as root, since a chroot refuses user namespaces, else as a mapped user), or an
    empty one where the machine gives none."""
    unshare = shutil.which("unshare")
    if unshare is None:
        return []
    for prefix in ([unshare, "--net"], [unshare, "--map-root-user", "--net"]):
        if subprocess.run(prefix + ["true"], capture_output=True).returncode == 0:
            return prefix
    return []


@pytest.mark.parametrize("timeout", [None, 30.0])
def test_a_killed_device_ends_the_iteration_with_device_lost_error(sim, timeout):
    if shutil.which("arv-fake-gv-camera-0.8") is None:
        pytest.skip("arv-fake-gv-camera-0.8 is not installed (scripts/setup installs aravis-tools)")
    # The scenario runs in a process of its own, in a network of its own where there is one, so the fake
    # camera's standard port on 127.0.0.1 is free whatever else runs (CTest also holds its lock).
    scenario = os.path.join(os.path.dirname(__file__), "lost_device_scenario.py")
    result = subprocess.run(_own_network_prefix() + [sys.executable, scenario, json.dumps(timeout)],
                            capture_output=True, text=True, timeout=120)
    if result.returncode == 77:
        pytest.skip("this build has no GenICam cameras (Aravis was not found)")
    assert result.returncode == 0, result.stderr
    outcome = json.loads(result.stdout.strip().splitlines()[-1])
    assert outcome["error"] == "DeviceLostError", outcome
    assert outcome["camera_id"] == "gige"
    assert outcome["frames"] >= outcome["yielded"] >= 5
    assert outcome["message"].startswith("camera 'gige': device lost after "), outcome
    assert not outcome["grabbing_after"]
    print(f"device killed: DeviceLostError {outcome['seconds']:.1f} s later")
    assert outcome["seconds"] < 10


def test_a_camera_whose_every_packet_is_lost_raises_camera_silent_error(sim):
    if shutil.which("arv-fake-gv-camera-0.8") is None:
        pytest.skip("arv-fake-gv-camera-0.8 is not installed (scripts/setup installs aravis-tools)")
    scenario = os.path.join(os.path.dirname(__file__), "lost_device_scenario.py")
    result = subprocess.run(_own_network_prefix() + [sys.executable, scenario, "null", "silent"],
                            capture_output=True, text=True, timeout=120)
    if result.returncode == 77:
        pytest.skip("this build has no GenICam cameras (Aravis was not found)")
    assert result.returncode == 0, result.stderr
    outcome = json.loads(result.stdout.strip().splitlines()[-1])
    # A TimeoutError too, for code that catches those; timeout=None did not make it wait for ever.
    assert outcome["error"] == "CameraSilentError", outcome
    assert outcome["camera_id"] == "gige" and outcome["yielded"] == 0
    assert outcome["message"].startswith("camera 'gige': silent: no frame for "), outcome
    assert outcome["grabbing_after"] is False  # the iterator stopped the camera as it ended
