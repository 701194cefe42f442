// An application callback for the integration tests: checks every pixel of every frame against the
// camera runner's ramp while the pixels are valid, and keeps what the frame said about itself.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <json/reader.h>

#include "orvane/orvane.h"

namespace OrvaneTest {

/// What one frame carried, after its pixels were checked.
struct CheckedFrame {
    std::int32_t scanId;
    std::int32_t frameSeq;
    std::int32_t width, height, channel, bitDepth;
    std::int64_t wrongPixels;
    Json::Value extraData;
    std::vector<std::uint8_t> firstBytes;  // up to 16 bytes of the frame's pixels
};

/// Checks frames against `(x + 2y + 3n + 85c) mod 2^sensorBits`, scaled by exposure/10000 and gain/100
/// and clipped, for cameras registered with `expectRamp`; other cameras' frames are only recorded.
class RampChecker final : public OrvaneIFCli::IOrvaneCallback {
public:
    void expectRamp(const std::string& cameraId, int sensorBits, std::int64_t exposure = 10000, std::int64_t gain = 100) {
        std::lock_guard<std::mutex> lock(mMutex);
        mRamps[cameraId] = {sensorBits, exposure, gain};
    }

    void OnGrabCompleted(const System::String& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                         const OrvaneIFCli::ImageData& image, const System::String& extraData) override {
        const std::string id = cameraId.toUtf8();
        Ramp ramp{};
        bool checked = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            auto found = mRamps.find(id);
            if (found != mRamps.end()) {
                ramp = found->second;
                checked = true;
            }
        }
        const std::int64_t wrong = checked ? wrongPixels(image, frameSeq, ramp) : 0;
        Json::Value extra;
        Json::Reader().parse(extraData.toUtf8(), extra, false);
        const std::size_t frameBytes = static_cast<std::size_t>(image.width) * image.height * image.channel * (image.bitDepth > 8 ? 2 : 1);
        const auto* pixels = static_cast<const std::uint8_t*>(image.image.ToPointer());
        std::vector<std::uint8_t> firstBytes(pixels, pixels + std::min<std::size_t>(16, frameBytes));
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mFrames[id].push_back({scanId, frameSeq, image.width, image.height, image.channel, image.bitDepth, wrong, extra, std::move(firstBytes)});
        }
        mChanged.notify_all();
        if (onFrame) onFrame(id, frameSeq);
    }

    /// Waits (up to a generous bound) until `cameraId` delivered `count` frames; returns whether it did.
    bool waitForFrames(const std::string& cameraId, std::size_t count, std::chrono::seconds bound = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, bound, [&] { return mFrames[cameraId].size() >= count; });
    }

    std::vector<CheckedFrame> frames(const std::string& cameraId) {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFrames[cameraId];
    }

    /// Runs inside `OnGrabCompleted`, after the frame was recorded, on the runner's thread.
    std::function<void(const std::string& cameraId, std::int32_t frameSeq)> onFrame;

private:
    struct Ramp {
        int sensorBits;
        std::int64_t exposure;
        std::int64_t gain;
    };

    static std::int64_t wrongPixels(const OrvaneIFCli::ImageData& image, std::int32_t frameSeq, const Ramp& ramp) {
        const std::int64_t period = std::int64_t{1} << ramp.sensorBits;
        const std::int64_t max = period - 1;
        const auto* bytes = static_cast<const std::uint8_t*>(image.image.ToPointer());
        std::int64_t wrong = 0;
        for (std::int32_t y = 0; y < image.height; ++y) {
            for (std::int32_t x = 0; x < image.width; ++x) {
                for (std::int32_t c = 0; c < image.channel; ++c) {
                    const std::int64_t base = (x + 2 * std::int64_t{y} + 3 * std::int64_t{frameSeq} + 85 * c) % period;
                    const std::int64_t expected = std::min(max, base * ramp.exposure * ramp.gain / (10000 * 100));
                    const std::size_t index = (static_cast<std::size_t>(y) * image.width + x) * image.channel + c;
                    std::int64_t actual;
                    if (image.bitDepth == 8) {
                        actual = bytes[index];
                    } else {
                        std::uint16_t sample;
                        std::memcpy(&sample, bytes + index * 2, 2);
                        actual = sample;
                    }
                    if (actual != expected) ++wrong;
                }
            }
        }
        return wrong;
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::map<std::string, Ramp> mRamps;
    std::map<std::string, std::vector<CheckedFrame>> mFrames;
};

}  // namespace OrvaneTest
