// The frame texts' reuse: the camera id's comparison and the extra data's in-place conversion, with the
// conversion layer as the fallback for every text the short path does not settle.
#include "frame_texts.h"

#include <new>

#include "orvane/convert/text_conversion.h"

namespace OrvaneIFCli {
namespace {

// Longer extra data converts into a string of its own every frame: a thread should not hold large
// buffers for good, and a long text's conversion costs far more than its allocation.
constexpr std::size_t ReusedTextBytes = 1024;
// Room left over in a new buffer, so that a text that gains a few digits (a frame number, a clock)
// still fits the next frames.
constexpr std::size_t SpareUnits = 32;

/// Converts `text` into `units` (room for `text.size()` units) as the conversion layer's short path does:
/// the ASCII run first, the rest where it stopped. Returns the unit count, or nothing usable (`converted`
/// false) when the code page needs more room, meets bytes it refuses, or writes nothing for a text that
/// is not empty; the conversion layer then decides, raising where it must.
std::size_t widenShortText(std::string_view text, const CodePage::Charset& charset, char16_t* units,
                           bool& converted) noexcept {
    const std::size_t ascii = CodePage::widenAsciiPrefix(charset, text, units);
    if (ascii == text.size()) {
        converted = true;
        return ascii;
    }
    const CodePage::Result rest = CodePage::toWide(charset, text.substr(ascii), units + ascii, text.size() - ascii);
    const std::size_t count = ascii + rest.count;
    converted = rest.status == CodePage::Status::Ok && count != 0;
    return converted ? count : 0;
}

}  // namespace

const System::String& FrameTexts::cameraId(std::string_view cameraId, const CodePage::Charset& charset) {
    if (mCameraIdCharset == &charset && std::string_view(mNarrowCameraId) == cameraId) return mCameraId;
    // Forgotten first, so that a conversion that raises leaves no pairing of an old string with a new id.
    mCameraIdCharset = nullptr;
    mCameraId = toManagedText(cameraId, charset);
    mNarrowCameraId.assign(cameraId);
    mCameraIdCharset = &charset;
    return mCameraId;
}

const System::String& FrameTexts::extraData(std::string_view extraData, const CodePage::Charset& charset) {
    if (extraData.size() <= ReusedTextBytes) {
        bool converted = false;
        const auto fill = [&](char16_t* units) { return widenShortText(extraData, charset, units, converted); };
        try {
            if (!mExtraData.rewriteUpTo(extraData.size(), fill)) {
                // Shared (the application kept the last one), too small, or the first frame.
                mExtraData = System::String::createUpTo(extraData.size() + SpareUnits, fill);
            }
        } catch (const std::bad_alloc&) {
            // The conversion layer below allocates again and raises the runtime's error if it fails too.
            converted = false;
        }
        // A failed short conversion leaves a string nobody else holds; the assignment below replaces it
        // before anything hands it out.
        if (converted) return mExtraData;
    }
    mExtraData = toManagedText(extraData, charset);
    return mExtraData;
}

}  // namespace OrvaneIFCli
