// An application callback for the bridge tests: records each frame it is given, and can raise or block.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "orvane/bridge/orvane_callback.h"

namespace OrvaneTest {

/// One `OnGrabCompleted` call as the application saw it.
struct ReceivedFrame {
    System::String cameraId;
    std::int32_t scanId;
    std::int32_t frameSeq;
    OrvaneIFCli::ImageData imageData;
    System::String extraData;
    std::thread::id thread;
};

/// Records frames; `onFrame`, when set, runs inside the call after the frame was recorded.
class RecordingCallback final : public OrvaneIFCli::IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                         const OrvaneIFCli::ImageData& imageData, const System::String& extraData) override {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mFrames.push_back({cameraId, scanId, frameSeq, imageData, extraData, std::this_thread::get_id()});
        }
        mChanged.notify_all();
        if (onFrame) onFrame(frameSeq);
    }

    [[nodiscard]] std::vector<ReceivedFrame> frames() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFrames;
    }

    /// Waits until `count` frames were recorded.
    void waitForFrames(std::size_t count) {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mFrames.size() >= count; });
    }

    std::function<void(std::int32_t frameSeq)> onFrame;

private:
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<ReceivedFrame> mFrames;
};

}  // namespace OrvaneTest
