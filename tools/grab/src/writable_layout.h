// The frame layouts the tool can write; the layout itself is the client layer's, shared with every
// application.
#pragma once

#include "orvane/client/frame_layout.h"

namespace OrvaneGrab {

using OrvaneClient::FrameLayout;

/// Returns true for the layouts the tool can write: 1 to 4 channels of 8 or 16 bits, no empty side.
[[nodiscard]] inline bool isWritable(const FrameLayout& layout) noexcept {
    return layout.width > 0 && layout.height > 0 && layout.channels >= 1 && layout.channels <= 4 &&
           (layout.bitDepth == 8 || layout.bitDepth == 16);
}

}  // namespace OrvaneGrab
