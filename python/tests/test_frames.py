# Frames through the module: the callback's arguments, the image record and its numpy array of the pixels
# (the frame's own read-only copy, read during the call and valid for as long as it is kept), and errors
# the callback raises.
import sys
import threading
import warnings

import numpy as np
import pytest

from conftest import Frames, unique_name


def deliver(rec, name, pixels, width, height, channel, bit_depth, camera_id=b"cam0", scan_id=1, frame_seq=0,
            extra=b"{}"):
    return rec.runner.deliver_frame(name, camera_id, scan_id, frame_seq, pixels, width, height, channel, bit_depth,
                                    extra)


@pytest.fixture
def looking_cam(rec):
    """A recording facade whose callback runs `look(image)` inside each call and keeps its result."""
    seen = []
    state = {"look": None}

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        seen.append(state["look"](image))

    name = unique_name("frames")
    cam = rec.OrvaneIFCli(name, on_frame)
    yield cam, name, seen, state
    cam.close()


def test_the_array_is_the_frames_own_copy_of_the_runners_pixels(looking_cam, rec):
    cam, name, seen, state = looking_cam
    pixels = np.arange(6 * 4, dtype=np.uint8).reshape(4, 6)

    def look(image):
        array = image.array
        return {
            "address": image.address,
            "data": array.__array_interface__["data"][0],
            "shares": np.shares_memory(array, pixels),
            "writeable": array.flags.writeable,
            "same": array is image.array,
            "values": array.tolist(),
        }

    state["look"] = look
    assert deliver(rec, name, pixels, 6, 4, 1, 8)
    (result,) = seen
    assert result["address"] == pixels.__array_interface__["data"][0]
    # A view of the runner's buffer would outlive the callback in whatever kept it.
    assert result["data"] != result["address"]
    assert not result["shares"]
    assert result["writeable"] is False
    assert result["same"]
    assert result["values"] == pixels.tolist()


def test_the_array_cannot_be_written_nor_made_writeable(looking_cam, rec):
    cam, name, seen, state = looking_cam
    pixels = np.zeros((2, 3), dtype=np.uint8)

    def look(image):
        array = image.array
        errors = []
        try:
            array[0, 0] = 9
        except ValueError as error:
            errors.append(str(error))
        try:
            array.flags.writeable = True
        except ValueError as error:
            errors.append(str(error))
        return errors

    state["look"] = look
    assert deliver(rec, name, pixels, 3, 2, 1, 8)
    assert len(seen[0]) == 2
    assert pixels.sum() == 0


# (channels, bit depth, numpy dtype of the runner's samples, the array's shape for 5 x 3 pixels)
LAYOUTS = [
    pytest.param(1, 8, np.uint8, (3, 5), id="grey8"),
    pytest.param(3, 8, np.uint8, (3, 5, 3), id="rgb8"),
    pytest.param(1, 12, np.uint16, (3, 5), id="grey12"),
    pytest.param(1, 16, np.uint16, (3, 5), id="grey16"),
    pytest.param(3, 16, np.uint16, (3, 5, 3), id="rgb16"),
    pytest.param(4, 8, np.uint8, (3, 5, 4), id="four-channels"),
    pytest.param(1, 1, np.uint8, (3, 5), id="one-bit"),
]


@pytest.mark.parametrize("channel, bit_depth, dtype, shape", LAYOUTS)
def test_shape_and_dtype_follow_the_image_record(looking_cam, rec, channel, bit_depth, dtype, shape):
    cam, name, seen, state = looking_cam
    pixels = (np.arange(int(np.prod(shape))) * 7919 % 65536).astype(dtype).reshape(shape)
    state["look"] = lambda image: (image.width, image.height, image.channel, image.bit_depth, image.array.shape,
                                   image.array.dtype, image.array.copy())
    assert deliver(rec, name, pixels, 5, 3, channel, bit_depth)
    width, height, got_channel, got_bits, got_shape, got_dtype, copy = seen[0]
    assert (width, height, got_channel, got_bits) == (5, 3, channel, bit_depth)
    assert got_shape == shape
    assert got_dtype == np.dtype(dtype)
    assert np.array_equal(copy, pixels)


@pytest.mark.parametrize("pixels, width, height, channel, bit_depth, match", [
    pytest.param(np.zeros(4, np.uint8), 2, 2, 1, 0, "bit depth 0", id="bit-depth-0"),
    pytest.param(np.zeros(4, np.uint8), 2, 2, 1, 24, "bit depth 24", id="bit-depth-24"),
    pytest.param(np.zeros(4, np.uint8), 2, 2, 0, 8, "0 channels", id="no-channels"),
    pytest.param(None, 2, 2, 1, 8, "no pixel address", id="null-address"),
])
def test_a_layout_numpy_cannot_describe_raises_value_error(looking_cam, rec, pixels, width, height, channel, bit_depth,
                                                           match):
    cam, name, seen, state = looking_cam

    def look(image):
        with pytest.raises(ValueError, match=match):
            image.array
        return image.width

    state["look"] = look
    assert deliver(rec, name, pixels, width, height, channel, bit_depth)
    assert seen == [width]


def test_a_kept_image_outlives_its_pixels(looking_cam, rec):
    cam, name, seen, state = looking_cam
    pixels = np.ones((2, 2), dtype=np.uint8)
    state["look"] = lambda image: (image, int(image.array[1, 1]))
    assert deliver(rec, name, pixels, 2, 2, 1, 8)
    image, inside = seen[0]
    assert inside == 1
    assert (image.width, image.height, image.bit_depth) == (2, 2, 8)
    with pytest.raises(RuntimeError, match=r"copy\(\)"):
        image.array
    assert "expired" in repr(image)


def test_a_kept_array_and_its_views_keep_the_frames_pixels_after_the_runner_reuses_its_buffer(looking_cam, rec):
    cam, name, seen, state = looking_cam
    pixels = np.full((2, 3), 5, dtype=np.uint8)
    state["look"] = lambda image: (image.array, image.array[1:, ::2], memoryview(image.array), np.asarray(image.array).T)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert deliver(rec, name, pixels, 3, 2, 1, 8)
    # The runner reuses its buffer for the next frame.
    pixels[:] = 9
    assert deliver(rec, name, pixels, 3, 2, 1, 8)
    (array, view, raw, transposed), (next_array, *_) = seen
    assert array.tolist() == [[5, 5, 5], [5, 5, 5]]
    assert view.tolist() == [[5, 5]]
    assert bytes(raw) == b"\x05" * 6
    assert transposed.shape == (3, 2) and int(transposed.sum()) == 30
    assert next_array.tolist() == [[9, 9, 9], [9, 9, 9]]


def test_the_callback_gets_the_frames_fields_on_the_runners_thread(rec_cam, rec):
    cam, name, frames = rec_cam
    assert deliver(rec, name, None, 0, 0, 1, 8, camera_id=b"camX", scan_id=42, frame_seq=7, extra=b'{"k":1}')
    # The facade hands the runner's unsigned numbers on bit for bit as signed 32-bit ones.
    assert deliver(rec, name, None, 0, 0, 1, 8, scan_id=4294967295, frame_seq=2147483648)
    first, second = frames.calls
    assert (first["camera_id"], first["scan_id"], first["frame_seq"], first["extra_data"]) == ("camX", 42, 7, '{"k":1}')
    assert (second["scan_id"], second["frame_seq"]) == (-1, -2147483648)
    assert first["thread"] != threading.get_ident()
    assert first["thread"] == second["thread"]


def test_an_object_with_on_grab_completed_takes_the_frames(rec):
    class Handler:
        def __init__(self):
            self.seqs = []

        def OnGrabCompleted(self, camera_id, scan_id, frame_seq, image, extra_data):
            self.seqs.append(frame_seq)

    handler = Handler()
    name = unique_name("handler")
    with rec.OrvaneIFCli(name, handler):
        for seq in range(3):
            assert deliver(rec, name, None, 0, 0, 1, 8, frame_seq=seq)
    assert handler.seqs == [0, 1, 2]


def test_a_raising_callback_is_reported_as_unraisable_and_frames_go_on(rec, monkeypatch):
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", lambda unraisable: reported.append(
        (unraisable.exc_type, str(unraisable.exc_value), unraisable.object)))
    seqs = []

    def on_frame(camera_id, scan_id, frame_seq, image, extra_data):
        seqs.append(frame_seq)
        if frame_seq % 2 == 1:
            raise KeyError(f"frame {frame_seq}")

    name = unique_name("raising")
    with rec.OrvaneIFCli(name, on_frame):
        for seq in range(5):
            assert deliver(rec, name, None, 0, 0, 1, 8, frame_seq=seq)
    assert seqs == [0, 1, 2, 3, 4]
    assert reported == [(KeyError, "'frame 1'", on_frame), (KeyError, "'frame 3'", on_frame)]
    # Nothing reached the runner's log: the error ended in Python.
    assert [call for call in rec.runner.calls(name) if call[0] == "logging"] == []


def test_a_callback_with_the_wrong_signature_is_reported_too(rec, monkeypatch):
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", lambda unraisable: reported.append(unraisable.exc_type))
    name = unique_name("signature")
    with rec.OrvaneIFCli(name, lambda one_argument: None):
        assert deliver(rec, name, None, 0, 0, 1, 8)
        assert deliver(rec, name, None, 0, 0, 1, 8)
    assert reported == [TypeError, TypeError]
