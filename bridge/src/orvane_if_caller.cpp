// The adapter's forwarding to the runner and its formatting of the version record.
#include "orvane_if_caller.h"

#include <locale>
#include <sstream>
#include <utility>

#include "orvane/convert/text_conversion.h"
#include "orvane/system/exceptions.h"

namespace OrvaneIFCli {

// The stored copy of the name is ready before the body runs, and creation, the error text and the
// later Destroy all read that copy, so they can't disagree. If the body throws, C++ skips the
// destructor, so Destroy runs only for a runner that was made.
OrvaneIFCaller::OrvaneIFCaller(const std::string& name, OrvaneIF::IOrvaneRunnerCallback* callback)
    : mRunnerName(name) {
    // The adapter keeps no copy of the callback pointer and doesn't own it. The facade therefore
    // builds the callback object first and frees it only after this adapter is gone.
    mRunner = OrvaneIF::OrvaneRunnerFactory::Create(mRunnerName, callback);
    // Every later operation would call through a null runner; refuse here instead. No Destroy follows:
    // the factory made nothing under this name.
    if (mRunner == nullptr) {
        std::u16string message(u"The runner library made no runner named '");
        // Widening the name uses the calling thread's code page and can itself throw, in which
        // case that error leaves the constructor instead of the one below.
        message.append(toManagedText(mRunnerName).view());
        message.append(u"'.");
        throw System::InvalidOperationException(System::String(message));
    }
}

OrvaneIFCaller::~OrvaneIFCaller() {
    // A destructor may not throw; a runner library that fails to release its runner leaves nothing the
    // bridge could do about it.
    try {
        // mRunner is left unchanged here, since a frame still finishing during Destroy may log
        // through it.
        OrvaneIF::OrvaneRunnerFactory::Destroy(mRunnerName);
    } catch (...) {
    }
}

// No null check is needed in this or the other forwards, because construction fails without a
// runner. Whatever the runner throws passes to the caller.
std::int32_t OrvaneIFCaller::connectOrvane(const std::string& config) { return mRunner->connectOrvane(config); }

std::int32_t OrvaneIFCaller::disconnectOrvane() { return mRunner->disconnectOrvane(); }

std::int32_t OrvaneIFCaller::getCameraList(std::vector<std::string>& cameraList) {
    // The runner gets the caller's own vector, which isn't cleared first, so earlier entries are
    // still in it when the call starts.
    return mRunner->getCameraList(cameraList);
}

std::int32_t OrvaneIFCaller::prepareGrab(const std::string& cameraId, const Json::Value& param) {
    return mRunner->prepareGrab(cameraId, param);
}

std::int32_t OrvaneIFCaller::startGrab(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameCount,
                                       const Json::Value& inspectParam) {
    // The scan id goes down unsigned, but the frame handler hands ids to the application as
    // signed: 3000000000 in a frame arrives there as -1294967296.
    return mRunner->startGrab(cameraId, scanId, frameCount, inspectParam);
}

std::int32_t OrvaneIFCaller::stopGrab(const std::string& cameraId) { return mRunner->stopGrab(cameraId); }

std::int32_t OrvaneIFCaller::swtrigger(const std::string& cameraId, const std::string& imagePath) {
    // An empty path still takes this overload; it isn't turned into the call without a path.
    return mRunner->swtrigger(cameraId, imagePath);
}

std::int32_t OrvaneIFCaller::swtrigger(const std::string& cameraId) { return mRunner->swtrigger(cameraId); }

std::int32_t OrvaneIFCaller::setExposure(const std::string& cameraId, std::int32_t value) {
    return mRunner->setExposure(cameraId, value);
}

std::int32_t OrvaneIFCaller::getExposure(const std::string& cameraId) { return mRunner->getExposure(cameraId); }

std::int32_t OrvaneIFCaller::setGain(const std::string& cameraId, std::int32_t value) {
    return mRunner->setGain(cameraId, value);
}

std::int32_t OrvaneIFCaller::getGain(const std::string& cameraId) { return mRunner->getGain(cameraId); }

std::int32_t OrvaneIFCaller::setCameraSetting(const std::string& cameraId, const Json::Value& param) {
    return mRunner->setCameraSetting(cameraId, param);
}

Json::Value OrvaneIFCaller::getCameraSetting(const std::string& cameraId) {
    return mRunner->getCameraSetting(cameraId);
}

std::int32_t OrvaneIFCaller::changeRunMode(const std::string& cameraId, const OrvaneIF::RunMode& mode) {
    return mRunner->changeRunMode(cameraId, mode);
}

OrvaneIF::RunMode OrvaneIFCaller::getRunMode(const std::string& cameraId) { return mRunner->getRunMode(cameraId); }

std::int32_t OrvaneIFCaller::hookCommand(const std::string& cameraId, const Json::Value& param) {
    return mRunner->hookCommand(cameraId, param);
}

std::string OrvaneIFCaller::getInterfaceVersion() { return mRunner->getInterfaceVersion(); }

std::string OrvaneIFCaller::getAdapterVersion() {
    // The record is the runner's and must stay unchanged until the text is written.
    const OrvaneIF::VersionInfo& version = mRunner->getAdapterVersion();
    std::ostringstream text;
    // Must come before the first insertion: a stream starts with the global locale, which might
    // group digits and write 1234 as "1,234".
    text.imbue(std::locale::classic());
    // Names "A" and "B" with integer versions 2 and 5 give "A_B.2.5".
    text << version.name << '_' << version.adapterDll.name << '.' << version.adapterDll.major << '.'
         << version.adapterDll.minor;
    return text.str();
}

// The facade's frame error report calls this on the runner's thread, possibly while the destructor
// is waiting in Destroy.
void OrvaneIFCaller::logging(const std::string& message) { mRunner->logging(message); }

}  // namespace OrvaneIFCli
