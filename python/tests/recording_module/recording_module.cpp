// The tests' extension `orvane_recording`: the module's contents over the recording runner, plus the
// runner's programming and records and the text conversions, so the tests can check exact bytes.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <json/json.h>

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvane/runner/orvane_runner.h"
#include "orvane/system/exceptions.h"
#include "orvane_bindings.h"
#include "orvane_test/recording_runner.h"
#include "python_text.h"

namespace {

namespace py = pybind11;
using OrvaneTest::RecordingFactory;
using OrvaneTest::RecordingRunner;

// An unknown name becomes a Python KeyError here, so callers may use the result without a null
// check. The shared_ptr keeps the runner alive for as long as the caller holds it.
std::shared_ptr<RecordingRunner> runnerNamed(const std::string& name) {
    std::shared_ptr<RecordingRunner> runner = RecordingFactory::runner(name);
    if (runner == nullptr) throw py::key_error("no recording runner named '" + name + "'");
    return runner;
}

// Hands texts over as bytes because pybind11 would decode a plain std::string as UTF-8 and raise
// on narrow text in another encoding.
py::list bytesList(const std::vector<std::string>& texts) {
    py::list result;
    for (const std::string& text : texts) result.append(py::bytes(text));
    return result;
}

// Builds each exception from its concrete type, so a later rethrow still selects the matching
// catch clause in the module's translator. The message is dropped for InsufficientMemoryException
// and std::bad_alloc, which are built without one. An unknown kind raises ValueError at once,
// while the test is programming the runner, and not at the later call.
std::exception_ptr errorOf(const std::string& kind, const System::String& message) {
    const std::string narrow = message.toUtf8();
    if (kind == "ArgumentException") return std::make_exception_ptr(System::ArgumentException(message));
    if (kind == "ArgumentNullException") return std::make_exception_ptr(System::ArgumentNullException(message));
    if (kind == "ArgumentOutOfRangeException") return std::make_exception_ptr(System::ArgumentOutOfRangeException(message));
    if (kind == "InvalidOperationException") return std::make_exception_ptr(System::InvalidOperationException(message));
    if (kind == "ObjectDisposedException") return std::make_exception_ptr(System::ObjectDisposedException(message));
    if (kind == "InsufficientMemoryException") return std::make_exception_ptr(System::InsufficientMemoryException());
    if (kind == "Exception") return std::make_exception_ptr(System::Exception(message));
    if (kind == "Json::RuntimeError") return std::make_exception_ptr(Json::RuntimeError(narrow));
    if (kind == "Json::LogicError") return std::make_exception_ptr(Json::LogicError(narrow));
    if (kind == "std::runtime_error") return std::make_exception_ptr(std::runtime_error(narrow));
    if (kind == "std::invalid_argument") return std::make_exception_ptr(std::invalid_argument(narrow));
    if (kind == "std::bad_alloc") return std::make_exception_ptr(std::bad_alloc());
    throw py::value_error("unknown error kind '" + kind + "'");
}

// Text that does not parse raises ValueError carrying jsoncpp's own error report, so no half-read
// document reaches a runner.
Json::Value documentOf(const std::string& text) {
    Json::Value document;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors)) throw py::value_error(errors);
    return document;
}

// jsoncpp keeps object members sorted by key, so the text does not depend on the order in which
// members were set and tests can compare it directly.
std::string compactText(const Json::Value& document) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, document);
}

}  // namespace

PYBIND11_MODULE(orvane_recording, module) {
    // Gives this extension its own set of error classes, named e.g. orvane_recording.OrvaneError;
    // tests must catch these and not the shipped module's classes of the same name.
    OrvanePython::defineOrvaneModule(module, "orvane_recording");

    py::module_ runner = module.def_submodule(
        "runner", "The recording runner behind this module's facades: programming, records and frames. "
                  "Runners are found by the name their facade was made with.");
    runner.def(
        "reset",
        [] {
            // A worker thread inside a frame handler needs the GIL to finish, so a shutdown that
            // waited for it while this thread held the GIL would hang.
            const py::gil_scoped_release release;
            RecordingFactory::reset();
        },
        "Forgets every runner and record, shutting live runners down first.");
    runner.def("created_names", [] { return bytesList(RecordingFactory::createdNames()); },
               "Returns every name the factory was asked to create, as bytes, in order.");
    runner.def("destroyed_names", [] { return bytesList(RecordingFactory::destroyedNames()); },
               "Returns every name the factory was asked to destroy, as bytes, in order.");
    runner.def(
        "calls",
        [](const std::string& name) {
            py::list result;
            for (const OrvaneTest::RecordedCall& call : runnerNamed(name)->calls()) {
                py::list documents;
                for (const Json::Value& document : call.documents) documents.append(compactText(document));
                // The tuple's order is what tests unpack by position. Texts stay bytes, while each
                // document is a std::string that pybind11 turns into str.
                result.append(py::make_tuple(call.operation, bytesList(call.texts), documents, call.numbers));
            }
            return result;
        },
        py::arg("name"),
        "Returns the runner's calls as (operation, texts as bytes, documents as compact JSON, numbers).");
    // A Python int that does not fit in 32 bits fails the argument match and raises TypeError
    // before the lambda runs.
    runner.def(
        "set_result", [](const std::string& name, const std::string& operation, std::int32_t result) {
            runnerNamed(name)->setResult(operation, result);
        },
        py::arg("name"), py::arg("operation"), py::arg("result"), "Makes `operation` return `result`.");
    runner.def(
        "raise_on_next",
        [](const std::string& name, const std::string& operation, const std::string& kind, const System::String& message) {
            // The runner is looked up before the error is built, so an unknown name gives KeyError
            // even when the kind is wrong too; in either case nothing is programmed.
            runnerNamed(name)->raiseOnNext(operation, errorOf(kind, message));
        },
        py::arg("name"), py::arg("operation"), py::arg("kind"), py::arg("message") = System::String(u""),
        "Makes the next call of `operation` raise the C++ exception `kind` (e.g. 'ArgumentException', "
        "'Json::RuntimeError', 'std::runtime_error') with `message`.");
    // Takes no runner name because the error belongs to the factory: it has to be set before the
    // facade that will ask for the runner is made.
    runner.def(
        "raise_on_next_create",
        [](const std::string& kind, const System::String& message) {
            RecordingFactory::raiseOnNextCreate(errorOf(kind, message));
        },
        py::arg("kind"), py::arg("message") = System::String(u""), "Makes the next Create raise `kind`.");
    runner.def("return_null_on_next_create", [] { RecordingFactory::returnNullOnNextCreate(); },
               "Makes the next Create return no runner.");
    runner.def(
        "set_camera_list",
        [](const std::string& name, const std::vector<std::string>& cameras) { runnerNamed(name)->setCameraList(cameras); },
        py::arg("name"), py::arg("cameras"), "Sets the camera ids (bytes) getCameraList gives.");
    runner.def(
        "set_camera_setting",
        [](const std::string& name, const std::string& json) { runnerNamed(name)->setCameraSetting(documentOf(json)); },
        py::arg("name"), py::arg("json"), "Sets the document getCameraSetting gives, from JSON text.");
    runner.def(
        "set_run_mode",
        [](const std::string& name, std::int32_t mode) {
            // The number is cast as it comes, without a check that it names an enumerator.
            runnerNamed(name)->setRunMode(static_cast<OrvaneIF::RunMode>(mode));
        },
        py::arg("name"), py::arg("mode"), "Sets the run mode getRunMode gives, by number.");
    runner.def(
        "set_interface_version",
        [](const std::string& name, const std::string& text) { runnerNamed(name)->setInterfaceVersion(text); },
        py::arg("name"), py::arg("text"), "Sets the interface version text (bytes).");
    runner.def(
        "set_version_info",
        [](const std::string& name, const std::string& runnerName, const std::string& adapter, std::uint32_t major,
           std::uint32_t minor) {
            // The braces fill the record by position, so major and minor, both plain integers,
            // could be swapped here without the compiler noticing.
            runnerNamed(name)->setVersionInfo({runnerName, {adapter, major, minor}});
        },
        py::arg("name"), py::arg("runner_name"), py::arg("adapter"), py::arg("major"), py::arg("minor"),
        "Sets the version record getAdapterVersion formats.");
    runner.def(
        "deliver_frame",
        [](const std::string& name, const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameSeq,
           const py::object& pixels, std::int64_t width, std::int64_t height, std::int32_t channel,
           std::int32_t bitDepth, const std::string& extraData) {
            // The dimensions are taken as given and are not compared with the size of `pixels`, so
            // the caller decides whether they agree.
            OrvaneIF::FrameImage image;
            image.width = width;
            image.height = height;
            image.channel = channel;
            image.bitDepth = bitDepth;
            // Declared outside the branch so that the view lasts through deliverFrame, and before
            // the GIL release below so that it is destroyed after it: giving a buffer back needs
            // the GIL.
            py::buffer_info view;
            if (!pixels.is_none()) {
                // The caller's buffer stays alive (and viewed) until the callback returned.
                view = py::reinterpret_borrow<py::buffer>(pixels).request();
                image.buffer.data = static_cast<std::uint8_t*>(view.ptr);
                // view.size counts elements, not bytes: a 4 by 2 array of 16-bit values has 8
                // elements of 2 bytes, so 16. Strides are not passed on, so the buffer has to be
                // contiguous.
                image.buffer.size = static_cast<std::size_t>(view.size * view.itemsize);
            }
            // Holding a reference here keeps the runner from being freed if another Python thread
            // calls reset() while the GIL is released.
            const std::shared_ptr<RecordingRunner> target = runnerNamed(name);
            // This thread waits for the worker, and the worker takes the GIL in
            // PythonFrameRoute::OnGrabCompleted to call the handler; keeping it here would
            // deadlock both.
            const py::gil_scoped_release release;
            return target->deliverFrame(cameraId, scanId, frameSeq, image, extraData);
        },
        py::arg("name"), py::arg("camera_id"), py::arg("scan_id"), py::arg("frame_seq"), py::arg("pixels"),
        py::arg("width"), py::arg("height"), py::arg("channel"), py::arg("bit_depth"), py::arg("extra_data"),
        "Delivers one frame over `pixels` (a buffer, or None for a null address) on the runner's worker "
        "thread, without the GIL; returns once the callback returned (False after the runner was destroyed).");

    py::module_ text = module.def_submodule("text", "The module's own str <-> UTF-16 conversions.");
    text.def(
        "units_of",
        [](const py::str& value) {
            const System::String converted = OrvanePython::toSystemString(value.ptr());
            // Plain integers let a test see surrogates one by one: U+1F600 comes back as [0xD83D,
            // 0xDE00].
            return std::vector<std::uint16_t>(converted.view().begin(), converted.view().end());
        },
        py::arg("value"), "Returns the UTF-16 units the module makes of `value`.");
    text.def(
        "text_of",
        [](const std::vector<std::uint16_t>& units) {
            // Items outside 0 to 65535 fail the argument match with TypeError. Lone surrogates are
            // accepted: [0xD83D] gives a str of one character.
            const std::u16string buffer(units.begin(), units.end());
            return OrvanePython::toPythonStr(System::String(std::u16string_view(buffer)));
        },
        py::arg("units"), "Returns the str the module makes of the UTF-16 `units`.");
}
