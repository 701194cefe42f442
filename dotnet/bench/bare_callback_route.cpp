// The benchmark's baseline: what a .NET program without the bridge would write, its own runner callback
// calling a reverse P/Invoke delegate with the frame's two texts for the runtime to marshal. It drives
// the camera runner through the runner interface directly.
#include <atomic>
#include <cstdint>
#include <string>

#include "orvane/runner/orvane_runner.h"

namespace {

/// The managed delegate: the runtime turns both narrow texts into strings on the way in.
using BareEntry = void (*)(const char* cameraId, std::uint32_t scanId, std::uint32_t frameSeq, std::int32_t width,
                           std::int32_t height, std::int32_t channel, std::int32_t bitDepth, void* image,
                           const char* extraData);

/// A delegate of numbers and an address only: what the runtime's call into managed code costs by itself.
using BlittableEntry = void (*)(std::uint32_t scanId, std::uint32_t frameSeq, void* image);

class BareCallback final : public OrvaneIF::IOrvaneRunnerCallback {
public:
    explicit BareCallback(BareEntry entry, BlittableEntry blittable = nullptr) : mEntry(entry), mBlittable(blittable) {}

    void onGrabCompleted(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameSeq,
                         OrvaneIF::FrameImage& image, const std::string& extraData) override {
        if (mBlittable != nullptr) {
            mBlittable(scanId, frameSeq, image.buffer.data);
            return;
        }
        // Without an entry only the runner's own cost per frame is left: the floor of both routes.
        if (mEntry == nullptr) {
            mNativeCount.fetch_add(1, std::memory_order_release);
            return;
        }
        mEntry(cameraId.c_str(), scanId, frameSeq, static_cast<std::int32_t>(image.width),
               static_cast<std::int32_t>(image.height), image.channel, image.bitDepth, image.buffer.data,
               extraData.c_str());
    }

    [[nodiscard]] std::int64_t nativeCount() const noexcept { return mNativeCount.load(std::memory_order_acquire); }

private:
    BareEntry mEntry;
    BlittableEntry mBlittable;
    std::atomic<std::int64_t> mNativeCount{0};
};

/// One runner with its callback; freed by bare_destroy.
struct BareRoute {
    std::string name;
    BareCallback callback;
    OrvaneIF::IOrvaneRunner* runner = nullptr;
};

}  // namespace

#define BARE_API extern "C" __attribute__((visibility("default")))

/// Creates the runner `name` with frames going to `entry` (null: counted natively); null when the factory makes none.
BARE_API void* bare_create(const char* name, BareEntry entry) {
    auto* route = new BareRoute{name, BareCallback(entry)};
    route->runner = OrvaneIF::OrvaneRunnerFactory::Create(route->name, &route->callback);
    if (route->runner == nullptr) {
        delete route;
        return nullptr;
    }
    return route;
}

/// As bare_create, with frames going to `entry`, which gets no texts.
BARE_API void* bare_createBlittable(const char* name, BlittableEntry entry) {
    auto* route = new BareRoute{name, BareCallback(nullptr, entry)};
    route->runner = OrvaneIF::OrvaneRunnerFactory::Create(route->name, &route->callback);
    if (route->runner == nullptr) {
        delete route;
        return nullptr;
    }
    return route;
}

BARE_API std::int32_t bare_connect(void* route, const char* config) {
    return static_cast<BareRoute*>(route)->runner->connectOrvane(config);
}

BARE_API std::int32_t bare_startGrab(void* route, const char* cameraId, std::uint32_t scanId, std::uint32_t frameCount) {
    return static_cast<BareRoute*>(route)->runner->startGrab(cameraId, scanId, frameCount, Json::Value());
}

BARE_API std::int32_t bare_stopGrab(void* route, const char* cameraId) {
    return static_cast<BareRoute*>(route)->runner->stopGrab(cameraId);
}

/// Returns the frames counted natively (a route made without an entry).
BARE_API std::int64_t bare_nativeCount(void* route) { return static_cast<BareRoute*>(route)->callback.nativeCount(); }

/// Destroys the runner (no frame follows) and frees the route.
BARE_API void bare_destroy(void* route) {
    auto* bare = static_cast<BareRoute*>(route);
    OrvaneIF::OrvaneRunnerFactory::Destroy(bare->name);
    delete bare;
}
