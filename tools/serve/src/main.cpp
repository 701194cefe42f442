// The serve tool's command line: options, the cameras chosen and checked through the element, the
// server started and run until Ctrl+C, and every outcome as one error line and an exit code. Serving
// belongs to the camera server.
#include <CLI/CLI.hpp>

#include <gst/gst.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvane/system/exceptions.h"


#include "orvane/client/camera_choice.h"
#include "orvane/client/configuration_file.h"
#include "orvane/client/result_check.h"
#include "orvane/client/runner_session.h"

#include "orvane_src.h"

#include "camera_pipeline.h"
#include "camera_server.h"
#include "client_registry.h"
#include "credentials.h"
#include "serve_options.h"

#ifndef ORVANE_SERVE_VERSION
// Parses the command line, prepares GStreamer and the statically registered element, then either
// prints versions or serves cameras until the server's run returns. Serving goes in a fixed order:
// load the configuration, settle the access rules, choose and probe the cameras, listen, print the
// URLs, run. Mount URLs and versions go to standard output, while progress and errors go to
// standard error, so a script can read the URLs alone. Failures below travel as exceptions to
// main, which turns each into one error line and an exit code.
#define ORVANE_SERVE_VERSION "unknown"
#endif

namespace {

using namespace OrvaneServe;
using OrvaneClient::ClientError;
using OrvaneClient::IgnoringCallback;

constexpr const char* ProgramName = "orvane_serve";
constexpr int ExitOk = 0;
constexpr int ExitError = 1;
constexpr int ExitUsage = 2;

// Returns the exit code it was given, so a caller can report and leave in one statement. The
// message is passed through oneLine to keep the outcome on a single line.
int fail(const std::string& message, int exitCode) {
    std::cerr << ProgramName << ": error: " << OrvaneClient::oneLine(message) << std::endl;
    return exitCode;
}

// The initial values double as the defaults: capture_default_str shows several of them in the
// help, and an option that is not given leaves its field untouched.
struct CommandLine {
    std::string runner = "orvane_serve";
    OrvaneClient::ConfigurationSource configuration;
    std::vector<std::string> cameras;
    std::string address = "127.0.0.1";
    std::uint32_t port = 8554;
    std::string credentials;
    std::string certificate;
    std::string key;
    std::vector<std::string> encodings;
    unsigned maxClients = 8;
    unsigned sessionTimeout = 60;
    bool version = false;
};

// `word` is the encoding alone, while `given` is the whole option text, so that the error for
// "cam0=h264" quotes what the user typed.
Encoding parseEncoding(const std::string& word, const std::string& given) {
    if (word == "raw") return Encoding::Raw;
    if (word == "vp8") return Encoding::Vp8;
    throw ClientError("--encoding '" + given + "': expected raw or vp8, or CAMERA=raw or CAMERA=vp8");
}

/// Returns the encoding of each camera of `ids`: the last `--encoding ENC` for all, then `CAMERA=ENC`
/// for single cameras. Throws ClientError for an unknown encoding or camera.
std::map<std::string, Encoding> encodingsOf(const std::vector<std::string>& given, const std::vector<std::string>& ids) {
    Encoding all = Encoding::Raw;
    // Kept apart from `all` so that the order of the options does not matter between the two
    // forms: "cam0=raw" followed by "vp8" still leaves cam0 raw and gives every other camera vp8.
    std::map<std::string, Encoding> single;
    for (const std::string& text : given) {
        // Splits at the last equals sign, since no encoding word contains one but a camera's id
        // might: "a=b=vp8" names camera "a=b".
        const std::size_t equals = text.rfind('=');
        if (equals == std::string::npos) {
            all = parseEncoding(text, text);
            continue;
        }
        // The id is looked up among the chosen cameras just for the error it raises; the result is
        // dropped. Without this a mistyped id would be stored and then match no camera, and the
        // option would have no effect.
        const std::string camera = text.substr(0, equals);
        (void)OrvaneClient::selectCameras(ids, {camera});
        single[camera] = parseEncoding(text.substr(equals + 1), text);
    }
    std::map<std::string, Encoding> encodings;
    for (const std::string& id : ids) encodings[id] = single.count(id) != 0 ? single[id] : all;
    return encodings;
}

/// Returns "/" and `id` with every character but the URL's unreserved ones escaped.
std::string mountPath(const std::string& id) {
    // With no extra characters allowed and UTF-8 not allowed, a slash, a space or a non-ASCII byte
    // becomes a percent escape, so an id always forms one path segment: "cam 1" gives "/cam%201".
    // The returned string is owned here and freed below.
    gchar* escaped = g_uri_escape_string(id.c_str(), nullptr, FALSE);
    std::string path = std::string("/") + escaped;
    g_free(escaped);
    return path;
}

// Creates a runner session under the given name to ask for its versions, but never connects it, so
// no configuration is needed.
void printVersions(const std::string& runnerName) {
    OrvaneClient::RunnerSession connection(runnerName, std::make_shared<IgnoringCallback>());
    std::cout << ProgramName << ' ' << ORVANE_SERVE_VERSION << '\n'
              << "interface version: " << connection.facade().getInterfaceVersion().toUtf8() << '\n'
              << "adapter version: " << connection.facade().getAdapterVersion().toUtf8() << '\n';
    connection.close();
    gchar* gstreamer = gst_version_string();
    std::cout << gstreamer << std::endl;
    g_free(gstreamer);
}

/// Returns the cameras to serve, each checked through the element: connected with `config`, chosen,
/// prepared and its caps found.
std::vector<ServedCamera> servedCameras(const CommandLine& line, const std::string& config) {
    // Declared outside the block because the ids must outlive the session that finds them.
    std::vector<std::string> ids;
    {
        OrvaneClient::RunnerSession connection(line.runner, std::make_shared<IgnoringCallback>());
        connection.connect(config, OrvaneClient::configurationOrigin(line.configuration));
        ids = connection.selectCameras(line.cameras);
        // Closed before the element opens the cameras: a device may admit one runner at a time.
        connection.close();
    }
    const std::map<std::string, Encoding> encodings = encodingsOf(line.encodings, ids);
    std::vector<ServedCamera> cameras;
    for (const std::string& id : ids) {
        ServedCamera camera;
        camera.id = id;
        camera.path = mountPath(id);
        camera.encoding = encodings.at(id);
        // Probes under a name of its own, such as "orvane_serve-check-cam0". The encoding is set
        // before this call because the probe receives the camera as filled so far. An exception
        // here ends the whole start, so no server is made with only part of the cameras.
        camera.caps = probeCaps(line.runner + "-check-" + id, config, camera);
        // Only a notice: the camera is still served as raw.
        if (camera.encoding == Encoding::Raw && isSixteenBitGrey(camera.caps)) {
            logLine("camera '" + id + "' gives 16-bit grey, which raw RTP video carries in its upper 8 bits; "
                    "--encoding " + id + "=vp8 is lossy too");
        }
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

int serve(const CommandLine& line) {
    const std::string config = OrvaneClient::loadConfiguration(line.configuration);
    ServeOptions options;
    options.runnerPrefix = line.runner;
    options.address = line.address;
    options.port = std::to_string(line.port);
    options.maxClientsPerCamera = line.maxClients;
    options.sessionTimeoutSeconds = line.sessionTimeout;
    options.certificateFile = line.certificate;
    options.keyFile = line.key;
    // The access rules hold before any camera is opened.
    (void)isLoopbackAddress(line.address);  // an address that is no number is refused before the credentials are read
    // Without --credentials the list stays empty, which the next check accepts for a loopback
    // address only.
    if (!line.credentials.empty()) options.users = loadCredentials(line.credentials);
    requireAuthenticationOffLoopback(line.address, options.users);
    // The encodings and caps travel inside the cameras, so the options are complete only after
    // this step; the server is built from them next.
    options.config = config;
    options.cameras = servedCameras(line, config);

    // The server takes its options by value and receives a copy here, so `options` stays valid for
    // the lines printed below.
    CameraServer server(options);
    // Must come before baseUrl is used: with port 0 the real port is known only once the server is
    // bound.
    server.listen();
    for (const ServedCamera& camera : options.cameras) std::cout << server.baseUrl() << camera.path << '\n';
    // Flushed because run blocks until the server stops, and output to a pipe would otherwise sit
    // in the buffer while a reader waits for the URLs.
    std::cout.flush();
    logLine("serving " + std::to_string(options.cameras.size()) + (options.cameras.size() == 1 ? " camera" : " cameras") +
            " at " + server.baseUrl() + (options.users.empty() ? " without authentication" : " to " +
            std::to_string(options.users.size()) + (options.users.size() == 1 ? " user" : " users")) +
            ", at most " + std::to_string(line.maxClients) + " clients a camera; Ctrl+C stops");
    // Blocks here for the server's whole life. An incomplete stop exits with 1, so that a
    // supervising script can tell it from a clean one.
    if (!server.run()) {
        return fail("stopped with a camera's stream still running: its runner may not have been disposed", ExitError);
    }
    logLine("stopped: every client told, every camera's runner disposed");
    return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    // The facade converts its texts to the thread's locale code page, and a program starts in "C".
    std::setlocale(LC_ALL, "");

    CommandLine line;
    CLI::App app{"Serves the cameras of a runner configuration over RTSP at rtsp://ADDRESS:PORT/CAMERA_ID,\n"
                 "each camera's clients sharing one acquisition. Listens on loopback unless --address says\n"
                 "otherwise, which then needs --credentials.",
                 ProgramName};
    app.add_flag("--version", line.version, "Print the tool's version, the runner's version texts and GStreamer's");
    app.add_option("--runner", line.runner, "Name the runners are created under (with -CAMERA-N after it)")
        ->capture_default_str();
    auto* configFile = app.add_option("--config", line.configuration.file, "Connect with the configuration in FILE")
                           ->type_name("FILE");
    auto* configText = app.add_option("--config-text", line.configuration.text, "Connect with this configuration")
                           ->type_name("JSON");
    configFile->excludes(configText);
    // Each occurrence takes exactly one value and the occurrences add up: "-c cam0 -c cam1" gives
    // both. A word after the value is not swallowed as another camera.
    app.add_option("--camera,-c", line.cameras, "Camera to serve (repeatable; default: all)")
        ->type_name("ID")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--address", line.address,
                   "Numeric address to listen on; any but loopback needs --credentials (0.0.0.0: every interface)")
        ->capture_default_str();
    app.add_option("--port", line.port, "Port to listen on (0: a free one, printed with the URLs)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--credentials", line.credentials,
                   "Users admitted, one user:password a line: a FILE only its owner can read, - for standard "
                   "input, or env:NAME for an environment variable. Digest authentication; basic too with TLS")
        ->type_name("SOURCE");
    auto* certificate = app.add_option("--tls-cert", line.certificate,
                                       "PEM certificate (with its key, unless --tls-key): serve rtsps, RTP inside TLS")
                            ->type_name("FILE");
    // Refused by the parser unless --tls-cert is given as well; the certificate alone is accepted,
    // as its file may hold the key.
    app.add_option("--tls-key", line.key, "PEM private key of --tls-cert")->type_name("FILE")->needs(certificate);
    app.add_option("--encoding", line.encodings,
                   "raw (RTP raw video, the exact samples; the default) or vp8 (lossy, for thin links), for every "
                   "camera, or CAMERA=raw|vp8 for one (repeatable)")
        ->type_name("ENC")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // The lower limit of 1 matters: with a bound of 0 the registry would refuse every client.
    app.add_option("--max-clients", line.maxClients,
                   "Clients a camera serves at once; one more is refused (503) until one leaves")
        ->check(CLI::Range(1u, 64u))
        ->capture_default_str();
    app.add_option("--session-timeout", line.sessionTimeout,
                   "Seconds without a keep-alive after which a client's session ends and it leaves its camera")
        ->type_name("SECONDS")
        ->check(CLI::Range(1u, 3600u))
        ->capture_default_str();
    app.footer("Connect with, e.g.: gst-launch-1.0 rtspsrc location=rtsp://127.0.0.1:8554/cam0 ! rtpvrawdepay ! "
               "videoconvert ! autovideosink");

    // Help requests are thrown as kinds of ParseError, so they have to be caught before it.
    // Otherwise --help would be reported as a usage error with exit code 2 rather than printed
    // with code 0.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        return fail(std::string(error.what()) + " (see --help)", ExitUsage);
    }
    // Records that the option was given, which the text alone cannot show when it is empty.
    line.configuration.hasText = configText->count() > 0;

    try {
        // Must run before the plugin is registered and before any pipeline is built. It receives
        // no arguments because CLI11 has already parsed them all, so GStreamer's own command-line
        // options are not accepted.
        gst_init(nullptr, nullptr);
        // The element comes with the tool, so that it streams with the runner library the tool links.
        if (!gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, ORVANE_GST_PLUGIN_NAME,
                                        ORVANE_GST_PLUGIN_DESCRIPTION, orvane_plugin_init, ORVANE_GST_VERSION,
                                        ORVANE_GST_LICENSE, ProgramName, ORVANE_GST_PACKAGE, ORVANE_GST_ORIGIN)) {
            throw ClientError("the orvanesrc element cannot be registered");
        }
        if (line.version) {
            printVersions(line.runner);
            return ExitOk;
        }
        return serve(line);
    } catch (const ClientError& error) {
        // By the time a handler runs, unwinding has destroyed the server and any session, so the
        // error line follows their cleanup. System::Exception has a handler of its own because its
        // text comes from Message.
        return fail(error.what(), ExitError);
    } catch (const System::Exception& error) {
        return fail(error.Message().toUtf8(), ExitError);
    } catch (const std::exception& error) {
        return fail(error.what(), ExitError);
    } catch (...) {
        // Keeps an exception of an unforeseen type from leaving main, which would terminate the
        // program without an error line.
        return fail("unknown error", ExitError);
    }
}
