// The RTSP server over the served cameras: one shared media factory per camera at its mount point, the
// library's authentication and TLS, the bound of clients per camera, and a clean stop. The protocol,
// the sessions and the sharing of one acquisition among a camera's clients belong to the library.
#pragma once

#include <gst/rtsp-server/rtsp-server.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client_registry.h"
#include "serve_options.h"

namespace OrvaneServe {

/// Tells whether `address` is a numeric loopback address (127.0.0.0/8 or ::1). Throws ClientError for a
/// text that is no numeric address: a host name could resolve to anything.
[[nodiscard]] bool isLoopbackAddress(const std::string& address);

/// Throws ClientError when `address` is not loopback and `users` is empty: off loopback nothing is served
/// without authentication. Throws as isLoopbackAddress does for a text that is no numeric address.
void requireAuthenticationOffLoopback(const std::string& address, const std::vector<Credential>& users);

/// Serves the cameras of `ServeOptions` until `run` returns. Made, run and destroyed on the main thread;
/// the library's callbacks may run on its client threads and touch only the registry and the media set.
class CameraServer {
public:
    /// Sets up the server, its mount points and its access control; listens only in `listen`. Throws
    /// ClientError for access rules that do not hold: another address than loopback without users, a
    /// certificate that cannot be loaded.
    explicit CameraServer(ServeOptions options);
    /// Stops whatever still runs (as `run`'s end does) and frees the server.
    ~CameraServer();
    CameraServer(const CameraServer&) = delete;
    CameraServer& operator=(const CameraServer&) = delete;

    /// Starts listening; returns the port bound. Throws ClientError with the system's reason.
    unsigned listen();
    /// Returns "rtsp://ADDRESS:PORT" (rtsps with a certificate) once listening.
    [[nodiscard]] std::string baseUrl() const;
    /// Serves until SIGINT or SIGTERM, then tells every client (its connection closed after the stream's
    /// end), stops every camera's acquisition and disposes its runner, and returns. Returns false when a
    /// camera's stream did not end within the stop's limit: its runner may not be disposed. A second
    /// signal of the same kind during the stop takes its default action.
    [[nodiscard]] bool run();

private:
    struct Mount;
    static void onClientConnected(GstRTSPServer* server, GstRTSPClient* client, gpointer self);
    static GstRTSPStatusCode onPreSetup(GstRTSPClient* client, GstRTSPContext* context, gpointer self);
    static void onTeardown(GstRTSPClient* client, GstRTSPContext* context, gpointer self);
    static void onClientClosed(GstRTSPClient* client, gpointer self);
    static void onNewSession(GstRTSPClient* client, GstRTSPSession* session, gpointer self);
    static void onSessionRemoved(GstRTSPSessionPool* pool, GstRTSPSession* session, gpointer self);
    static gboolean removeExpiredSessions(gpointer server);
    static void onMediaConfigure(GstRTSPMediaFactory* factory, GstRTSPMedia* media, gpointer mount);
    static void onMediaPrepared(GstRTSPMedia* media, gpointer mount);
    static void onMediaUnprepared(GstRTSPMedia* media, gpointer mount);
    const Mount* mountOf(const GstRTSPContext* context) const;
    void endStreams();
    bool stop();
    void disconnectMounts();

    ServeOptions mOptions;
    ClientRegistry mClients;
    std::vector<std::unique_ptr<Mount>> mMounts;
    GstRTSPServer* mServer = nullptr;
    GSource* mListening = nullptr;
    guint mSessionCleanup = 0;  // the main context's timeout that ends expired sessions, while listening
    unsigned mPort = 0;
    std::atomic<unsigned> mRunnerCount{0};
    std::atomic<int> mConnections{0};  // RTSP connections open, whether or not they joined a camera
    std::mutex mMediaMutex;
    std::set<GstRTSPMedia*> mLiveMedia;  // prepared and not unprepared yet; under the media mutex
    std::vector<std::unique_ptr<GWeakRef>> mMedia;  // every media configured and not yet freed; under the media mutex
};

}  // namespace OrvaneServe
