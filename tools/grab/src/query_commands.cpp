// The subcommands that look at a runner without grabbing, each over a connection of its own.
#include "query_commands.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <memory>

#include "orvane/client/runner_session.h"

#include "configured_run_modes.h"
#include "run_mode_text.h"

#ifndef ORVANE_GRAB_VERSION
#define ORVANE_GRAB_VERSION "unknown"
#endif

namespace OrvaneGrab {
namespace {

using OrvaneClient::IgnoringCallback;
using OrvaneClient::managed;
using OrvaneClient::RunnerSession;

// Text that does not parse gives a null value instead of an exception, and the parser's message is
// dropped; callers therefore test isObject() before they look up a key.
Json::Value parsed(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    if (!reader->parse(text.data(), text.data() + text.size(), &document, nullptr)) return Json::Value();
    return document;
}

/// Returns the first of `keys` the settings hold as a non-empty text.
std::string firstText(const Json::Value& settings, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        // isObject() has to come first, since JsonCpp refuses a lookup by name on a text or a
        // number. A missing key reads as null in a const value and so fails isString().
        if (settings.isObject() && settings[key].isString() && !settings[key].asString().empty()) {
            return settings[key].asString();
        }
    }
    return {};
}

/// Returns one camera's details: size, channels, depth, run mode, then vendor and model where known.
std::string cameraDetails(OrvaneIFCli::OrvaneIFCli& facade, const std::string& cameraId) {
    // Settings that cannot be parsed do not stop the listing: each part below is left out, or
    // shown as "?x?", when its value is missing or of the wrong type.
    const Json::Value settings = parsed(facade.getCameraSetting(managed(cameraId)).toUtf8());
    std::string text;
    // Also turns away negative numbers, for which asUInt() would throw.
    const auto number = [&](const char* key) { return settings.isObject() && settings[key].isUInt(); };
    text += number("width") && number("height")
                ? std::to_string(settings["width"].asUInt()) + "x" + std::to_string(settings["height"].asUInt())
                : "?x?";
    if (number("channels")) {
        const unsigned channels = settings["channels"].asUInt();
        text += "  " + std::to_string(channels) + (channels == 1 ? " channel" : " channels");
    }
    if (number("bitDepth")) {
        const unsigned depth = settings["bitDepth"].asUInt();
        // With 12 sensor bits in 16-bit samples the text reads "12 of 16 bits"; when sensorBits is
        // absent or not smaller it reads just "16 bits".
        const bool narrower = number("sensorBits") && settings["sensorBits"].asUInt() < depth;
        text += "  " + (narrower ? std::to_string(settings["sensorBits"].asUInt()) + " of " : std::string()) +
                std::to_string(depth) + " bits";
    }
    const std::int32_t mode = static_cast<std::int32_t>(facade.getRunMode(managed(cameraId)));
    // A negative answer names no run mode, so the line goes on without one.
    if (mode >= 0) text += "  " + runModeName(static_cast<OrvaneIFCli::RunMode>(mode));
    // The keys are tried in this order, and an empty text under one of them falls through to the
    // next.
    const std::string vendor = firstText(settings, {"vendor", "vendorName", "DeviceVendorName"});
    const std::string model = firstText(settings, {"model", "modelName", "DeviceModelName"});
    if (!vendor.empty() || !model.empty()) {
        text += "  " + vendor + (vendor.empty() || model.empty() ? "" : " ") + model;
    }
    return text;
}

}  // namespace

void listCameras(const std::string& runnerName, const std::string& configText, const std::string& configOrigin,
                 std::ostream& out) {
    RunnerSession connection(runnerName, std::make_shared<IgnoringCallback>());
    connectWithRunModes(connection, configText, configOrigin);
    const std::vector<std::string> ids = connection.cameraIds();
    std::size_t width = 0;
    // A first pass finds the longest id, so the details start in one column: ids of 4 and 7
    // characters get 5 and 2 spaces. As no id is longer than `width`, the subtraction below cannot
    // wrap.
    for (const std::string& id : ids) width = std::max(width, id.size());
    for (const std::string& id : ids) {
        out << id << std::string(width - id.size() + 2, ' ') << cameraDetails(connection.facade(), id) << '\n';
    }
    connection.close();
}

void printCameraSettings(const std::string& runnerName, const std::string& configText, const std::string& configOrigin,
                         const std::string& cameraId, std::ostream& out) {
    RunnerSession connection(runnerName, std::make_shared<IgnoringCallback>());
    connectWithRunModes(connection, configText, configOrigin);
    // Called for its check of the id; the returned value is not needed, because the settings are
    // requested by cameraId itself.
    static_cast<void>(connection.chooseCamera(cameraId));
    const std::string text = connection.facade().getCameraSetting(managed(cameraId)).toUtf8();
    Json::Value document = parsed(text);
    // On this non-const document the lookup adds a null "runMode" when there is none. That never
    // reaches the output, as the other branch writes the untouched `text`.
    if (document.isObject() && document["runMode"].isInt()) {
        // The document stays JSON for scripts; the name goes in beside the number.
        document["runModeName"] = runModeName(static_cast<OrvaneIFCli::RunMode>(document["runMode"].asInt()));
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "   ";
        // Written anew by JsonCpp, so member order and spacing may differ from the runner's own
        // text.
        out << Json::writeString(builder, document) << '\n';
    } else {
        // Settings without a whole-number run mode, or that are not a JSON object, pass through
        // exactly as received, with no line feed added.
        out << text;
    }
    connection.close();
}

// Takes no configuration, since it never calls connectWithRunModes() and asks the facade directly.
void printVersions(const std::string& runnerName, std::ostream& out) {
    RunnerSession connection(runnerName, std::make_shared<IgnoringCallback>());
    // Written before the facade is asked, so the tool's own version is already out if one of the
    // calls below throws.
    out << "orvane_grab " << ORVANE_GRAB_VERSION << '\n';
    out << "interface version: " << connection.facade().getInterfaceVersion().toUtf8() << '\n';
    out << "adapter version: " << connection.facade().getAdapterVersion().toUtf8() << '\n';
    connection.close();
}

}  // namespace OrvaneGrab
