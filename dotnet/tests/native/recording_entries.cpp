// The tests' C entries over the recording runner: programming it, reading its records and delivering
// frames, so that the managed tests check exactly what reaches the runner. Built only into the tests'
// native library, beside the C ABI.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <json/json.h>

#include "orvane/system/exceptions.h"
#include "orvane/system/string.h"
#include "native_texts.h"
#include "orvane_dotnet/orvane_dotnet.h"
#include "orvane_test/recording_runner.h"

namespace {

using OrvaneTest::RecordingFactory;
using OrvaneTest::RecordingRunner;

// Gives an entry an unmangled C name and default visibility, so that managed code can look it up
// by that plain name even when the library hides its other symbols.
#define ORVANE_TEST_API extern "C" __attribute__((visibility("default")))

// The shared pointer keeps the runner alive while an entry works with it, even if the factory lets
// go of it meanwhile. For an unknown name the setters below change nothing, and the line on stderr
// is the only sign of it.
std::shared_ptr<RecordingRunner> runnerNamed(const char* name) {
    std::shared_ptr<RecordingRunner> runner = RecordingFactory::runner(name);
    if (runner == nullptr) std::fprintf(stderr, "recording entries: no runner named '%s'\n", name);
    return runner;
}

// The length is explicit, so zero bytes inside the data are kept. It must not be negative: the
// cast would turn it into a huge size.
std::string bytesOf(const std::uint8_t* bytes, std::int32_t length) {
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

std::string hexOf(const std::string& bytes) {
    static const char Digits[] = "0123456789abcdef";
    std::string hex;
    // The bytes are read as unsigned, since a negative char would index before the table. Byte
    // 0xE9 gives digit 14, then digit 9: "e9".
    for (const unsigned char byte : bytes) {
        hex += Digits[byte >> 4];
        hex += Digits[byte & 15];
    }
    return hex;
}

std::string compactText(const Json::Value& document) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, document);
}

/// One call as a line: "operation|hex text,hex text|document;document|number,number".
std::string describe(const OrvaneTest::RecordedCall& call) {
    // Texts go out as hex, so a comma or bar inside one cannot be taken for a separator. Operation
    // "startGrab" with the texts "A" and "", no documents and the numbers 1 and 5 gives
    // "startGrab|41,||1,5".
    std::string line = call.operation + "|";
    for (std::size_t i = 0; i < call.texts.size(); ++i) line += (i ? "," : "") + hexOf(call.texts[i]);
    line += "|";
    // Documents are separated by semicolons because JSON text has commas of its own.
    for (std::size_t i = 0; i < call.documents.size(); ++i) line += (i ? ";" : "") + compactText(call.documents[i]);
    line += "|";
    for (std::size_t i = 0; i < call.numbers.size(); ++i) line += (i ? "," : "") + std::to_string(call.numbers[i]);
    return line;
}

// The lines are read as UTF-8, and the new list goes to the caller as a raw pointer that nothing
// here frees.
OrvaneDotnetTexts* textsOf(const std::vector<std::string>& lines) {
    std::vector<System::String> items;
    for (const std::string& line : lines) items.push_back(System::String::fromUtf8(line));
    return OrvaneDotnet::newTexts(std::move(items));
}

// Builds the error without throwing it, for the runner or factory to raise later.
// make_exception_ptr stores a copy of its argument's static type, so each kind needs its own line:
// passing a derived error through a base reference would lose its type. Kinds match exactly,
// including case.
std::exception_ptr errorOf(const std::string& kind, const std::string& message) {
    const System::String text = System::String::fromUtf8(message);
    if (kind == "ArgumentException") return std::make_exception_ptr(System::ArgumentException(text));
    if (kind == "ArgumentExceptionWithName") return std::make_exception_ptr(System::ArgumentException(text, u"value"));
    if (kind == "ArgumentNullException") return std::make_exception_ptr(System::ArgumentNullException(text));
    if (kind == "ArgumentOutOfRangeException") return std::make_exception_ptr(System::ArgumentOutOfRangeException(text));
    if (kind == "InvalidOperationException") return std::make_exception_ptr(System::InvalidOperationException(text));
    if (kind == "ObjectDisposedException") return std::make_exception_ptr(System::ObjectDisposedException(text));
    // Takes no text, so the message is dropped for this kind, as it is for std::bad_alloc and int.
    if (kind == "InsufficientMemoryException") return std::make_exception_ptr(System::InsufficientMemoryException());
    if (kind == "OutOfMemoryException") return std::make_exception_ptr(System::OutOfMemoryException(text));
    if (kind == "Exception") return std::make_exception_ptr(System::Exception(text));
    if (kind == "Json::RuntimeError") return std::make_exception_ptr(Json::RuntimeError(message));
    if (kind == "Json::LogicError") return std::make_exception_ptr(Json::LogicError(message));
    if (kind == "std::runtime_error") return std::make_exception_ptr(std::runtime_error(message));
    if (kind == "std::bad_alloc") return std::make_exception_ptr(std::bad_alloc());
    // An int does not derive from std::exception, so it gets past handlers for that type and
    // reaches only catch (int) or catch (...).
    if (kind == "int") return std::make_exception_ptr(42);
    std::fprintf(stderr, "recording entries: unknown error kind '%s'\n", kind.c_str());
    // An unknown kind still yields an error, one that names the kind, so a misspelt kind does not
    // pass as a call without failure.
    return std::make_exception_ptr(std::logic_error("unknown error kind " + kind));
}

}  // namespace

/// Forgets every runner and record.
ORVANE_TEST_API void orvane_test_reset() { RecordingFactory::reset(); }

/// Returns the names given to Create, then "|", then those given to Destroy, each as hex.
ORVANE_TEST_API OrvaneDotnetTexts* orvane_test_factoryNames() {
    // All creations come before all destructions, so the list does not show how the two
    // interleaved. A runner created as "sim" appears as "create 73696d".
    std::vector<std::string> lines;
    for (const std::string& name : RecordingFactory::createdNames()) lines.push_back("create " + hexOf(name));
    for (const std::string& name : RecordingFactory::destroyedNames()) lines.push_back("destroy " + hexOf(name));
    return textsOf(lines);
}

/// Returns the calls of runner `name` as lines (see describe()); null for an unknown runner.
ORVANE_TEST_API OrvaneDotnetTexts* orvane_test_calls(const char* name) {
    const std::shared_ptr<RecordingRunner> runner = runnerNamed(name);
    // Null sets an unknown runner apart from a known one without calls, which gives an empty list.
    if (runner == nullptr) return nullptr;
    std::vector<std::string> lines;
    for (const OrvaneTest::RecordedCall& call : runner->calls()) lines.push_back(describe(call));
    return textsOf(lines);
}

ORVANE_TEST_API void orvane_test_setResult(const char* name, const char* operation, std::int32_t result) {
    if (auto runner = runnerNamed(name)) runner->setResult(operation, result);
}

ORVANE_TEST_API void orvane_test_raiseOnNext(const char* name, const char* operation, const char* kind, const char* message) {
    if (auto runner = runnerNamed(name)) runner->raiseOnNext(operation, errorOf(kind, message));
}

// Takes no runner name: the error is left with the factory, before the runner it concerns exists.
ORVANE_TEST_API void orvane_test_raiseOnNextCreate(const char* kind, const char* message) {
    RecordingFactory::raiseOnNextCreate(errorOf(kind, message));
}

ORVANE_TEST_API void orvane_test_returnNullOnNextCreate() { RecordingFactory::returnNullOnNextCreate(); }

/// Sets the camera list from `count` byte strings packed one after the other, of the given lengths.
ORVANE_TEST_API void orvane_test_setCameraList(const char* name, const std::uint8_t* packed, const std::int32_t* lengths,
                                               std::int32_t count) {
    std::vector<std::string> cameras;
    // The offset moves on by the length of the item just read, so it must be advanced before i.
    // Lengths 3, 0 and 4 give offsets 0, 3 and 3, the second item being an empty string. A count
    // of 0 gives an empty list.
    for (std::int32_t i = 0, offset = 0; i < count; offset += lengths[i], ++i) {
        cameras.push_back(bytesOf(packed + offset, lengths[i]));
    }
    if (auto runner = runnerNamed(name)) runner->setCameraList(std::move(cameras));
}

// Pointer and length let the version hold zero bytes or malformed UTF-8, whereas the names given
// to setVersionInfo end at their first zero byte.
ORVANE_TEST_API void orvane_test_setInterfaceVersion(const char* name, const std::uint8_t* text, std::int32_t length) {
    if (auto runner = runnerNamed(name)) runner->setInterfaceVersion(bytesOf(text, length));
}

ORVANE_TEST_API void orvane_test_setVersionInfo(const char* name, const char* versionName, const char* adapterName,
                                                std::uint32_t major, std::uint32_t minor) {
    if (auto runner = runnerNamed(name)) runner->setVersionInfo({versionName, {adapterName, major, minor}});
}

ORVANE_TEST_API void orvane_test_setRunMode(const char* name, std::int32_t mode) {
    // The cast checks nothing, so the caller's numbers must agree with the enum's values.
    if (auto runner = runnerNamed(name)) runner->setRunMode(static_cast<OrvaneIF::RunMode>(mode));
}

/// Sets the settings document from a JSON text; "null" or an empty text gives a null document.
ORVANE_TEST_API void orvane_test_setCameraSetting(const char* name, const char* json) {
    Json::Value document;
    // The last argument tells the reader not to collect comments, so none are attached to the
    // document.
    Json::Reader().parse(json, document, false);
    if (auto runner = runnerNamed(name)) runner->setCameraSetting(document);
}

/// Delivers one frame on the runner's worker thread and waits for the callback; false once destroyed.
ORVANE_TEST_API bool orvane_test_deliverFrame(const char* name, const std::uint8_t* cameraId, std::int32_t cameraIdLength,
                                              std::uint32_t scanId, std::uint32_t frameSeq, std::int64_t width,
                                              std::int64_t height, std::int32_t channel, std::int32_t bitDepth,
                                              void* pixels, const std::uint8_t* extraData, std::int32_t extraDataLength) {
    // Held until the delivery returns, so a reset on another thread cannot free the runner during
    // the wait.
    const std::shared_ptr<RecordingRunner> runner = runnerNamed(name);
    // An unknown name also gives false, told apart from a destroyed runner only by the line on
    // stderr.
    if (runner == nullptr) return false;
    OrvaneIF::FrameImage image;
    image.width = width;
    image.height = height;
    image.channel = channel;
    image.bitDepth = bitDepth;
    // Only the pointer is passed on here, so the caller must keep the pixels in place until this
    // entry returns, in a buffer large enough for the stated width, height, channels and depth.
    image.buffer.data = static_cast<std::uint8_t*>(pixels);
    return runner->deliverFrame(bytesOf(cameraId, cameraIdLength), scanId, frameSeq, image,
                                bytesOf(extraData, extraDataLength));
}

/// Returns true when the calling thread is runner `name`'s frame thread.
ORVANE_TEST_API bool orvane_test_onRunnerThread(const char* name) {
    const std::shared_ptr<RecordingRunner> runner = runnerNamed(name);
    // Meant to be called from inside a frame callback, since it compares the current thread with
    // the runner's worker. An unknown runner gives false.
    return runner != nullptr && runner->workerThreadId() == std::this_thread::get_id();
}
