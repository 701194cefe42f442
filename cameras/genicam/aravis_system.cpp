// Aravis' process-wide interface and device lists behind one lock; runs on the connecting thread.
#include "aravis_system.h"

#include <mutex>
#include <thread>

namespace OrvaneCameras {
namespace {

std::mutex& systemLock() {
    static std::mutex lock;
    return lock;
}

std::string text(const char* value) { return value != nullptr ? std::string(value) : std::string(); }

}  // namespace

bool isAravisInterface(const std::string& name) {
    const std::lock_guard<std::mutex> lock(systemLock());
    for (unsigned int index = 0; index < arv_get_n_interfaces(); ++index) {
        if (name == text(arv_get_interface_id(index))) return true;
    }
    return false;
}

std::string aravisInterfaceNames() {
    const std::lock_guard<std::mutex> lock(systemLock());
    std::string names;
    for (unsigned int index = 0; index < arv_get_n_interfaces(); ++index) {
        names += (index == 0 ? "\"" : ", \"") + text(arv_get_interface_id(index)) + "\"";
    }
    return names;
}

void enableAravisInterface(const std::string& name) {
    const std::lock_guard<std::mutex> lock(systemLock());
    arv_enable_interface(name.c_str());
}

std::vector<FoundDevice> discoverDevices() {
    const std::lock_guard<std::mutex> lock(systemLock());
    arv_update_device_list();
    std::vector<FoundDevice> devices;
    for (unsigned int index = 0; index < arv_get_n_devices(); ++index) {
        devices.push_back({text(arv_get_device_id(index)), text(arv_get_device_serial_nbr(index)),
                           text(arv_get_device_address(index)), text(arv_get_device_protocol(index)),
                           text(arv_get_device_vendor(index)), text(arv_get_device_model(index))});
    }
    return devices;
}

CameraHandle openAravisCamera(const std::string& name, std::string& error, bool& heldElsewhere) {
    const std::lock_guard<std::mutex> lock(systemLock());
    heldElsewhere = false;
    GError* failure = nullptr;
    CameraHandle camera(arv_camera_new(name.c_str(), &failure));
    if (camera == nullptr) {
        error = failure != nullptr ? failure->message : "no such device";
        if (failure != nullptr) g_error_free(failure);
        return camera;
    }
    // A GigE Vision device gives one application control; Aravis opens it all the same, as a monitor
    // that can read it, and every write of a second controller would time out.
    if (arv_camera_is_gv_device(camera.get()) &&
        !arv_gv_device_is_controller(ARV_GV_DEVICE(arv_camera_get_device(camera.get())))) {
        error = "another program controls it (it holds the device's GigE Vision control privilege)";
        heldElsewhere = true;
        camera.reset();
    }
    return camera;
}

void releaseInBackground(ArvStream* stream, ArvCamera* camera) {
    if (stream == nullptr && camera == nullptr) return;
    // Detached: a program that ends meanwhile ends it too, and nothing of ours is left for it to touch.
    std::thread([stream, camera] {
        if (stream != nullptr) g_object_unref(stream);
        if (camera != nullptr) g_object_unref(camera);
    }).detach();
}

}  // namespace OrvaneCameras
