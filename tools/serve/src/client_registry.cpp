// The clients of each camera and the lines that say who joins and who leaves.
#include "client_registry.h"

#include <cstdio>

namespace OrvaneServe {

// Keeps, for each camera, the set of connection keys taking part in its stream, and writes a line
// as keys join, are refused or leave. One mutex guards both the sets and the labels, and it stays
// held while a line is written, so the lines appear in the order of the changes they report. The
// line writer has its own lock and never takes the registry's, so nesting the two cannot deadlock.
void logLine(const std::string& text) {
    static std::mutex lineMutex;
    const std::lock_guard<std::mutex> lock(lineMutex);
    std::fprintf(stderr, "orvane_serve: %s\n", text.c_str());
    std::fflush(stderr);
}

namespace {

std::string countText(std::size_t clients, std::size_t bound) {
    return std::to_string(clients) + " of " + std::to_string(bound) + (bound == 1 ? " client" : " clients");
}

}  // namespace

bool ClientRegistry::join(const void* key, const std::string& label, const std::string& cameraId) {
    const std::lock_guard<std::mutex> lock(mMutex);
    std::set<const void*>& clients = mClients[cameraId];
    // Tested before the bound, so a client already in a full camera is still admitted.
    if (clients.count(key) != 0) return true;
    if (clients.size() >= mMaxPerCamera) {
        logLine("client " + label + " refused for camera '" + cameraId + "': it has " +
                countText(clients.size(), mMaxPerCamera) + " already");
        return false;
    }
    clients.insert(key);
    mLabels[key] = label;
    logLine("client " + label + " joined camera '" + cameraId + "' (" + countText(clients.size(), mMaxPerCamera) + ")");
    return true;
}

void ClientRegistry::leave(const void* key, const std::string& cameraId) {
    const std::lock_guard<std::mutex> lock(mMutex);
    leaveLocked(key, cameraId);
}

void ClientRegistry::leaveAll(const void* key) {
    const std::lock_guard<std::mutex> lock(mMutex);
    for (auto& camera : mClients) {
        // Calls the locked variant because this thread already holds the mutex, which is not
        // recursive.
        if (camera.second.count(key) != 0) leaveLocked(key, camera.first);
    }
    // Erased last, since the "left" lines above still look the label up.
    mLabels.erase(key);
}

void ClientRegistry::leaveLocked(const void* key, const std::string& cameraId) {
    std::set<const void*>& clients = mClients[cameraId];
    if (clients.erase(key) == 0) return;
    const auto label = mLabels.find(key);
    logLine("client " + (label == mLabels.end() ? std::string("?") : label->second) + " left camera '" + cameraId +
            "' (" + countText(clients.size(), mMaxPerCamera) + ")");
}

}  // namespace OrvaneServe
