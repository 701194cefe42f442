// The two routes a frame takes in the frame-event benches: the application that reads each frame, a
// runner's frame record, and the native route an application without the bridge would take.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orvane/bridge/orvane_if_cli.h"
#include "orvane/runner/orvane_runner.h"
#include "plain_text_loop.h"

namespace OrvaneBench {

using OrvaneIFCli::ImageData;
using OrvaneIFCli::IOrvaneCallback;

inline const std::string CameraId = "camera01";
// 150 bytes, of the kind a runner sends with every frame.
inline const std::string ExtraData =
    R"({"camera":"camera01","scan":7,"frame":41,"timestampNs":123456789012345,"exposure":10000,)"
    R"("gain":100,"trigger":"continuous","sensorTemp":41.25,"late":0})";

/// The application: reads one pixel of each frame and the lengths of its texts, and keeps nothing.
class PixelReader final : public IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String& cameraId, std::int32_t, std::int32_t frameSeq,
                         const ImageData& imageData, const System::String& extraData) override {
        const auto* pixels = static_cast<const std::uint8_t*>(imageData.image.ToPointer());
        mSum += pixels[0] + cameraId.length() + extraData.length() + static_cast<std::uint32_t>(frameSeq);
        benchmark::DoNotOptimize(mSum);
    }

private:
    std::uint64_t mSum = 0;
};

/// A frame in a buffer of the runner's, every page of it touched beforehand.
struct RunnerFrame {
    RunnerFrame(std::int64_t width, std::int64_t height, std::int32_t channels)
        : pixels(static_cast<std::size_t>(width * height * channels), 0x5A) {
        image.width = width;
        image.height = height;
        image.channel = channels;
        image.bitDepth = 8;
        image.buffer.data = pixels.data();
        image.buffer.size = pixels.size();
    }

    std::vector<std::uint8_t> pixels;
    OrvaneIF::FrameImage image;
};

/// The size of the frames a bench delivers.
struct FrameShape {
    const char* label;
    std::int64_t width;
    std::int64_t height;
    std::int32_t channels;
};

inline constexpr FrameShape Small{"1KiB", 32, 32, 1};
inline constexpr FrameShape Large{"24MiB", 4096, 2048, 3};

/// What an application without the bridge does with a runner frame: widens the same two texts into
/// fresh strings, fills the same record and calls the same handler through one virtual call.
[[gnu::noinline]] inline void deliverNatively(IOrvaneCallback& application, const std::string& cameraId,
                                              std::uint32_t scanId, std::uint32_t frameSeq,
                                              OrvaneIF::FrameImage& image, const std::string& extraData) {
    const System::String managedCameraId = OrvaneBench::widenPlainly(cameraId);
    const ImageData imageData(static_cast<std::int32_t>(image.width), static_cast<std::int32_t>(image.height),
                              image.channel, image.bitDepth, System::IntPtr(image.buffer.data));
    const System::String managedExtraData = OrvaneBench::widenPlainly(extraData);
    application.OnGrabCompleted(managedCameraId, static_cast<std::int32_t>(scanId),
                                static_cast<std::int32_t>(frameSeq), imageData, managedExtraData);
}

}  // namespace OrvaneBench
