// The RTSP server over the served cameras: factories, access control, client lines and the clean stop.
#include "camera_server.h"

#include <gio/gio.h>
#include <glib-unix.h>

#include <chrono>
#include <csignal>

#include "orvane/client/result_check.h"

#include "authenticating_auth.h"
#include "camera_pipeline.h"

namespace OrvaneServe {

using OrvaneClient::ClientError;

namespace {

constexpr const char* ViewerRole = "viewer";
constexpr const char* MountKey = "orvane-serve-mount";
constexpr const char* LabelKey = "orvane-serve-label";
constexpr const char* ClientKey = "orvane-serve-client";  // a session's client, weakly
// How often expired sessions are ended: the library only marks them, and the timeout's grace is 5 s.
constexpr guint SessionCleanupSeconds = 2;
// How long the stop waits for the cameras' pipelines to wind down (their end of stream sent, the runners
// disposed) before it frees them regardless.
constexpr std::chrono::seconds StopLimit{10};
// How long the stop waits for the end of stream to pass each camera's payloader.
constexpr std::chrono::seconds EndOfStreamLimit{2};
// How long clients told of the end have to leave before their connections are closed.
constexpr std::chrono::seconds LeaveLimit{5};

std::string clientLabel(GstRTSPClient* client) {
    GstRTSPConnection* connection = gst_rtsp_client_get_connection(client);
    if (connection == nullptr) return "?";
    std::string label = gst_rtsp_connection_get_ip(connection);
    GSocket* socket = gst_rtsp_connection_get_read_socket(connection);
    GSocketAddress* remote = socket != nullptr ? g_socket_get_remote_address(socket, nullptr) : nullptr;
    if (remote != nullptr && G_IS_INET_SOCKET_ADDRESS(remote)) {
        const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(remote));
        label = (label.find(':') != std::string::npos ? "[" + label + "]" : label) + ":" + std::to_string(port);
    }
    if (remote != nullptr) g_object_unref(remote);
    return label;
}

const std::string& labelOf(GstRTSPClient* client) {
    static const std::string unknown = "?";
    const auto* label = static_cast<const std::string*>(g_object_get_data(G_OBJECT(client), LabelKey));
    return label != nullptr ? *label : unknown;
}

GstRTSPFilterResult removeClient(GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; }
GstRTSPFilterResult removeSession(GstRTSPSessionPool*, GstRTSPSession*, gpointer) { return GST_RTSP_FILTER_REMOVE; }

gboolean quitLoop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

}  // namespace

struct CameraServer::Mount {
    CameraServer* server;
    ServedCamera camera;
};

bool isLoopbackAddress(const std::string& address) {
    GInetAddress* parsed = g_inet_address_new_from_string(address.c_str());
    if (parsed == nullptr) throw ClientError("--address '" + address + "' is not a numeric IPv4 or IPv6 address");
    const bool loopback = g_inet_address_get_is_loopback(parsed) != FALSE;
    g_object_unref(parsed);
    return loopback;
}

void requireAuthenticationOffLoopback(const std::string& address, const std::vector<Credential>& users) {
    if (!isLoopbackAddress(address) && users.empty()) {
        throw ClientError("listening on " + address +
                          " needs --credentials: off loopback nothing is served without authentication");
    }
}

CameraServer::CameraServer(ServeOptions options)
    : mOptions(std::move(options)), mClients(mOptions.maxClientsPerCamera) {
    requireAuthenticationOffLoopback(mOptions.address, mOptions.users);
    mServer = gst_rtsp_server_new();
    gst_rtsp_server_set_address(mServer, mOptions.address.c_str());
    gst_rtsp_server_set_service(mServer, mOptions.port.c_str());

    const bool tls = !mOptions.certificateFile.empty();
    const bool authenticated = !mOptions.users.empty();
    if (authenticated || tls) {
        GstRTSPAuth* auth = authenticated ? newAuthenticatingAuth() : gst_rtsp_auth_new();
        GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, ViewerRole, nullptr);
        for (const Credential& user : mOptions.users) {
            // Basic sends the password as it is, so it is offered only inside TLS; digest never sends it.
            if (tls) {
                gchar* basic = gst_rtsp_auth_make_basic(user.user.c_str(), user.password.c_str());
                gst_rtsp_auth_add_basic(auth, basic, token);
                g_free(basic);
            }
            gst_rtsp_auth_add_digest(auth, user.user.c_str(), user.password.c_str(), token);
        }
        gst_rtsp_auth_set_supported_methods(auth, tls ? static_cast<GstRTSPAuthMethod>(GST_RTSP_AUTH_BASIC | GST_RTSP_AUTH_DIGEST)
                                                      : GST_RTSP_AUTH_DIGEST);
        // TLS alone (on loopback): everyone who connects is a viewer.
        if (!authenticated) gst_rtsp_auth_set_default_token(auth, token);
        gst_rtsp_token_unref(token);
        if (tls) {
            GError* error = nullptr;
            GTlsCertificate* certificate =
                mOptions.keyFile.empty()
                    ? g_tls_certificate_new_from_file(mOptions.certificateFile.c_str(), &error)
                    : g_tls_certificate_new_from_files(mOptions.certificateFile.c_str(), mOptions.keyFile.c_str(), &error);
            if (certificate == nullptr) {
                const std::string message = error != nullptr ? error->message : "unknown error";
                if (error != nullptr) g_error_free(error);
                g_object_unref(auth);
                throw ClientError("cannot load the TLS certificate '" + mOptions.certificateFile + "': " + message);
            }
            gst_rtsp_auth_set_tls_certificate(auth, certificate);
            g_object_unref(certificate);
        }
        gst_rtsp_server_set_auth(mServer, auth);
        g_object_unref(auth);
    }

    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(mServer);
    for (const ServedCamera& camera : mOptions.cameras) {
        mMounts.push_back(std::make_unique<Mount>(Mount{this, camera}));
        Mount* mount = mMounts.back().get();
        GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(factory, mediaLaunch(camera).c_str());
        // One media for all clients of the camera: prepared (runner connected) for the first, acquiring
        // while any plays, unprepared (runner disposed) when the last has gone; the next client makes a new one.
        gst_rtsp_media_factory_set_shared(factory, TRUE);
        gst_rtsp_media_factory_set_stop_on_disconnect(factory, TRUE);
        // No end of stream when the last client has gone: nobody would receive it. The stop sends one
        // itself while the clients are there (see endStreams).
        gst_rtsp_media_factory_set_eos_shutdown(factory, FALSE);
        // Inside TLS only the interleaved transport is protected: RTP over UDP would leave it.
        if (tls) gst_rtsp_media_factory_set_protocols(factory, GST_RTSP_LOWER_TRANS_TCP);
        if (authenticated || tls) {
            gst_rtsp_media_factory_add_role(factory, ViewerRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN,
                                            TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
        }
        g_object_set_data(G_OBJECT(factory), MountKey, mount);
        g_signal_connect(factory, "media-configure", G_CALLBACK(onMediaConfigure), mount);
        gst_rtsp_mount_points_add_factory(mounts, camera.path.c_str(), factory);  // takes the factory
    }
    g_object_unref(mounts);
    g_signal_connect(mServer, "client-connected", G_CALLBACK(onClientConnected), this);
    // Connected before any client's own handler (each connects at its first session): the session still
    // holds its media when this runs.
    GstRTSPSessionPool* sessions = gst_rtsp_server_get_session_pool(mServer);
    g_signal_connect(sessions, "session-removed", G_CALLBACK(onSessionRemoved), this);
    g_object_unref(sessions);
}

CameraServer::~CameraServer() {
    (void)stop();
    if (mServer == nullptr) return;
    disconnectMounts();
    // The pool may outlive the server in a media's hands.
    GstRTSPSessionPool* sessions = gst_rtsp_server_get_session_pool(mServer);
    g_signal_handlers_disconnect_by_data(sessions, this);
    g_object_unref(sessions);
    // The mounts' factories go with the server; their media are unprepared by now, or freed with them.
    g_object_unref(mServer);
}

unsigned CameraServer::listen() {
    GError* error = nullptr;
    mListening = gst_rtsp_server_create_source(mServer, nullptr, &error);
    if (mListening == nullptr) {
        const std::string message = error != nullptr ? error->message : "unknown error";
        if (error != nullptr) g_error_free(error);
        throw ClientError("cannot listen on " + mOptions.address + " port " + mOptions.port + ": " + message);
    }
    g_source_attach(mListening, nullptr);
    // The library ends no session by itself: a client whose keep-alives stop would keep its place and
    // its camera acquiring for as long as its connection stays open.
    mSessionCleanup = g_timeout_add_seconds(SessionCleanupSeconds, removeExpiredSessions, mServer);
    mPort = static_cast<unsigned>(gst_rtsp_server_get_bound_port(mServer));
    return mPort;
}

std::string CameraServer::baseUrl() const {
    const std::string host = mOptions.address.find(':') != std::string::npos ? "[" + mOptions.address + "]" : mOptions.address;
    return std::string(mOptions.certificateFile.empty() ? "rtsp://" : "rtsps://") + host + ":" + std::to_string(mPort);
}

void CameraServer::disconnectMounts() {
    // The factories and any media still alive (one whose stream did not end, or one a library thread
    // still holds) would call their handlers with a mount freed after this.
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(mServer);
    for (const auto& mount : mMounts) {
        if (GstRTSPMediaFactory* factory = gst_rtsp_mount_points_match(mounts, mount->camera.path.c_str(), nullptr)) {
            g_signal_handlers_disconnect_by_data(factory, mount.get());
            g_object_unref(factory);
        }
    }
    g_object_unref(mounts);
    const std::lock_guard<std::mutex> lock(mMediaMutex);
    for (const auto& weak : mMedia) {
        if (gpointer media = g_weak_ref_get(weak.get())) {
            for (const auto& mount : mMounts) g_signal_handlers_disconnect_by_data(media, mount.get());
            g_object_unref(media);
        }
        g_weak_ref_clear(weak.get());
    }
    mMedia.clear();
}

bool CameraServer::run() {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const guint interrupt = g_unix_signal_add(SIGINT, quitLoop, loop);
    const guint terminate = g_unix_signal_add(SIGTERM, quitLoop, loop);
    g_main_loop_run(loop);
    // The source of the signal that came is gone already; the other one goes now.
    for (const guint source : {interrupt, terminate}) {
        if (GSource* found = g_main_context_find_source_by_id(nullptr, source)) g_source_destroy(found);
    }
    g_main_loop_unref(loop);
    // A second signal during the stop takes its default action, so that a stop that hangs can be ended.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return stop();
}

bool CameraServer::stop() {
    if (mListening == nullptr) return true;
    g_source_destroy(mListening);
    g_source_unref(mListening);
    mListening = nullptr;
    g_source_remove(mSessionCleanup);
    mSessionCleanup = 0;
    endStreams();
    // Every connection left closed and every session ended: each shared media loses its last client and
    // is unprepared, which stops the camera and disposes its runner.
    gst_rtsp_server_client_filter(mServer, removeClient, nullptr);
    GstRTSPSessionPool* sessions = gst_rtsp_server_get_session_pool(mServer);
    gst_rtsp_session_pool_filter(sessions, removeSession, nullptr);
    g_object_unref(sessions);
    const auto deadline = std::chrono::steady_clock::now() + StopLimit;
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(mMediaMutex);
            if (mLiveMedia.empty()) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            logLine("a camera's stream did not end within " + std::to_string(StopLimit.count()) + " s; stopping it regardless");
            return false;
        }
        // The unprepare runs partly in the main context; wait for it there, but wake up to check the limit.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10000);
    }
}

void CameraServer::endStreams() {
    std::vector<GstRTSPMedia*> media;
    {
        const std::lock_guard<std::mutex> lock(mMediaMutex);
        for (GstRTSPMedia* one : mLiveMedia) media.push_back(static_cast<GstRTSPMedia*>(g_object_ref(one)));
    }
    // The end of stream goes out while every client is still there: a client over TCP receives it, one
    // over UDP an RTCP BYE, and each ends as a stream that ended rather than as a connection lost.
    std::atomic<std::size_t> ended{0};
    std::vector<std::pair<GstPad*, gulong>> probes;
    for (GstRTSPMedia* one : media) {
        GstElement* bin = gst_rtsp_media_get_element(one);
        // Only a flowing stream can take its end: while no client plays, the library holds the stream's
        // thread at the payloader (the pipeline is PLAYING all the same), and the source would wait for
        // that thread for ever. Its clients have nothing under way; closing their connections tells them.
        bool blocked = false;
        for (guint index = 0; index < gst_rtsp_media_n_streams(one); ++index) {
            GstRTSPStream* stream = gst_rtsp_media_get_stream(one, index);
            blocked = blocked || (stream != nullptr && gst_rtsp_stream_is_blocking(stream));
        }
        if (blocked) {
            gst_object_unref(bin);
            continue;
        }
        if (GstElement* payloader = gst_bin_get_by_name(GST_BIN(bin), "pay0")) {
            GstPad* pad = gst_element_get_static_pad(payloader, "src");
            const gulong probe = gst_pad_add_probe(
                pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
                [](GstPad*, GstPadProbeInfo* info, gpointer count) {
                    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
                        ++*static_cast<std::atomic<std::size_t>*>(count);
                    }
                    return GST_PAD_PROBE_OK;
                },
                &ended, nullptr);
            probes.emplace_back(pad, probe);
            gst_object_unref(payloader);
            // To the camera's source alone: the bin's other sources receive the clients' RTCP.
            if (GstElement* source = gst_bin_get_by_name(GST_BIN(bin), "src")) {
                gst_element_send_event(source, gst_event_new_eos());
                gst_object_unref(source);
            }
        }
        gst_object_unref(bin);
    }
    const auto deadline = std::chrono::steady_clock::now() + EndOfStreamLimit;
    while (ended < probes.size() && std::chrono::steady_clock::now() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
    }
    // Told, the clients tear down and close their connections by themselves (a client's jitter buffer
    // may hold its stream's end for a while first); those that do not are closed after the limit.
    const auto left = std::chrono::steady_clock::now() + LeaveLimit;
    while (!probes.empty() && mConnections > 0 && std::chrono::steady_clock::now() < left) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
    }
    // The probes hold a pointer to `ended`, and the pipelines outlive this call.
    for (const auto& probe : probes) {
        gst_pad_remove_probe(probe.first, probe.second);
        gst_object_unref(probe.first);
    }
    for (GstRTSPMedia* one : media) g_object_unref(one);
}

void CameraServer::onClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer self) {
    g_object_set_data_full(G_OBJECT(client), LabelKey, new std::string(clientLabel(client)),
                           [](gpointer label) { delete static_cast<std::string*>(label); });
    ++static_cast<CameraServer*>(self)->mConnections;
    g_signal_connect(client, "pre-setup-request", G_CALLBACK(onPreSetup), self);
    g_signal_connect(client, "teardown-request", G_CALLBACK(onTeardown), self);
    g_signal_connect(client, "closed", G_CALLBACK(onClientClosed), self);
    g_signal_connect(client, "new-session", G_CALLBACK(onNewSession), self);
}

void CameraServer::onNewSession(GstRTSPClient* client, GstRTSPSession* session, gpointer self) {
    gst_rtsp_session_set_timeout(session, static_cast<guint>(static_cast<CameraServer*>(self)->mOptions.sessionTimeoutSeconds));
    // Weakly: a client that closed its connection may leave its session behind until it expires.
    auto* weak = new GWeakRef;
    g_weak_ref_init(weak, client);
    g_object_set_data_full(G_OBJECT(session), ClientKey, weak, [](gpointer data) {
        auto* ref = static_cast<GWeakRef*>(data);
        g_weak_ref_clear(ref);
        delete ref;
    });
}

void CameraServer::onSessionRemoved(GstRTSPSessionPool*, GstRTSPSession* session, gpointer self) {
    auto* weak = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(session), ClientKey));
    auto* client = weak != nullptr ? static_cast<GstRTSPClient*>(g_weak_ref_get(weak)) : nullptr;
    // A client that has closed has left every camera already.
    if (client == nullptr) return;
    struct Leaving {
        CameraServer* server;
        GstRTSPClient* client;
    } leaving{static_cast<CameraServer*>(self), client};
    // An expired session's client, still connected, leaves the cameras of the session's media.
    (void)gst_rtsp_session_filter(
        session,
        [](GstRTSPSession*, GstRTSPSessionMedia* media, gpointer data) {
            const auto* away = static_cast<Leaving*>(data);
            const auto* mount =
                static_cast<const Mount*>(g_object_get_data(G_OBJECT(gst_rtsp_session_media_get_media(media)), MountKey));
            if (mount != nullptr) away->server->mClients.leave(away->client, mount->camera.id);
            return GST_RTSP_FILTER_KEEP;
        },
        &leaving);
    g_object_unref(client);
}

gboolean CameraServer::removeExpiredSessions(gpointer server) {
    GstRTSPSessionPool* sessions = gst_rtsp_server_get_session_pool(static_cast<GstRTSPServer*>(server));
    (void)gst_rtsp_session_pool_cleanup(sessions);
    g_object_unref(sessions);
    return G_SOURCE_CONTINUE;
}

const CameraServer::Mount* CameraServer::mountOf(const GstRTSPContext* context) const {
    if (context->uri == nullptr || context->uri->abspath == nullptr) return nullptr;
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(mServer);
    gint matched = 0;
    GstRTSPMediaFactory* factory = gst_rtsp_mount_points_match(mounts, context->uri->abspath, &matched);
    g_object_unref(mounts);
    if (factory == nullptr) return nullptr;
    const auto* mount = static_cast<const Mount*>(g_object_get_data(G_OBJECT(factory), MountKey));
    g_object_unref(factory);
    return mount;
}

GstRTSPStatusCode CameraServer::onPreSetup(GstRTSPClient* client, GstRTSPContext* context, gpointer self) {
    auto* server = static_cast<CameraServer*>(self);
    const Mount* mount = server->mountOf(context);
    // An unknown path is the library's to answer (404).
    if (mount == nullptr) return GST_RTSP_STS_OK;
    return server->mClients.join(client, labelOf(client), mount->camera.id) ? GST_RTSP_STS_OK
                                                                           : GST_RTSP_STS_SERVICE_UNAVAILABLE;
}

void CameraServer::onTeardown(GstRTSPClient* client, GstRTSPContext* context, gpointer self) {
    auto* server = static_cast<CameraServer*>(self);
    if (const Mount* mount = server->mountOf(context)) server->mClients.leave(client, mount->camera.id);
}

void CameraServer::onClientClosed(GstRTSPClient* client, gpointer self) {
    auto* server = static_cast<CameraServer*>(self);
    server->mClients.leaveAll(client);
    --server->mConnections;
}

void CameraServer::onMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data) {
    auto* mount = static_cast<Mount*>(data);
    CameraServer* server = mount->server;
    GstElement* bin = gst_rtsp_media_get_element(media);
    GstElement* source = gst_bin_get_by_name(GST_BIN(bin), "src");
    // A runner name of its own per media: the media of a camera's former clients may still be winding down
    // while a new client's is made.
    const std::string runnerName = server->mOptions.runnerPrefix + "-" + mount->camera.id + "-" +
                                   std::to_string(++server->mRunnerCount);
    configureSource(source, runnerName, server->mOptions.config, mount->camera);
    gst_object_unref(source);
    gst_object_unref(bin);
    g_object_set_data(G_OBJECT(media), MountKey, mount);
    {
        const std::lock_guard<std::mutex> lock(server->mMediaMutex);
        // The entries of media freed since go as each new one comes, so that the list stays short.
        for (auto weak = server->mMedia.begin(); weak != server->mMedia.end();) {
            gpointer alive = g_weak_ref_get(weak->get());
            if (alive != nullptr) {
                g_object_unref(alive);
                ++weak;
            } else {
                g_weak_ref_clear(weak->get());
                weak = server->mMedia.erase(weak);
            }
        }
        server->mMedia.push_back(std::make_unique<GWeakRef>());
        g_weak_ref_init(server->mMedia.back().get(), media);
    }
    g_signal_connect(media, "prepared", G_CALLBACK(onMediaPrepared), mount);
    g_signal_connect(media, "unprepared", G_CALLBACK(onMediaUnprepared), mount);
}

void CameraServer::onMediaPrepared(GstRTSPMedia* media, gpointer data) {
    auto* mount = static_cast<Mount*>(data);
    {
        const std::lock_guard<std::mutex> lock(mount->server->mMediaMutex);
        mount->server->mLiveMedia.insert(media);
    }
    logLine("camera '" + mount->camera.id + "' opened for its first client (" + encodingName(mount->camera.encoding) + ")");
}

void CameraServer::onMediaUnprepared(GstRTSPMedia* media, gpointer data) {
    auto* mount = static_cast<Mount*>(data);
    {
        const std::lock_guard<std::mutex> lock(mount->server->mMediaMutex);
        if (mount->server->mLiveMedia.erase(media) == 0) return;
    }
    logLine("camera '" + mount->camera.id + "' closed after its last client");
}

}  // namespace OrvaneServe
