// The "genicam" camera entries of the connect document: their keys, finding and opening each device
// (by id, serial or address, or every one discovery finds), and making its camera. Connecting thread.
#include "genicam_kind.h"

#include <algorithm>
#include <utility>

#include <arpa/inet.h>

#include "aravis_system.h"
#include "genicam_camera.h"

namespace OrvaneCameras {
namespace {

constexpr const char* DeviceKeys[] = {"deviceId", "serial", "address", "discover"};

struct GenicamEntry {
    std::string name;  // the core's name of the entry, for messages
    std::string id;
    std::string deviceKey;  // which of DeviceKeys names the device
    std::string device;     // its value (empty for discovery)
    std::vector<std::string> interfaces;
    GenicamOptions options;
    Json::Value settings;  // applied as setCameraSetting would, once the camera is made
};

bool parseEntry(const CameraEntry& entry, GenicamEntry& parsed, std::string& error) {
    const std::string& name = entry.name;
    parsed.name = name;
    for (const std::string& key : entry.keys.getMemberNames()) {
        const Json::Value& value = entry.keys[key];
        const bool deviceKey = std::find(std::begin(DeviceKeys), std::end(DeviceKeys), key) != std::end(DeviceKeys);
        // Every text of the entry reaches Aravis, or the frames' extra data, as a C string, which would
        // end at a NUL: "127.0.0.1\0junk" would open 127.0.0.1.
        if (value.isString() && value.asString().find('\0') != std::string::npos) {
            error = name + ", key '" + key + "': the text holds a NUL character";
            return false;
        }
        if (key == "id") {
            parsed.id = value.asString();
        } else if (deviceKey) {
            if (!parsed.deviceKey.empty()) {
                error = name + ": give one of 'deviceId', 'serial', 'address' or 'discover', not '" + parsed.deviceKey +
                        "' and '" + key + "'";
                return false;
            }
            if (key == "discover" ? !(value.isBool() && value.asBool())
                                  : !(value.isString() && !value.asString().empty())) {
                error = name + ", key '" + key + "': expected " + (key == "discover" ? "true" : "a non-empty text");
                return false;
            }
            parsed.deviceKey = key;
            if (key != "discover") parsed.device = value.asString();
        } else if (key == "interfaces") {
            if (!value.isArray()) {
                error = name + ", key 'interfaces': expected an array of Aravis interface names";
                return false;
            }
            for (const Json::Value& interfaceName : value) {
                if (!interfaceName.isString() || !isAravisInterface(interfaceName.asString())) {
                    error = name + ", key 'interfaces': expected names among " + aravisInterfaceNames();
                    return false;
                }
                parsed.interfaces.push_back(interfaceName.asString());
            }
        } else if (key == "bufferCount") {
            if (!value.isInt() || value.asInt() < 1 || value.asInt() > 256) {
                error = name + ", key 'bufferCount': expected an integer from 1 to 256";
                return false;
            }
            parsed.options.bufferCount = static_cast<unsigned int>(value.asInt());
        } else if (key == "settings") {
            if (!value.isObject()) {
                error = name + ", key 'settings': expected an object of GenICam features and runner keys";
                return false;
            }
            parsed.settings = value;
        } else if (key == "triggerLine") {
            if (!value.isString() || value.asString().empty()) {
                error = name + ", key 'triggerLine': expected a trigger source name (\"Line1\")";
                return false;
            }
            parsed.options.triggerLine = value.asString();
        } else {
            error = name + ", key '" + key + "': unknown key";
            return false;
        }
    }
    if (parsed.deviceKey.empty()) {
        error = name + ": name the device with 'deviceId', 'serial' or 'address', or give 'discover': true";
        return false;
    }
    if (parsed.deviceKey == "discover" && !parsed.id.empty()) {
        error = name + ": a discovery entry names no camera, so it takes no 'id' (each camera is named by its device id)";
        return false;
    }
    return true;
}

// A named entry's camera is called by its id, or else by the value that names its device.
std::string cameraId(const GenicamEntry& entry) { return entry.id.empty() ? entry.device : entry.id; }

// The value that names an entry's device, in one form per device: an IPv4 address in its dotted form
// ("127.000.000.001", "127.1" and "127.0.0.1" name one device, as the system's resolver reads them),
// anything else as written.
std::string deviceName(const GenicamEntry& entry) {
    in_addr address{};
    char canonical[INET_ADDRSTRLEN];
    if (entry.deviceKey == "address" && ::inet_aton(entry.device.c_str(), &address) != 0 &&
        ::inet_ntop(AF_INET, &address, canonical, sizeof canonical) != nullptr) {
        return canonical;
    }
    return entry.device;
}

// Two entries naming one device would make two cameras of it, the second of them dead (the device takes
// one controller): refused before any device is opened.
bool checkOneEntryPerDevice(const std::vector<GenicamEntry>& entries, std::string& error) {
    for (std::size_t later = 0; later < entries.size(); ++later) {
        if (entries[later].deviceKey == "discover") continue;
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (entries[earlier].deviceKey == entries[later].deviceKey &&
                deviceName(entries[earlier]) == deviceName(entries[later])) {
                error = entries[later].name + ", key '" + entries[later].deviceKey + "': names the device of " +
                        entries[earlier].name + " ('" + entries[earlier].device + "'); one entry per device";
                return false;
            }
        }
    }
    return true;
}

// Returns the camera among `cameras` whose device has this vendor, model and serial, or null. Compared
// by these: discovery's id, an address and the device's own DeviceID differ in form.
const GenicamCamera* cameraOfDevice(const std::vector<std::shared_ptr<ICamera>>& cameras, const std::string& vendor,
                                    const std::string& model, const std::string& serial) {
    for (const std::shared_ptr<ICamera>& camera : cameras) {
        const auto* genicam = dynamic_cast<const GenicamCamera*>(camera.get());
        if (genicam != nullptr && genicam->device().serial() == serial && genicam->device().model() == model &&
            genicam->device().vendor() == vendor) {
            return genicam;
        }
    }
    return nullptr;
}

std::shared_ptr<ICamera> makeCamera(std::unique_ptr<GenicamDevice> device, const std::string& id,
                                    const GenicamEntry& entry, const CameraContext& context, ResultCode& result,
                                    std::string& error) {
    auto camera = std::make_shared<GenicamCamera>(id, std::move(device), entry.options, context);
    result = entry.settings.isObject() ? camera->applySettings(entry.settings) : Ok;
    if (result != Ok) error = "camera '" + id + "', key 'settings': refused (the line before says why)";
    return camera;
}

ResultCode openNamedDevice(const GenicamEntry& entry, const CameraContext& context,
                          std::unique_ptr<GenicamDevice>& device, std::string& error) {
    std::string aravisName = entry.device;
    if (entry.deviceKey == "serial") {
        aravisName.clear();
        for (const FoundDevice& found : discoverDevices()) {
            if (found.serial == entry.device) aravisName = found.id;
        }
        if (aravisName.empty()) {
            error = "no GenICam device with serial '" + entry.device + "' was found";
            return DeviceNotFound;
        }
    }
    std::string reason;
    bool heldElsewhere = false;
    CameraHandle handle = openAravisCamera(aravisName, reason, heldElsewhere);
    if (handle == nullptr) {
        bool listed = heldElsewhere;
        if (!listed) {
            for (const FoundDevice& found : discoverDevices()) listed = listed || found.id == aravisName;
        }
        error = "GenICam device " + entry.deviceKey + " '" + entry.device + "' cannot be opened: " + reason;
        return listed ? DeviceError : DeviceNotFound;
    }
    device = std::make_unique<GenicamDevice>(std::move(handle), cameraId(entry), context.log);
    return Ok;
}

bool sameDevice(const GenicamDevice& one, const GenicamDevice& other) {
    return one.serial() == other.serial() && one.model() == other.model() && one.vendor() == other.vendor();
}

// Opens every named entry's device, then makes their cameras. Two entries may name one device by
// different keys (its id and its address), which shows only once both are open: the cameras, and the
// entries' settings with them, come after that check, so that such a pair leaves the device as it was.
ResultCode openNamed(const std::vector<GenicamEntry>& entries, const CameraContext& context,
                    std::vector<std::shared_ptr<ICamera>>& cameras, std::string& error) {
    std::vector<const GenicamEntry*> named;
    std::vector<std::unique_ptr<GenicamDevice>> devices;
    for (const GenicamEntry& entry : entries) {
        if (entry.deviceKey == "discover") continue;
        std::unique_ptr<GenicamDevice> device;
        const ResultCode opened = openNamedDevice(entry, context, device, error);
        if (opened != Ok) return opened;
        for (std::size_t earlier = 0; earlier < devices.size(); ++earlier) {
            if (!sameDevice(*devices[earlier], *device)) continue;
            error = entry.name + ", key '" + entry.deviceKey + "': names the device of " + named[earlier]->name + " (" +
                    device->vendor() + " " + device->model() + ", serial " + device->serial() +
                    "); one entry per device";
            return BadParameter;
        }
        named.push_back(&entry);
        devices.push_back(std::move(device));
    }
    for (std::size_t index = 0; index < named.size(); ++index) {
        ResultCode result = Ok;
        cameras.push_back(makeCamera(std::move(devices[index]), cameraId(*named[index]), *named[index], context, result,
                                     error));
        if (result != Ok) return result;
    }
    return Ok;
}

ResultCode openDiscovered(const GenicamEntry& entry, const CameraContext& context,
                         std::vector<std::shared_ptr<ICamera>>& cameras, std::string& error) {
    std::size_t added = 0;
    for (const FoundDevice& found : discoverDevices()) {
        const bool wanted = entry.interfaces.empty() ||
                            std::find(entry.interfaces.begin(), entry.interfaces.end(), found.protocol) !=
                                entry.interfaces.end();
        if (!wanted || cameraOfDevice(cameras, found.vendor, found.model, found.serial) != nullptr) continue;
        std::string reason;
        bool heldElsewhere = false;
        CameraHandle handle = openAravisCamera(found.id, reason, heldElsewhere);
        if (handle == nullptr) {
            // Discovery takes what is there: a device another program holds is left to it.
            context.log->write("connectOrvane: discovered GenICam device '" + found.id + "' skipped: " + reason);
            continue;
        }
        ResultCode result = Ok;
        cameras.push_back(makeCamera(std::make_unique<GenicamDevice>(std::move(handle), found.id, context.log), found.id,
                                     entry, context, result, error));
        if (result != Ok) return result;
        ++added;
    }
    if (added == 0) context.log->write("connectOrvane: GenICam discovery found no device to add");
    return Ok;
}

class GenicamCameraPlan final : public ICameraPlan {
public:
    explicit GenicamCameraPlan(std::vector<GenicamEntry> entries) : mEntries(std::move(entries)) {}

    // A discovery entry's cameras are named by the devices it finds, once they are found.
    std::vector<std::string> knownIds() const override {
        std::vector<std::string> ids;
        for (const GenicamEntry& entry : mEntries) {
            if (entry.deviceKey != "discover") ids.push_back(cameraId(entry));
        }
        return ids;
    }

    ResultCode make(const CameraContext& context, std::vector<std::shared_ptr<ICamera>>& cameras,
                    std::string& error) override {
        for (const GenicamEntry& entry : mEntries) {
            for (const std::string& interfaceName : entry.interfaces) enableAravisInterface(interfaceName);
        }
        // Named devices first, so that a discovery entry anywhere leaves them to their own entries.
        const ResultCode opened = openNamed(mEntries, context, cameras, error);
        if (opened != Ok) return opened;
        for (const GenicamEntry& entry : mEntries) {
            if (entry.deviceKey != "discover") continue;
            const ResultCode found = openDiscovered(entry, context, cameras, error);
            if (found != Ok) return found;
        }
        return Ok;
    }

private:
    std::vector<GenicamEntry> mEntries;
};

}  // namespace

std::unique_ptr<ICameraPlan> planGenicamCameras(const std::vector<CameraEntry>& entries, std::string& error) {
    std::vector<GenicamEntry> parsed(entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (!parseEntry(entries[index], parsed[index], error)) return nullptr;
    }
    if (!checkOneEntryPerDevice(parsed, error)) return nullptr;
    return std::make_unique<GenicamCameraPlan>(std::move(parsed));
}

}  // namespace OrvaneCameras
