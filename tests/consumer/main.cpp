// The package consumer: constructs a facade over the camera runner, connects with the default
// configuration, grabs a few frames from every camera and disposes; exits 0 when all of that worked.
#include <orvane/orvane.h>
#ifdef ORVANE_CONSUMER_EARLIER_NAMES
#include <orvane/sim/sim_result_codes.h>
#else
#include <orvane/cameras/result_codes.h>
#endif

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr std::uint32_t FramesPerCamera = 3;

/// Counts the frames it is given, on the runner's threads.
class CountingCallback final : public OrvaneIFCli::IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String&, std::int32_t, std::int32_t, const OrvaneIFCli::ImageData& imageData,
                         const System::String&) override {
        // A frame without width or pixel data is not counted, so main misses its target and exits
        // with 1.
        if (imageData.width > 0 && imageData.image.ToPointer() != nullptr) ++mFrames;
    }
    [[nodiscard]] int frames() const noexcept { return mFrames.load(); }

private:
    // Atomic because callbacks add to it while main polls it.
    std::atomic<int> mFrames{0};
};

#ifdef ORVANE_CONSUMER_EARLIER_NAMES
// Both variants have the same signature, so fail() works with either set of headers.
const char* resultText(std::int32_t result) { return OrvaneSim::resultName(static_cast<OrvaneSim::SimResult>(result)); }
#else
const char* resultText(std::int32_t result) { return OrvaneCameras::resultName(result); }
#endif

// Returns 1 so that main can report a failure and leave with that exit code in one statement.
int fail(const char* what, std::int32_t result) {
    std::fprintf(stderr, "orvane_consumer: %s failed: %s (result code %d)\n", what, resultText(result),
                 static_cast<int>(result));
    return 1;
}

}  // namespace

int main() {
    // A program starts in the "C" locale; this switches to the one the environment names.
    std::setlocale(LC_ALL, "");
    try {
        // main keeps its own reference, so the count can still be read after the facade is
        // disposed.
        const auto callback = std::make_shared<CountingCallback>();
        OrvaneIFCli::OrvaneIFCli facade(u"consumer", callback);
        // Only negative results are failures; zero and positive ones go on.
        if (const std::int32_t result = facade.connectOrvane(u""); result < 0) return fail("connectOrvane", result);
        const std::string version = facade.getAdapterVersion().toUtf8();
        const auto cameras = facade.getCameraList();
        if (cameras.Count() == 0) return fail("getCameraList", 0);
        for (const System::String& camera : cameras) {
            if (const std::int32_t result = facade.startGrab(camera, 1, FramesPerCamera, u"{}"); result < 0) {
                return fail("startGrab", result);
            }
        }
        // The target is a total over all cameras: two cameras at 3 frames each make 6.
        const int wanted = cameras.Count() * static_cast<int>(FramesPerCamera);
        // The ten seconds are shared by all cameras. The steady clock keeps the wait unaffected by
        // changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Running out of time also ends the loop; the cameras are then still stopped and the
        // facade disposed, and the exit code tells the difference.
        while (callback->frames() < wanted && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (const System::String& camera : cameras) facade.stopGrab(camera);
        facade.disconnectOrvane();
        facade.Dispose();
        std::printf("orvane_consumer: %s, %d cameras, %d frames\n", version.c_str(), cameras.Count(),
                    callback->frames());
        // The count is read again here, so frames that arrive during the shutdown still help to
        // reach the target.
        return callback->frames() >= wanted ? 0 : 1;
    } catch (const System::Exception& error) {
        std::fprintf(stderr, "orvane_consumer: %s\n", error.Message().toUtf8().c_str());
        return 1;
    }
}
