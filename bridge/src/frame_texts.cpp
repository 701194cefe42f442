// The frame texts' reuse: the camera id's comparison, and the extra data converted into the last frame's
// storage by the conversion layer.
#include "frame_texts.h"

#include "orvane/convert/text_conversion.h"

namespace OrvaneIFCli {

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
    toManagedText(extraData, charset, mExtraData);
    return mExtraData;
}

}  // namespace OrvaneIFCli
