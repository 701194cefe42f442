// The facade's operations: enter the live facade, convert the arguments in parameter order, call the
// adapter, convert the result. Every narrow text and document is a local, so each is freed on every path,
// errors included, and the call leaves the facade on every path too.
#include <json/value.h>

#include "orvane/bridge/orvane_if_cli.h"
#include "orvane/convert/json_conversion.h"
#include "orvane/convert/text_conversion.h"
#include "live_call.h"
#include "orvane_if_caller.h"

namespace OrvaneIFCli {

using System::String;

std::int32_t OrvaneIFCli::connectOrvane(const String& config) {
    // Declared first, so it is destroyed last: a Dispose on another thread waits until the locals
    // below are gone and the result is made. Once disposal has begun this line throws, before any
    // argument is converted.
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    // The config goes on as plain text; unlike the param texts below, it is not parsed here.
    const std::string narrowConfig = toNarrowText(config);
    return caller.connectOrvane(narrowConfig);
}

std::int32_t OrvaneIFCli::disconnectOrvane() {
    const LiveCall call(*this);
    return call.caller().disconnectOrvane();
}

System::Collections::Generic::List<String> OrvaneIFCli::getCameraList() {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    System::Collections::Generic::List<String> list;
    std::vector<std::string> cameraList;
    // The result code is dropped: whatever the runner listed is the answer, even alongside a failure.
    (void)caller.getCameraList(cameraList);
    list.reserve(cameraList.size());
    // Order and duplicates are kept, and an empty answer gives an empty list. An id whose
    // conversion raises ends the whole call, with no partial list returned.
    for (const std::string& cameraId : cameraList) list.Add(toManagedText(cameraId));
    return list;
}

std::int32_t OrvaneIFCli::prepareGrab(const String& cameraId, const String& param) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    // Parsed ahead of the adapter call, so an error in the id or the document surfaces before the
    // runner is asked for anything.
    const Json::Value document = parseParamText(param);
    return caller.prepareGrab(narrowCameraId, document);
}

// Both numbers reach the runner unsigned and unchecked. The frame handler casts its scan id to a
// signed 32-bit number, so a frame the runner marks 4294967295 reaches the application as -1.
std::int32_t OrvaneIFCli::startGrab(const String& cameraId, std::uint32_t scanId, std::uint32_t frameCount,
                                    const String& inspectParam) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    const Json::Value document = parseParamText(inspectParam);
    return caller.startGrab(narrowCameraId, scanId, frameCount, document);
}

std::int32_t OrvaneIFCli::stopGrab(const String& cameraId) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    return caller.stopGrab(narrowCameraId);
}

// The id converts before the path, so when both would raise, the caller sees the id's error. An
// empty path still takes this two-argument adapter call, not the one without a path.
std::int32_t OrvaneIFCli::swtrigger(const String& cameraId, const String& imagePath) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    const std::string narrowImagePath = toNarrowText(imagePath);
    return caller.swtrigger(narrowCameraId, narrowImagePath);
}

// Calls the adapter's own one-argument overload, so no empty path stands in for the missing one.
std::int32_t OrvaneIFCli::swtrigger(const String& cameraId) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    return caller.swtrigger(narrowCameraId);
}

// The value is neither range-checked nor scaled here; the runner decides on it, and its answer
// comes back unchanged.
std::int32_t OrvaneIFCli::setExposure(const String& cameraId, std::int32_t value) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    return caller.setExposure(narrowCameraId, value);
}

// One number carries whatever the runner answers: the bridge adds no separate error result, so it
// cannot tell a reading from a failure code.
std::int32_t OrvaneIFCli::getExposure(const String& cameraId) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    return caller.getExposure(narrowCameraId);
}

std::int32_t OrvaneIFCli::setGain(const String& cameraId, std::int32_t value) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    return caller.setGain(narrowCameraId, value);
}

std::int32_t OrvaneIFCli::getGain(const String& cameraId) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    return caller.getGain(narrowCameraId);
}

std::int32_t OrvaneIFCli::setCameraSetting(const String& cameraId, const String& param) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    const Json::Value document = parseParamText(param);
    return caller.setCameraSetting(narrowCameraId, document);
}

String OrvaneIFCli::getCameraSetting(const String& cameraId) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    const Json::Value document = caller.getCameraSetting(narrowCameraId);
    // The document is first written as narrow styled text and then converted; an error in either
    // step comes after the runner has already answered.
    return toManagedText(toStyledText(document));
}

std::int32_t OrvaneIFCli::changeRunMode(const String& cameraId, RunMode mode) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    // By number, without a range test: a mode the runner knows and the bridge does not still reaches it.
    const OrvaneIF::RunMode runnerMode = static_cast<OrvaneIF::RunMode>(static_cast<std::int32_t>(mode));
    return caller.changeRunMode(narrowCameraId, runnerMode);
}

// The number is carried over as it is: a runner mode of 3 comes back as RunMode 3, which has no
// named member, so a caller's switch has to expect it.
RunMode OrvaneIFCli::getRunMode(const String& cameraId) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    return static_cast<RunMode>(static_cast<std::int32_t>(caller.getRunMode(narrowCameraId)));
}

std::int32_t OrvaneIFCli::hookCommand(const String& cameraId, const String& param) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowCameraId = toNarrowText(cameraId);
    const Json::Value document = parseParamText(param);
    return caller.hookCommand(narrowCameraId, document);
}

String OrvaneIFCli::getInterfaceVersion() {
    const LiveCall call(*this);
    // The adapter's narrow string is a temporary that lasts until its conversion is done, inside
    // the guard's scope.
    return toManagedText(call.caller().getInterfaceVersion());
}

String OrvaneIFCli::getAdapterVersion() {
    const LiveCall call(*this);
    return toManagedText(call.caller().getAdapterVersion());
}

// A message sent once disposal has begun throws ObjectDisposedException here. reportFrameError
// calls the adapter without entering the gate, so it can still log while a Dispose waits for the
// runner to go.
void OrvaneIFCli::logging(const String& message) {
    const LiveCall call(*this);
    OrvaneIFCaller& caller = call.caller();
    const std::string narrowMessage = toNarrowText(message);
    caller.logging(narrowMessage);
}

}  // namespace OrvaneIFCli
