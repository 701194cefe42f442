// The orvanesrc element: a live push source that streams one camera of a runner through the public
// facade. The hand-over of frames and the session with the camera live in their own files.
#pragma once

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_ORVANE_SRC (gst_orvane_src_get_type())
G_DECLARE_FINAL_TYPE(GstOrvaneSrc, gst_orvane_src, GST, ORVANE_SRC, GstPushSrc)

#define GST_TYPE_ORVANE_SRC_RUN_MODE (gst_orvane_src_run_mode_get_type())
/// Returns the enumeration type of the `run-mode` property.
GType gst_orvane_src_run_mode_get_type(void);

GST_ELEMENT_REGISTER_DECLARE(orvanesrc);

/// Registers the plugin's elements with `plugin`; the plugin's entry point and the tests' static
/// registration both call it. Returns FALSE when an element cannot be registered.
gboolean orvane_plugin_init(GstPlugin* plugin);

G_END_DECLS

/// The plugin's name, version, licence and origin, shared by the plugin and the tests' registration.
#define ORVANE_GST_PLUGIN_NAME "orvane"
#define ORVANE_GST_PLUGIN_DESCRIPTION "Camera frames from runners driven through the OrvaneIFCli facade"
// GStreamer's name for the MIT licence of LICENSE: its loader knows no plain "MIT" and refuses such a plugin.
#define ORVANE_GST_LICENSE "MIT/X11"
#define ORVANE_GST_PACKAGE "OrvaneIFCli"
#define ORVANE_GST_ORIGIN "Unknown package origin"
