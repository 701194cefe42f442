// The tool's "runMode" key in the connect configuration: read strictly, taken out, and the rest written
// back for the runner.
#include "configured_run_modes.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <memory>

#include "run_mode_text.h"
#include "tool_error.h"

namespace OrvaneGrab {

ConfiguredRunModes takeRunModes(const std::string& configText) {
    ConfiguredRunModes result{configText, {}};
    if (configText.find("runMode") == std::string::npos) return result;
    // As strict as a runner may be, so that a text with duplicate keys or comments is not quietly mended
    // by writing it back: it goes to the runner as it came, to be judged there.
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    if (!reader->parse(configText.data(), configText.data() + configText.size(), &document, nullptr)) return result;
    if (!document.isObject() || !document["cameras"].isArray()) return result;

    bool changed = false;
    for (Json::Value& camera : document["cameras"]) {
        if (!camera.isObject() || !camera.isMember("runMode")) continue;
        const Json::Value mode = camera["runMode"];
        const std::string id = camera["id"].isString() ? camera["id"].asString() : std::string();
        std::optional<OrvaneIFCli::RunMode> parsed;
        if (mode.isString()) parsed = parseRunMode(mode.asString());
        if (mode.isIntegral() && mode.asInt64() >= 0 && mode.asInt64() <= 2) {
            parsed = static_cast<OrvaneIFCli::RunMode>(mode.asInt());
        }
        if (!parsed) {
            throw ToolError("configuration: camera '" + id +
                            "', key 'runMode': expected continuous, software, hardware or 0, 1, 2");
        }
        camera.removeMember("runMode");
        result.modes.emplace_back(id, *parsed);
        changed = true;
    }
    if (changed) {
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        result.runnerText = Json::writeString(writer, document);
    }
    return result;
}

void connectWithRunModes(OrvaneClient::RunnerSession& session, const std::string& configText,
                         const std::string& origin) {
    const ConfiguredRunModes configured = takeRunModes(configText);
    session.connect(configured.runnerText, origin);
    for (const auto& camera : configured.modes) {
        session.checked("changeRunMode", camera.first, [&] {
            return session.facade().changeRunMode(OrvaneClient::managed(camera.first), camera.second);
        });
    }
}

}  // namespace OrvaneGrab
