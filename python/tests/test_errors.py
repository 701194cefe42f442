# The facade's errors as Python exceptions: the runtime's exception types, jsoncpp's and the runner's
# errors map onto TypeError, ValueError, RuntimeError and the module's RuntimeError subclasses.
import pytest

from conftest import Frames, requires_sim, unique_name

# (C++ exception the runner raises, its message, the Python type, the exact message in Python)
ERRORS = [
    pytest.param("ArgumentNullException", "cameraId", TypeError, "Value cannot be null.\r\nParameter name: cameraId",
                 id="ArgumentNullException"),
    pytest.param("ArgumentException", "bad \u00e9 \U0001F600", ValueError, "bad \u00e9 \U0001F600", id="ArgumentException"),
    pytest.param("ArgumentOutOfRangeException", "value", ValueError,
                 "Specified argument was out of the range of valid values.\r\nParameter name: value",
                 id="ArgumentOutOfRangeException"),
    pytest.param("InvalidOperationException", "not now", "InvalidOperationError", "not now",
                 id="InvalidOperationException"),
    pytest.param("ObjectDisposedException", "Thing", "ObjectDisposedError",
                 "Cannot access a disposed object.\r\nObject name: 'Thing'.", id="ObjectDisposedException"),
    pytest.param("InsufficientMemoryException", "", "OutOfMemoryError",
                 "Insufficient memory to continue the execution of the program.", id="InsufficientMemoryException"),
    pytest.param("Exception", "plain", "OrvaneError", "plain", id="Exception"),
    pytest.param("Json::RuntimeError", "json went wrong", RuntimeError, "json went wrong", id="Json::RuntimeError"),
    pytest.param("Json::LogicError", "json logic", RuntimeError, "json logic", id="Json::LogicError"),
    pytest.param("std::runtime_error", "runner fault \u00e9", RuntimeError, "runner fault \u00e9", id="std::runtime_error"),
    pytest.param("std::invalid_argument", "runner says no", RuntimeError, "runner says no", id="std::invalid_argument"),
    pytest.param("std::bad_alloc", "", MemoryError, None, id="std::bad_alloc"),
]


def resolve(rec, expected):
    return getattr(rec, expected) if isinstance(expected, str) else expected


@pytest.mark.parametrize("kind, message, expected, text", ERRORS)
def test_runner_errors_map_to_python_exceptions(rec_cam, rec, kind, message, expected, text):
    cam, name, _ = rec_cam
    rec.runner.raise_on_next(name, "getExposure", kind, message)
    with pytest.raises(resolve(rec, expected)) as raised:
        cam.getExposure("cam0")
    if text is not None:
        assert str(raised.value) == text
    # The error was the runner's, once: the facade still works.
    assert cam.getExposure("cam0") == 0


@pytest.mark.parametrize("kind, expected", [("Json::RuntimeError", RuntimeError), ("std::runtime_error", RuntimeError)])
def test_runner_and_json_errors_are_plain_runtime_errors(rec_cam, rec, kind, expected):
    cam, name, _ = rec_cam
    rec.runner.raise_on_next(name, "stopGrab", kind, "m")
    with pytest.raises(RuntimeError) as raised:
        cam.stopGrab("c")
    assert type(raised.value) is expected
    assert not isinstance(raised.value, rec.OrvaneError)


def test_error_classes_form_the_runtimes_hierarchy(rec):
    assert issubclass(rec.OrvaneError, RuntimeError)
    assert issubclass(rec.InvalidOperationError, rec.OrvaneError)
    assert issubclass(rec.ObjectDisposedError, rec.InvalidOperationError)
    assert issubclass(rec.OutOfMemoryError, rec.OrvaneError)
    assert issubclass(rec.OutOfMemoryError, MemoryError)
    assert rec.ObjectDisposedError.__module__ == "orvane_recording"


def test_errors_of_a_void_and_a_text_operation_map_too(rec_cam, rec):
    cam, name, _ = rec_cam
    rec.runner.raise_on_next(name, "logging", "ArgumentException", "log")
    rec.runner.raise_on_next(name, "getInterfaceVersion", "InvalidOperationException", "ver")
    with pytest.raises(ValueError, match="log"):
        cam.logging("x")
    with pytest.raises(rec.InvalidOperationError, match="ver"):
        cam.getInterfaceVersion()


def test_a_factory_that_makes_no_runner_is_an_invalid_operation(rec):
    rec.runner.return_null_on_next_create()
    with pytest.raises(rec.InvalidOperationError):
        rec.OrvaneIFCli(unique_name(), Frames())


def test_a_factory_error_passes_through(rec):
    rec.runner.raise_on_next_create("std::runtime_error", "no cameras here")
    with pytest.raises(RuntimeError, match="no cameras here"):
        rec.OrvaneIFCli(unique_name(), Frames())


def test_a_null_name_or_callback_is_a_type_error(rec):
    with pytest.raises(TypeError, match="Value cannot be null"):
        rec.OrvaneIFCli(None, Frames())
    with pytest.raises(TypeError, match="callback"):
        rec.OrvaneIFCli(unique_name(), None)


def test_a_callback_that_cannot_take_frames_is_a_type_error(rec):
    with pytest.raises(TypeError, match="OnGrabCompleted"):
        rec.OrvaneIFCli(unique_name(), 42)
    # Refused before the runner library was asked for a runner.
    assert rec.runner.created_names() == []


@requires_sim
def test_a_name_in_use_gets_no_runner_from_the_simulated_runner(sim):
    name = unique_name("sim-twice")
    with sim.OrvaneIFCli(name, Frames()):
        with pytest.raises(sim.InvalidOperationError):
            sim.OrvaneIFCli(name, Frames())


@requires_sim
def test_the_simulated_runners_injected_fault_is_a_runtime_error(sim):
    with sim.OrvaneIFCli(unique_name("sim-fault"), Frames()) as cam:
        assert cam.connectOrvane("") == 0
        assert cam.hookCommand("cam0", '{"command":"raiseOnNextCall"}') == 0
        with pytest.raises(RuntimeError, match="^injected fault$"):
            cam.getGain("cam0")
        assert cam.getGain("cam0") == 100


# (error, its arguments, its message): the words the grab tool and orvanesrc give the same failures.
ACQUISITION_ERRORS = [
    pytest.param("DeviceLostError", ("gige", "the device vanished (it stopped answering)", 131),
                 "camera 'gige': device lost after 131 frames: the device vanished (it stopped answering)", id="lost"),
    pytest.param("DeviceLostError", ("cam1", "", 1), "camera 'cam1': device lost after 1 frame", id="lost-one-frame"),
    pytest.param("CameraSilentError", ("gige", "no frame for 1000 ms"), "camera 'gige': silent: no frame for 1000 ms",
                 id="silent"),
    pytest.param("AcquisitionFailedError", ("cam1", "out of memory", 0),
                 "camera 'cam1': acquisition failed after 0 frames: out of memory", id="failed"),
]


@requires_sim
@pytest.mark.parametrize("kind, arguments, message", ACQUISITION_ERRORS)
def test_a_failed_acquisitions_error_has_the_front_ends_words_and_pickles(sim, kind, arguments, message):
    import pickle

    error = getattr(sim, kind)(*arguments)
    assert str(error) == message
    copy = pickle.loads(pickle.dumps(error))
    assert type(copy) is type(error) and str(copy) == message and copy.camera_id == arguments[0]
