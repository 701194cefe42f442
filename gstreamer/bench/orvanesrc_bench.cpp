// orvanesrc's cost beside its peers, in one run: on the fake GigE Vision camera beside aravissrc (4 MP
// as fast as the camera sends, 512x512 at 100 and 500 frames a second), and on a virtual camera at rate 0
// beside videotestsrc at the same caps; with one memcpy of each frame size measured alone, the one copy
// the element makes that aravissrc does not. Rounds are interleaved; each figure is their median.
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvane_src.h"
#include "fake_gige_camera.h"

namespace {

using Clock = std::chrono::steady_clock;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Buffers seen by the sink pad; the process's CPU time and the clock are read at the first measured
/// buffer and at the last one only, so the probe itself costs nothing in between.
struct Arrivals {
    int count = 0;
    int skip = 0;  // the first buffers fill pools and caches; they are not measured
    int last = 0;  // the index of the last buffer
    Clock::time_point firstAt;
    Clock::time_point lastAt;
    double firstCpu = 0;
    double lastCpu = 0;
};

GstPadProbeReturn onBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* arrivals = static_cast<Arrivals*>(data);
    if (arrivals->count == arrivals->skip) {
        arrivals->firstAt = Clock::now();
        arrivals->firstCpu = processCpuSeconds();
    } else if (arrivals->count == arrivals->last) {
        arrivals->lastAt = Clock::now();
        arrivals->lastCpu = processCpuSeconds();
    }
    ++arrivals->count;
    return GST_PAD_PROBE_OK;
}

/// A run's buffers per second and the process's CPU time per buffer (all threads).
struct Figures {
    double fps = 0;
    double cpuPerFrame = 0;  // seconds
};

/// Runs `launch` (its sink named "sink") for `frames` buffers to EOS; none on failure.
std::optional<Figures> run(const std::string& launch, int frames, const std::string& config = {}) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(launch.c_str(), &error);
    if (error != nullptr) {
        std::fprintf(stderr, "bench: %s: %s\n", launch.c_str(), error->message);
        g_error_free(error);
        return std::nullopt;
    }
    if (!config.empty()) {
        GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
        g_object_set(source, "config", config.c_str(), nullptr);
        gst_object_unref(source);
    }
    Arrivals arrivals;
    arrivals.skip = frames / 10;
    arrivals.last = frames - 1;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onBuffer, &arrivals, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (!ok) std::fprintf(stderr, "bench: %s did not reach EOS\n", launch.c_str());
    if (message != nullptr) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    const int measured = arrivals.last - arrivals.skip;
    const double seconds = std::chrono::duration<double>(arrivals.lastAt - arrivals.firstAt).count();
    if (!ok || measured <= 0 || seconds <= 0) return std::nullopt;
    return Figures{measured / seconds, (arrivals.lastCpu - arrivals.firstCpu) / measured};
}

/// Returns the time of one memcpy of `bytes` between two buffers that are not in the cache together
/// more than the copy itself puts them there: the median of many.
double memcpySeconds(std::size_t bytes) {
    std::vector<std::uint8_t> from(bytes, 1), to(bytes, 0);
    std::vector<double> times;
    const int copies = static_cast<int>(std::clamp<std::size_t>((std::size_t{2} << 30) / bytes, 20, 2000));
    for (int i = 0; i < copies; ++i) {
        from[static_cast<std::size_t>(i) % bytes] = static_cast<std::uint8_t>(i);
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    if (to[0] == 7) std::fputs("", stderr);  // the copies are used
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

/// One row: orvanesrc and its peer on the same source, and the target the row is held to.
struct Case {
    std::string name;
    std::string source;  // orvanesrc's launch line up to its sink
    std::string config;  // orvanesrc's connect configuration
    std::string peer;    // the peer's launch line up to its sink
    std::string peerName;
    int frames = 0;
    std::size_t frameBytes = 0;
    enum class Target { CpuWithinOneCopy, CpuWithin5Percent, FpsAtLeastPeer } target = Target::FpsAtLeastPeer;
    std::vector<double> ownFps, ownCpu, peerFps, peerCpu;
};

std::string fpsCell(double fps, double cpu) {
    const bool micro = cpu < 1e-4;
    return fixed(fps, fps < 1000 ? 1 : 0) + " fps, " + (micro ? fixed(cpu * 1e6, 1) + " µs" : fixed(cpu * 1e3, 3) + " ms");
}

}  // namespace

/// Properties given to every orvanesrc (--element-properties), to compare its settings in one run.
std::string elementProperties;

int main(int argc, char** argv) {
    int repetitions = 5;
    std::string markdown;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc) repetitions = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--markdown") == 0 && i + 1 < argc) markdown = argv[++i];
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        else if (std::strcmp(argv[i], "--element-properties") == 0 && i + 1 < argc) elementProperties = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--repetitions N] [--markdown FILE] [--only TEXT] [--element-properties 'P=V ...']\n",
                         argv[0]);
            return 2;
        }
    }
    // Before any thread: the emulator's port is then this program's alone where it may make a namespace.
    std::string ownNetworkRefused;
    const bool ownLoopback = OrvaneGenicamTest::enterOwnNetwork(ownNetworkRefused);
    gst_init(nullptr, nullptr);
    if (!gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, ORVANE_GST_PLUGIN_NAME,
                                    ORVANE_GST_PLUGIN_DESCRIPTION, orvane_plugin_init, ORVANE_GST_VERSION,
                                    ORVANE_GST_LICENSE, "bench", ORVANE_GST_PACKAGE, ORVANE_GST_ORIGIN)) {
        std::fprintf(stderr, "bench: the orvane plugin cannot be registered\n");
        return 1;
    }
    const bool haveAravis = gst_element_factory_find("aravissrc") != nullptr;
    // The tests' emulator launcher: it waits until the control port is bound, and refuses a port that is
    // taken already, so the rows never measure another program's emulator.
    std::optional<OrvaneGenicamTest::FakeGigECamera> camera;
    try {
        camera.emplace();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench: %s\n", error.what());
    }

    const std::string gige = std::string(R"({"cameras":[)") + OrvaneGenicamTest::FakeGigEEntry + "]}";
    const auto gigeCase = [&](const std::string& name, int side, const std::string& rate, int frames,
                              Case::Target target) {
        const std::string caps = "video/x-raw,format=GRAY8,width=" + std::to_string(side) + ",height=" +
                                 std::to_string(side) + ",framerate=" + rate;
        Case c;
        c.name = name;
        c.source = "orvanesrc name=source " + elementProperties + " num-buffers=" + std::to_string(frames) + " ! " + caps;
        c.config = gige;
        c.peer = "aravissrc camera-name=127.0.0.1 num-buffers=" + std::to_string(frames) + " ! " + caps;
        c.peerName = "aravissrc";
        c.frames = frames;
        c.frameBytes = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
        c.target = target;
        return c;
    };
    const auto virtualCase = [&](int width, int height, int frames) {
        Case c;
        c.name = "virtual camera " + std::to_string(width) + "×" + std::to_string(height) + " grey, rate 0";
        const std::string caps = "video/x-raw,format=GRAY8,width=" + std::to_string(width) +
                                 ",height=" + std::to_string(height) + ",framerate=0/1";
        c.source = "orvanesrc name=source " + elementProperties + " num-buffers=" + std::to_string(frames);
        c.config = R"({"cameras":[{"id":"bench","width":)" + std::to_string(width) + R"(,"height":)" +
                   std::to_string(height) + R"(,"channels":1,"bitDepth":8,"frameRate":0}]})";
        c.peer = "videotestsrc pattern=black num-buffers=" + std::to_string(frames) + " ! " + caps;
        c.peerName = "videotestsrc";
        c.frames = frames;
        c.frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        return c;
    };
    std::vector<Case> cases;
    if (haveAravis && camera) {
        cases.push_back(gigeCase("fake GigE camera 2048×2048 Mono8, as fast as it sends", 2048, "1000/1", 120,
                                 Case::Target::CpuWithinOneCopy));
        cases.push_back(gigeCase("fake GigE camera 512×512 Mono8 at 100 fps", 512, "100/1", 250,
                                 Case::Target::CpuWithin5Percent));
        cases.push_back(gigeCase("fake GigE camera 512×512 Mono8 at 500 fps", 512, "500/1", 1000,
                                 Case::Target::CpuWithin5Percent));
    } else {
        std::fprintf(stderr, "bench: no aravissrc or no fake GigE camera: its rows are left out\n");
    }
    cases.push_back(virtualCase(640, 480, 20000));
    cases.push_back(virtualCase(2448, 2048, 1500));

    // --only TEXT keeps the rows whose name holds TEXT, for a quick look at one of them.
    cases.erase(std::remove_if(cases.begin(), cases.end(),
                               [&](const Case& c) { return c.name.find(only) == std::string::npos; }),
                cases.end());
    std::vector<std::vector<double>> copies(cases.size());
    bool failed = false;
    for (int round = 0; round < repetitions; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            Case& c = cases[i];
            const auto own = run(c.source + " ! fakesink name=sink", c.frames, c.config);
            const auto peer = run(c.peer + " ! fakesink name=sink", c.frames);
            failed = failed || !own || !peer;
            if (own) {
                c.ownFps.push_back(own->fps);
                c.ownCpu.push_back(own->cpuPerFrame);
            }
            if (peer) {
                c.peerFps.push_back(peer->fps);
                c.peerCpu.push_back(peer->cpuPerFrame);
            }
            copies[i].push_back(memcpySeconds(c.frameBytes));
        }
    }

    std::ostringstream table;
    table << "| case | orvanesrc | peer | CPU a frame, orvanesrc over peer | fps, orvanesrc over peer | one memcpy of the frame | target | met |\n"
          << "|---|---:|---:|---:|---:|---:|---|---|\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const double ownFps = median(c.ownFps), ownCpu = median(c.ownCpu);
        const double peerFps = median(c.peerFps), peerCpu = median(c.peerCpu);
        const double copy = median(copies[i]);
        std::string target;
        bool met = false;
        switch (c.target) {
        case Case::Target::CpuWithinOneCopy:
            target = "CPU ≤ the peer's + one memcpy (" + fixed((peerCpu + copy) * 1e3, 3) + " ms)";
            met = ownCpu <= peerCpu + copy;
            break;
        case Case::Target::CpuWithin5Percent:
            target = "CPU ≤ 1.05× the peer's";
            met = ownCpu <= 1.05 * peerCpu;
            break;
        case Case::Target::FpsAtLeastPeer:
            target = "fps ≥ 1× the peer's";
            met = ownFps >= peerFps;
            break;
        }
        table << "| " << c.name << " | " << fpsCell(ownFps, ownCpu) << " | " << c.peerName << " " << fpsCell(peerFps, peerCpu)
              << " | " << fixed(peerCpu > 0 ? ownCpu / peerCpu : 0, 2) << "× | " << fixed(peerFps > 0 ? ownFps / peerFps : 0, 2)
              << "× | " << (copy < 1e-4 ? fixed(copy * 1e6, 1) + " µs" : fixed(copy * 1e3, 3) + " ms") << " | " << target
              << " | " << (met ? "yes" : "NO") << " |\n";
    }
    std::fputs(table.str().c_str(), stdout);
    std::fprintf(stdout, "\n(%s loopback for the fake camera)\n", ownLoopback ? "a private" : "the machine's");
    if (!markdown.empty()) std::ofstream(markdown) << table.str();
    return failed ? 1 : 0;
}
