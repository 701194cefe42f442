// The tool's callback: arrival time, latency, sequence gaps and the copy into the frame sink.
#include "frame_receiver.h"

#include <json/reader.h>
#include <json/value.h>

#include <exception>

namespace OrvaneGrab {
namespace {

/// Returns the extra data's `timestampNs`, or a negative number when it has none.
std::int64_t deviceTimestampNs(const std::string& extraData) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    if (!reader->parse(extraData.data(), extraData.data() + extraData.size(), &document, nullptr)) return -1;
    // Looking up a key in an array or a plain value would throw.
    if (!document.isObject()) return -1;
    const Json::Value& stamp = document["timestampNs"];
    // A missing key reads as null and, like a string or a fraction, counts as no timestamp.
    return stamp.isIntegral() ? stamp.asInt64() : -1;
}

}  // namespace

// Gives each camera the index that tally() and progress() take. Ids a, b, a give a index 0 and b
// index 1, and the repeat adds nothing. It must finish before frames arrive, because the callback
// reads the map and the list without a lock. With a null sink, frames are counted but not stored.
void FrameReceiver::begin(const std::vector<std::string>& cameraIds, FrameSink* sink,
                          std::chrono::steady_clock::time_point start) {
    mSink = sink;
    mStart = start;
    for (const std::string& id : cameraIds) {
        if (mIndexOf.emplace(id, mCameras.size()).second) mCameras.push_back(std::make_unique<Camera>());
    }
}

void FrameReceiver::OnGrabCompleted(const System::String& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                                    const OrvaneIFCli::ImageData& imageData, const System::String& extraData) {
    // Taken first, so that the latency does not include the tool's own work on the frame.
    const auto arrival = std::chrono::steady_clock::now();
    // Declared outside the try block so that the handler knows whether there is a camera to charge
    // the failure to.
    Camera* camera = nullptr;
    try {
        const std::string id = cameraId.toUtf8();
        const auto found = mIndexOf.find(id);
        // A frame from a camera that begin() was not given is dropped without being counted.
        if (found == mIndexOf.end()) return;
        camera = mCameras[found->second].get();

        const std::int64_t stampNs = deviceTimestampNs(extraData.toUtf8());
        const double arrivalSeconds = std::chrono::duration<double>(arrival - mStart).count();
        // Negative sizes become 0, as a direct conversion of -1 would give an enormous byte count.
        const auto side = [](std::int32_t value) { return static_cast<std::size_t>(value > 0 ? value : 0); };
        // Samples above 8 bits take two bytes: 640 x 480 with one 12-bit channel counts as 614400.
        const std::size_t bytes = side(imageData.width) * side(imageData.height) * side(imageData.channel) *
                                  (imageData.bitDepth > 8 ? 2u : 1u);
        {
            // The lock ends with this block. store() takes the same mutex for a frame it cannot
            // write, so calling it with the lock held would deadlock.
            std::lock_guard<std::mutex> lock(camera->mutex);
            CameraTally& tally = camera->tally;
            // Tested before the counter is raised, so that just the first frame sets it.
            if (tally.received == 0) tally.firstArrivalSeconds = arrivalSeconds;
            tally.lastArrivalSeconds = arrivalSeconds;
            ++tally.received;
            tally.bytes += bytes;
            // The bridge hands the runner's unsigned frame number over bit for bit.
            camera->sequence.see(static_cast<std::uint32_t>(frameSeq));
            tally.lost = camera->sequence.lost();
            tally.nextFrameSeq = camera->sequence.next();
            if (stampNs >= 0) {
                const std::int64_t arrivalNs =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(arrival.time_since_epoch()).count();
                // The difference is a latency only if the stamp counts from the same starting
                // point as steady_clock. An arrival at 5000000 with a stamp of 3000000 gives 2 ms.
                tally.latenciesNs.push_back(arrivalNs - stampNs);
            }
        }
        // Raised after the tally is updated and before storing, so frames that cannot be stored
        // count as received too.
        mTotalReceived.fetch_add(1);
        if (mSink != nullptr) store(*camera, id, scanId, frameSeq, imageData);
    } catch (const std::exception& error) {
        // Nothing may reach the runner's thread; the frame is counted as one the tool could not store.
        if (camera == nullptr) return;
        // Locking again is possible here because unwinding has released any lock taken in the try
        // block.
        std::lock_guard<std::mutex> lock(camera->mutex);
        // Later failures raise the count but keep the first reason.
        if (camera->tally.unwritable++ == 0) camera->tally.firstUnwritable = error.what();
    }
}

// Needs a sink that is not null and the camera's mutex free. A frame that cannot be written is
// tallied here instead of thrown.
void FrameReceiver::store(Camera& camera, const std::string& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                          const OrvaneIFCli::ImageData& imageData) {
    ImageLayout layout;
    // Signs are checked before the casts below, which would turn -1 into 4294967295.
    const bool sane = imageData.width > 0 && imageData.height > 0 && imageData.channel > 0 && imageData.bitDepth > 0;
    if (sane) {
        layout = {static_cast<std::uint32_t>(imageData.width), static_cast<std::uint32_t>(imageData.height),
                  static_cast<std::uint32_t>(imageData.channel), static_cast<std::uint32_t>(imageData.bitDepth)};
    }
    const auto* pixels = static_cast<const std::uint8_t*>(imageData.image.ToPointer());
    if (!sane || !layout.isWritable() || pixels == nullptr) {
        std::lock_guard<std::mutex> lock(camera.mutex);
        if (camera.tally.unwritable++ == 0) {
            // The message shows the sizes as received, so a negative one stays recognisable, and
            // the frame number unsigned, as the runner counts it.
            camera.tally.firstUnwritable = "frame " + std::to_string(static_cast<std::uint32_t>(frameSeq)) +
                                           " has a layout the tool cannot write (" + std::to_string(imageData.width) +
                                           "x" + std::to_string(imageData.height) + ", " +
                                           std::to_string(imageData.channel) + " channels, " +
                                           std::to_string(imageData.bitDepth) + " bits" +
                                           (pixels == nullptr ? ", no pixels)" : ")");
        }
        return;
    }
    mSink->submit(cameraId, static_cast<std::uint32_t>(scanId), static_cast<std::uint32_t>(frameSeq), layout, pixels);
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
