// Which clients take part in which camera's stream: the bound per camera, and the line on standard error
// for each client that joins or leaves. The RTSP protocol itself belongs to the server library.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace OrvaneServe {

/// The clients of each camera, by an opaque key per connection. Safe to call from any thread: the server
/// library may run its clients on threads of its pool.
class ClientRegistry {
public:
    /// Makes a registry that admits at most `maxPerCamera` clients to each camera.
    explicit ClientRegistry(std::size_t maxPerCamera) : mMaxPerCamera(maxPerCamera) {}

    /// Admits client `key` (described by `label`, its address) to camera `cameraId`, writing a "joined"
    /// line the first time; returns false, writing a "refused" line, when the camera has its bound of
    /// clients already. A client admitted already is admitted again without a line.
    bool join(const void* key, const std::string& label, const std::string& cameraId);
    /// Takes client `key` out of camera `cameraId`, writing a "left" line when it was in.
    void leave(const void* key, const std::string& cameraId);
    /// Takes client `key` out of every camera it was in, writing a "left" line for each.
    void leaveAll(const void* key);

private:
    void leaveLocked(const void* key, const std::string& cameraId);

    const std::size_t mMaxPerCamera;
    std::mutex mMutex;
    std::map<std::string, std::set<const void*>> mClients;
    std::map<const void*, std::string> mLabels;
};

/// Writes "orvane_serve: TEXT" as one line to standard error, whole even when threads write at once.
void logLine(const std::string& text);

}  // namespace OrvaneServe
