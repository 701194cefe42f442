// orvanesrc's throughput and per-buffer cost at rate 0, beside the grab tool reading the same camera
// with --discard (the facade without a GStreamer pipeline) and videotestsrc at the same caps (a source
// of GStreamer's own). Runs are interleaved; each figure is the median of its repetitions.
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "orvane_src.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Size {
    int width;
    int height;
    int frames;  // per run
};

/// Buffers seen by a sink pad: their count and the arrival of the first measured and the last.
struct Arrivals {
    int count = 0;
    int skip = 0;  // the first buffers fill pools and caches; they are not measured
    Clock::time_point first;
    Clock::time_point last;
};

GstPadProbeReturn onBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* arrivals = static_cast<Arrivals*>(data);
    const auto now = Clock::now();
    if (arrivals->count == arrivals->skip) arrivals->first = now;
    arrivals->last = now;
    ++arrivals->count;
    return GST_PAD_PROBE_OK;
}

/// Runs `launch` (whose sink is named "sink") to EOS; returns buffers per second, or 0 on failure.
double pipelineRate(const std::string& launch, int frames, const std::string& config = {},
                    std::uint64_t* dropped = nullptr) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(launch.c_str(), &error);
    if (error != nullptr) {
        std::fprintf(stderr, "bench: %s: %s\n", launch.c_str(), error->message);
        g_error_free(error);
        return 0;
    }
    if (!config.empty()) {
        GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
        g_object_set(source, "config", config.c_str(), nullptr);
        gst_object_unref(source);
    }
    Arrivals arrivals;
    arrivals.skip = frames / 10;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onBuffer, &arrivals, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (!ok) std::fprintf(stderr, "bench: %s did not reach EOS\n", launch.c_str());
    if (message != nullptr) gst_message_unref(message);
    gst_object_unref(bus);
    if (dropped != nullptr) {
        GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
        if (source != nullptr) {
            guint64 value = 0;
            g_object_get(source, "dropped", &value, nullptr);
            *dropped = value;
            gst_object_unref(source);
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    const int measured = arrivals.count - arrivals.skip - 1;
    const double seconds = std::chrono::duration<double>(arrivals.last - arrivals.first).count();
    return ok && measured > 0 && seconds > 0 ? measured / seconds : 0;
}

std::string cameraConfig(const Size& size) {
    return R"({"cameras":[{"id":"bench","width":)" + std::to_string(size.width) + R"(,"height":)" +
           std::to_string(size.height) + R"(,"channels":1,"bitDepth":8,"frameRate":0}]})";
}

/// Runs the grab tool on the same camera with --discard; returns its frames per second, or 0.
double grabRate(const Size& size) {
    char path[] = "/tmp/orvane-gst-bench-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0) return 0;
    close(descriptor);
    std::ofstream(path) << cameraConfig(size);
    const std::string command = std::string("'") + ORVANE_GRAB_PATH + "' grab --config '" + path +
                                "' --frames " + std::to_string(size.frames) + " --discard 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    double fps = 0;
    if (pipe != nullptr) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            // "bench  frames  lost  late  dropped  fps  MB/s  ...": the camera's row of the summary.
            std::istringstream row(line);
            std::string id;
            long frames = 0, lost = 0, late = 0, dropped = 0;
            double rate = 0;
            if (row >> id >> frames >> lost >> late >> dropped >> rate && id == "bench") fps = rate;
        }
        pclose(pipe);
    }
    std::remove(path);
    return fps;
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

}  // namespace

int main(int argc, char** argv) {
    int repetitions = 5;
    std::string markdown;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc) repetitions = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--markdown") == 0 && i + 1 < argc) markdown = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--repetitions N] [--markdown FILE]\n", argv[0]);
            return 2;
        }
    }
    gst_init(nullptr, nullptr);
    if (!gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, ORVANE_GST_PLUGIN_NAME,
                                    ORVANE_GST_PLUGIN_DESCRIPTION, orvane_plugin_init, ORVANE_GST_VERSION,
                                    ORVANE_GST_LICENSE, "bench", ORVANE_GST_PACKAGE, ORVANE_GST_ORIGIN)) {
        std::fprintf(stderr, "bench: the orvane plugin cannot be registered\n");
        return 1;
    }

    const Size sizes[] = {{640, 480, 20000}, {2448, 2048, 1500}};
    std::ostringstream table;
    table << "| camera, 8-bit grey, rate 0 | orvanesrc ! fakesink | grab --discard | videotestsrc ! fakesink |"
             " orvanesrc over grab (≥ 0.8×) | per buffer, orvanesrc over videotestsrc (≤ 2×) | orvanesrc drops |\n"
          << "|---|---:|---:|---:|---:|---:|---:|\n";
    bool failed = false;
    for (const Size& size : sizes) {
        const double bytes = static_cast<double>(size.width) * size.height;
        const std::string caps = "video/x-raw,format=GRAY8,width=" + std::to_string(size.width) +
                                 ",height=" + std::to_string(size.height) + ",framerate=0/1";
        std::vector<double> source, grab, test;
        std::uint64_t drops = 0;
        for (int r = 0; r < repetitions; ++r) {
            std::uint64_t dropped = 0;
            source.push_back(pipelineRate("orvanesrc name=source num-buffers=" + std::to_string(size.frames) +
                                              " ! fakesink name=sink",
                                          size.frames, cameraConfig(size), &dropped));
            drops += dropped;
            grab.push_back(grabRate(size));
            test.push_back(pipelineRate("videotestsrc pattern=black num-buffers=" + std::to_string(size.frames) +
                                            " ! " + caps + " ! fakesink name=sink",
                                        size.frames));
        }
        const double s = median(source), g = median(grab), t = median(test);
        failed = failed || s == 0 || g == 0 || t == 0;
        const double ratio = g > 0 ? s / g : 0;
        const double overhead = s > 0 && t > 0 ? (1 / s) / (1 / t) : 0;
        table << "| " << size.width << "×" << size.height << " | " << fixed(s, 0) << " fps, " << fixed(s * bytes / 1e9, 2)
              << " GB/s | " << fixed(g, 0) << " fps, " << fixed(g * bytes / 1e9, 2) << " GB/s | " << fixed(t, 0)
              << " fps, " << fixed(t * bytes / 1e9, 2) << " GB/s | " << fixed(ratio, 2) << "× "
              << (ratio >= 0.8 ? "yes" : "NO") << " | " << fixed(1e6 / s, 1) << " µs over " << fixed(1e6 / t, 1) << " µs = "
              << fixed(overhead, 2) << "× " << (overhead <= 2 ? "yes" : "NO") << " | "
              << drops / static_cast<std::uint64_t>(repetitions) << " per run of " << size.frames << " |\n";
    }
    std::fputs(table.str().c_str(), stdout);
    if (!markdown.empty()) std::ofstream(markdown) << table.str();
    return failed ? 1 : 0;
}
