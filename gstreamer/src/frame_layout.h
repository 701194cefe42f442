// A camera's frame format as the element streams it: the raw video caps it maps to. Reading the format
// from the camera's settings belongs to the client layer; talking to the camera and copying pixels to
// others.
#pragma once

#include <gst/video/video.h>

#include <string>

#include "orvane/client/frame_layout.h"

namespace OrvaneGst {

using OrvaneClient::CameraFormat;
using OrvaneClient::FrameLayout;

/// Returns the raw video format of `format`: GRAY8, GRAY16 (machine order), RGB or BGR. Returns
/// GST_VIDEO_FORMAT_UNKNOWN for layouts raw video has no format for (16-bit RGB among them: GStreamer's
/// 16-bit RGB formats are 5-6-5 packings or carry an alpha channel) and sets `why` to the reason.
[[nodiscard]] GstVideoFormat videoFormatOf(const CameraFormat& format, std::string& why);

}  // namespace OrvaneGst
