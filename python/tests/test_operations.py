# Every facade operation under its own name: its arguments reach the runner in order and its result
# comes back as the runner gave it (recording runner), and a few results shaped by the module.
import json

import pytest

from conftest import Frames, unique_name

# (call, the runner operation, its texts, its documents, its numbers)
CALLS = [
    pytest.param(lambda c: c.connectOrvane("cfg"), "connectOrvane", [b"cfg"], [], [], id="connectOrvane"),
    pytest.param(lambda c: c.disconnectOrvane(), "disconnectOrvane", [], [], [], id="disconnectOrvane"),
    pytest.param(lambda c: c.prepareGrab("cam1", '{"poolSize":2}'), "prepareGrab", [b"cam1"], ['{"poolSize":2}'], [],
                 id="prepareGrab"),
    pytest.param(lambda c: c.prepareGrab("cam1"), "prepareGrab", [b"cam1"], ["{}"], [], id="prepareGrab-default"),
    pytest.param(lambda c: c.startGrab("cam1", 7, 100, '{"a":1}'), "startGrab", [b"cam1"], ['{"a":1}'], [7, 100],
                 id="startGrab"),
    pytest.param(lambda c: c.startGrab("cam1", 4294967295, 0), "startGrab", [b"cam1"], ["{}"], [4294967295, 0],
                 id="startGrab-full-range"),
    pytest.param(lambda c: c.stopGrab("cam1"), "stopGrab", [b"cam1"], [], [], id="stopGrab"),
    pytest.param(lambda c: c.swtrigger("cam1"), "swtrigger(cameraId)", [b"cam1"], [], [], id="swtrigger"),
    pytest.param(lambda c: c.swtrigger("cam1", "/tmp/a.png"), "swtrigger(cameraId, imagePath)", [b"cam1", b"/tmp/a.png"],
                 [], [], id="swtrigger-image"),
    pytest.param(lambda c: c.setExposure("cam1", -5), "setExposure", [b"cam1"], [], [-5], id="setExposure"),
    pytest.param(lambda c: c.getExposure("cam1"), "getExposure", [b"cam1"], [], [], id="getExposure"),
    pytest.param(lambda c: c.setGain("cam1", 2147483647), "setGain", [b"cam1"], [], [2147483647], id="setGain"),
    pytest.param(lambda c: c.getGain("cam1"), "getGain", [b"cam1"], [], [], id="getGain"),
    pytest.param(lambda c: c.setCameraSetting("cam1", '{"gain":5}'), "setCameraSetting", [b"cam1"], ['{"gain":5}'], [],
                 id="setCameraSetting"),
    pytest.param(lambda c: c.getCameraSetting("cam1"), "getCameraSetting", [b"cam1"], [], [], id="getCameraSetting"),
    pytest.param(lambda c: c.changeRunMode("cam1", 2), "changeRunMode", [b"cam1"], [], [2], id="changeRunMode"),
    pytest.param(lambda c: c.changeRunMode("cam1", 77), "changeRunMode", [b"cam1"], [], [77], id="changeRunMode-other"),
    pytest.param(lambda c: c.getRunMode("cam1"), "getRunMode", [b"cam1"], [], [], id="getRunMode"),
    pytest.param(lambda c: c.hookCommand("cam1", '{"command":"x"}'), "hookCommand", [b"cam1"], ['{"command":"x"}'], [],
                 id="hookCommand"),
    pytest.param(lambda c: c.getInterfaceVersion(), "getInterfaceVersion", [], [], [], id="getInterfaceVersion"),
    pytest.param(lambda c: c.getAdapterVersion(), "getAdapterVersion", [], [], [], id="getAdapterVersion"),
    pytest.param(lambda c: c.logging("note"), "logging", [b"note"], [], [], id="logging"),
    pytest.param(lambda c: c.getCameraList(), "getCameraList", [], [], [], id="getCameraList"),
]

RESULT_OPERATIONS = [
    ("connectOrvane", lambda c: c.connectOrvane("")),
    ("disconnectOrvane", lambda c: c.disconnectOrvane()),
    ("prepareGrab", lambda c: c.prepareGrab("c")),
    ("startGrab", lambda c: c.startGrab("c", 1, 1)),
    ("stopGrab", lambda c: c.stopGrab("c")),
    ("swtrigger(cameraId)", lambda c: c.swtrigger("c")),
    ("swtrigger(cameraId, imagePath)", lambda c: c.swtrigger("c", "p")),
    ("setExposure", lambda c: c.setExposure("c", 1)),
    ("getExposure", lambda c: c.getExposure("c")),
    ("setGain", lambda c: c.setGain("c", 1)),
    ("getGain", lambda c: c.getGain("c")),
    ("setCameraSetting", lambda c: c.setCameraSetting("c", "{}")),
    ("changeRunMode", lambda c: c.changeRunMode("c", 0)),
    ("hookCommand", lambda c: c.hookCommand("c", "{}")),
]


@pytest.mark.parametrize("call, operation, texts, documents, numbers", CALLS)
def test_each_operation_reaches_the_runner_with_its_arguments(rec_cam, rec, call, operation, texts, documents, numbers):
    cam, name, _ = rec_cam
    call(cam)
    recorded = rec.runner.calls(name)
    assert [entry[0] for entry in recorded] == [operation]
    assert recorded[0][1] == texts
    assert [json.loads(document) for document in recorded[0][2]] == [json.loads(d) for d in documents]
    assert recorded[0][3] == numbers


@pytest.mark.parametrize("operation, call", RESULT_OPERATIONS, ids=[r[0] for r in RESULT_OPERATIONS])
@pytest.mark.parametrize("result", [0, -3, 123456, -2147483648])
def test_result_codes_come_back_unchanged(rec_cam, rec, operation, call, result):
    cam, name, _ = rec_cam
    rec.runner.set_result(name, operation, result)
    assert call(cam) == result


def test_camera_list_is_a_list_of_str_dropping_the_result(rec_cam, rec):
    cam, name, _ = rec_cam
    assert cam.getCameraList() == []
    rec.runner.set_camera_list(name, [b"a", b"b", b"c"])
    rec.runner.set_result(name, "getCameraList", -1)
    assert cam.getCameraList() == ["a", "b", "c"]


@pytest.mark.parametrize("number, expected", [(0, "CONTINUOUS"), (1, "SW_TRIGGER"), (2, "HW_TRIGGER")])
def test_run_mode_comes_back_as_the_enum(rec_cam, rec, number, expected):
    cam, name, _ = rec_cam
    rec.runner.set_run_mode(name, number)
    mode = cam.getRunMode("c")
    assert mode is getattr(rec.RunMode, expected)
    assert mode == number


@pytest.mark.parametrize("number", [-2, 3, 2147483647])
def test_run_mode_outside_the_enum_comes_back_as_plain_int(rec_cam, rec, number):
    cam, name, _ = rec_cam
    rec.runner.set_run_mode(name, number)
    mode = cam.getRunMode("c")
    assert type(mode) is int
    assert mode == number


def test_run_mode_enum_members_have_the_runners_numbers(rec):
    assert [(m.name, int(m)) for m in rec.RunMode] == [("CONTINUOUS", 0), ("SW_TRIGGER", 1), ("HW_TRIGGER", 2)]
    assert issubclass(rec.RunMode, int)


def test_change_run_mode_takes_the_enum(rec_cam, rec):
    cam, name, _ = rec_cam
    cam.changeRunMode("c", rec.RunMode.HW_TRIGGER)
    assert rec.runner.calls(name)[0][3] == [2]


def test_camera_setting_is_the_styled_document(rec_cam, rec):
    cam, name, _ = rec_cam
    rec.runner.set_camera_setting(name, '{"b": [1, 2], "a": {"x": true}}')
    text = cam.getCameraSetting("c")
    assert json.loads(text) == {"a": {"x": True}, "b": [1, 2]}
    assert text.endswith("\n")
    assert '\n   "a" : {' in text


def test_operations_keep_their_names_and_docstrings(rec):
    names = ["connectOrvane", "disconnectOrvane", "getCameraList", "prepareGrab", "startGrab", "stopGrab", "swtrigger",
             "setExposure", "getExposure", "setGain", "getGain", "setCameraSetting", "getCameraSetting",
             "changeRunMode", "getRunMode", "hookCommand", "getInterfaceVersion", "getAdapterVersion", "logging",
             "close", "__enter__", "__exit__"]
    for name in names:
        doc = getattr(rec.OrvaneIFCli, name).__doc__
        assert doc and len(doc.strip()) > 20, name


def test_numbers_outside_the_facades_types_are_refused(rec_cam):
    cam, _, _ = rec_cam
    with pytest.raises(TypeError):
        cam.startGrab("c", -1, 1)
    with pytest.raises(TypeError):
        cam.setGain("c", 2**31)


def test_two_facades_are_independent(rec):
    first, second = unique_name("a"), unique_name("b")
    with rec.OrvaneIFCli(first, Frames()) as a, rec.OrvaneIFCli(second, Frames()) as b:
        a.setGain("x", 1)
        b.setGain("y", 2)
    assert rec.runner.calls(first)[0][1:] == ([b"x"], [], [1])
    assert rec.runner.calls(second)[0][1:] == ([b"y"], [], [2])
