# Texts between Python and the facade: str converts to the facade's UTF-16 exactly (lone surrogates
# included) and back, and reaches the runner as the facade's code page makes it (C.UTF-8 here).
import json
import struct

import pytest

from conftest import requires_sim, unique_name, wait_until, Frames

TEXTS = [
    pytest.param("", id="empty"),
    pytest.param("cam0", id="ascii"),
    pytest.param("caf\u00e9 \u00ff", id="latin1"),
    pytest.param("\u65e5\u672c\u8a9e\u20ac", id="bmp"),
    pytest.param("a\U0001F600b\U0010FFFF", id="astral-pairs"),
    pytest.param("x\ud800y", id="lone-high"),
    pytest.param("x\udfffy", id="lone-low"),
    pytest.param("\udc00\ud800", id="reversed-pair"),
    pytest.param("\ud83d", id="high-at-end"),
    pytest.param("\u00e9\U0001F600\ud800", id="mixed-kinds"),
    pytest.param("nul\x00inside", id="zero-unit"),
]


def utf16_units(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return list(struct.unpack(f"<{len(data) // 2}H", data))


@pytest.mark.parametrize("text", TEXTS)
def test_str_converts_to_the_units_utf16_surrogatepass_gives(rec, text):
    assert rec.text.units_of(text) == utf16_units(text)


@pytest.mark.parametrize("text", TEXTS)
def test_units_convert_back_to_the_same_str(rec, text):
    result = rec.text.text_of(utf16_units(text))
    assert result == text
    assert type(result) is str


def test_lone_surrogates_from_units_stay_lone(rec):
    assert rec.text.text_of([0xD800, 0x41, 0xDC00]) == "\ud800A\udc00"
    assert rec.text.text_of([0xD83D, 0xDE00]) == "\U0001F600"


def test_texts_reach_the_runner_in_the_locale_code_page(rec_cam, rec):
    cam, name, _ = rec_cam
    cam.connectOrvane("caf\u00e9 \U0001F600 \u65e5")
    cam.logging("x\ud800y")
    calls = rec.runner.calls(name)
    assert calls[0][0] == "connectOrvane"
    assert calls[0][1] == ["caf\u00e9 \U0001F600 \u65e5".encode("utf-8")]
    # The facade's UTF-8 has no lone surrogate; it gives U+FFFD, so the unit itself did reach the facade
    # (a replacement on the Python side would have given '?' or failed).
    assert calls[1][1] == [b"x\xef\xbf\xbdy"]


def test_runner_texts_arrive_decoded(rec_cam, rec):
    cam, name, frames = rec_cam
    ids = ["k\u00e4mera", "\u65e5\U0001F600", "plain"]
    rec.runner.set_camera_list(name, [i.encode("utf-8") for i in ids])
    rec.runner.set_interface_version(name, "v\u00e9rsion \U0001F600".encode("utf-8"))
    rec.runner.set_version_info(name, "Runn\u00e9r".encode("utf-8"), "Ad\u00e4pter".encode("utf-8"), 3, 14)
    rec.runner.set_camera_setting(name, json.dumps({"name": "\u00e9\U0001F600"}))
    assert cam.getCameraList() == ids
    assert cam.getInterfaceVersion() == "v\u00e9rsion \U0001F600"
    assert cam.getAdapterVersion() == "Runn\u00e9r_Ad\u00e4pter.3.14"
    assert json.loads(cam.getCameraSetting("c")) == {"name": "\u00e9\U0001F600"}


def test_frame_texts_arrive_decoded(rec_cam, rec):
    cam, name, frames = rec_cam
    extra = '{"note":"gr\u00fc\u00df \U0001F600"}'
    for camera_id in ("c\u00e4m", "c\u00e4m", "other"):
        assert rec.runner.deliver_frame(name, camera_id.encode("utf-8"), 1, 2, None, 0, 0, 1, 8, extra.encode("utf-8"))
    assert [call["camera_id"] for call in frames.calls] == ["c\u00e4m", "c\u00e4m", "other"]
    assert frames.calls[0]["extra_data"] == extra


def test_none_is_a_null_text_the_facade_refuses(rec_cam):
    cam, _, _ = rec_cam
    with pytest.raises(TypeError, match="Value cannot be null"):
        cam.connectOrvane(None)
    with pytest.raises(TypeError, match="Value cannot be null"):
        cam.swtrigger("cam0", None)
    with pytest.raises(TypeError, match="Value cannot be null"):
        cam.getExposure(None)


def test_a_text_argument_must_be_str_or_none(rec_cam):
    cam, _, _ = rec_cam
    with pytest.raises(TypeError):
        cam.connectOrvane(b"bytes")
    with pytest.raises(TypeError):
        cam.getExposure(7)


@requires_sim
def test_non_ascii_camera_id_round_trips_through_the_simulated_runner(sim):
    camera_id = "k\u00e4mera-\u65e5-\U0001F600"
    frames = Frames()
    config = {"cameras": [{"id": camera_id, "width": 4, "height": 2, "frameRate": 0}]}
    with sim.OrvaneIFCli(unique_name("sim-text"), frames) as cam:
        assert cam.connectOrvane(json.dumps(config, ensure_ascii=False)) == 0
        assert cam.getCameraList() == [camera_id]
        assert json.loads(cam.getCameraSetting(camera_id))["id"] == camera_id
        assert cam.startGrab(camera_id, 1, 2) == 0
        wait_until(lambda: len(frames) >= 2, what="two frames")
        assert cam.stopGrab(camera_id) == 0
    assert {call["camera_id"] for call in frames.calls} == {camera_id}
    assert json.loads(frames.calls[0]["extra_data"])["camera"] == camera_id


@requires_sim
def test_non_ascii_log_text_reaches_the_simulated_runners_log_exactly(sim, tmp_path):
    log_file = tmp_path / "sim.log"
    config = {"cameras": [{"id": "cam0"}], "logFile": str(log_file)}
    name = unique_name("sim-log")
    with sim.OrvaneIFCli(name, Frames()) as cam:
        assert cam.connectOrvane(json.dumps(config)) == 0
        cam.logging("gr\u00fc\u00dfe \U0001F600 \u65e5")
    assert f"[orvane-camera-runner {name}] gr\u00fc\u00dfe \U0001F600 \u65e5\n".encode("utf-8") in log_file.read_bytes()
