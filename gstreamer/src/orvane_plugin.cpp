// The plugin's entry point: what gst-inspect-1.0 and the registry find in libgstorvane.so.
#include "orvane_src.h"

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, orvane, ORVANE_GST_PLUGIN_DESCRIPTION, orvane_plugin_init,
                  ORVANE_GST_VERSION, ORVANE_GST_LICENSE, ORVANE_GST_PACKAGE, ORVANE_GST_ORIGIN)
