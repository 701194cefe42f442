# A GenICam camera through the Python module, exactly as a virtual one: Aravis' in-process fake device
# (no process, no network), its diagonal ramp checked pixel by pixel through the frame's numpy array.
import json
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
