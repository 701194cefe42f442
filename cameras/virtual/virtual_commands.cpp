// The virtual camera's hookCommand commands: the command document's keys and their checks. What each
// command does to the acquisition belongs to virtual_camera.cpp.
#include "virtual_camera.h"

namespace OrvaneCameras {
namespace {

// The refusal text for a bad 'count' spells this limit out as a literal, so change both together.
constexpr std::int32_t MaxCommandCount = 1000000;

}  // namespace

// Checks the whole document before acting, so a refused command leaves the camera unchanged.
ResultCode VirtualCamera::hookCommand(const Json::Value& param) {
    // The object test comes first because looking up a key in, say, an array or a number is an
    // error in JsonCpp; a missing 'command' reads as null and is refused.
    if (!param.isObject() || !param["command"].isString()) {
        mContext.log->write("hookCommand: expected an object with a text 'command'");
        return BadParameter;
    }
    const std::string command = param["command"].asString();
    const bool counted = command == "trigger" || command == "dropFrames";
    if (!counted && command != "failNextStart" && command != "raiseOnNextCall") {
        mContext.log->write("hookCommand: unknown command '" + command + "'");
        return BadParameter;
    }
    std::uint32_t count = 1;
    for (const std::string& key : param.getMemberNames()) {
        if (key == "command") continue;
        const Json::Value& value = param[key];
        // A 'count' beside failNextStart or raiseOnNextCall is refused as an unknown key too.
        if (key != "count" || !counted) {
            mContext.log->write("hookCommand " + command + ": unknown key '" + key + "'");
            return BadParameter;
        }
        // isInt guards asInt, which throws on values it cannot convert: "5" is refused as text, 0
        // and 1000001 by range.
        if (!value.isInt() || value.asInt() < 1 || value.asInt() > MaxCommandCount) {
            mContext.log->write("hookCommand " + command + ": key 'count': expected an integer from 1 to 1000000");
            return BadParameter;
        }
        count = static_cast<std::uint32_t>(value.asInt());
    }
    // The trigger can still fail with WrongMode or NotGrabbing, so its result is passed on.
    if (command == "trigger") return hardwarePulses(count);
    if (command == "dropFrames") {
        dropFrames(count);
    } else if (command == "failNextStart") {
        failNextStart();
    } else {
        mContext.raiseOnNextCall->store(true);
    }
    return Ok;
}

}  // namespace OrvaneCameras
