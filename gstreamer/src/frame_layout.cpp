// The raw video caps a camera's frame format maps to.
#include "frame_layout.h"

#include <stdexcept>

namespace OrvaneGst {

GstVideoFormat videoFormatOf(const CameraFormat& format, std::string& why) {
    const FrameLayout& layout = format.layout;
    if (layout.bitDepth != 8 && layout.bitDepth != 16) {
        why = "samples of " + std::to_string(layout.bitDepth) + " bits have no raw video format";
        return GST_VIDEO_FORMAT_UNKNOWN;
    }
    const bool wide = layout.bitDepth == 16;
    if (layout.channels == 1) {
        return wide ? (G_BYTE_ORDER == G_LITTLE_ENDIAN ? GST_VIDEO_FORMAT_GRAY16_LE : GST_VIDEO_FORMAT_GRAY16_BE)
                    : GST_VIDEO_FORMAT_GRAY8;
    }
    if (layout.channels == 3) {
        if (!wide) return format.blueFirst() ? GST_VIDEO_FORMAT_BGR : GST_VIDEO_FORMAT_RGB;
        why = "16-bit RGB without alpha has no raw video format (RGB16 is a 5-6-5 packing)";
        return GST_VIDEO_FORMAT_UNKNOWN;
    }
    why = OrvaneClient::channelCountText(layout.channels) + (layout.channels == 1 ? " has" : " have") +
          " no raw video format here";
    return GST_VIDEO_FORMAT_UNKNOWN;
}

void videoInfoOf(const CameraFormat& format, GstVideoInfo& info) {
    const FrameLayout& layout = format.layout;
    std::string why;
    const GstVideoFormat videoFormat = videoFormatOf(format, why);
    if (videoFormat == GST_VIDEO_FORMAT_UNKNOWN) throw std::runtime_error(why);
    gst_video_info_init(&info);
    if (!gst_video_info_set_format(&info, videoFormat, static_cast<guint>(layout.width), static_cast<guint>(layout.height))) {
        throw std::runtime_error("a frame of " + std::to_string(layout.width) + "x" + std::to_string(layout.height) +
                                 " is too large for raw video");
    }
    GST_VIDEO_INFO_FPS_N(&info) = 0;
    GST_VIDEO_INFO_FPS_D(&info) = 1;
    if (format.frameRate > 0) {
        gst_util_double_to_fraction(format.frameRate, &GST_VIDEO_INFO_FPS_N(&info), &GST_VIDEO_INFO_FPS_D(&info));
    }
}

}  // namespace OrvaneGst
