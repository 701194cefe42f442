# The package's helpers for scripts over the camera runner: settings and extra data as dicts, and
# the raising mode, which turns a negative result code into ResultCodeError naming it.
import ast
import json
import pathlib
import pickle

import pytest

from conftest import requires_sim, unique_name

pytestmark = requires_sim


@pytest.fixture
def cam(sim):
    with sim.OrvaneIFCli(unique_name("helpers"), raise_on_error=False) as facade:
        yield facade


@pytest.fixture
def raising(sim):
    with sim.OrvaneIFCli(unique_name("raising"), raise_on_error=True) as facade:
        yield facade


def test_settings_dict_is_the_settings_document(cam):
    assert cam.connectOrvane("") == 0
    settings = cam.settings_dict("cam1")
    assert settings == json.loads(cam.getCameraSetting("cam1"))
    assert (settings["width"], settings["channels"], settings["runMode"], settings["grabbing"]) == (640, 3, 0, False)
    assert settings["stats"] == {"delivered": 0, "late": 0, "dropped": 0}


def test_settings_dict_of_a_null_document_is_none_or_raises_the_reason(cam, raising, sim):
    assert cam.settings_dict("cam0") is None
    with pytest.raises(sim.ResultCodeError) as not_connected:
        raising.settings_dict("cam0")
    assert not_connected.value.code == sim.ResultCode.NotConnected
    raising.connectOrvane("")
    with pytest.raises(sim.ResultCodeError) as unknown:
        raising.settings_dict("nope")
    assert (unknown.value.code, unknown.value.camera_id) == (sim.ResultCode.UnknownCamera, "nope")


@pytest.mark.parametrize("text, expected", [
    ('{"camera":"cam0","scan":7,"frame":41,"trigger":"software"}',
     {"camera": "cam0", "scan": 7, "frame": 41, "trigger": "software"}),
    ("", {}),
    ("   ", {}),
    (None, {}),
    ('{"name":"caf\\u00e9 \\ud800"}', {"name": "caf\u00e9 \ud800"}),
])
def test_extra_data_dict_parses_the_text(sim, text, expected):
    assert sim.extra_data_dict(text) == expected


@pytest.mark.parametrize("text", ["{", "[1, 2]", "7", "null"])
def test_extra_data_dict_refuses_what_is_not_a_json_object(sim, text):
    with pytest.raises(ValueError):
        sim.extra_data_dict(text)


def test_the_callbacks_extra_data_parses_to_the_frames_numbers(sim):
    extras = []
    with sim.OrvaneIFCli(unique_name("extra"), lambda cid, scan, seq, image, extra: extras.append(extra)) as cam:
        assert cam.connectOrvane("") == 0
        assert len(list(cam.frames("cam0", count=2, scan_id=5, overflow="block"))) == 2
    parsed = [sim.extra_data_dict(extra) for extra in extras]
    assert [(e["camera"], e["scan"], e["frame"], e["trigger"]) for e in parsed] == [
        ("cam0", 5, 0, "continuous"), ("cam0", 5, 1, "continuous")]
    assert all(isinstance(e["timestampNs"], int) for e in parsed)


# (operation, call on a connected facade, the result code's name)
REFUSALS = [
    ("connectOrvane", lambda c: c.connectOrvane(""), "Busy", None),
    ("prepareGrab", lambda c: c.prepareGrab("nope"), "UnknownCamera", "nope"),
    ("startGrab", lambda c: c.startGrab("cam0", 1, 1, "{}"), "InjectedFault", "cam0"),
    ("swtrigger", lambda c: c.swtrigger("cam0"), "WrongMode", "cam0"),
    ("swtrigger", lambda c: c.swtrigger("cam0", "/no/such/file.png"), "WrongMode", "cam0"),
    ("setExposure", lambda c: c.setExposure("cam0", 0), "BadParameter", "cam0"),
    ("getExposure", lambda c: c.getExposure(camera_id="nope"), "UnknownCamera", "nope"),
    ("setGain", lambda c: c.setGain("cam0", 10001), "BadParameter", "cam0"),
    ("getGain", lambda c: c.getGain("nope"), "UnknownCamera", "nope"),
    ("setCameraSetting", lambda c: c.setCameraSetting("cam0", '{"colour": 1}'), "BadParameter", "cam0"),
    ("changeRunMode", lambda c: c.changeRunMode("cam0", 7), "BadParameter", "cam0"),
    ("getRunMode", lambda c: c.getRunMode("nope"), "UnknownCamera", "nope"),
    ("hookCommand", lambda c: c.hookCommand("cam0", '{"command": "nothing"}'), "BadParameter", "cam0"),
    ("stopGrab", lambda c: c.stopGrab("nope"), "UnknownCamera", "nope"),
]


@pytest.mark.parametrize("operation, call, code_name, camera_id", REFUSALS,
                         ids=[f"{r[0]}-{r[2]}" for r in REFUSALS])
def test_the_raising_mode_names_the_result_code(sim, operation, call, code_name, camera_id):
    for raise_on_error in (False, True):
        with sim.OrvaneIFCli(unique_name("codes"), raise_on_error=raise_on_error) as cam:
            assert cam.raise_on_error is raise_on_error
            assert cam.connectOrvane("") == 0
            assert cam.hookCommand("cam0", '{"command": "failNextStart"}') == 0
            code = sim.ResultCode[code_name]
            if not raise_on_error:
                assert call(cam) == code  # the default returns the number, as the facade does
                continue
            with pytest.raises(sim.ResultCodeError) as raised:
                call(cam)
            error = raised.value
            assert (error.operation, error.code, error.code_name, error.camera_id) == (
                operation, code, code_name, camera_id)
            assert isinstance(error.code, sim.ResultCode)
            assert f"{code_name} ({int(code)})" in str(error) and operation in str(error)
            assert isinstance(error, sim.OrvaneError)


def test_the_raising_mode_returns_what_succeeds(raising, sim):
    assert raising.connectOrvane("") == 0
    assert raising.setExposure("cam0", 5000) == 0
    assert raising.getExposure("cam0") == 5000
    assert raising.getRunMode("cam0") is sim.RunMode.CONTINUOUS
    assert raising.disconnectOrvane() == 0
    with pytest.raises(sim.ResultCodeError, match=r"disconnectOrvane\(\) returned NotConnected \(-1\)"):
        raising.disconnectOrvane()


def test_a_result_code_outside_the_table_is_kept_as_its_number(sim):
    error = sim.ResultCodeError("startGrab", -42, "cam0")
    assert (error.code, error.code_name) == (-42, "unknown result code")
    assert "-42" in str(error)
    copy = pickle.loads(pickle.dumps(sim.ResultCodeError("stopGrab", -4, "cam1")))
    assert (copy.operation, copy.code, copy.camera_id, str(copy)) == ("stopGrab", sim.ResultCode.Busy, "cam1",
                                                                       "stopGrab('cam1') returned Busy (-4)")


def test_the_result_codes_are_the_runner_librarys_whole_table_and_the_stub_lists_them(sim):
    table = {code.name: int(code) for code in sim.ResultCode}
    assert table == {
        "Ok": 0, "NotConnected": -1, "UnknownCamera": -2, "BadParameter": -3, "Busy": -4, "WrongMode": -5,
        "NotGrabbing": -6, "FromCallback": -7, "ImageFile": -8, "InjectedFault": -9, "DeviceNotFound": -10,
        "DeviceLost": -11, "DeviceError": -12, "NotSupported": -13}
    # Every code of the table, walked: a named error, and a copy that keeps the name.
    for name, number in table.items():
        error = sim.ResultCodeError("startGrab", number, "cam0")
        assert (error.code_name, str(error)) == (name, f"startGrab('cam0') returned {name} ({number})")
        assert pickle.loads(pickle.dumps(sim.ResultCode(number))) is sim.ResultCode[name]
    # The stub beside the package names the same members with the same numbers.
    stub = ast.parse(pathlib.Path(sim.__file__).with_name("__init__.pyi").read_text())
    (stub_class,) = [node for node in stub.body if isinstance(node, ast.ClassDef) and node.name == "ResultCode"]
    stub_members = {statement.targets[0].id: ast.literal_eval(statement.value) for statement in stub_class.body
                    if isinstance(statement, ast.Assign)}
    assert stub_members == table


def test_a_callback_error_is_reported_under_the_callback_itself(sim, monkeypatch):
    import sys

    reported = []
    monkeypatch.setattr(sys, "unraisablehook", lambda unraisable: reported.append(
        (unraisable.exc_type, unraisable.object)))

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        raise KeyError(frame_seq)

    with sim.OrvaneIFCli(unique_name("raising-callback"), on_frame) as cam:
        assert cam.connectOrvane("") == 0
        # The iterator's queue takes each frame before the callback raises.
        assert [frame.frame_seq for frame in cam.frames("cam0", count=2, overflow="block")] == [0, 1]
    assert reported == [(KeyError, on_frame)] * 2


def test_without_a_callback_frames_reach_only_the_iterator_and_none_is_refused(sim):
    with sim.OrvaneIFCli(unique_name("no-callback")) as cam:
        assert cam.connectOrvane("") == 0
        assert cam.startGrab("cam0", 1, 2) == 0  # frames with no iterator are dropped quietly
        assert cam.stopGrab("cam0") == 0
    with pytest.raises(TypeError):
        sim.OrvaneIFCli(unique_name("none"), None)
    with pytest.raises(TypeError, match="callable or have an OnGrabCompleted"):
        sim.OrvaneIFCli(unique_name("bad"), 42)


def test_a_callback_that_refers_back_to_its_facade_does_not_keep_it_alive(sim):
    import gc

    class Holder:
        def OnGrabCompleted(self, camera_id, scan_id, frame_seq, image, extra_data):
            pass

    name = unique_name("cycle")
    holder = Holder()
    holder.cam = sim.OrvaneIFCli(name, holder)
    del holder
    gc.collect()
    # The camera runner refuses a name in use: the first runner was destroyed.
    sim.OrvaneIFCli(name).close()
