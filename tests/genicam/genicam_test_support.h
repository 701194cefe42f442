// What the GenICam camera tests share: a facade callback that keeps frames and their extra data, the
// fake camera's test pattern as Aravis' fake device paints it, and bounded waits.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include "orvane/orvane.h"
#include "orvane/cameras/result_codes.h"

namespace OrvaneGenicamTest {

/// Holds the bound of every wait; a passing test never comes near it.
inline constexpr std::chrono::seconds PatientWait{15};

/// Returns `text` parsed as JSON (null for text that is not JSON).
inline Json::Value parseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    if (!reader->parse(text.data(), text.data() + text.size(), &document, nullptr)) return Json::Value();
    return document;
}

/// One frame as the callback kept it: its numbers, layout, a copy of the pixels and the extra data.
struct KeptFrame {
    std::string cameraId;
    std::int32_t scanId = 0;
    std::int32_t frameSeq = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channel = 0;
    std::int32_t bitDepth = 0;
    std::vector<std::uint8_t> pixels;
    Json::Value extraData;
};

/// A facade callback that copies every frame; `onFrame`, set before acquisition, runs inside the callback.
class FrameKeeper final : public OrvaneIFCli::IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                         const OrvaneIFCli::ImageData& image, const System::String& extraData) override {
        KeptFrame frame;
        frame.cameraId = cameraId.toUtf8();
        frame.scanId = scanId;
        frame.frameSeq = frameSeq;
        frame.width = image.width;
        frame.height = image.height;
        frame.channel = image.channel;
        frame.bitDepth = image.bitDepth;
        const std::size_t size = static_cast<std::size_t>(image.width) * image.height * image.channel * (image.bitDepth / 8);
        const auto* pixels = static_cast<const std::uint8_t*>(image.image.ToPointer());
        frame.pixels.assign(pixels, pixels + size);
        frame.extraData = parseJson(extraData.toUtf8());
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mFrames.push_back(std::move(frame));
        }
        mArrived.notify_all();
        if (onFrame) onFrame();
    }

    /// Waits until `count` frames arrived (at most PatientWait); tells whether they did.
    bool waitForFrames(std::size_t count) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mArrived.wait_for(lock, PatientWait, [&] { return mFrames.size() >= count; });
    }

    /// Returns a copy of the frames kept so far.
    [[nodiscard]] std::vector<KeptFrame> frames() const {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mFrames;
    }

    /// Returns how many frames arrived so far.
    [[nodiscard]] std::size_t count() const {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mFrames.size();
    }

    /// Runs inside the callback after the frame is kept.
    std::function<void()> onFrame;

private:
    mutable std::mutex mMutex;
    std::condition_variable mArrived;
    std::vector<KeptFrame> mFrames;
};

/// Returns the Mono8 sample Aravis' fake device paints at column x, row y of the frame with device frame
/// id `frameId` (its diagonal ramp: ((x + y + id) mod 255) times 1 + GainRaw + log10(exposure / 10000 µs),
/// clamped to 0..255).
inline std::uint32_t fakeMono8(std::uint64_t x, std::uint64_t y, std::uint64_t frameId, double exposureUs = 10000,
                               int gainRaw = 0) {
    const double scale = 1.0 + gainRaw + std::log10(exposureUs / 10000.0);
    const double value = static_cast<double>((x + y + frameId) % 255) * scale;
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, 255.0));
}

/// Returns the Mono16 sample of the same ramp: ((256 (x + y + id)) mod 65535) times the same scale.
inline std::uint32_t fakeMono16(std::uint64_t x, std::uint64_t y, std::uint64_t frameId) {
    return static_cast<std::uint32_t>((256 * (x + y + frameId)) % 65535);
}

/// Counts the samples of `frame` that differ from the fake device's Mono8 ramp for its frame id.
inline std::int64_t wrongMono8Samples(const KeptFrame& frame, double exposureUs = 10000, int gainRaw = 0) {
    const std::uint64_t frameId = frame.extraData["frameId"].asUInt64();
    std::int64_t wrong = 0;
    for (std::int32_t y = 0; y < frame.height; ++y) {
        for (std::int32_t x = 0; x < frame.width; ++x) {
            const std::uint32_t seen = frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
            if (seen != fakeMono8(x, y, frameId, exposureUs, gainRaw)) ++wrong;
        }
    }
    return wrong;
}

/// Polls `condition` until it holds or `limit` passed; tells whether it held.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = PatientWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/// Returns the settings document of `cameraId` as JSON.
inline Json::Value settingsOf(OrvaneIFCli::OrvaneIFCli& facade, const char16_t* cameraId) {
    return parseJson(facade.getCameraSetting(cameraId).toUtf8());
}

/// Returns the current test's name, for a runner name of its own.
inline System::String testRunnerName() {
    return System::String::fromUtf8(std::string("genicam-") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

}  // namespace OrvaneGenicamTest
