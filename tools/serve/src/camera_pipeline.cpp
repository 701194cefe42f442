// The served camera's pipeline text, the source's properties, and the check at start through the element.
#include "camera_pipeline.h"

#include <memory>

#include "orvane/client/result_check.h"
#include "orvane/client/runner_log_capture.h"

namespace OrvaneServe {

using OrvaneClient::ClientError;

const char* encodingName(Encoding encoding) noexcept { return encoding == Encoding::Vp8 ? "vp8" : "raw"; }

namespace {

bool formatIs(const std::string& caps, const char* format) {
    return caps.find(std::string("format=(string)") + format) != std::string::npos;
}

}  // namespace

bool isSixteenBitGrey(const std::string& caps) { return formatIs(caps, "GRAY16_LE") || formatIs(caps, "GRAY16_BE"); }

std::string mediaLaunch(const ServedCamera& camera) {
    std::string launch = "( orvanesrc name=src ! ";
    if (camera.encoding == Encoding::Vp8) {
        // A key frame each second at most, so that a client joining a shared stream late has a picture soon.
        launch += "videoconvert dither=none ! vp8enc deadline=1 keyframe-max-dist=30 ! rtpvp8pay name=pay0 pt=96";
    } else if (formatIs(camera.caps, "RGB") || formatIs(camera.caps, "BGR")) {
        launch += "rtpvrawpay name=pay0 pt=96";
    } else {
        // Grey into the Y plane, chroma neutral: the converter copies 8-bit samples exactly.
        launch += "videoconvert dither=none ! video/x-raw,format=I420 ! rtpvrawpay name=pay0 pt=96";
    }
    return launch + " )";
}

void configureSource(GstElement* source, const std::string& runnerName, const std::string& config,
                     const ServedCamera& camera) {
    g_object_set(source, "runner-name", runnerName.c_str(), "config", config.c_str(), "camera-id", camera.id.c_str(),
                 nullptr);
}

namespace {

struct PipelineDeleter {
    void operator()(GstElement* pipeline) const noexcept {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};

/// Returns the text of the first error on `pipeline`'s bus, or an empty text.
std::string busError(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    std::string text;
    while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        if (text.empty()) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            text = error != nullptr ? error->message : "unknown error";
            if (error != nullptr) g_error_free(error);
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return text;
}

}  // namespace

std::string probeCaps(const std::string& runnerName, const std::string& config, const ServedCamera& camera) {
    GError* parseError = nullptr;
    std::unique_ptr<GstElement, PipelineDeleter> pipeline(gst_parse_launch("orvanesrc name=src ! fakesink", &parseError));
    if (parseError != nullptr) {
        const std::string message = parseError->message;
        g_error_free(parseError);
        throw ClientError("cannot make the camera's pipeline: " + message);
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline.get()), "src");
    configureSource(source, runnerName, config, camera);

    OrvaneClient::RunnerLogCapture capture;
    // READY to PAUSED starts the element: runner, connection, preparation and caps, but no acquisition.
    const GstStateChangeReturn result = gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    std::string caps;
    std::string message;
    if (result != GST_STATE_CHANGE_FAILURE) {
        GstPad* pad = gst_element_get_static_pad(source, "src");
        GstCaps* padCaps = gst_pad_query_caps(pad, nullptr);
        gchar* text = gst_caps_to_string(padCaps);
        caps = text;
        g_free(text);
        gst_caps_unref(padCaps);
        gst_object_unref(pad);
    } else {
        // Before the way down to NULL, which flushes the bus.
        message = busError(pipeline.get());
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    gst_object_unref(source);
    const OrvaneClient::RunnerLogLines logged = OrvaneClient::splitRunnerLog(capture.take(), runnerName);
    OrvaneClient::writeStandardError(logged.others);
    if (result != GST_STATE_CHANGE_FAILURE) return caps;
    if (message.empty()) message = "orvanesrc did not start";
    if (!logged.reason.empty()) message += ": " + logged.reason;
    throw ClientError("camera '" + camera.id + "' cannot be served: " + OrvaneClient::oneLine(message));
}

}  // namespace OrvaneServe
