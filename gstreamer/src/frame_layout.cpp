// The raw video caps a camera's frame format maps to.
#include "frame_layout.h"

namespace OrvaneGst {

// `why` is written only when the result is UNKNOWN, so test the returned format, not the text.
GstVideoFormat videoFormatOf(const CameraFormat& format, std::string& why) {
    const FrameLayout& layout = format.layout;
    // Depth is checked before channels: 12-bit RGB is refused for its 12 bits. Past this point,
    // not `wide` means exactly 8.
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
        // Channel order matters only here; 16-bit colour is refused whichever comes first.
        if (!wide) return format.blueFirst() ? GST_VIDEO_FORMAT_BGR : GST_VIDEO_FORMAT_RGB;
        why = "16-bit RGB without alpha has no raw video format (RGB16 is a 5-6-5 packing)";
        return GST_VIDEO_FORMAT_UNKNOWN;
    }
    // Reached with any count other than 1 or 3, such as 4 channels of 8 bits.
    why = OrvaneClient::channelCountText(layout.channels) + (layout.channels == 1 ? " has" : " have") +
          " no raw video format here";
    return GST_VIDEO_FORMAT_UNKNOWN;
}

}  // namespace OrvaneGst
