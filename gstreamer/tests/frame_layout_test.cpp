// A camera's settings document read as the element streams it: the raw video format each layout maps
// to, the channel order a BGR camera gives, and the reasons a layout has no caps.
#include <gtest/gtest.h>

#include <stdexcept>

#include "frame_layout.h"

namespace OrvaneGstTest {
namespace {

using OrvaneClient::cameraFormatFromSettings;
using OrvaneGst::videoFormatOf;

// Each document goes through both steps, parsing and then mapping. A layout without a raw video
// format is no parse error: it yields UNKNOWN together with a reason.
TEST(FrameLayout, SettingsMapToTheirRawVideoFormat) {
    const GstVideoFormat gray16 = G_BYTE_ORDER == G_LITTLE_ENDIAN ? GST_VIDEO_FORMAT_GRAY16_LE : GST_VIDEO_FORMAT_GRAY16_BE;
    struct Case {
        const char* settings;
        GstVideoFormat format;
    };
    // bitDepth, not the digits in pixelFormat, decides the sample size: Mono12 with bitDepth 16 is
    // 16-bit grey, while a bitDepth of 12 has no format. Three channels count as RGB unless
    // pixelFormat says BGR, and BGR is mapped at 8 bits but not at 16.
    const Case cases[] = {
        {R"({"width": 4, "height": 2, "channels": 1, "bitDepth": 8})", GST_VIDEO_FORMAT_GRAY8},
        {R"({"width": 4, "height": 2, "channels": 1, "bitDepth": 16, "pixelFormat": "Mono12"})", gray16},
        {R"({"width": 4, "height": 2, "channels": 3, "bitDepth": 8})", GST_VIDEO_FORMAT_RGB},
        {R"({"width": 4, "height": 2, "channels": 3, "bitDepth": 8, "pixelFormat": "RGB8"})", GST_VIDEO_FORMAT_RGB},
        {R"({"width": 4, "height": 2, "channels": 3, "bitDepth": 8, "pixelFormat": "BGR8"})", GST_VIDEO_FORMAT_BGR},
        {R"({"width": 4, "height": 2, "channels": 3, "bitDepth": 16, "pixelFormat": "BGR16"})", GST_VIDEO_FORMAT_UNKNOWN},
        {R"({"width": 4, "height": 2, "channels": 2, "bitDepth": 8})", GST_VIDEO_FORMAT_UNKNOWN},
        {R"({"width": 4, "height": 2, "channels": 1, "bitDepth": 12})", GST_VIDEO_FORMAT_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Declared inside the loop so that a reason from one case cannot leak into the next.
        std::string why;
        EXPECT_EQ(videoFormatOf(cameraFormatFromSettings(c.settings), why), c.format);
        // Checks both directions: a reason is given for an unknown format, and none for a known
        // one.
        EXPECT_EQ(why.empty(), c.format != GST_VIDEO_FORMAT_UNKNOWN) << why;
    }
}

TEST(FrameLayout, AMissingOrUnusableKeyIsNamed) {
    // The second text must occur somewhere in the exception's message. The cases are an array
    // instead of an object, a missing key, a zero size and a fraction where a whole number is
    // needed.
    const std::pair<const char*, const char*> cases[] = {
        {"[1]", "not a JSON object"},
        {R"({"height": 2, "channels": 1, "bitDepth": 8})", "'width'"},
        {R"({"width": 4, "height": 0, "channels": 1, "bitDepth": 8})", "'height' as 0"},
        {R"({"width": 4, "height": 2, "channels": 1.5, "bitDepth": 8})", "'channels'"},
    };
    for (const auto& [settings, named] : cases) {
        SCOPED_TRACE(settings);
        try {
            (void)cameraFormatFromSettings(settings);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(named), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace OrvaneGstTest
