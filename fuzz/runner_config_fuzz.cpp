// Fuzz target for the camera runner's connect configuration: any text through connectOrvane on a fresh
// runner, the camera list it gives, then disconnect and Destroy. The parser itself stays the runner's.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <unistd.h>

#include "fuzz_invariant.h"
#include "orvane/runner/orvane_runner.h"
#include "orvane/cameras/result_codes.h"

namespace {

using OrvaneFuzz::failInvariant;
using OrvaneFuzz::hexText;

constexpr char RunnerName[] = "fuzz-sim-config";

class NoFrames final : public OrvaneIF::IOrvaneRunnerCallback {
public:
    void onGrabCompleted(const std::string&, std::uint32_t, std::uint32_t, OrvaneIF::FrameImage&,
                         const std::string&) override {}
};

/// Reads `text` the way the runner reads its configuration (jsoncpp's strict mode), so that the target
/// sees the same document; false for what the runner must refuse as invalid JSON.
bool readStrictly(const std::string& text, Json::Value& document) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        return reader->parse(text.data(), text.data() + text.size(), &document, nullptr);
    } catch (const Json::Exception&) {
        return false;  // the nesting limit
    }
}

bool isBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

/// What the target expects of a connect, worked out from the document alone.
struct Expectation {
    /// The camera ids in configuration order, when the document looks valid enough to read them.
    std::vector<std::string> ids;
    bool known = false;
};

/// Returns the path the log file key is pointed at: the fuzzer must not choose the files a root
/// process appends to, so every log file of this target is this one, removed after each input.
const std::filesystem::path& logFilePath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("orvane-camera-runner-config-fuzz-" + std::to_string(::getpid()) + ".log");
    return path;
}

/// Returns the text to connect with: `input` itself, unless its document names a log file, whose path
/// is then replaced (and the document written anew) so that only logFilePath() is ever opened.
std::string withSafeLogFile(const std::string& input) {
    Json::Value document;
    if (!readStrictly(input, document) || !document.isObject() || !document["logFile"].isString() ||
        document["logFile"].asString().empty()) {
        return input;
    }
    document["logFile"] = logFilePath().string();
    Json::StreamWriterBuilder writer;
    return Json::writeString(writer, document);
}

/// Returns what a connect with `config` must list, read from the document alone.
Expectation expectationFor(const std::string& config) {
    Expectation expectation;
    Json::Value document;
    if (!readStrictly(isBlank(config) ? std::string(OrvaneCameras::DefaultConfigText) : config, document) ||
        !document.isObject() || !document["cameras"].isArray()) {
        return expectation;
    }
    expectation.known = true;
    for (const Json::Value& camera : document["cameras"]) {
        expectation.ids.push_back(camera.isObject() && camera["id"].isString() ? camera["id"].asString()
                                                                               : "");
    }
    return expectation;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static NoFrames callback;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string config = withSafeLogFile(input);
    const Expectation expectation = expectationFor(config);

    OrvaneIF::IOrvaneRunner* runner = OrvaneIF::OrvaneRunnerFactory::Create(RunnerName, &callback);
    if (runner == nullptr) failInvariant("Create gave no runner for a free name");
    std::int32_t connected = OrvaneCameras::Ok;
    try {
        connected = runner->connectOrvane(config);
    } catch (const std::exception& error) {
        failInvariant("connectOrvane raised instead of returning a result code",
                      std::string(error.what()) + "\nconfig: " + hexText(config));
    }
    // Every configuration is either taken or refused as a bad parameter; no other code fits a connect
    // on a fresh runner.
    if (connected != OrvaneCameras::Ok && connected != OrvaneCameras::BadParameter) {
        failInvariant("connectOrvane gave a code other than Ok or BadParameter",
                      std::string(OrvaneCameras::resultName(connected)) + "\nconfig: " + hexText(config));
    }

    std::vector<std::string> listed;
    const std::int32_t listResult = runner->getCameraList(listed);
    if (connected == OrvaneCameras::Ok) {
        if (listResult != OrvaneCameras::Ok || (expectation.known && listed != expectation.ids)) {
            failInvariant("the camera list of a connected runner is not the configuration's cameras",
                          "config: " + hexText(config));
        }
        for (const std::string& id : listed) {
            if (!runner->getCameraSetting(id).isObject()) {
                failInvariant("a listed camera has no settings", "camera: " + id);
            }
        }
    } else if (listResult != OrvaneCameras::NotConnected || !listed.empty()) {
        failInvariant("a runner whose connect failed lists cameras");
    }

    const std::int32_t disconnected = runner->disconnectOrvane();
    const std::int32_t expectedDisconnect =
        connected == OrvaneCameras::Ok ? OrvaneCameras::Ok : OrvaneCameras::NotConnected;
    if (disconnected != expectedDisconnect) {
        failInvariant("disconnectOrvane gave an unexpected code", OrvaneCameras::resultName(disconnected));
    }
    OrvaneIF::OrvaneRunnerFactory::Destroy(RunnerName);
    std::error_code ignored;
    std::filesystem::remove(logFilePath(), ignored);
    return 0;
}
