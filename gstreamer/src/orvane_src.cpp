// The orvanesrc element: properties, caps, the pool, state changes and the streaming thread's create.
#include "orvane_src.h"

#include <gst/video/video.h>
#include <json/reader.h>
#include <json/writer.h>
#include <json/value.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "orvane/client/configuration_file.h"
#include "orvane/client/result_check.h"

#include "camera_caps.h"
#include "camera_session.h"
#include "frame_layout.h"
#include "frame_queue.h"
#include "frame_receiver.h"
#include "software_trigger.h"

GST_DEBUG_CATEGORY_STATIC(gst_orvane_src_debug);
#define GST_CAT_DEFAULT gst_orvane_src_debug

namespace {

constexpr guint DefaultScanId = 1;
constexpr guint DefaultQueueSize = 4;
constexpr guint MaxQueueSize = 64;
constexpr guint MaxCopyThreads = 16;
constexpr guint64 DefaultBufferMemory = 256ull << 20;
constexpr gdouble MaxTriggerRate = 1000000.0;
constexpr const char* DefaultParam = "{}";
// How long create waits for a frame before it asks the runner what became of the camera (lost, silent).
constexpr std::chrono::milliseconds QuietCheck{250};

/// What the properties hold; read under the object lock, used at start.
struct Properties {
    std::string runnerName;  // empty: the element's own name
    std::string config;
    std::string configFile;
    std::string cameraId;
    std::string prepareParam = DefaultParam;
    std::string inspectParam = DefaultParam;
    guint scanId = DefaultScanId;
    gint exposure = -1;
    gint gain = -1;
    OrvaneIFCli::RunMode runMode = OrvaneIFCli::RunMode::CONTINUOUS;
    gdouble triggerRate = 0;
    guint queueSize = DefaultQueueSize;
    guint copyThreads = 0;
    guint64 bufferMemory = DefaultBufferMemory;
};

/// How caps give the frame rate: the camera's own, or fixed by the run mode (a triggered camera's).
struct RateRule {
    bool fixed = false;
    gint numerator = 0;
    gint denominator = 1;
};

/// The element's C++ state. It lives in the GObject instance by pointer: GObject hands out zeroed C
/// memory, so the state is made in instance_init and freed in finalize.
struct State {
    Properties properties;  // under the object lock
    std::shared_ptr<OrvaneGst::FrameQueue> queue = std::make_shared<OrvaneGst::FrameQueue>();
    // The session is made and released on the state-change thread (start, stop). Acquisition starts on
    // the streaming thread's first create in PLAYING, once the pool is there, and stops on the way
    // down from PLAYING: both under the acquisition mutex.
    std::unique_ptr<OrvaneGst::CameraSession> session;
    std::mutex acquisitionMutex;
    bool playing = false;
    bool acquiring = false;
    std::unique_ptr<OrvaneGst::SoftwareTrigger> trigger;
    double triggerRate = 0;
    std::size_t queueSize = DefaultQueueSize;
    unsigned copyThreads = 0;
    guint64 bufferMemory = DefaultBufferMemory;
    // Set at start and when negotiation changes the camera's mode; read on the streaming thread in
    // get_caps, fixate and decide_allocation (object lock).
    GstCaps* caps = nullptr;  // every mode the camera may give, what it gives now first
    GstVideoInfo info{};      // the buffers of what it gives now
    OrvaneGst::CameraModes modes;
    RateRule rate;
    bool negotiationReported = false;  // the streaming thread's: set_caps posted its own error
    std::string cameraId;
    // The streaming thread's own.
    guint64 nextOffset = GST_BUFFER_OFFSET_NONE;
};

}  // namespace

struct _GstOrvaneSrc {
    GstPushSrc parent;
    State* state;
};

G_DEFINE_TYPE(GstOrvaneSrc, gst_orvane_src, GST_TYPE_PUSH_SRC)
GST_ELEMENT_REGISTER_DEFINE(orvanesrc, "orvanesrc", GST_RANK_NONE, GST_TYPE_ORVANE_SRC)

enum {
    PROP_0,
    PROP_RUNNER_NAME,
    PROP_CONFIG,
    PROP_CONFIG_FILE,
    PROP_CAMERA_ID,
    PROP_SCAN_ID,
    PROP_EXPOSURE,
    PROP_GAIN,
    PROP_RUN_MODE,
    PROP_TRIGGER_RATE,
    PROP_PREPARE_PARAM,
    PROP_INSPECT_PARAM,
    PROP_QUEUE_SIZE,
    PROP_COPY_THREADS,
    PROP_BUFFER_MEMORY,
    PROP_DROPPED,
};

GType gst_orvane_src_run_mode_get_type(void) {
    static GType type = 0;
    static const GEnumValue Values[] = {
        {static_cast<gint>(OrvaneIFCli::RunMode::CONTINUOUS), "Frames at the camera's own rate", "continuous"},
        {static_cast<gint>(OrvaneIFCli::RunMode::SW_TRIGGER), "One frame per software trigger (trigger-rate)", "software"},
        {static_cast<gint>(OrvaneIFCli::RunMode::HW_TRIGGER), "One frame per hardware trigger pulse", "hardware"},
        {0, nullptr, nullptr},
    };
    if (g_once_init_enter(&type)) g_once_init_leave(&type, g_enum_register_static("GstOrvaneSrcRunMode", Values));
    return type;
}

namespace {

#if G_BYTE_ORDER == G_LITTLE_ENDIAN
#define ORVANE_GRAY16 "GRAY16_LE"
#else
#define ORVANE_GRAY16 "GRAY16_BE"
#endif

GstStaticPadTemplate SrcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("{ GRAY8, " ORVANE_GRAY16 ", RGB, BGR }") "; "
                    "video/x-bayer, format = (string) { rggb, grbg, gbrg, bggr }, width = " GST_VIDEO_SIZE_RANGE
                    ", height = " GST_VIDEO_SIZE_RANGE ", framerate = " GST_VIDEO_FPS_RANGE));

State& stateOf(gpointer object) { return *GST_ORVANE_SRC(object)->state; }

/// Returns the frame the camera of `modes` gives now, with the rate `rate` makes of it.
OrvaneGst::CapsFrame currentFrame(const OrvaneGst::CameraModes& modes, const RateRule& rate) {
    OrvaneGst::CapsFrame frame;
    frame.media = modes.currentFormat.media;
    frame.capsFormat = modes.currentFormat.capsFormat;
    frame.width = static_cast<gint>(modes.current.width);
    frame.height = static_cast<gint>(modes.current.height);
    frame.rateN = rate.fixed ? rate.numerator : modes.rateNumerator;
    frame.rateD = rate.fixed ? rate.denominator : modes.rateDenominator;
    return frame;
}

std::string stringOf(const GValue* value, const char* fallback = "") {
    const gchar* text = g_value_get_string(value);
    return text != nullptr ? text : fallback;
}

/// Throws std::runtime_error when `text` of property `name` is not a JSON text: the facade would hand the
/// runner a null document in its place.
void requireJson(const std::string& text, const char* name) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors)) {
        throw std::runtime_error(std::string(name) + " is not a JSON text: " + errors);
    }
}

void gst_orvane_src_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    State& state = stateOf(object);
    GST_OBJECT_LOCK(object);
    Properties& p = state.properties;
    switch (id) {
    case PROP_RUNNER_NAME: p.runnerName = stringOf(value); break;
    case PROP_CONFIG: p.config = stringOf(value); break;
    case PROP_CONFIG_FILE: p.configFile = stringOf(value); break;
    case PROP_CAMERA_ID: p.cameraId = stringOf(value); break;
    case PROP_SCAN_ID: p.scanId = g_value_get_uint(value); break;
    case PROP_EXPOSURE: p.exposure = g_value_get_int(value); break;
    case PROP_GAIN: p.gain = g_value_get_int(value); break;
    case PROP_RUN_MODE: p.runMode = static_cast<OrvaneIFCli::RunMode>(g_value_get_enum(value)); break;
    case PROP_TRIGGER_RATE: p.triggerRate = g_value_get_double(value); break;
    case PROP_PREPARE_PARAM: p.prepareParam = stringOf(value, DefaultParam); break;
    case PROP_INSPECT_PARAM: p.inspectParam = stringOf(value, DefaultParam); break;
    case PROP_QUEUE_SIZE: p.queueSize = g_value_get_uint(value); break;
    case PROP_COPY_THREADS: p.copyThreads = g_value_get_uint(value); break;
    case PROP_BUFFER_MEMORY: p.bufferMemory = g_value_get_uint64(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec); break;
    }
    GST_OBJECT_UNLOCK(object);
}

void setString(GValue* value, const std::string& text) { g_value_set_string(value, text.empty() ? nullptr : text.c_str()); }

void gst_orvane_src_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    State& state = stateOf(object);
    if (id == PROP_DROPPED) {
        g_value_set_uint64(value, state.queue->dropped());
        return;
    }
    GST_OBJECT_LOCK(object);
    const Properties& p = state.properties;
    switch (id) {
    case PROP_RUNNER_NAME: setString(value, p.runnerName); break;
    case PROP_CONFIG: setString(value, p.config); break;
    case PROP_CONFIG_FILE: setString(value, p.configFile); break;
    case PROP_CAMERA_ID: setString(value, p.cameraId); break;
    case PROP_SCAN_ID: g_value_set_uint(value, p.scanId); break;
    case PROP_EXPOSURE: g_value_set_int(value, p.exposure); break;
    case PROP_GAIN: g_value_set_int(value, p.gain); break;
    case PROP_RUN_MODE: g_value_set_enum(value, static_cast<gint>(p.runMode)); break;
    case PROP_TRIGGER_RATE: g_value_set_double(value, p.triggerRate); break;
    case PROP_PREPARE_PARAM: g_value_set_string(value, p.prepareParam.c_str()); break;
    case PROP_INSPECT_PARAM: g_value_set_string(value, p.inspectParam.c_str()); break;
    case PROP_QUEUE_SIZE: g_value_set_uint(value, p.queueSize); break;
    case PROP_COPY_THREADS: g_value_set_uint(value, p.copyThreads); break;
    case PROP_BUFFER_MEMORY: g_value_set_uint64(value, p.bufferMemory); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec); break;
    }
    GST_OBJECT_UNLOCK(object);
}

void gst_orvane_src_finalize(GObject* object) {
    GstOrvaneSrc* self = GST_ORVANE_SRC(object);
    if (self->state->caps != nullptr) gst_caps_unref(self->state->caps);
    delete self->state;
    self->state = nullptr;
    G_OBJECT_CLASS(gst_orvane_src_parent_class)->finalize(object);
}

/// Returns which camera the properties ask for, for an error's details: "camera-id 'ID'", or that none
/// was set and the runner's first camera is meant.
std::string cameraChoice(const std::string& cameraId) {
    return cameraId.empty() ? "no camera-id set (the runner's first camera)" : "camera-id '" + cameraId + "'";
}

/// Builds the session options from the properties; throws std::runtime_error for bad combinations.
OrvaneGst::SessionOptions sessionOptions(const Properties& p, const std::string& elementName) {
    if (!p.config.empty() && !p.configFile.empty()) {
        throw std::runtime_error("config and config-file are both set; give one of them");
    }
    if (p.runMode == OrvaneIFCli::RunMode::SW_TRIGGER && p.triggerRate <= 0) {
        throw std::runtime_error("run-mode software needs a trigger-rate above 0");
    }
    requireJson(p.prepareParam, "prepare-param");
    requireJson(p.inspectParam, "inspect-param");
    OrvaneGst::SessionOptions options;
    options.runnerName = p.runnerName.empty() ? elementName : p.runnerName;
    options.config = p.configFile.empty() ? p.config : OrvaneClient::readConfigurationFile(p.configFile);
    if (!p.configFile.empty()) options.configOrigin = OrvaneClient::configurationFileOrigin(p.configFile);
    options.cameraId = p.cameraId;
    options.prepareParam = p.prepareParam;
    options.inspectParam = p.inspectParam;
    options.scanId = p.scanId;
    options.exposure = p.exposure;
    options.gain = p.gain;
    options.runMode = p.runMode;
    return options;
}

gboolean gst_orvane_src_start(GstBaseSrc* base) {
    State& state = stateOf(base);
    GST_OBJECT_LOCK(base);
    const Properties properties = state.properties;
    const std::string elementName = GST_OBJECT_NAME(base);
    GST_OBJECT_UNLOCK(base);

    OrvaneGst::SessionOptions options;
    try {
        options = sessionOptions(properties, elementName);
    } catch (const std::exception& error) {
        GST_ELEMENT_ERROR(base, RESOURCE, SETTINGS, ("%s", error.what()),
                          ("element %s, %s", elementName.c_str(), cameraChoice(properties.cameraId).c_str()));
        return FALSE;
    }

    OrvaneGst::CameraFormat format;
    std::string settings;  // read once: for a network camera each read is a round of device reads
    try {
        state.session = std::make_unique<OrvaneGst::CameraSession>(
            options, std::make_shared<OrvaneGst::FrameReceiver>(state.queue));
        settings = state.session->settings();
        format = state.session->format(settings);
    } catch (const std::exception& error) {
        state.session.reset();
        GST_ELEMENT_ERROR(base, RESOURCE, OPEN_READ, ("%s", error.what()),
                          ("element %s, runner '%s', %s", elementName.c_str(), options.runnerName.c_str(),
                           cameraChoice(properties.cameraId).c_str()));
        return FALSE;
    }
    const std::string cameraId = state.session->cameraId();
    OrvaneGst::CameraModes modes;
    try {
        modes = OrvaneGst::modesFromSettings(settings);
    } catch (const std::exception& error) {
        state.session.reset();
        const OrvaneGst::FrameLayout& layout = format.layout;
        GST_ELEMENT_ERROR(base, STREAM, FORMAT,
                          ("camera '%s' gives frames of %ux%u with %s of %u bits, which have no caps: %s",
                           cameraId.c_str(), layout.width, layout.height,
                           OrvaneClient::channelCountText(layout.channels).c_str(), layout.bitDepth, error.what()),
                          ("element %s", elementName.c_str()));
        return FALSE;
    }
    // A triggered camera has no steady rate of its own: the software trigger's rate, or none.
    RateRule rate;
    if (properties.runMode == OrvaneIFCli::RunMode::SW_TRIGGER) {
        rate.fixed = true;
        gst_util_double_to_fraction(properties.triggerRate, &rate.numerator, &rate.denominator);
    } else if (properties.runMode != OrvaneIFCli::RunMode::CONTINUOUS) {
        rate.fixed = true;
    }
    GstCaps* caps = OrvaneGst::capsOf(modes, rate.fixed, rate.numerator, rate.denominator);
    GstVideoInfo info;
    if (!OrvaneGst::bufferInfoOf(currentFrame(modes, rate), info)) {
        gst_caps_unref(caps);
        state.session.reset();
        GST_ELEMENT_ERROR(base, STREAM, FORMAT, ("camera '%s' gives frames of %ux%u, too large for raw video",
                                                 cameraId.c_str(), format.layout.width, format.layout.height),
                          ("element %s", elementName.c_str()));
        return FALSE;
    }
    GST_INFO_OBJECT(base, "camera '%s': caps %" GST_PTR_FORMAT, cameraId.c_str(), static_cast<void*>(caps));

    state.queue->configure(modes.current, info, properties.queueSize, properties.copyThreads);
    state.triggerRate = properties.runMode == OrvaneIFCli::RunMode::SW_TRIGGER ? properties.triggerRate : 0;
    state.queueSize = properties.queueSize;
    state.copyThreads = properties.copyThreads;
    state.bufferMemory = properties.bufferMemory;
    state.nextOffset = GST_BUFFER_OFFSET_NONE;
    GST_OBJECT_LOCK(base);
    if (state.caps != nullptr) gst_caps_unref(state.caps);
    state.caps = caps;
    state.info = info;
    state.modes = std::move(modes);
    state.rate = rate;
    state.cameraId = cameraId;
    GST_OBJECT_UNLOCK(base);
    return TRUE;
}

gboolean gst_orvane_src_stop(GstBaseSrc* base) {
    State& state = stateOf(base);
    {
        // Normally stopped on the way down from PLAYING already; the streaming thread is gone by now.
        std::lock_guard<std::mutex> lock(state.acquisitionMutex);
        state.trigger.reset();
        state.acquiring = false;
        state.playing = false;
    }
    // Disposal destroys the runner, which returns only when no callback of it can follow.
    state.session.reset();
    state.queue->clear();
    state.queue->setPool(nullptr);
    GST_OBJECT_LOCK(base);
    if (state.caps != nullptr) gst_caps_unref(state.caps);
    state.caps = nullptr;
    GST_OBJECT_UNLOCK(base);
    return TRUE;
}

GstCaps* gst_orvane_src_get_caps(GstBaseSrc* base, GstCaps* filter) {
    State& state = stateOf(base);
    GstCaps* caps = nullptr;
    GST_OBJECT_LOCK(base);
    if (state.caps != nullptr) caps = gst_caps_ref(state.caps);
    GST_OBJECT_UNLOCK(base);
    if (caps == nullptr) caps = gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(base));
    if (filter != nullptr) {
        GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
    }
    return caps;
}

/// Returns the caps text for messages; the caller frees it.
gchar* capsText(const GstCaps* caps) { return caps != nullptr ? gst_caps_to_string(caps) : g_strdup("no caps"); }

GstCaps* gst_orvane_src_fixate(GstBaseSrc* base, GstCaps* caps) {
    State& state = stateOf(base);
    caps = gst_caps_make_writable(gst_caps_truncate(caps));
    GST_OBJECT_LOCK(base);
    const OrvaneGst::CameraModes modes = state.modes;
    GST_OBJECT_UNLOCK(base);
    // What downstream leaves open stays as the camera has it: asking for a size changes no format.
    OrvaneGst::fixateNearCurrent(modes, caps);
    return GST_BASE_SRC_CLASS(gst_orvane_src_parent_class)->fixate(base, caps);
}

/// Sets the camera to the mode of `caps` unless it gives it already; the caller holds the acquisition
/// mutex and no acquisition runs. Returns the error text, or an empty one.
std::string applyCaps(GstOrvaneSrc* self, const OrvaneGst::CapsFrame& frame) {
    State& state = *self->state;
    GST_OBJECT_LOCK(self);
    OrvaneGst::CameraModes modes = state.modes;
    const RateRule rate = state.rate;
    GST_OBJECT_UNLOCK(self);
    if (!state.session) return "the camera is not open";
    if (OrvaneGst::givesNow(modes, frame, rate.fixed)) return {};
    try {
        const Json::Value settings = OrvaneGst::settingsFor(modes, frame, rate.fixed);
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        const std::string param = Json::writeString(writer, settings);
        GST_INFO_OBJECT(self, "camera '%s': setCameraSetting %s", state.session->cameraId().c_str(), param.c_str());
        state.session->changeSettings(param);
        modes = OrvaneGst::modesFromSettings(state.session->settings());
    } catch (const std::exception& error) {
        return error.what();
    }
    if (!OrvaneGst::settledOn(modes, frame, rate.fixed)) {
        return "it was set, but gives " + OrvaneGst::describeMode(modes, !rate.fixed);
    }
    GstVideoInfo info;
    if (!OrvaneGst::bufferInfoOf(frame, info)) return "raw video cannot lay out its frames";
    state.queue->configure(modes.current, info, state.queueSize, state.copyThreads);
    GstCaps* caps = OrvaneGst::capsOf(modes, rate.fixed, rate.numerator, rate.denominator);
    GST_OBJECT_LOCK(self);
    if (state.caps != nullptr) gst_caps_unref(state.caps);
    state.caps = caps;
    state.info = info;
    state.modes = std::move(modes);
    GST_OBJECT_UNLOCK(self);
    return {};
}

gboolean gst_orvane_src_set_caps(GstBaseSrc* base, GstCaps* caps) {
    GstOrvaneSrc* self = GST_ORVANE_SRC(base);
    State& state = *self->state;
    OrvaneGst::CapsFrame frame;
    std::string failure = "they are not caps of the element";
    if (OrvaneGst::capsFrameOf(caps, frame)) {
        std::lock_guard<std::mutex> lock(state.acquisitionMutex);
        GST_OBJECT_LOCK(base);
        const bool unchanged = OrvaneGst::givesNow(state.modes, frame, state.rate.fixed);
        GST_OBJECT_UNLOCK(base);
        failure.clear();
        // A renegotiation while streaming: the camera takes a new mode only while it does not acquire;
        // the next create starts it again.
        if (!unchanged && state.acquiring) {
            state.acquiring = false;
            state.trigger.reset();
            state.queue->close();
            try {
                state.session->stop();
            } catch (const std::exception& error) {
                failure = error.what();
            }
        }
        if (!unchanged && failure.empty()) failure = applyCaps(self, frame);
    }
    if (failure.empty()) return TRUE;
    GST_OBJECT_LOCK(base);
    const std::string cameraId = state.cameraId;
    GST_OBJECT_UNLOCK(base);
    gchar* text = capsText(caps);
    GST_ELEMENT_ERROR(base, CORE, NEGOTIATION, ("camera '%s' cannot give %s: %s", cameraId.c_str(), text, failure.c_str()),
                      (nullptr));
    g_free(text);
    state.negotiationReported = true;
    return FALSE;
}

gboolean gst_orvane_src_negotiate(GstBaseSrc* base) {
    State& state = stateOf(base);
    state.negotiationReported = false;
    if (GST_BASE_SRC_CLASS(gst_orvane_src_parent_class)->negotiate(base)) return TRUE;
    if (state.negotiationReported) return FALSE;
    // Nothing downstream accepts is a mode of the camera: say so with both sides' caps.
    GST_OBJECT_LOCK(base);
    const std::string cameraId = state.cameraId;
    GstCaps* own = state.caps != nullptr ? gst_caps_ref(state.caps) : nullptr;
    GST_OBJECT_UNLOCK(base);
    GstCaps* peer = gst_pad_peer_query_caps(GST_BASE_SRC_PAD(base), nullptr);
    gchar* ownText = capsText(own);
    gchar* peerText = capsText(peer);
    GST_ELEMENT_ERROR(base, CORE, NEGOTIATION,
                      ("camera '%s' cannot give what downstream accepts (%s); it can give %s", cameraId.c_str(),
                       peerText, ownText),
                      (nullptr));
    g_free(ownText);
    g_free(peerText);
    if (own != nullptr) gst_caps_unref(own);
    if (peer != nullptr) gst_caps_unref(peer);
    return FALSE;
}

gboolean gst_orvane_src_decide_allocation(GstBaseSrc* base, GstQuery* query) {
    State& state = stateOf(base);
    GstCaps* caps = nullptr;
    gst_query_parse_allocation(query, &caps, nullptr);
    GstVideoInfo info;
    OrvaneGst::CapsFrame frame;
    if (!OrvaneGst::capsFrameOf(caps, frame) || !OrvaneGst::bufferInfoOf(frame, info)) {
        GST_ELEMENT_ERROR(base, CORE, NEGOTIATION, ("the negotiated caps are not the element's"),
                          ("caps %" GST_PTR_FORMAT, static_cast<void*>(caps)));
        return FALSE;
    }
    const bool mosaic = frame.media == "video/x-bayer";
    // The caps are those set_caps gave the camera; the queue copies rows by the layout they gave.
    GST_OBJECT_LOCK(base);
    const bool same = GST_VIDEO_INFO_SIZE(&info) == GST_VIDEO_INFO_SIZE(&state.info) &&
                      GST_VIDEO_INFO_PLANE_STRIDE(&info, 0) == GST_VIDEO_INFO_PLANE_STRIDE(&state.info, 0) &&
                      GST_VIDEO_INFO_HEIGHT(&info) == GST_VIDEO_INFO_HEIGHT(&state.info);
    GST_OBJECT_UNLOCK(base);
    if (!same) {
        GST_ELEMENT_ERROR(base, CORE, NEGOTIATION, ("the negotiated caps differ from the camera's"),
                          ("caps %" GST_PTR_FORMAT, static_cast<void*>(caps)));
        return FALSE;
    }
    guint downstreamMin = 0;
    if (gst_query_get_n_allocation_pools(query) > 0) {
        gst_query_parse_nth_allocation_pool(query, 0, nullptr, nullptr, &downstreamMin, nullptr);
    }
    // The element's own pool. It grows while downstream holds buffers (an application that keeps its
    // samples, a tee's slower branch) up to buffer-memory, and never below the queue's buffers, what
    // downstream asked to hold, the one being filled and the one being pushed. A frame finding it at
    // its bound with no buffer free is dropped rather than waited for.
    const guint size = static_cast<guint>(GST_VIDEO_INFO_SIZE(&info));
    const guint minBuffers = downstreamMin;
    const guint64 floor = static_cast<guint64>(downstreamMin) + state.queueSize + 2;
    const guint64 byMemory = size > 0 ? state.bufferMemory / size : floor;
    const guint maxBuffers = static_cast<guint>(std::min<guint64>(std::max(floor, byMemory), G_MAXUINT));
    // A Bayer mosaic is no raw video to the video pool; its rows are laid out as GRAY8's all the same.
    GstBufferPool* pool = mosaic ? gst_buffer_pool_new() : gst_video_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(pool);
    gst_buffer_pool_config_set_params(config, caps, size, minBuffers, maxBuffers);
    if (!mosaic && gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr)) {
        gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
    }
    if (!gst_buffer_pool_set_config(pool, config) || !gst_buffer_pool_set_active(pool, TRUE)) {
        gst_object_unref(pool);
        GST_ELEMENT_ERROR(base, RESOURCE, NO_SPACE_LEFT, ("a pool of %u buffers of %u bytes cannot be set up", maxBuffers, size),
                          (nullptr));
        return FALSE;
    }
    if (gst_query_get_n_allocation_pools(query) > 0) {
        gst_query_set_nth_allocation_pool(query, 0, pool, size, minBuffers, maxBuffers);
    } else {
        gst_query_add_allocation_pool(query, pool, size, minBuffers, maxBuffers);
    }
    // Active before the queue sees it, so no frame is dropped for an inactive pool.
    state.queue->setPool(pool);
    gst_object_unref(pool);
    return TRUE;
}

gboolean gst_orvane_src_query(GstBaseSrc* base, GstQuery* query) {
    if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) {
        return GST_BASE_SRC_CLASS(gst_orvane_src_parent_class)->query(base, query);
    }
    State& state = stateOf(base);
    GST_OBJECT_LOCK(base);
    const bool known = state.caps != nullptr;
    const gint rateN = GST_VIDEO_INFO_FPS_N(&state.info);
    const gint rateD = GST_VIDEO_INFO_FPS_D(&state.info);
    GST_OBJECT_UNLOCK(base);
    if (!known) return FALSE;
    // A frame is stamped when it arrives, up to one frame time after it began; it may then wait in the
    // queue for as many frame times as the queue holds.
    const GstClockTime frame = rateN > 0 ? gst_util_uint64_scale_int(GST_SECOND, rateD, rateN) : 0;
    const GstClockTime max = rateN > 0 ? frame * (state.queueSize + 1) : GST_CLOCK_TIME_NONE;
    gst_query_set_latency(query, TRUE, frame, max);
    return TRUE;
}

gboolean gst_orvane_src_unlock(GstBaseSrc* base) {
    stateOf(base).queue->setFlushing(true);
    return TRUE;
}

gboolean gst_orvane_src_unlock_stop(GstBaseSrc* base) {
    stateOf(base).queue->setFlushing(false);
    return TRUE;
}

/// Starts acquisition; the caller holds the acquisition mutex. Throws what the session raises.
void startAcquisitionLocked(GstOrvaneSrc* self) {
    State& state = *self->state;
    GstClock* clock = gst_element_get_clock(GST_ELEMENT(self));
    state.queue->open(clock, gst_element_get_base_time(GST_ELEMENT(self)));
    if (clock != nullptr) gst_object_unref(clock);
    try {
        state.session->start();
        if (state.triggerRate > 0) {
            OrvaneGst::CameraSession* session = state.session.get();
            std::shared_ptr<OrvaneGst::FrameQueue> queue = state.queue;
            const std::string cameraId = session->cameraId();
            state.trigger = std::make_unique<OrvaneGst::SoftwareTrigger>(
                state.triggerRate, [session] { return session->trigger(); },
                [queue, cameraId](std::int32_t result) {
                    queue->fail(OrvaneClient::failureText("swtrigger", OrvaneClient::cameraSubject(cameraId), result));
                });
        }
    } catch (...) {
        state.trigger.reset();
        state.queue->close();
        throw;
    }
    state.acquiring = true;
}

/// Starts acquisition on the streaming thread's first create in PLAYING, once the caps are negotiated
/// and the pool is active, so the first frames are not lost to a pool that is not there yet. Later
/// returns to PLAYING start it from the state change, since a create may be waiting for frames already.
GstFlowReturn ensureAcquisition(GstOrvaneSrc* self) {
    State& state = *self->state;
    std::lock_guard<std::mutex> lock(state.acquisitionMutex);
    if (state.acquiring) return GST_FLOW_OK;
    if (!state.session) return GST_FLOW_FLUSHING;
    // On the way down to PAUSED already: the pop that follows waits, and the return to PLAYING starts
    // the acquisition. Returning FLUSHING here would end the streaming task for good, since the base
    // class does not restart it for a return to PLAYING.
    if (!state.playing) return GST_FLOW_OK;
    try {
        startAcquisitionLocked(self);
    } catch (const std::exception& error) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("%s", error.what()), (nullptr));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

/// Asks the runner what became of a quiet camera's acquisition; posts an error and returns
/// GST_FLOW_ERROR when its device vanished or it fell silent. Runs on the streaming thread, inside
/// create: the session outlives it (it is released only after the streaming thread stopped).
GstFlowReturn checkQuietCamera(GstOrvaneSrc* self) {
    State& state = *self->state;
    OrvaneGst::CameraSession* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.acquisitionMutex);
        // Paused, or not started yet: a camera that sends nothing then is no failure.
        if (!state.acquiring || !state.session) return GST_FLOW_OK;
        session = state.session.get();
    }
    // Without the acquisition mutex: a dying device may take its retries to answer, and a state change
    // must not wait for them.
    OrvaneClient::AcquisitionAccount account;
    try {
        account = session->acquisition();
    } catch (const std::exception& error) {
        GST_WARNING_OBJECT(self, "the camera's settings could not be read: %s", error.what());
        return GST_FLOW_OK;
    }
    if (!OrvaneClient::isFailure(account)) return GST_FLOW_OK;
    const std::string text = OrvaneClient::failureText(account);
    GST_ELEMENT_ERROR(self, RESOURCE, READ,
                      ("camera '%s' of runner '%s': %s", session->cameraId().c_str(), session->runnerName().c_str(),
                       text.c_str()),
                      ("acquisition state %s", OrvaneClient::stateName(account.state)));
    return GST_FLOW_ERROR;
}

GstFlowReturn gst_orvane_src_create(GstPushSrc* push, GstBuffer** out) {
    GstOrvaneSrc* self = GST_ORVANE_SRC(push);
    State& state = *self->state;
    const GstFlowReturn started = ensureAcquisition(self);
    if (started != GST_FLOW_OK) return started;
    GstBuffer* buffer = nullptr;
    std::string failure;
    // A camera that goes quiet is asked what became of it, and again at each quiet interval: frames that
    // flow cost no question.
    OrvaneGst::FrameQueue::Wait found = OrvaneGst::FrameQueue::Wait::Quiet;
    while ((found = state.queue->pop(buffer, failure, QuietCheck)) == OrvaneGst::FrameQueue::Wait::Quiet) {
        const GstFlowReturn checked = checkQuietCamera(self);
        if (checked != GST_FLOW_OK) return checked;
    }
    switch (found) {
    case OrvaneGst::FrameQueue::Wait::Quiet:
    case OrvaneGst::FrameQueue::Wait::Flushing: return GST_FLOW_FLUSHING;
    case OrvaneGst::FrameQueue::Wait::Failed: {
        GST_OBJECT_LOCK(self);
        const std::string cameraId = state.cameraId;
        GST_OBJECT_UNLOCK(self);
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("camera '%s': %s", cameraId.c_str(), failure.c_str()), (nullptr));
        return GST_FLOW_ERROR;
    }
    case OrvaneGst::FrameQueue::Wait::Buffer: break;
    }
    // A gap in the frame numbers (frames dropped) is a discontinuity; the queue marks each acquisition's first.
    const guint64 offset = GST_BUFFER_OFFSET(buffer);
    if (state.nextOffset != GST_BUFFER_OFFSET_NONE && offset != state.nextOffset) {
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    }
    state.nextOffset = offset + 1;
    // The base class counts num-buffers down before each create: at 0 this is the last buffer, and the
    // frames after it would only be counted as drops.
    if (GST_BASE_SRC(self)->num_buffers_left == 0) state.queue->close();
    *out = buffer;
    return GST_FLOW_OK;
}

/// Stops acquisition on the way down from PLAYING: no frame and no trigger follows. Throws what the
/// session raises.
void stopAcquisition(GstOrvaneSrc* self) {
    State& state = *self->state;
    std::lock_guard<std::mutex> lock(state.acquisitionMutex);
    state.playing = false;
    if (!state.acquiring) return;
    state.acquiring = false;
    state.trigger.reset();
    state.queue->close();
    state.session->stop();
}

GstStateChangeReturn gst_orvane_src_change_state(GstElement* element, GstStateChange transition) {
    GstOrvaneSrc* self = GST_ORVANE_SRC(element);
    State& state = *self->state;
    try {
        if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING) {
            std::lock_guard<std::mutex> lock(state.acquisitionMutex);
            state.playing = true;
            // Back in PLAYING after a pause: the streaming thread waits in create already, so it cannot
            // start the acquisition itself. The first time, it does, once the pool is there.
            if (state.session && !state.acquiring && state.queue->hasPool()) startAcquisitionLocked(self);
        }
        if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED) stopAcquisition(self);
    } catch (const std::exception& error) {
        GST_ELEMENT_ERROR(element, RESOURCE, FAILED, ("%s", error.what()), (nullptr));
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(gst_orvane_src_parent_class)->change_state(element, transition);
}

}  // namespace

static void gst_orvane_src_class_init(GstOrvaneSrcClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    GstPushSrcClass* push = GST_PUSH_SRC_CLASS(klass);

    GST_DEBUG_CATEGORY_INIT(gst_orvane_src_debug, "orvanesrc", 0, "camera frames through the OrvaneIFCli facade");

    object->set_property = gst_orvane_src_set_property;
    object->get_property = gst_orvane_src_get_property;
    object->finalize = gst_orvane_src_finalize;

    const auto settable = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);
    g_object_class_install_property(object, PROP_RUNNER_NAME,
        g_param_spec_string("runner-name", "Runner name",
                            "Name the runner is created under (empty: the element's name)", nullptr, settable));
    g_object_class_install_property(object, PROP_CONFIG,
        g_param_spec_string("config", "Connect configuration",
                            "Configuration text handed to connectOrvane (empty: the runner's embedded default)",
                            nullptr, settable));
    g_object_class_install_property(object, PROP_CONFIG_FILE,
        g_param_spec_string("config-file", "Connect configuration file",
                            "File whose content is handed to connectOrvane, in place of config", nullptr, settable));
    g_object_class_install_property(object, PROP_CAMERA_ID,
        g_param_spec_string("camera-id", "Camera id", "Camera to stream (empty: the runner's first camera)", nullptr,
                            settable));
    g_object_class_install_property(object, PROP_SCAN_ID,
        g_param_spec_uint("scan-id", "Scan id", "Scan number handed to startGrab", 0, G_MAXUINT, DefaultScanId,
                          settable));
    g_object_class_install_property(object, PROP_EXPOSURE,
        g_param_spec_int("exposure", "Exposure", "Exposure in microseconds set before preparing (-1: keep the camera's)",
                         -1, G_MAXINT, -1, settable));
    g_object_class_install_property(object, PROP_GAIN,
        g_param_spec_int("gain", "Gain", "Gain in percent set before preparing (-1: keep the camera's)", -1, G_MAXINT,
                         -1, settable));
    g_object_class_install_property(object, PROP_RUN_MODE,
        g_param_spec_enum("run-mode", "Run mode", "How the camera acquires", GST_TYPE_ORVANE_SRC_RUN_MODE,
                          static_cast<gint>(OrvaneIFCli::RunMode::CONTINUOUS), settable));
    g_object_class_install_property(object, PROP_TRIGGER_RATE,
        g_param_spec_double("trigger-rate", "Software trigger rate",
                            "Software triggers per second in run-mode software (required there)", 0, MaxTriggerRate, 0,
                            settable));
    g_object_class_install_property(object, PROP_PREPARE_PARAM,
        g_param_spec_string("prepare-param", "Prepare parameters", "JSON text handed to prepareGrab", DefaultParam,
                            settable));
    g_object_class_install_property(object, PROP_INSPECT_PARAM,
        g_param_spec_string("inspect-param", "Inspect parameters", "JSON text handed to startGrab", DefaultParam,
                            settable));
    g_object_class_install_property(object, PROP_QUEUE_SIZE,
        g_param_spec_uint("queue-size", "Queue size",
                          "Frames held for the streaming thread; a frame arriving while it is full is dropped", 1,
                          MaxQueueSize, DefaultQueueSize, settable));
    g_object_class_install_property(object, PROP_COPY_THREADS,
        g_param_spec_uint("copy-threads", "Copy threads",
                          "Threads that copy each frame out of the runner's buffer while frames come close "
                          "together, the runner's own included (0: by frame size: one below 1 MiB, up to 4 from "
                          "2 MiB); frames far apart are copied by the runner's thread alone",
                          0, MaxCopyThreads, 0, settable));
    g_object_class_install_property(object, PROP_BUFFER_MEMORY,
        g_param_spec_uint64("buffer-memory", "Buffer memory",
                            "Bytes of frame buffers the element may have out at once: queued, on their way or held "
                            "downstream (an application keeping its samples). Past it a frame is dropped, counted "
                            "and reported in a QoS message; never fewer than queue-size + 2 buffers beside those "
                            "downstream asks for",
                            0, G_MAXUINT64, DefaultBufferMemory, settable));
    g_object_class_install_property(object, PROP_DROPPED,
        g_param_spec_uint64("dropped", "Dropped frames",
                            "Frames dropped since the start because the pipeline could not take them in time", 0,
                            G_MAXUINT64, 0, static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));

    gst_element_class_set_static_metadata(element, "Orvane camera source", "Source/Video",
                                          "Streams the frames of one camera of a runner as raw video",
                                          "OrvaneIFCli developers");
    gst_element_class_add_static_pad_template(element, &SrcTemplate);
    element->change_state = gst_orvane_src_change_state;

    base->start = gst_orvane_src_start;
    base->stop = gst_orvane_src_stop;
    base->get_caps = gst_orvane_src_get_caps;
    base->decide_allocation = gst_orvane_src_decide_allocation;
    base->fixate = gst_orvane_src_fixate;
    base->set_caps = gst_orvane_src_set_caps;
    base->negotiate = gst_orvane_src_negotiate;
    base->query = gst_orvane_src_query;
    base->unlock = gst_orvane_src_unlock;
    base->unlock_stop = gst_orvane_src_unlock_stop;
    push->create = gst_orvane_src_create;

    gst_type_mark_as_plugin_api(GST_TYPE_ORVANE_SRC_RUN_MODE, static_cast<GstPluginAPIFlags>(0));
}

static void gst_orvane_src_init(GstOrvaneSrc* self) {
    self->state = new State();  // freed in finalize; see State
    // Posted from the runner's thread as frames are dropped, so that a pipeline whose streaming thread
    // waits for buffers held downstream still tells of its losses. The runner is disposed at stop,
    // before the element can be finalized, so no report outlives the element.
    self->state->queue->setDropListener([self](const OrvaneGst::DropReport& report) {
        GST_DEBUG_OBJECT(self, "%" G_GUINT64_FORMAT " frames dropped so far", report.dropped);
        GstMessage* message = gst_message_new_qos(GST_OBJECT(self), TRUE, report.stamp, report.stamp, report.stamp,
                                                  report.duration);
        gst_message_set_qos_stats(message, GST_FORMAT_BUFFERS, report.queued, report.dropped);
        gst_element_post_message(GST_ELEMENT(self), message);
    });
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}

gboolean orvane_plugin_init(GstPlugin* plugin) { return GST_ELEMENT_REGISTER(orvanesrc, plugin); }
