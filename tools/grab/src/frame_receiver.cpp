// The tool's callback: arrival time, latency, sequence gaps and the copy into the frame sink.
#include "frame_receiver.h"

#include <exception>

#include "extra_data_stamp.h"

namespace OrvaneGrab {

void FrameReceiver::begin(const std::vector<std::string>& cameraIds, FrameSink* sink,
                          std::chrono::steady_clock::time_point start) {
    mSink = sink;
    mStart = start;
    for (const std::string& id : cameraIds) {
        if (!mIndexOf.emplace(id, mCameras.size()).second) continue;
        mIndexOfUnits.emplace(System::String::fromUtf8(id).view(), mCameras.size());
        mCameras.push_back(std::make_unique<Camera>());
        mCameras.back()->id = id;
    }
}

FrameReceiver::Camera* FrameReceiver::find(const System::String& cameraId) const {
    // The facade's own units first, which costs no conversion; a text that does not survive the round
    // trip through UTF-8 unchanged is looked up as before.
    const auto byUnits = mIndexOfUnits.find(cameraId.view());
    if (byUnits != mIndexOfUnits.end()) return mCameras[byUnits->second].get();
    const auto found = mIndexOf.find(cameraId.toUtf8());
    return found != mIndexOf.end() ? mCameras[found->second].get() : nullptr;
}

void FrameReceiver::OnGrabCompleted(const System::String& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                                    const OrvaneIFCli::ImageData& imageData, const System::String& extraData) {
    // Taken first, so that the latency does not include the tool's own work on the frame.
    const auto arrival = std::chrono::steady_clock::now();
    Camera* camera = nullptr;
    try {
        camera = find(cameraId);
        if (camera == nullptr) return;

        const std::int64_t stampNs = extraDataTimestampNs(extraData.view());
        const double arrivalSeconds = std::chrono::duration<double>(arrival - mStart).count();
        const auto side = [](std::int32_t value) { return static_cast<std::size_t>(value > 0 ? value : 0); };
        const std::size_t bytes = side(imageData.width) * side(imageData.height) * side(imageData.channel) *
                                  (imageData.bitDepth > 8 ? 2u : 1u);
        bool woken = false;
        {
            std::lock_guard<std::mutex> lock(camera->mutex);
            CameraTally& tally = camera->tally;
            if (tally.received == 0) tally.firstArrivalSeconds = arrivalSeconds;
            tally.lastArrivalSeconds = arrivalSeconds;
            ++tally.received;
            tally.bytes += bytes;
            // The bridge hands the runner's unsigned frame number over bit for bit.
            camera->sequence.see(static_cast<std::uint32_t>(frameSeq));
            if (camera->sequence.lost() != tally.lost) mTotalLost.fetch_add(camera->sequence.lost() - tally.lost);
            tally.lost = camera->sequence.lost();
            tally.nextFrameSeq = camera->sequence.next();
            if (stampNs >= 0) {
                const std::int64_t arrivalNs =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(arrival.time_since_epoch()).count();
                tally.latencies.add(arrivalNs - stampNs);
            }
            woken = tally.received >= camera->wakeReceived.load() || tally.nextFrameSeq >= camera->wakeNextFrameSeq.load();
        }
        if (woken) wake();
        mTotalReceived.fetch_add(1);
        if (mSink != nullptr) store(*camera, scanId, frameSeq, imageData);
    } catch (const std::exception& error) {
        // Nothing may reach the runner's thread; the frame is counted as one the tool could not store.
        if (camera == nullptr) return;
        std::lock_guard<std::mutex> lock(camera->mutex);
        if (camera->tally.unwritable++ == 0) camera->tally.firstUnwritable = error.what();
    }
}

void FrameReceiver::store(Camera& camera, std::int32_t scanId, std::int32_t frameSeq,
                          const OrvaneIFCli::ImageData& imageData) {
    FrameLayout layout;
    const bool sane = imageData.width > 0 && imageData.height > 0 && imageData.channel > 0 && imageData.bitDepth > 0;
    if (sane) {
        layout = {static_cast<std::uint32_t>(imageData.width), static_cast<std::uint32_t>(imageData.height),
                  static_cast<std::uint32_t>(imageData.channel), static_cast<std::uint32_t>(imageData.bitDepth)};
    }
    const auto* pixels = static_cast<const std::uint8_t*>(imageData.image.ToPointer());
    if (!sane || !isWritable(layout) || pixels == nullptr) {
        std::lock_guard<std::mutex> lock(camera.mutex);
        if (camera.tally.unwritable++ == 0) {
            camera.tally.firstUnwritable = "frame " + std::to_string(static_cast<std::uint32_t>(frameSeq)) +
                                           " has a layout the tool cannot write (" + std::to_string(imageData.width) +
                                           "x" + std::to_string(imageData.height) + ", " +
                                           OrvaneClient::channelCountText(imageData.channel) + ", " +
                                           std::to_string(imageData.bitDepth) + " bits" +
                                           (pixels == nullptr ? ", no pixels)" : ")");
        }
        return;
    }
    mSink->submit(camera.id, static_cast<std::uint32_t>(scanId), static_cast<std::uint32_t>(frameSeq), layout, pixels);
}

void FrameReceiver::wake() {
    // Once per wait: the frames that follow before the follower runs again find the flag set.
    if (mWoken.exchange(true)) return;
    // Taking the lock orders the flag before the follower's check, so that the notice cannot fall
    // between its check and its sleep.
    { const std::lock_guard<std::mutex> lock(mWakeMutex); }
    mWakeUp.notify_one();
}

void FrameReceiver::waitForFrames(const std::vector<FrameWake>& wakes, std::chrono::steady_clock::time_point deadline) {
    mWoken.store(false);
    bool reached = false;
    for (std::size_t i = 0; i < mCameras.size() && i < wakes.size(); ++i) {
        Camera& camera = *mCameras[i];
        camera.wakeReceived.store(wakes[i].received);
        camera.wakeNextFrameSeq.store(wakes[i].nextFrameSeq);
        // The frames that came before the thresholds were set did not look at them.
        const std::lock_guard<std::mutex> lock(camera.mutex);
        if (camera.tally.received >= wakes[i].received || camera.tally.nextFrameSeq >= wakes[i].nextFrameSeq) reached = true;
    }
    if (!reached) {
        std::unique_lock<std::mutex> lock(mWakeMutex);
        mWakeUp.wait_until(lock, deadline, [this] { return mWoken.load(); });
    }
    for (const std::unique_ptr<Camera>& camera : mCameras) {
        camera->wakeReceived.store(std::numeric_limits<std::uint64_t>::max());
        camera->wakeNextFrameSeq.store(std::numeric_limits<std::uint64_t>::max());
    }
}

// Returns a copy made under the lock, so the caller sees counts and latencies of one moment while
// frames keep arriving. An index out of range throws.
CameraTally FrameReceiver::tally(std::size_t index) const {
    const Camera& camera = *mCameras.at(index);
    std::lock_guard<std::mutex> lock(camera.mutex);
    return camera.tally;
}

// Copies two numbers rather than the whole tally, whose latency list grows with each stamped
// frame, so frequent polling holds the lock only briefly.
CameraProgress FrameReceiver::progress(std::size_t index) const {
    const Camera& camera = *mCameras.at(index);
    std::lock_guard<std::mutex> lock(camera.mutex);
    return {camera.tally.received, camera.tally.nextFrameSeq};
}

}  // namespace OrvaneGrab
