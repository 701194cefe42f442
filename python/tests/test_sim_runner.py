# The shipped module over the camera runner: every operation reaches it, the pixels are its ramp,
# and the GIL is free while the main thread waits in the facade, so frames keep reaching Python.
import faulthandler
import json
import threading
import time

import numpy as np
import pytest

from conftest import Frames, requires_sim, unique_name, wait_until

pytestmark = requires_sim

OK, NOT_CONNECTED, UNKNOWN_CAMERA, BAD_PARAMETER, BUSY, WRONG_MODE, NOT_GRABBING = 0, -1, -2, -3, -4, -5, -6
INJECTED_FAULT = -9


@pytest.fixture
def watchdog():
    """Turns a hang (a GIL held while waiting for a runner thread) into a failure with tracebacks."""
    faulthandler.dump_traceback_later(60, exit=True)
    yield
    faulthandler.cancel_dump_traceback_later()


def ramp(width, height, channels, frame, sensor_bits):
    y, x, c = np.mgrid[0:height, 0:width, 0:channels]
    values = (x + 2 * y + 3 * frame + 85 * c) % (1 << sensor_bits)
    return values[:, :, 0] if channels == 1 else values


def test_the_default_configuration_connects_and_lists_its_cameras(sim):
    with sim.OrvaneIFCli(unique_name("sim"), Frames()) as cam:
        assert cam.getCameraList() == []
        assert cam.connectOrvane("") == OK
        assert cam.connectOrvane("") == BUSY
        assert cam.getCameraList() == ["cam0", "cam1"]
        assert cam.getInterfaceVersion() == "orvane-camera-runner 1.0"
        assert cam.getAdapterVersion() == "OrvaneCameras_CameraRunner.1.0"
        assert cam.disconnectOrvane() == OK
        assert cam.getCameraList() == []
        assert cam.prepareGrab("cam0") == NOT_CONNECTED


def test_prepare_start_and_stop_deliver_numbered_frames_of_the_right_layout(sim):
    frames = Frames(on_frame=lambda cid, scan, seq, image, extra: (image.array.shape, image.array.dtype))
    with sim.OrvaneIFCli(unique_name("sim"), frames) as cam:
        assert cam.connectOrvane("") == OK
        assert cam.prepareGrab("cam1", '{"poolSize": 2}') == OK
        assert cam.prepareGrab("nope") == UNKNOWN_CAMERA
        assert cam.startGrab("cam1", 9, 3) == OK
        wait_until(lambda: len(frames) >= 3, what="three frames")
        assert cam.stopGrab("cam1") == OK
    assert [(c["camera_id"], c["scan_id"], c["frame_seq"]) for c in frames.calls] == [("cam1", 9, n) for n in range(3)]
    assert {c["result"] for c in frames.calls} == {((480, 640, 3), np.dtype(np.uint8))}
    extra = json.loads(frames.calls[2]["extra_data"])
    assert (extra["camera"], extra["scan"], extra["frame"], extra["trigger"]) == ("cam1", 9, 2, "continuous")


def test_the_default_grey_camera_delivers_the_ramp(sim):
    arrays = []
    frames = Frames(on_frame=lambda cid, scan, seq, image, extra: arrays.append((seq, image.array.copy())))
    with sim.OrvaneIFCli(unique_name("sim"), frames) as cam:
        assert cam.connectOrvane("") == OK
        assert cam.startGrab("cam0", 1, 3) == OK
        wait_until(lambda: len(arrays) >= 3, what="three frames")
    for seq, array in arrays:
        assert array.dtype == np.uint8
        assert np.array_equal(array, ramp(640, 480, 1, seq, 8))


@pytest.mark.parametrize("channels, bit_depth, sensor_bits", [(3, 8, 8), (1, 16, 12), (3, 16, 16)])
def test_pixels_equal_the_ramp_formula(sim, channels, bit_depth, sensor_bits):
    arrays = []
    frames = Frames(on_frame=lambda cid, scan, seq, image, extra: arrays.append((seq, image.array.copy())))
    config = {"cameras": [{"id": "r", "width": 300, "height": 40, "channels": channels, "bitDepth": bit_depth,
                           "sensorBits": sensor_bits, "frameRate": 0}]}
    with sim.OrvaneIFCli(unique_name("sim"), frames) as cam:
        assert cam.connectOrvane(json.dumps(config)) == OK
        assert cam.startGrab("r", 1, 4) == OK
        wait_until(lambda: len(arrays) >= 4, what="four frames")
    assert [seq for seq, _ in arrays] == [0, 1, 2, 3]
    for seq, array in arrays:
        assert array.dtype == (np.uint16 if bit_depth > 8 else np.uint8)
        assert np.array_equal(array, ramp(300, 40, channels, seq, sensor_bits))


def test_the_array_is_a_copy_of_the_runners_pool_buffer(sim):
    looks = []

    def on_frame(cid, scan, seq, image, extra):
        array = image.array
        looks.append((image.address, array.__array_interface__["data"][0], array.flags.writeable,
                      array.flags.owndata))

    with sim.OrvaneIFCli(unique_name("sim"), on_frame) as cam:
        assert cam.connectOrvane('{"cameras":[{"id":"p","width":64,"height":64,"frameRate":0,"poolSize":2}]}') == OK
        assert cam.startGrab("p", 1, 6) == OK
        wait_until(lambda: len(looks) >= 6, what="six frames")
    assert all(address != data and not writeable for address, data, writeable, owndata in looks)
    # Two pool buffers, reused by the runner; each array holds pixels of its own, which stay when the
    # buffer is reused.
    assert len({address for address, *_ in looks}) <= 2


def test_settings_round_trip(sim):
    with sim.OrvaneIFCli(unique_name("sim"), Frames()) as cam:
        assert cam.connectOrvane("") == OK
        assert cam.getExposure("cam0") == 10000
        assert cam.setExposure("cam0", 2500) == OK
        assert cam.getExposure("cam0") == 2500
        assert cam.setExposure("cam0", 0) == BAD_PARAMETER
        assert cam.getGain("cam0") == 100
        assert cam.setGain("cam0", 250) == OK
        assert cam.getGain("cam0") == 250
        assert cam.getGain("nope") == UNKNOWN_CAMERA
        assert cam.setCameraSetting("cam0", '{"width": 320, "pattern": "moving"}') == OK
        setting = json.loads(cam.getCameraSetting("cam0"))
        assert (setting["width"], setting["pattern"], setting["exposure"], setting["gain"]) == (320, "moving", 2500, 250)
        assert cam.setCameraSetting("cam0", '{"colour": 1}') == BAD_PARAMETER
        assert json.loads(cam.getCameraSetting("nope")) is None


def test_run_modes_round_trip(sim):
    with sim.OrvaneIFCli(unique_name("sim"), Frames()) as cam:
        assert cam.connectOrvane("") == OK
        assert cam.getRunMode("cam0") is sim.RunMode.CONTINUOUS
        assert cam.changeRunMode("cam0", sim.RunMode.HW_TRIGGER) == OK
        assert cam.getRunMode("cam0") is sim.RunMode.HW_TRIGGER
        assert cam.changeRunMode("cam0", 7) == BAD_PARAMETER
        # The runner's result code for an unknown camera is no RunMode, so it comes back as an int.
        mode = cam.getRunMode("nope")
        assert type(mode) is int and mode == UNKNOWN_CAMERA


def test_software_and_hardware_triggers_deliver_one_frame_each(sim):
    frames = Frames()
    with sim.OrvaneIFCli(unique_name("sim"), frames) as cam:
        assert cam.connectOrvane('{"cameras":[{"id":"t","width":16,"height":16}]}') == OK
        assert cam.swtrigger("t") == WRONG_MODE
        assert cam.changeRunMode("t", sim.RunMode.SW_TRIGGER) == OK
        assert cam.swtrigger("t") == NOT_GRABBING
        assert cam.startGrab("t", 2, 0) == OK
        for _ in range(3):
            assert cam.swtrigger("t") == OK
        wait_until(lambda: len(frames) >= 3, what="three triggered frames")
        assert cam.stopGrab("t") == OK
        assert cam.changeRunMode("t", sim.RunMode.HW_TRIGGER) == OK
        assert cam.startGrab("t", 3, 0) == OK
        assert cam.hookCommand("t", '{"command": "trigger", "count": 2}') == OK
        wait_until(lambda: len(frames) >= 5, what="two hardware-triggered frames")
        assert cam.stopGrab("t") == OK
    triggers = [json.loads(call["extra_data"])["trigger"] for call in frames.calls]
    assert triggers == ["software"] * 3 + ["hardware"] * 2


def test_an_image_trigger_delivers_the_files_pixels(sim, tmp_path):
    pixels = (np.arange(5 * 7) * 3 % 256).astype(np.uint8).reshape(5, 7)
    path = tmp_path / "b\u00fcld-\u65e5.pgm"
    path.write_bytes(b"P5\n7 5\n255\n" + pixels.tobytes())
    arrays = []
    frames = Frames(on_frame=lambda cid, scan, seq, image, extra: arrays.append(image.array.copy()))
    with sim.OrvaneIFCli(unique_name("sim"), frames) as cam:
        assert cam.connectOrvane("") == OK
        assert cam.changeRunMode("cam0", sim.RunMode.SW_TRIGGER) == OK
        assert cam.startGrab("cam0", 1, 0) == OK
        assert cam.swtrigger("cam0", str(path)) == OK
        assert cam.swtrigger("cam0", str(tmp_path / "missing.pgm")) == -8
        wait_until(lambda: len(arrays) >= 1, what="the image frame")
    assert np.array_equal(arrays[0], pixels)
    assert json.loads(frames.calls[0]["extra_data"])["trigger"] == "image"


def test_hook_commands_reach_the_camera(sim):
    with sim.OrvaneIFCli(unique_name("sim"), Frames()) as cam:
        assert cam.connectOrvane("") == OK
        assert cam.hookCommand("cam0", '{"command": "failNextStart"}') == OK
        assert cam.startGrab("cam0", 1, 1) == INJECTED_FAULT
        assert cam.hookCommand("cam0", '{"command": "nonsense"}') == BAD_PARAMETER


def test_logging_reaches_the_runners_log(sim, tmp_path):
    log_file = tmp_path / "log.txt"
    name = unique_name("sim")
    with sim.OrvaneIFCli(name, Frames()) as cam:
        assert cam.connectOrvane(json.dumps({"cameras": [{"id": "c"}], "logFile": str(log_file)})) == OK
        assert cam.logging("first line") is None
    assert f"[orvane-camera-runner {name}] first line\n" in log_file.read_text("utf-8")


@pytest.mark.parametrize("long_call", ["stopGrab", "disconnectOrvane", "close"])
def test_frames_reach_python_while_the_main_thread_waits_in_the_facade(sim, watchdog, long_call):
    streaming = threading.Event()
    entering = threading.Event()
    finished = []

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        if streaming.is_set():
            return
        streaming.set()
        # Keeps the runner's thread inside this frame until the main thread makes its call, which waits
        # for this frame. The Python below needs the GIL: were the call holding it, neither would return.
        entering.wait()
        time.sleep(0.01)
        finished.append(int(image.array[0, 0]))

    cam = sim.OrvaneIFCli(unique_name("sim-gil"), on_frame)
    assert cam.connectOrvane('{"cameras":[{"id":"fast","width":64,"height":16,"frameRate":0}]}') == OK
    assert cam.startGrab("fast", 1, 0) == OK
    assert streaming.wait(30)
    entering.set()
    if long_call == "stopGrab":
        assert cam.stopGrab("fast") == OK
    elif long_call == "disconnectOrvane":
        assert cam.disconnectOrvane() == OK
    else:
        cam.close()
    # The frame had finished when the call returned.
    assert finished == [0]
    cam.close()


def test_the_callback_may_call_its_own_facade(sim):
    results = []
    holder = {}

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        if not results:
            cam = holder["cam"]
            results.append((cam.getExposure(camera_id), cam.stopGrab(camera_id), cam.disconnectOrvane()))

    FROM_CALLBACK = -7
    with sim.OrvaneIFCli(unique_name("sim-reentry"), on_frame) as cam:
        holder["cam"] = cam
        assert cam.connectOrvane('{"cameras":[{"id":"r","width":8,"height":8,"frameRate":0}]}') == OK
        assert cam.startGrab("r", 1, 0) == OK
        wait_until(lambda: results, what="the first frame")
        assert cam.stopGrab("r") == OK
    assert results == [(10000, FROM_CALLBACK, FROM_CALLBACK)]


def test_another_python_thread_triggers_while_frames_arrive(sim, watchdog):
    frames = Frames(on_frame=lambda cid, scan, seq, image, extra: int(image.array.sum()))
    with sim.OrvaneIFCli(unique_name("sim-threads"), frames) as cam:
        assert cam.connectOrvane('{"cameras":[{"id":"t","width":64,"height":64}]}') == OK
        assert cam.changeRunMode("t", sim.RunMode.SW_TRIGGER) == OK
        assert cam.startGrab("t", 1, 0) == OK
        results = []
        triggers = [threading.Thread(target=lambda: results.extend(cam.swtrigger("t") for _ in range(25)))
                    for _ in range(4)]
        for thread in triggers:
            thread.start()
        for thread in triggers:
            thread.join()
        assert results == [OK] * 100
        wait_until(lambda: len(frames) >= 100, what="a frame per trigger")
        assert cam.stopGrab("t") == OK
    assert [call["frame_seq"] for call in frames.calls] == list(range(100))
