// The frame event's two texts on one runner thread: the camera id converted once while it stays the same,
// and the extra data converted into the last frame's storage while the application kept no copy of it.
// The conversions themselves (and their errors) belong to the conversion layer.
#pragma once

#include <string>
#include <string_view>

#include "orvane/codepage/code_page.h"
#include "orvane/system/string.h"

namespace OrvaneIFCli {

/// The managed texts of the frames one thread delivers, one frame at a time. Used by its own thread only,
/// and there by the outermost frame handler only: a frame delivered inside a handler must convert into
/// strings of its own, since the outer handler still holds these. Each text is what `toManagedText` gives
/// for the same bytes and code page; an application may keep either (by copying the string), and a kept
/// text is never written again: storage is reused only when nobody else shares it.
class FrameTexts {
public:
    FrameTexts() = default;
    FrameTexts(const FrameTexts&) = delete;
    FrameTexts& operator=(const FrameTexts&) = delete;

    /// Returns `cameraId` converted in `charset`: the last frame's string when it had the same id in the
    /// same code page (strings are immutable, so handing the same one out again is safe), else a new
    /// conversion. Raises what `toManagedText` raises. Valid until the next call.
    [[nodiscard]] const System::String& cameraId(std::string_view cameraId, const CodePage::Charset& charset);

    /// Returns `extraData` converted in `charset`, written into the last frame's buffer when no copy of
    /// that string lives and the buffer has room, else into a new string. Raises what `toManagedText`
    /// raises. Valid until the next call.
    [[nodiscard]] const System::String& extraData(std::string_view extraData, const CodePage::Charset& charset);

private:
    // The camera id as the runner gave it and the code page it was converted in; the code pages live as
    // long as the process, so the address names one for good.
    std::string mNarrowCameraId;
    const CodePage::Charset* mCameraIdCharset = nullptr;
    System::String mCameraId;
    System::String mExtraData;
};

}  // namespace OrvaneIFCli
