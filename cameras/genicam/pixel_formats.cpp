// The table of deliverable pixel formats: every format not listed is refused at prepareGrab.
#include "pixel_formats.h"

namespace OrvaneCameras {
namespace {

struct FormatEntry {
    ArvPixelFormat format;
    PixelLayout layout;
};

// Unpacked formats only: the FrameImage has no stride or packing field, so the buffer's bytes must be the
// samples in row order as they are.
constexpr FormatEntry Formats[] = {
    {ARV_PIXEL_FORMAT_MONO_8, {1, 8, 8, "Mono8", nullptr}},
    {ARV_PIXEL_FORMAT_MONO_10, {1, 16, 10, "Mono10", nullptr}},
    {ARV_PIXEL_FORMAT_MONO_12, {1, 16, 12, "Mono12", nullptr}},
    {ARV_PIXEL_FORMAT_MONO_14, {1, 16, 14, "Mono14", nullptr}},
    {ARV_PIXEL_FORMAT_MONO_16, {1, 16, 16, "Mono16", nullptr}},
    {ARV_PIXEL_FORMAT_RGB_8_PACKED, {3, 8, 8, "RGB8", nullptr}},
    {ARV_PIXEL_FORMAT_BGR_8_PACKED, {3, 8, 8, "BGR8", nullptr}},
    {ARV_PIXEL_FORMAT_BAYER_GR_8, {1, 8, 8, "BayerGR8", "GR"}},
    {ARV_PIXEL_FORMAT_BAYER_RG_8, {1, 8, 8, "BayerRG8", "RG"}},
    {ARV_PIXEL_FORMAT_BAYER_GB_8, {1, 8, 8, "BayerGB8", "GB"}},
    {ARV_PIXEL_FORMAT_BAYER_BG_8, {1, 8, 8, "BayerBG8", "BG"}},
};

}  // namespace

bool pixelLayoutOf(ArvPixelFormat format, PixelLayout& layout) noexcept {
    for (const FormatEntry& entry : Formats) {
        if (entry.format == format) {
            layout = entry.layout;
            return true;
        }
    }
    return false;
}

const char* deliverablePixelFormatNames() noexcept {
    return "Mono8, Mono10, Mono12, Mono14, Mono16, RGB8, BGR8, BayerGR8, BayerRG8, BayerGB8, BayerBG8";
}

}  // namespace OrvaneCameras
