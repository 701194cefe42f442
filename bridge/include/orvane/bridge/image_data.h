// The managed image record: a frame's size, layout and pixel address as the application receives it.
#pragma once

#include <cstdint>

#include "orvane/system/int_ptr.h"

namespace OrvaneIFCli {

/// One frame's geometry and pixel address. `image` points into the runner's buffer and is valid only
/// while the `OnGrabCompleted` call that carries it runs; an application that keeps a frame copies it.
class ImageData {
public:
    /// Sets the five fields in order.
    ImageData(std::int32_t _width, std::int32_t _height, std::int32_t _channel, std::int32_t _bitDepth,
              System::IntPtr _image) noexcept
        : width(_width), height(_height), channel(_channel), bitDepth(_bitDepth), image(_image) {}

    std::int32_t width;
    std::int32_t height;
    std::int32_t channel;
    std::int32_t bitDepth;
    System::IntPtr image;
};

}  // namespace OrvaneIFCli
