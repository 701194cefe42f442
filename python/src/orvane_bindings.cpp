// The Python class over the facade: the twenty operations under their own names, disposal, the context
// manager and cycle collection. Conversions, the frame path and errors live in files of their own.
#include "orvane_bindings.h"

#include <json/value.h>

#include <cstdint>
#include <string>

#include "orvane/client/acquisition_account.h"
#include "orvane/client/result_check.h"

#include "facade_handle.h"
#include "frame_image.h"
#include "python_errors.h"
#include "python_text.h"

namespace OrvanePython {
namespace {

namespace py = pybind11;
using Facade = ::OrvaneIFCli::OrvaneIFCli;
using RunMode = ::OrvaneIFCli::RunMode;
using System::String;

/// The RunMode IntEnum, owned by the extension for good (see python_errors.cpp for why not a py::object).
PyObject* sRunModeType = nullptr;

// Calls the enum class with the number, which looks up the member, so 1 comes back as
// RunMode.SW_TRIGGER. The enum raises ValueError for a number it has no member for, so 7 takes the
// other path and comes back as the plain int 7. Needs the GIL, and addRunMode must have run first,
// since it sets sRunModeType.
py::object runModeOf(RunMode mode) {
    const auto number = static_cast<std::int32_t>(mode);
    // These bounds must match the members listed in addRunMode: a mode added there stays a plain
    // int here until the range grows, and a range wider than the members makes the lookup raise.
    if (number >= 0 && number <= 2) return py::reinterpret_borrow<py::object>(sRunModeType)(number);
    return py::int_(number);
}

// Builds the enum through Python's functional call IntEnum(name, pairs). The values are the
// numbers that runModeOf and changeRunMode exchange with the facade, so renumbering a member
// changes what the runner is told.
void addRunMode(py::module_& module, const char* publicName) {
    const py::object intEnum = py::module_::import("enum").attr("IntEnum");
    py::list members;
    members.append(py::make_tuple("CONTINUOUS", 0));
    members.append(py::make_tuple("SW_TRIGGER", 1));
    members.append(py::make_tuple("HW_TRIGGER", 2));
    // Without the module argument the enum would guess its module from the calling Python frame.
    // Pickle finds a member's class by module and qualname, so both are given.
    py::object runMode = intEnum("RunMode", members, py::arg("module") = publicName, py::arg("qualname") = "RunMode");
    runMode.attr("__doc__") =
        "How a camera acquires: CONTINUOUS free-running, SW_TRIGGER one frame per swtrigger(), HW_TRIGGER "
        "one frame per pulse of the trigger line. Values pass to and from the runner by number.";
    module.attr("RunMode") = runMode;
    // The module took a reference of its own on the line before. This one is released from runMode
    // and kept for good, which is why runModeOf may borrow the pointer even if someone deletes the
    // module's attribute. Releasing before that assignment would leave runMode empty.
    sRunModeType = runMode.release().ptr();
}

/// Adds ResultCode, an IntEnum of the runner library's result-code table as the client layer gives it,
/// so that Python names every code the C++ front ends name.
void addResultCode(py::module_& module, const char* publicName) {
    const py::object intEnum = py::module_::import("enum").attr("IntEnum");
    py::list members;
    for (const OrvaneClient::ResultCodeEntry& entry : OrvaneClient::resultCodeTable()) {
        // Enum rules apply to the table: a second name with a code already used becomes an alias
        // of the first, so the table's order decides which name a repr shows, and a repeated name
        // raises TypeError, which fails the import.
        members.append(py::make_tuple(entry.name, entry.code));
    }
    py::object resultCode =
        intEnum("ResultCode", members, py::arg("module") = publicName, py::arg("qualname") = "ResultCode");
    resultCode.attr("__doc__") = "The camera runner's result codes by name; another runner library may return "
                                 "other numbers.";
    module.attr("ResultCode") = resultCode;
}

/// Returns the handle inside a Python OrvaneIFCli, or null before __init__ made it. pybind11's detail
/// API, because py::cast throws for an instance without a value, and the collector's slots must not throw.
FacadeHandle* handleOf(PyObject* self) noexcept {
    // With no type named, pybind11 gives the instance's first value slot, and false asks it not to
    // throw.
    auto* instance = reinterpret_cast<py::detail::instance*>(self);
    const py::detail::value_and_holder valueAndHolder = instance->get_value_and_holder(nullptr, false);
    // Both tests matter: the value pointer is null until the handle exists, and the holder flag is
    // set only once the holder owns it. The collector can reach an instance whose __init__ has not
    // run or has failed.
    if (!valueAndHolder || !valueAndHolder.holder_constructed()) return nullptr;
    return valueAndHolder.value_ptr<FacadeHandle>();
}

/// Makes the class visible to the cycle collector: a handler that refers back to its facade (a bound
/// method of an object that keeps the facade) would otherwise keep both alive for ever.
void setUpCycleCollection(PyHeapTypeObject* heapType) {
    // pybind11 runs this setup while it builds the type, before the type is made ready and before
    // an instance exists. The flag has to be set that early because it decides whether instances
    // are allocated with the collector's header.
    PyTypeObject* type = &heapType->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) -> int {
        // An instance of a heap type owns a reference to its type, so the collector must be told
        // of it. Py_VISIT relies on the parameter names visit and arg, and returns from the
        // function at once when a visit gives a non-zero result.
        Py_VISIT(Py_TYPE(self));
        const FacadeHandle* handle = handleOf(self);
        return handle != nullptr ? handle->traverse(visit, arg) : 0;
    };
    // Dropping the callback is enough to break the cycle. The facade itself stays open here and is
    // disposed of by the handle's destructor when the instance goes.
    type->tp_clear = [](PyObject* self) -> int {
        if (FacadeHandle* handle = handleOf(self)) handle->clearCallback();
        return 0;
    };
}

constexpr const char* ClassDoc = R"doc(One runner, driven through the bridge's facade.

OrvaneIFCli(name, callback) creates the runner `name` and sends its frames to `callback`: a callable
or an object with an OnGrabCompleted method, called as

    callback(camera_id: str, scan_id: int, frame_seq: int, image: ImageData, extra_data: str)

on the runner's own thread, with the GIL held for the call only. `image.array` is a read-only numpy
array holding the frame's own copy of the pixels: read it during the call, keep it as long as needed.
An exception the callback raises goes to sys.unraisablehook and later frames still arrive.

Every operation releases the GIL while the facade and the runner work, so frames reach Python while
another thread waits in startGrab, stopGrab or disconnectOrvane. Texts are str (None is a null text),
results are the runner's int result codes unless said otherwise.

Close the facade with close() or a with block; a facade that is garbage collected, or still open
when the interpreter exits, is closed then. Operations after close raise ObjectDisposedError. Inside
a frame callback close() raises InvalidOperationError (disposal waits for the callbacks).
Errors: ArgumentNullException -> TypeError, other argument errors -> ValueError, the runtime's other
errors -> OrvaneError subclasses, the runner's and jsoncpp's errors -> RuntimeError.)doc";

/// Returns the client layer's words for an acquisition in `state` (a settings "state" name) with the
/// runner's `reason` and its delivered `frames`, as the C++ front ends give them; empty for no failure.
std::string acquisitionFailureText(const std::string& state, const std::string& reason, const py::object& frames) {
    // Rebuilds the part of a settings document that acquisitionAccount reads, so the wording comes
    // from the same code as for a real one. With frames = 3 the document is an "acquisition"
    // object holding state, reason and frames 3.
    Json::Value settings;
    // A reference into settings: the keys set through it land in the document passed on below.
    Json::Value& acquisition = settings["acquisition"];
    acquisition["state"] = state;
    acquisition["reason"] = reason;
    // None leaves the key out, which differs from a count of 0. A negative number fails the cast
    // and raises. The explicit Json::UInt64 keeps the choice of constructor unambiguous where
    // std::uint64_t is a different integer type.
    if (!frames.is_none()) acquisition["frames"] = Json::UInt64(frames.cast<std::uint64_t>());
    return OrvaneClient::failureText(OrvaneClient::acquisitionAccount(settings));
}

}  // namespace

void defineOrvaneModule(py::module_& module, const char* publicName) {
    module.doc() = "Camera acquisition through the bridge's facade: the OrvaneIFCli class, its frames "
                   "as read-only numpy arrays, and the facade's errors as Python exceptions.";
    addErrorTypes(module, publicName);
    // Loads numpy's C API, so a numpy that cannot be imported makes the import of this module fail
    // here, before the class is defined.
    addFrameImageType(module, publicName);
    addRunMode(module, publicName);
    addResultCode(module, publicName);
    module.def("_acquisition_failure_text", &acquisitionFailureText, py::arg("state"), py::arg("reason"),
               py::arg("frames") = py::none(),
               "The front ends' words for a failed acquisition (\"device lost after 3 frames: ...\"), "
               "without the camera's name; empty when the state is no failure.");

    // Module-local: the tests' extension binds the same C++ class over another runner in one process.
    py::class_<FacadeHandle> facade(module, "OrvaneIFCli", ClassDoc, py::custom_type_setup(setUpCycleCollection),
                                    py::module_local());
    // pybind11 would name the extension module here; the public name makes the class appear as
    // part of the package.
    facade.attr("__module__") = publicName;
    // The callback is taken as py::object rather than py::function because an object with an
    // OnGrabCompleted method is accepted too; FacadeHandle's constructor sorts out which it is.
    facade.def(py::init<const String&, py::object>(), py::arg("name"), py::arg("callback"),
               "Creates the runner `name` with frames sent to `callback` (see the class). Raises TypeError "
               "for a None name or callback, InvalidOperationError when the runner library makes no runner "
               "(e.g. the name is in use), and whatever the runner library raises.");

    // Acquisition control.
    facade.def(
        "connectOrvane",
        [](FacadeHandle& self, const String& config) {
            // The pattern for the operations below: pybind11 converts the arguments with the GIL
            // held, call() releases it, counts the call as under way and runs the lambda, and the
            // result is converted once the GIL is back. The lambda must therefore touch no Python
            // object. Capturing by reference is sound because call() returns before the arguments
            // go.
            return self.call([&](Facade& f) { return f.connectOrvane(config); });
        },
        py::arg("config"), "Connects the runner with the configuration text `config`; returns the result code.");
    // With the GIL held through this wait, no frame callback could run Python code until the
    // runner had stopped.
    facade.def(
        "disconnectOrvane", [](FacadeHandle& self) { return self.call([](Facade& f) { return f.disconnectOrvane(); }); },
        "Disconnects the runner (stopping its cameras); returns the result code.");
    facade.def(
        "getCameraList",
        [](FacadeHandle& self) {
            // The ids are fetched into a C++ local without the GIL; the list and its strings are
            // made only after call() has taken it back. Moving the loop into the lambda would
            // create Python objects without the GIL.
            const auto cameras = self.call([](Facade& f) { return f.getCameraList(); });
            py::list result;
            for (const String& camera : cameras) result.append(toPythonStr(camera));
            return result;
        },
        "Returns the runner's camera ids in its order, as a list of str (empty when it has none).");
    // The default for param is converted to a Python object once, here at registration, and not at
    // each call.
    facade.def(
        "prepareGrab",
        [](FacadeHandle& self, const String& cameraId, const String& param) {
            return self.call([&](Facade& f) { return f.prepareGrab(cameraId, param); });
        },
        py::arg("camera_id"), py::arg("param") = String(u"{}"),
        "Prepares acquisition on `camera_id` with the JSON text `param`, read leniently (a text that breaks "
        "off arrives as the part read, one that is not JSON from its start as a null document); returns "
        "the result code.");
    facade.def(
        "startGrab",
        [](FacadeHandle& self, const String& cameraId, std::uint32_t scanId, std::uint32_t frameCount,
           const String& inspectParam) {
            // Both counts are unsigned 32-bit, so -1 or 4294967296 raises TypeError before the
            // facade is called. As the GIL is free meanwhile, a first frame may reach the callback
            // before this call returns.
            return self.call([&](Facade& f) { return f.startGrab(cameraId, scanId, frameCount, inspectParam); });
        },
        py::arg("camera_id"), py::arg("scan_id"), py::arg("frame_count"), py::arg("inspect_param") = String(u"{}"),
        "Starts acquiring `frame_count` frames (0: until stopGrab) on `camera_id` under `scan_id`, with "
        "the JSON text `inspect_param`; returns the result code. Frames arrive at the callback.");
    facade.def(
        "stopGrab",
        [](FacadeHandle& self, const String& cameraId) {
            return self.call([&](Facade& f) { return f.stopGrab(cameraId); });
        },
        py::arg("camera_id"), "Stops acquisition on `camera_id`; returns the result code.");
    facade.def(
        "swtrigger",
        [](FacadeHandle& self, const String& cameraId) {
            return self.call([&](Facade& f) { return f.swtrigger(cameraId); });
        },
        py::arg("camera_id"), "Triggers `camera_id` by software; returns the result code.");
    // A second overload under the same name, told apart by the number of arguments. An explicit
    // None as image_path still selects this one, with a null text.
    facade.def(
        "swtrigger",
        [](FacadeHandle& self, const String& cameraId, const String& imagePath) {
            return self.call([&](Facade& f) { return f.swtrigger(cameraId, imagePath); });
        },
        py::arg("camera_id"), py::arg("image_path"),
        "Triggers `camera_id` by software with the image file at `image_path`; returns the result code.");

    // Camera parameters, versions and logging.
    facade.def(
        "setExposure",
        [](FacadeHandle& self, const String& cameraId, std::int32_t value) {
            // A float, or an int outside 32 bits such as 2147483648, raises TypeError before this
            // runs; a negative int passes through to the facade.
            return self.call([&](Facade& f) { return f.setExposure(cameraId, value); });
        },
        py::arg("camera_id"), py::arg("value"), "Sets the exposure of `camera_id`; returns the result code.");
    facade.def(
        "getExposure",
        [](FacadeHandle& self, const String& cameraId) {
            return self.call([&](Facade& f) { return f.getExposure(cameraId); });
        },
        py::arg("camera_id"), "Returns the exposure of `camera_id` as the runner gives it (or its result code).");
    facade.def(
        "setGain",
        [](FacadeHandle& self, const String& cameraId, std::int32_t value) {
            return self.call([&](Facade& f) { return f.setGain(cameraId, value); });
        },
        py::arg("camera_id"), py::arg("value"), "Sets the gain of `camera_id`; returns the result code.");
    facade.def(
        "getGain",
        [](FacadeHandle& self, const String& cameraId) {
            return self.call([&](Facade& f) { return f.getGain(cameraId); });
        },
        py::arg("camera_id"), "Returns the gain of `camera_id` as the runner gives it (or its result code).");
    facade.def(
        "setCameraSetting",
        [](FacadeHandle& self, const String& cameraId, const String& param) {
            return self.call([&](Facade& f) { return f.setCameraSetting(cameraId, param); });
        },
        py::arg("camera_id"), py::arg("param"),
        "Changes the settings of `camera_id` given in the JSON text `param`; returns the result code.");
    facade.def(
        "getCameraSetting",
        [](FacadeHandle& self, const String& cameraId) {
            return self.call([&](Facade& f) { return f.getCameraSetting(cameraId); });
        },
        py::arg("camera_id"),
        "Returns the settings of `camera_id` as styled JSON text (three blanks per level, a final line feed).");
    facade.def(
        "_acquisition",
        [](FacadeHandle& self, const std::string& cameraId) -> py::object {
            // acquisitionOf runs as one operation, so whatever it asks of the facade is covered by
            // a single count in call(). The account holds C++ values only, and the dict is built
            // after the GIL is back. The camera id is a std::string here, so None raises TypeError
            // instead of passing as a null text.
            const OrvaneClient::AcquisitionAccount account =
                self.call([&](Facade& f) { return OrvaneClient::acquisitionOf(f, cameraId); });
            if (account.state == OrvaneClient::AcquisitionState::Unknown) return py::none();
            py::dict acquisition;
            acquisition["state"] = OrvaneClient::stateName(account.state);
            acquisition["reason"] = account.reason;
            // Tests whether a count is present, not whether it is non-zero. An absent count leaves
            // its key out, so Python code should use get() or a membership test.
            if (account.frames) acquisition["frames"] = *account.frames;
            if (account.missing) acquisition["missing"] = *account.missing;
            return std::move(acquisition);
        },
        py::arg("camera_id"),
        "Returns what the runner says of `camera_id`'s acquisition, as the client layer reads it from the "
        "settings: {\"state\", \"reason\"[, \"frames\", \"missing\"]}, or None when the runner says nothing.");
    facade.def(
        "changeRunMode",
        [](FacadeHandle& self, const String& cameraId, std::int32_t mode) {
            // A RunMode member is an int, so SW_TRIGGER arrives as 1. The cast checks no range: a
            // number without a name, such as 7, goes on to the facade.
            return self.call(
                [&](Facade& f) { return f.changeRunMode(cameraId, static_cast<RunMode>(mode)); });
        },
        py::arg("camera_id"), py::arg("mode"),
        "Hands the run mode `mode` (a RunMode or any int, by number) to `camera_id`; returns the result code.");
    facade.def(
        "getRunMode",
        [](FacadeHandle& self, const String& cameraId) {
            // runModeOf stands outside the lambda because it makes Python objects and so needs the
            // GIL, which call() has regained by the time it returns.
            return runModeOf(self.call([&](Facade& f) { return f.getRunMode(cameraId); }));
        },
        py::arg("camera_id"),
        "Returns the run mode of `camera_id`: a RunMode, or the plain int when the runner gives another number.");
    facade.def(
        "hookCommand",
        [](FacadeHandle& self, const String& cameraId, const String& param) {
            return self.call([&](Facade& f) { return f.hookCommand(cameraId, param); });
        },
        py::arg("camera_id"), py::arg("param"),
        "Hands the JSON command text `param` to `camera_id`; returns the result code.");
    facade.def(
        "getInterfaceVersion",
        [](FacadeHandle& self) { return self.call([](Facade& f) { return f.getInterfaceVersion(); }); },
        "Returns the runner's interface version text.");
    facade.def(
        "getAdapterVersion",
        [](FacadeHandle& self) { return self.call([](Facade& f) { return f.getAdapterVersion(); }); },
        "Returns the runner's version record as 'name_adapter.major.minor'.");
    facade.def(
        "logging",
        [](FacadeHandle& self, const String& message) {
            // The braces discard any result, so Python gets None.
            self.call([&](Facade& f) { f.logging(message); });
        },
        py::arg("message"), "Passes `message` to the runner's log.");

    // Disposal.
    facade.def("close", &FacadeHandle::close,
               "Disposes of the facade: destroys the runner (returning once no frame can follow) and drops "
               "the callback. Waits for operations under way on other threads; a second close does nothing. "
               "Raises InvalidOperationError inside a frame callback (this facade's or another's) unless the "
               "facade is closed already: close it from another thread.");
    // Turns true when disposal begins, so it can read true while close() is still waiting on
    // another thread.
    facade.def_property_readonly("closed", &FacadeHandle::closed, "True once close() began.");
    // Taking self as py::object returns the same Python object with one more reference, and asks
    // for no conversion of FacadeHandle, which cannot be copied.
    facade.def(
        "__enter__", [](py::object self) { return self; }, "Returns the facade itself.");
    // The args take the exception type, value and traceback, which are not looked at. If close()
    // throws, as it does inside a frame callback, its error is raised in place of the block's own.
    facade.def(
        "__exit__",
        [](FacadeHandle& self, const py::args&) {
            self.close();
            return false;
        },
        "Closes the facade; exceptions from the block propagate.");
    // The name is copied into the lambda, since a repr may be asked for long after the caller's
    // pointer has gone.
    facade.def("__repr__", [publicName = std::string(publicName)](const FacadeHandle& self) {
        return "<" + publicName + ".OrvaneIFCli " + (self.closed() ? "closed" : "open") + ">";
    });

    // Exit handlers run while other threads can still take the GIL, which callbacks under way need
    // in order to finish. They run in reverse order of registration, so a handler the application
    // registers after this import runs first and still finds its facades open.
    py::module_::import("atexit").attr("register")(py::cpp_function(&FacadeHandle::closeAll));
}

}  // namespace OrvanePython
