// What the camera runner's tests share: a runner made and destroyed by scope, a callback that records
// frames, the ramp formula the pixels are checked against, and small JSON and clock helpers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "orvane/runner/orvane_runner.h"
#include "orvane/cameras/result_codes.h"

namespace CameraRunnerTest {

/// Holds the generous bound of every wait for frames; a passing test never comes near it.
inline constexpr std::chrono::seconds PatientWait{10};

/// One frame as the recording callback kept it; the pixels are a copy when copying was asked for.
struct SeenFrame {
    std::string cameraId;
    std::uint32_t scanId = 0;
    std::uint32_t frameSeq = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int32_t channel = 0;
    std::int32_t bitDepth = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::vector<std::uint8_t> pixels;
    std::string extraData;
};

/// A callback that records every frame; waits are bounded. `onFrame`, when set before the acquisition
/// starts, runs inside the callback after the frame is recorded.
class FrameRecorder final : public OrvaneIF::IOrvaneRunnerCallback {
public:
    /// Makes a recorder that copies each frame's pixels when `copyPixels` is set.
    explicit FrameRecorder(bool copyPixels = false) : mCopyPixels(copyPixels) {}

    /// Records the frame, then runs `onFrame`; on the camera's thread.
    void onGrabCompleted(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameSeq,
                         OrvaneIF::FrameImage& image, const std::string& extraData) override {
        SeenFrame frame{cameraId, scanId, frameSeq, image.width, image.height, image.channel, image.bitDepth,
                        image.buffer.data, image.buffer.size, {}, extraData};
        if (mCopyPixels) frame.pixels.assign(image.buffer.data, image.buffer.data + image.buffer.size);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mFrames.push_back(std::move(frame));
        }
        mArrived.notify_all();
        if (onFrame) onFrame(cameraId, frameSeq, image);
    }

    /// Waits until `count` frames arrived (at most PatientWait); tells whether they did.
    bool waitForFrames(std::size_t count) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mArrived.wait_for(lock, PatientWait, [&] { return mFrames.size() >= count; });
    }

    /// Returns a copy of the frames recorded so far.
    [[nodiscard]] std::vector<SeenFrame> frames() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFrames;
    }

    /// Returns how many frames were recorded so far.
    [[nodiscard]] std::size_t count() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFrames.size();
    }

    /// Runs inside the callback after the frame is recorded; set before the acquisition starts.
    std::function<void(const std::string&, std::uint32_t, OrvaneIF::FrameImage&)> onFrame;

private:
    const bool mCopyPixels;
    mutable std::mutex mMutex;
    std::condition_variable mArrived;
    std::vector<SeenFrame> mFrames;
};

/// Returns a runner name no other test of this process uses.
inline std::string uniqueRunnerName() {
    static std::atomic<int> next{0};
    return "sim-test-" + std::to_string(next.fetch_add(1));
}

/// Makes a runner through the factory and destroys it when the scope ends (or at `destroy`).
class ScopedRunner {
public:
    explicit ScopedRunner(OrvaneIF::IOrvaneRunnerCallback* callback, std::string name = uniqueRunnerName())
        : mName(std::move(name)), mRunner(OrvaneIF::OrvaneRunnerFactory::Create(mName, callback)) {}
    ~ScopedRunner() { destroy(); }
    ScopedRunner(const ScopedRunner&) = delete;
    ScopedRunner& operator=(const ScopedRunner&) = delete;

    /// Destroys the runner now (once); no callback of it follows.
    void destroy() {
        if (mRunner != nullptr) OrvaneIF::OrvaneRunnerFactory::Destroy(mName);
        mRunner = nullptr;
    }
    [[nodiscard]] OrvaneIF::IOrvaneRunner* get() const noexcept { return mRunner; }
    OrvaneIF::IOrvaneRunner* operator->() const noexcept { return mRunner; }
    [[nodiscard]] const std::string& name() const noexcept { return mName; }

private:
    std::string mName;
    OrvaneIF::IOrvaneRunner* mRunner;
};

/// Returns a connect configuration holding the camera objects in `cameras` (JSON texts).
inline std::string configWith(const std::vector<std::string>& cameras) {
    std::string text = "{\"cameras\":[";
    for (std::size_t index = 0; index < cameras.size(); ++index) text += (index == 0 ? "" : ",") + cameras[index];
    return text + "]}";
}

/// Returns the ramp sample at column x, row y, channel c of frame n, by the documented formula.
inline std::uint32_t rampSample(std::uint64_t x, std::uint64_t y, std::uint64_t c, std::uint64_t n,
                                std::uint64_t exposure, std::uint64_t gain, int sensorBits) {
    const std::uint64_t modulus = std::uint64_t{1} << sensorBits;
    const std::uint64_t value = (x + 2 * y + 3 * n + 85 * c) % modulus;
    const std::uint64_t scaled = value * exposure * gain / (10000 * 100);
    return static_cast<std::uint32_t>(scaled < modulus - 1 ? scaled : modulus - 1);
}

/// Returns sample `index` of a frame's bytes at `bitDepth` (16-bit samples in native order).
inline std::uint32_t sampleAt(const std::vector<std::uint8_t>& pixels, std::size_t index, int bitDepth) {
    if (bitDepth == 8) return pixels[index];
    std::uint16_t sample = 0;
    std::memcpy(&sample, pixels.data() + 2 * index, sizeof sample);
    return sample;
}

/// Parses `text` as JSON; a null document when it does not parse.
inline Json::Value parseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors)) return Json::Value();
    return document;
}

/// Returns a JSON document from `text`, for call arguments written inline.
inline Json::Value json(const std::string& text) { return parseJson(text); }

/// Polls `condition` until it holds or PatientWait passed; tells whether it held.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + PatientWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// Returns the steady clock in nanoseconds, the clock of the extra data's `timestampNs`.
inline std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Waits until the acquisition of `cameraId` has ended by itself; tells whether it did.
inline bool acquisitionEnds(OrvaneIF::IOrvaneRunner& runner, const std::string& cameraId) {
    return eventually([&] { return !runner.getCameraSetting(cameraId)["grabbing"].asBool(); });
}

}  // namespace CameraRunnerTest
