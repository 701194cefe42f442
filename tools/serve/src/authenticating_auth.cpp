// A GstRTSPAuth subclass whose URL check authenticates first; everything else is the library's.
#include "authenticating_auth.h"

#include <gst/rtsp-server/rtsp-client.h>

namespace {

struct OrvaneServeAuth {
    GstRTSPAuth parent;
};

struct OrvaneServeAuthClass {
    GstRTSPAuthClass parent;
};

G_DEFINE_TYPE(OrvaneServeAuth, orvane_serve_auth, GST_TYPE_RTSP_AUTH)

gboolean orvane_serve_auth_check(GstRTSPAuth* auth, GstRTSPContext* context, const gchar* check) {
    // The library checks the URL before it looks the path up, but asks for credentials there only for
    // the methods it is told to, and has no public way to be told: an unknown path would be answered
    // 404 to anyone.
    if (g_str_equal(check, GST_RTSP_AUTH_CHECK_URL) && context->token == nullptr) {
        GstRTSPAuthClass* klass = GST_RTSP_AUTH_GET_CLASS(auth);
        const gboolean known = klass->authenticate != nullptr && klass->authenticate(auth, context);
        if (!known || context->token == nullptr) {
            gst_rtsp_message_init_response(context->response, GST_RTSP_STS_UNAUTHORIZED,
                                           gst_rtsp_status_as_text(GST_RTSP_STS_UNAUTHORIZED), context->request);
            if (klass->generate_authenticate_header != nullptr) klass->generate_authenticate_header(auth, context);
            gst_rtsp_client_send_message(context->client, context->session, context->response);
            return FALSE;
        }
    }
    return GST_RTSP_AUTH_CLASS(orvane_serve_auth_parent_class)->check(auth, context, check);
}

void orvane_serve_auth_class_init(OrvaneServeAuthClass* klass) {
    GST_RTSP_AUTH_CLASS(klass)->check = orvane_serve_auth_check;
}

void orvane_serve_auth_init(OrvaneServeAuth*) {}

}  // namespace

namespace OrvaneServe {

GstRTSPAuth* newAuthenticatingAuth() {
    return GST_RTSP_AUTH(g_object_new(orvane_serve_auth_get_type(), nullptr));
}

}  // namespace OrvaneServe
