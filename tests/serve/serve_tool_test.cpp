// The serve tool end to end on loopback: each test starts its own server on a free port and receives its
// streams with rtspsrc in this process (or gst-launch-1.0 where a client must be killed), checking the
// virtual camera's ramp frame by frame, the sharing of one acquisition, access control and the stop.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pipeline_harness.h"
#include "server_process.h"

namespace {

using namespace std::chrono_literals;
using OrvaneGstTest::Frame;
using OrvaneGstTest::Pipeline;
using OrvaneGstTest::Watchdog;
using OrvaneServeTest::ServerProcess;

// Small frames at a brisk rate: a few packets a frame, so that nothing on loopback is lost.
const std::string GreyCamera =
    R"({"cameras":[{"id":"ramp","width":64,"height":48,"channels":1,"bitDepth":8,"frameRate":50}]})";

/// Returns a client of `url` that hands grey frames to appsink "sink": raw video back to GRAY8 (the
/// server sends grey as the Y plane of I420), or VP8 decoded.
std::string clientLaunch(const std::string& url, const std::string& options, bool vp8 = false,
                         const char* format = "GRAY8") {
    return "rtspsrc name=rtsp location=" + url + " latency=2000 " + options + (vp8 ? " ! rtpvp8depay ! vp8dec" : " ! rtpvrawdepay") +
           " ! videoconvert ! video/x-raw,format=" + format + " ! appsink name=sink sync=false wait-on-eos=false";
}

/// Takes the next frame of `client` and checks it sample by sample against the 8-bit ramp; returns its
/// frame number modulo 256, which the ramp's first sample (3n mod 256) gives, or nothing after a failure.
std::optional<int> nextRampFrame(Pipeline& client) {
    std::optional<Frame> frame = client.pullFrame("sink", 10s);
    if (!frame) {
        ADD_FAILURE() << "no frame within 10 s: " << client.firstError(0ms);
        return std::nullopt;
    }
    if (frame->bytes.empty()) {
        ADD_FAILURE() << "an empty frame";
        return std::nullopt;
    }
    frame->offset = static_cast<guint64>((frame->bytes[0] * 171) % 256);  // 171 = 3^-1 mod 256
    const std::string mismatch = OrvaneGstTest::rampMismatch(*frame, 8);
    if (!mismatch.empty()) {
        ADD_FAILURE() << "not the ramp: " << mismatch;
        return std::nullopt;
    }
    return static_cast<int>(frame->offset);
}

// A live source drops the frames its pipeline is too busy to take (a loaded machine's server, or a
// client too late for its latency), so a stream is checked for order, not for every number: the frames
// after one may skip at most this many. A repeated frame, a step back or a restarted acquisition (the
// ramp back at frame 0) is still a fault.
constexpr int MaxSkippedFrames = 25;

/// Returns how many frames after `previous` frame number `number` comes, modulo 256.
int framesAfter(int previous, int number) { return (number - previous + 256) % 256; }

/// Checks that the next `count` frames of `client` are ramp frames in the camera's order, following
/// `previous` when given; returns the last number.
std::optional<int> rampFramesInOrder(Pipeline& client, int count, std::optional<int> previous = std::nullopt) {
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const std::optional<int> number = nextRampFrame(client);
        if (!number) return std::nullopt;
        if (previous && (framesAfter(*previous, *number) == 0 || framesAfter(*previous, *number) > MaxSkippedFrames + 1)) {
            ADD_FAILURE() << "frame " << *number << " after frame " << *previous;
            return std::nullopt;
        }
        previous = number;
    }
    return previous;
}

void play(Pipeline& client) { ASSERT_NE(client.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE); }

/// Plays `client` and lets its first frame go: a client that joins a stream while a frame is on its way
/// receives that frame in part (the depayloader hands on the rows that came). Returns false when no
/// frame came.
bool join(Pipeline& client) {
    if (client.setState(GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
    if (client.pullFrame("sink", 10s)) return true;
    ADD_FAILURE() << "no frame within 10 s: " << client.firstError(0ms);
    return false;
}

/// Returns the text and debug text of the first error `client` posts within `limit`.
std::string errorOf(Pipeline& client, std::chrono::milliseconds limit) {
    GstMessage* message = client.waitErrorOrEos(limit);
    if (message == nullptr) return "no error";
    std::string text = "end of stream";
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        text = std::string(error != nullptr ? error->message : "") + " / " + (debug != nullptr ? debug : "");
        if (error != nullptr) g_error_free(error);
        g_free(debug);
    }
    gst_message_unref(message);
    return text;
}

/// Returns "HOST" and PORT of "rtsp://HOST:PORT/...".
std::pair<std::string, int> hostAndPort(const std::string& url) {
    const std::size_t start = url.find("://") + 3;
    const std::size_t colon = url.find(':', start);
    const std::size_t slash = url.find('/', colon);
    return {url.substr(start, colon - start), std::stoi(url.substr(colon + 1, slash - colon - 1))};
}

/// Sends one RTSP request for `url` over a plain connection and returns the response's head (status
/// line and headers).
std::string rawRequest(const std::string& method, const std::string& url, const std::string& headers = {}) {
    const auto [host, port] = hostAndPort(url);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    std::string response;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = method + " " + url + " RTSP/1.0\r\nCSeq: 1\r\n" + headers + "\r\n";
        (void)!write(fd, request.data(), request.size());
        timeval timeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char block[1024];
        while (response.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = read(fd, block, sizeof block);
            if (got <= 0) break;
            response.append(block, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    return response.substr(0, response.find("\r\n\r\n"));
}

/// An RTSP connection that describes and sets up `url`'s stream with `transport` (interleaved in the
/// connection unless told) and plays it only when asked; it sends nothing else, no keep-alive and no
/// RTCP, and is closed on destruction. `status()` is the SETUP's status line.
class RawClient {
public:
    explicit RawClient(const std::string& url, const std::string& transport = "RTP/AVP/TCP;unicast;interleaved=0-1")
        : mUrl(url) {
        const auto [host, port] = hostAndPort(url);
        mFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        if (connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        timeval timeout{10, 0};
        setsockopt(mFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        (void)exchange("DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n");
        const std::string response =
            exchange("SETUP " + url + "/stream=0 RTSP/1.0\r\nCSeq: 2\r\nTransport: " + transport + "\r\n\r\n");
        mStatus = response.substr(0, response.find("\r\n"));
        const std::size_t session = response.find("Session: ");
        if (session != std::string::npos) {
            mSession = response.substr(session + 9, response.find_first_of(";\r", session) - session - 9);
        }
    }
    ~RawClient() {
        if (mFd >= 0) close(mFd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    [[nodiscard]] const std::string& status() const noexcept { return mStatus; }
    /// Plays the stream set up; returns the PLAY's status line.
    std::string play() {
        const std::string response =
            exchange("PLAY " + mUrl + " RTSP/1.0\r\nCSeq: 3\r\nSession: " + mSession + "\r\n\r\n");
        return response.substr(0, response.find("\r\n"));
    }

private:
    /// Sends `request` and returns the response's head and whatever body came with it.
    std::string exchange(const std::string& request) {
        (void)!write(mFd, request.data(), request.size());
        std::string response;
        char block[4096];
        while (response.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = read(mFd, block, sizeof block);
            if (got <= 0) break;
            response.append(block, static_cast<std::size_t>(got));
        }
        const std::size_t length = response.find("Content-Length: ");
        if (length != std::string::npos) {
            const std::size_t body = response.find("\r\n\r\n") + 4;
            const std::size_t want = body + std::stoul(response.substr(length + 16));
            while (response.size() < want) {
                const ssize_t got = read(mFd, block, sizeof block);
                if (got <= 0) break;
                response.append(block, static_cast<std::size_t>(got));
            }
        }
        return response;
    }

    std::string mUrl;
    int mFd = -1;
    std::string mStatus;
    std::string mSession;
};

/// A file that only its owner may read, removed on destruction.
class PrivateFile {
public:
    explicit PrivateFile(const std::string& content, mode_t mode = 0600) {
        char pattern[] = "/tmp/orvane_serve_file_XXXXXX";
        const int fd = mkstemp(pattern);
        mPath = pattern;
        (void)!write(fd, content.data(), content.size());
        fchmod(fd, mode);
        close(fd);
    }
    ~PrivateFile() { unlink(mPath.c_str()); }
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    [[nodiscard]] const std::string& path() const noexcept { return mPath; }

private:
    std::string mPath;
};

TEST(ServeTool, ClientsOfOneCameraShareOneAcquisitionWhichStopsWithTheLast) {
    Watchdog watchdog(120s, "shared acquisition");
    OrvaneGstTest::initGStreamer();
    ServerProcess server({"--config-text", GreyCamera});
    const std::vector<std::string> urls = server.urls(1, 20s);
    ASSERT_EQ(urls.size(), 1u) << server.errorText();
    EXPECT_EQ(urls[0].substr(0, 17), "rtsp://127.0.0.1:");
    EXPECT_EQ(urls[0].substr(urls[0].rfind('/')), "/ramp");

    // Two clients, one over TCP and one over UDP, each checking every frame it gets.
    Pipeline first(clientLaunch(urls[0], "protocols=tcp"));
    Pipeline second(clientLaunch(urls[0], "protocols=udp"));
    ASSERT_TRUE(join(first));
    ASSERT_TRUE(join(second));
    std::optional<int> firstAt = rampFramesInOrder(first, 25);
    ASSERT_TRUE(firstAt);
    ASSERT_TRUE(rampFramesInOrder(second, 25));

    // A third joins late: it sees the frames the others see, not a new acquisition's first frames.
    Pipeline late(clientLaunch(urls[0], "protocols=tcp"));
    ASSERT_TRUE(join(late));
    const std::optional<int> lateFirst = nextRampFrame(late);
    ASSERT_TRUE(lateFirst);
    bool met = false;
    for (int i = 0; i < 150 && !met; ++i) {
        const int previous = *firstAt;
        firstAt = rampFramesInOrder(first, 1, firstAt);
        ASSERT_TRUE(firstAt);
        // Met when the first client's stream passes the late client's first frame, taken or dropped.
        const int toLateFirst = framesAfter(previous, *lateFirst);
        met = toLateFirst != 0 && toLateFirst <= framesAfter(previous, *firstAt);
    }
    EXPECT_TRUE(met) << "the late client's first frame " << *lateFirst << " never came to the first client";
    ASSERT_TRUE(rampFramesInOrder(late, 10, lateFirst));
    EXPECT_EQ(server.errorCount("opened for its first client"), 1u) << server.errorText();
    EXPECT_EQ(server.errorCount("joined camera 'ramp'"), 3u) << server.errorText();
    EXPECT_EQ(server.errorCount("(3 of 8 clients)"), 1u) << server.errorText();

    // The last client gone, the camera stops; the next client starts a new acquisition from its first frames.
    EXPECT_EQ(first.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    EXPECT_EQ(second.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    EXPECT_EQ(server.errorCount("closed after its last client"), 0u);
    EXPECT_EQ(late.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    ASSERT_TRUE(server.waitForError("closed after its last client", 10s)) << server.errorText();
    EXPECT_EQ(server.errorCount("left camera 'ramp'"), 3u) << server.errorText();
    Pipeline next(clientLaunch(urls[0], "protocols=tcp"));
    play(next);
    // Its first frame is whole: the stream starts with it.
    const std::optional<int> restarted = nextRampFrame(next);
    ASSERT_TRUE(restarted);
    EXPECT_LT(*restarted, 20) << "a new acquisition starts at frame 0";
    EXPECT_EQ(server.errorCount("opened for its first client"), 2u) << server.errorText();
}

TEST(ServeTool, AClientKilledMidStreamLeavesTheOthersStreaming) {
    Watchdog watchdog(90s, "killed client");
    OrvaneGstTest::initGStreamer();
    ServerProcess server({"--config-text", GreyCamera});
    const std::vector<std::string> urls = server.urls(1, 20s);
    ASSERT_EQ(urls.size(), 1u) << server.errorText();
    Pipeline staying(clientLaunch(urls[0], "protocols=tcp"));
    ASSERT_TRUE(join(staying));
    std::optional<int> at = rampFramesInOrder(staying, 10);
    ASSERT_TRUE(at);

    // A client in a process of its own, over UDP, killed without a word to the server.
    int exitCode = 0;
    const std::string pid = OrvaneServeTest::runShell(
        "gst-launch-1.0 -q rtspsrc location=" + urls[0] + " ! rtpvrawdepay ! fakesink >/dev/null 2>&1 & echo $!", exitCode);
    ASSERT_EQ(exitCode, 0);
    ASSERT_TRUE(server.waitForError("joined camera 'ramp'", 20s, 2)) << server.errorText();
    at = rampFramesInOrder(staying, 10, at);
    ASSERT_TRUE(at);
    ASSERT_EQ(kill(std::stoi(pid), SIGKILL), 0);
    ASSERT_TRUE(server.waitForError("left camera 'ramp' (1 of 8 clients)", 20s)) << server.errorText();

    // The stream goes on in order for the one that stayed; the camera never stopped.
    ASSERT_TRUE(rampFramesInOrder(staying, 50, at));
    EXPECT_EQ(server.errorCount("closed after its last client"), 0u) << server.errorText();
    EXPECT_EQ(server.errorCount("opened for its first client"), 1u) << server.errorText();
}

TEST(ServeTool, RgbSamplesArriveAsTheCameraGivesThem) {
    Watchdog watchdog(60s, "RGB camera");
    OrvaneGstTest::initGStreamer();
    ServerProcess server(
        {"--config-text", R"({"cameras":[{"id":"rgb","width":33,"height":9,"channels":3,"bitDepth":8,"frameRate":50}]})"});
    const std::vector<std::string> urls = server.urls(1, 20s);
    ASSERT_EQ(urls.size(), 1u) << server.errorText();
    Pipeline client("rtspsrc location=" + urls[0] + " protocols=tcp latency=2000 ! rtpvrawdepay ! appsink name=sink sync=false");
    play(client);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        std::optional<Frame> frame = client.pullFrame("sink", 10s);
        ASSERT_TRUE(frame) << client.firstError(0ms);
        ASSERT_EQ(GST_VIDEO_INFO_FORMAT(&frame->info), GST_VIDEO_FORMAT_RGB);
        frame->offset = static_cast<guint64>((frame->bytes[0] * 171) % 256);
        EXPECT_EQ(OrvaneGstTest::rampMismatch(*frame, 8), "");
    }
}

TEST(ServeTool, Vp8StreamDecodesBackToTheRamp) {
    Watchdog watchdog(60s, "VP8");
    OrvaneGstTest::initGStreamer();
    ServerProcess server({"--config-text",
                          R"({"cameras":[{"id":"ramp","width":128,"height":96,"channels":1,"bitDepth":8,"frameRate":30}]})",
                          "--encoding", "vp8"});
    const std::vector<std::string> urls = server.urls(1, 20s);
    ASSERT_EQ(urls.size(), 1u) << server.errorText();
    Pipeline client(clientLaunch(urls[0], "protocols=tcp", true));
    play(client);
    int previous = -1;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        std::optional<Frame> frame = client.pullFrame("sink", 10s);
        ASSERT_TRUE(frame) << client.firstError(0ms);
        const GstVideoInfo& info = frame->info;
        ASSERT_EQ(GST_VIDEO_INFO_WIDTH(&info), 128);
        ASSERT_EQ(GST_VIDEO_INFO_HEIGHT(&info), 96);
        // Lossy: the frame is the ramp frame it is closest to, and close to it (the ramp's wrap from 255
        // to 0 is the hardest edge there is for a video codec).
        const std::size_t stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        double best = 1e9;
        int bestNumber = -1;
        for (int n = 0; n < 256; ++n) {
            double error = 0;
            for (std::uint32_t y = 0; y < 96; ++y) {
                for (std::uint32_t x = 0; x < 128; ++x) {
                    const int want = static_cast<int>(OrvaneGstTest::rampSample(x, y, 0, static_cast<std::uint64_t>(n), 8));
                    error += std::abs(static_cast<int>(frame->bytes[y * stride + x]) - want);
                }
            }
            error /= 128.0 * 96.0;
            if (error < best) {
                best = error;
                bestNumber = n;
            }
        }
        EXPECT_LT(best, 12.0) << "frame " << bestNumber;
        if (previous >= 0) {
            EXPECT_NE(bestNumber, previous) << "the picture does not move";
        }
        previous = bestNumber;
    }
    EXPECT_EQ(server.errorCount("opened for its first client (vp8)"), 1u) << server.errorText();
}

TEST(ServeTool, AClientOverTheBoundIsRefusedUntilOneLeaves) {
    Watchdog watchdog(60s, "client bound");
    OrvaneGstTest::initGStreamer();
    ServerProcess server({"--config-text", GreyCamera, "--max-clients", "1"});
    const std::vector<std::string> urls = server.urls(1, 20s);
    ASSERT_EQ(urls.size(), 1u) << server.errorText();
    auto admitted = std::make_unique<Pipeline>(clientLaunch(urls[0], "protocols=tcp"));
    ASSERT_TRUE(join(*admitted));
    ASSERT_TRUE(rampFramesInOrder(*admitted, 5));
    Pipeline refused(clientLaunch(urls[0], "protocols=tcp"));
    play(refused);
    EXPECT_NE(errorOf(refused, 10s).find("(503)"), std::string::npos);
    EXPECT_EQ(server.errorCount("refused for camera 'ramp': it has 1 of 1 client already"), 1u) << server.errorText();
    ASSERT_TRUE(rampFramesInOrder(*admitted, 5));

    admitted.reset();
    ASSERT_TRUE(server.waitForError("left camera 'ramp'", 10s)) << server.errorText();
    Pipeline next(clientLaunch(urls[0], "protocols=tcp"));
    ASSERT_TRUE(join(next));
    EXPECT_TRUE(rampFramesInOrder(next, 5));
}

TEST(ServeTool, AClientWhoseKeepAlivesStopLeavesWhenItsSessionExpires) {
    Watchdog watchdog(60s, "session expiry");
    ServerProcess server({"--config-text", GreyCamera, "--max-clients", "1", "--session-timeout", "1"});
    const std::vector<std::string> urls = server.urls(1, 20s);
    ASSERT_EQ(urls.size(), 1u) << server.errorText();
    // RTP to a UDP port pair of the test's that it never reads; with no RTCP coming back and no request,
    // nothing keeps the session alive, while the connection stays open.
    const int rtp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(bind(rtp, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(rtp, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    RawClient silent(urls[0], "RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" + std::to_string(port + 1));
    ASSERT_EQ(silent.status(), "RTSP/1.0 200 OK");
    ASSERT_EQ(silent.play(), "RTSP/1.0 200 OK");
    ASSERT_TRUE(server.waitForError("opened for its first client", 10s)) << server.errorText();
    // Its place is taken while the session lives.
    EXPECT_EQ(RawClient(urls[0]).status(), "RTSP/1.0 503 Service Unavailable");

    // The library's grace of 5 s after the timeout, and the server's cleanup every 2 s.
    EXPECT_TRUE(server.waitForError("left camera 'ramp' (0 of 1 client)", 15s)) << server.errorText();
    EXPECT_TRUE(server.waitForError("closed after its last client", 10s)) << server.errorText();
    EXPECT_EQ(RawClient(urls[0]).status(), "RTSP/1.0 200 OK");
    close(rtp);
    server.signal(SIGINT);
    EXPECT_EQ(server.finish(30s), 0) << server.errorText();
}

/// Where the users come from: a file, standard input or an environment variable.
enum class UserSource { File, StandardInput, Environment };

class ServeAccess : public testing::TestWithParam<UserSource> {};

TEST_P(ServeAccess, WrongOrMissingCredentialsGet401AndUnknownPaths404) {
    Watchdog watchdog(90s, "access");
    OrvaneGstTest::initGStreamer();
    const std::string users = "# viewers\nalice:s3cr:t pass\nbob:other\n";
    PrivateFile file(users);
    std::vector<std::string> args{"--config-text", GreyCamera, "--address", "127.0.0.2"};
    std::string input;
    switch (GetParam()) {
    case UserSource::File: args.insert(args.end(), {"--credentials", file.path()}); break;
    case UserSource::StandardInput:
        args.insert(args.end(), {"--credentials", "-"});
        input = users;
        break;
    case UserSource::Environment:
        setenv("ORVANE_SERVE_TEST_USERS", users.c_str(), 1);
        args.insert(args.end(), {"--credentials", "env:ORVANE_SERVE_TEST_USERS"});
        break;
    }
    ServerProcess server(args, input);
    if (GetParam() == UserSource::Environment) unsetenv("ORVANE_SERVE_TEST_USERS");
    const std::vector<std::string> urls = server.urls(1, 20s);
    ASSERT_EQ(urls.size(), 1u) << server.errorText();
    ASSERT_EQ(urls[0].substr(0, 17), "rtsp://127.0.0.2:");
    const std::string base = urls[0].substr(0, urls[0].rfind('/'));

    // Without credentials every request is challenged, a path that does not exist as well: nothing
    // tells an unknown client which paths there are. The challenge is digest only: basic would send the
    // password as it is over a plain connection.
    for (const std::string& path : {std::string("/ramp"), std::string("/nothing")}) {
        SCOPED_TRACE(path);
        const std::string response = rawRequest("DESCRIBE", base + path);
        EXPECT_EQ(response.substr(0, 24), "RTSP/1.0 401 Unauthorize") << response;
        EXPECT_NE(response.find("WWW-Authenticate: Digest"), std::string::npos) << response;
        EXPECT_EQ(response.find("Basic"), std::string::npos) << response;
    }
    EXPECT_EQ(rawRequest("DESCRIBE", base + "/ramp", "Authorization: Basic YWxpY2U6czNjcjp0IHBhc3M=\r\n").substr(0, 12),
              "RTSP/1.0 401");

    struct Case {
        const char* what;
        const char* path;
        const char* user;  // null: no credentials
        const char* password;
        const char* expected;  // a status in the client's error, or "" for frames
    };
    const Case cases[] = {
        {"no credentials", "/ramp", nullptr, nullptr, "(401)"},
        {"a wrong password", "/ramp", "alice", "wrong", "(401)"},
        {"an unknown user", "/ramp", "carol", "other", "(401)"},
        {"one user's password for another", "/ramp", "alice", "other", "(401)"},
        {"an unknown path", "/nothing", "bob", "other", "(404)"},
        {"the second user", "/ramp", "bob", "other", ""},
        {"a password with a colon and a space", "/ramp", "alice", "s3cr:t pass", ""},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        Pipeline client(clientLaunch(base + one.path, "protocols=tcp"));
        if (one.user != nullptr) g_object_set(client.element("rtsp"), "user-id", one.user, "user-pw", one.password, nullptr);
        play(client);
        if (std::string(one.expected).empty()) {
            EXPECT_TRUE(join(client) && rampFramesInOrder(client, 3));
        } else {
            EXPECT_NE(errorOf(client, 10s).find(one.expected), std::string::npos);
        }
    }
    EXPECT_EQ(server.errorCount("joined camera 'ramp'"), 2u) << server.errorText();
    EXPECT_EQ(server.errorText().find("s3cr:t"), std::string::npos) << "a password in the server's output";
}

INSTANTIATE_TEST_SUITE_P(Sources, ServeAccess,
                         testing::Values(UserSource::File, UserSource::StandardInput, UserSource::Environment),
                         [](const testing::TestParamInfo<UserSource>& info) {
                             return info.param == UserSource::File            ? std::string("File")
                                    : info.param == UserSource::StandardInput ? std::string("StandardInput")
                                                                              : std::string("Environment");
                         });

class ServeInterrupt : public testing::TestWithParam<int> {};

TEST_P(ServeInterrupt, EndsEveryClientsStreamDisposesTheRunnersAndExitsZero) {
    Watchdog watchdog(90s, "interrupt");
    OrvaneGstTest::initGStreamer();
    ServerProcess server({"--config-text",
                          R"({"cameras":[{"id":"a","width":64,"height":48,"channels":1,"bitDepth":8,"frameRate":50},)"
                          R"({"id":"b","width":64,"height":48,"channels":1,"bitDepth":8,"frameRate":50}]})",
                          "--encoding", "b=vp8"});
    const std::vector<std::string> urls = server.urls(2, 20s);
    ASSERT_EQ(urls.size(), 2u) << server.errorText();
    Pipeline overTcp(clientLaunch(urls[0], "protocols=tcp"));
    Pipeline overUdp(clientLaunch(urls[0], "protocols=udp"));
    Pipeline encoded(clientLaunch(urls[1], "protocols=udp", true));
    for (Pipeline* client : {&overTcp, &overUdp, &encoded}) ASSERT_TRUE(join(*client));
    ASSERT_TRUE(rampFramesInOrder(overTcp, 5));
    ASSERT_TRUE(rampFramesInOrder(overUdp, 5));

    server.signal(GetParam());
    // Every client is told: its stream ends (over TCP the end itself, over UDP an RTCP BYE), rather
    // than failing as a connection lost.
    for (Pipeline* client : {&overTcp, &overUdp, &encoded}) {
        EXPECT_EQ(errorOf(*client, 15s), "end of stream");
        client->setState(GST_STATE_NULL);
    }
    EXPECT_EQ(server.finish(20s), 0) << server.errorText();
    EXPECT_EQ(server.errorCount("left camera"), 3u) << server.errorText();
    EXPECT_EQ(server.errorCount("closed after its last client"), 2u) << server.errorText();
    EXPECT_EQ(server.errorCount("stopped: every client told, every camera's runner disposed"), 1u) << server.errorText();
    EXPECT_EQ(server.errorCount("did not end"), 0u) << server.errorText();
}

INSTANTIATE_TEST_SUITE_P(Signals, ServeInterrupt, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

TEST(ServeTool, AStopEndsWhenAToldClientNeverLeaves) {
    Watchdog watchdog(60s, "stuck client");
    ServerProcess server({"--config-text", GreyCamera});
    const std::vector<std::string> urls = server.urls(1, 20s);
    ASSERT_EQ(urls.size(), 1u) << server.errorText();
    int exitCode = 0;
    const std::string pid = OrvaneServeTest::runShell(
        "gst-launch-1.0 -q rtspsrc location=" + urls[0] + " protocols=tcp ! rtpvrawdepay ! fakesink >/dev/null 2>&1 & echo $!",
        exitCode);
    ASSERT_EQ(exitCode, 0);
    ASSERT_TRUE(server.waitForError("joined camera 'ramp'", 20s)) << server.errorText();
    // Stopped, the client reads nothing and never tears down: the server closes its connection after
    // giving it its time, and the camera stops all the same.
    ASSERT_EQ(kill(std::stoi(pid), SIGSTOP), 0);
    server.signal(SIGINT);
    const int status = server.finish(30s);
    kill(std::stoi(pid), SIGKILL);
    EXPECT_EQ(status, 0) << server.errorText();
    EXPECT_EQ(server.errorCount("closed after its last client"), 1u) << server.errorText();
    EXPECT_EQ(server.errorCount("stopped: every client told, every camera's runner disposed"), 1u) << server.errorText();
}

TEST(ServeTool, AStopEndsWhenAClientSetUpAStreamAndNeverPlayedIt) {
    Watchdog watchdog(60s, "client that never plays");
    ServerProcess server({"--config-text", GreyCamera});
    const std::vector<std::string> urls = server.urls(1, 20s);
    ASSERT_EQ(urls.size(), 1u) << server.errorText();
    // The library holds a stream nobody plays at its payloader; the stop must not wait for it.
    RawClient client(urls[0]);
    ASSERT_EQ(client.status(), "RTSP/1.0 200 OK");
    ASSERT_TRUE(server.waitForError("joined camera 'ramp'", 10s)) << server.errorText();
    server.signal(SIGINT);
    EXPECT_EQ(server.finish(30s), 0) << server.errorText();
    EXPECT_EQ(server.errorCount("closed after its last client"), 1u) << server.errorText();
    EXPECT_EQ(server.errorCount("stopped: every client told, every camera's runner disposed"), 1u) << server.errorText();
}

TEST(ServeTool, RtspsCarriesTheStreamInsideTlsWithTheGivenCertificate) {
    Watchdog watchdog(90s, "TLS");
    OrvaneGstTest::initGStreamer();
    char folderPattern[] = "/tmp/orvane_serve_tls_XXXXXX";
    ASSERT_NE(mkdtemp(folderPattern), nullptr);
    const std::string folder = folderPattern;
    int exitCode = 0;
    const std::string made = OrvaneServeTest::runShell(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
        "-keyout " + folder + "/key.pem -out " + folder + "/cert.pem 2>&1", exitCode);
    ASSERT_EQ(exitCode, 0) << made;
    ServerProcess server({"--config-text", GreyCamera, "--tls-cert", folder + "/cert.pem", "--tls-key", folder + "/key.pem"});
    const std::vector<std::string> urls = server.urls(1, 20s);
    ASSERT_EQ(urls.size(), 1u) << server.errorText();
    ASSERT_EQ(urls[0].substr(0, 8), "rtsps://");

    // The client trusts this certificate alone, and checks it names the address.
    Pipeline client(clientLaunch(urls[0], ""));
    GError* error = nullptr;
    GTlsDatabase* trusted = g_tls_file_database_new((folder + "/cert.pem").c_str(), &error);
    ASSERT_NE(trusted, nullptr) << (error != nullptr ? error->message : "");
    g_object_set(client.element("rtsp"), "tls-database", trusted, nullptr);
    g_object_unref(trusted);
    ASSERT_TRUE(join(client));
    // Which frames come is the sharing tests' concern; here, that they come whole through TLS. A frame
    // may miss the client's latency when encryption runs on a loaded machine (seen under the sanitizers).
    EXPECT_TRUE(rampFramesInOrder(client, 10));

    // A client that does not speak TLS gets nothing.
    const std::string plain = "rtsp://" + urls[0].substr(8);
    Pipeline plainClient(clientLaunch(plain, "protocols=tcp"));
    play(plainClient);
    EXPECT_NE(errorOf(plainClient, 15s), "end of stream");
    EXPECT_EQ(server.errorCount("joined camera 'ramp'"), 1u) << server.errorText();
    client.setState(GST_STATE_NULL);
    plainClient.setState(GST_STATE_NULL);
    OrvaneServeTest::runShell("rm -rf " + folder, exitCode);
}

/// A folder of its own under /tmp, removed with what it holds.
class TemporaryFolder {
public:
    TemporaryFolder() {
        char pattern[] = "/tmp/orvane_serve_folder_XXXXXX";
        if (mkdtemp(pattern) != nullptr) mPath = pattern;
    }
    ~TemporaryFolder() {
        if (mPath.empty()) return;
        int exitCode = 0;
        (void)OrvaneServeTest::runShell("rm -rf '" + mPath + "'", exitCode);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    [[nodiscard]] const std::string& path() const noexcept { return mPath; }

private:
    std::string mPath;
};

/// Returns `text` with every "{folder}" replaced by `folder`.
std::string inFolder(std::string text, const std::string& folder) {
    const std::string mark = "{folder}";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + folder.size())) {
        text.replace(at, mark.size(), folder);
    }
    return text;
}

void writeFile(const std::string& path, const std::string& content) { std::ofstream(path) << content; }

struct BadStart {
    const char* what;
    std::vector<std::string> args;  // "{folder}" is the case's own temporary folder
    int exitCode;
    const char* error;  // part of the one error line, "{folder}" as in `args`
    void (*prepare)(const std::string& folder) = nullptr;  // puts the case's files in its folder
};

void PrintTo(const BadStart& bad, std::ostream* out) { *out << bad.what; }

class ServeBadStart : public testing::TestWithParam<BadStart> {};

TEST_P(ServeBadStart, EndsWithOneErrorLineAndOpensNoCamera) {
    const BadStart& bad = GetParam();
    const TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    if (bad.prepare != nullptr) bad.prepare(folder.path());
    std::vector<std::string> args;
    for (const std::string& arg : bad.args) args.push_back(inFolder(arg, folder.path()));
    ServerProcess server(args);
    EXPECT_EQ(server.finish(30s), bad.exitCode);
    const std::string text = server.errorText();
    EXPECT_EQ(server.errorCount("orvane_serve: error: "), 1u) << text;
    EXPECT_NE(text.find(inFolder(bad.error, folder.path())), std::string::npos) << text;
    EXPECT_EQ(server.urls(1, 0ms).size(), 0u);
    EXPECT_EQ(text.find("opened"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServeBadStart,
    testing::Values(
        BadStart{"AnyAddressWithoutUsers", {"--address", "0.0.0.0"}, 1,
                 "listening on 0.0.0.0 needs --credentials: off loopback nothing is served without authentication"},
        BadStart{"HostName", {"--address", "localhost"}, 1, "--address 'localhost' is not a numeric IPv4 or IPv6 address"},
        BadStart{"RunnersReason", {"--config-text", R"({"cameras": 5})"}, 1,
                 "connectOrvane of runner 'orvane_serve' failed: key 'cameras': expected an array"},
        BadStart{"InvalidJsonInAFile", {"--config", "{folder}/cameras.json"}, 1,
                 "invalid JSON in configuration file '{folder}/cameras.json' at line 1, column",
                 [](const std::string& folder) { writeFile(folder + "/cameras.json", R"({"cameras": [})"); }},
        BadStart{"UnknownCamera", {"--camera", "nope"}, 1, "unknown camera 'nope' (the runner has: cam0, cam1)"},
        BadStart{"UnknownEncoding", {"--encoding", "h264"}, 1, "--encoding 'h264': expected raw or vp8"},
        BadStart{"EncodingOfUnknownCamera", {"--encoding", "nope=vp8"}, 1, "unknown camera 'nope'"},
        BadStart{"KeyWithoutCertificate", {"--tls-key", "key.pem"}, 2, "--tls-key requires --tls-cert"},
        BadStart{"MissingCertificate", {"--tls-cert", "/nonexistent/cert.pem"}, 1,
                 "cannot load the TLS certificate '/nonexistent/cert.pem'"},
        BadStart{"UnsetVariable", {"--credentials", "env:ORVANE_SERVE_TEST_NOT_SET"}, 1,
                 "environment variable 'ORVANE_SERVE_TEST_NOT_SET' is not set"},
        BadStart{"CredentialsFromAFifo", {"--credentials", "{folder}/users"}, 1,
                 "cannot read credentials file '{folder}/users': not a regular file",
                 [](const std::string& folder) { ASSERT_EQ(mkfifo((folder + "/users").c_str(), 0600), 0); }},
        BadStart{"NoUserOnStandardInput", {"--credentials", "-"}, 1, "standard input names no user"},
        BadStart{"PasswordOnTheCommandLine", {"--password", "secret"}, 2, "--password"},
        BadStart{"CameraWithoutCaps",
                 {"--config-text", R"({"cameras":[{"id":"deep","width":8,"height":8,"channels":3,"bitDepth":16}]})"}, 1,
                 "camera 'deep' cannot be served: camera 'deep' gives frames of 8x8 with 3 channels of 16 bits, which have no caps"}),
    [](const testing::TestParamInfo<BadStart>& info) { return std::string(info.param.what); });

TEST(ServeTool, CredentialsOthersCanReadAreRefused) {
    PrivateFile file("alice:secret\n", 0644);
    ServerProcess server({"--credentials", file.path()});
    EXPECT_EQ(server.finish(30s), 1);
    EXPECT_NE(server.errorText().find("may be read by others; make it the owner's only (chmod 600)"), std::string::npos)
        << server.errorText();
}

TEST(ServeTool, APortInUseIsAnErrorWithTheSystemsReason) {
    ServerProcess first({"--config-text", GreyCamera});
    const std::vector<std::string> urls = first.urls(1, 20s);
    ASSERT_EQ(urls.size(), 1u) << first.errorText();
    ServerProcess second({"--config-text", GreyCamera, "--port", std::to_string(hostAndPort(urls[0]).second)});
    EXPECT_EQ(second.finish(30s), 1);
    EXPECT_NE(second.errorText().find("cannot listen on 127.0.0.1 port "), std::string::npos) << second.errorText();
}

TEST(ServeTool, VersionAndHelpNameTheToolAndItsOptions) {
    ServerProcess version({"--version"});
    const std::string versions = version.output(30s);
    EXPECT_EQ(version.finish(30s), 0) << version.errorText();
    EXPECT_EQ(versions.rfind("orvane_serve " ORVANE_PROJECT_VERSION "\n", 0), 0u) << versions;
    EXPECT_NE(versions.find("interface version: "), std::string::npos) << versions;
    EXPECT_NE(versions.find("GStreamer 1."), std::string::npos) << versions;

    ServerProcess help({"--help"});
    const std::string text = help.output(30s);
    EXPECT_EQ(help.finish(30s), 0);
    for (const char* option : {"--config", "--config-text", "--camera", "--address", "--port", "--credentials",
                               "--tls-cert", "--tls-key", "--encoding", "--max-clients", "--session-timeout", "--version"}) {
        EXPECT_NE(text.find(option), std::string::npos) << option;
    }

    // README's synopsis names the options the help names, no more and no fewer.
    auto longOptionsIn = [](const std::string& where) {
        std::set<std::string> options;
        const std::regex option("--[a-z][a-z-]*[a-z]");
        for (auto it = std::sregex_iterator(where.begin(), where.end(), option); it != std::sregex_iterator(); ++it) {
            options.insert(it->str());
        }
        return options;
    };
    std::ifstream file(ORVANE_README_PATH);
    std::stringstream readme;
    readme << file.rdbuf();
    const std::string all = readme.str();
    const std::size_t section = all.find("## Serving cameras to other hosts\n");
    ASSERT_NE(section, std::string::npos);
    const std::size_t synopsis = all.find("```text\n", section);
    ASSERT_NE(synopsis, std::string::npos);
    const std::size_t end = all.find("```\n", synopsis + 8);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(longOptionsIn(all.substr(synopsis, end - synopsis)), longOptionsIn(text)) << text;
}

}  // namespace
