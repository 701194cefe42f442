// A counting application over the facade for bench/genicam_peer.py: grabs from one GenICam camera for a
// number of seconds with a handler that only counts, prints "N frames/s" each second as the peer tool
// does, then "frames N seconds S". What the grab
// tool adds (its statistics, its polling, its pool) is left out, so the figure is the runner library's
// and the bridge's own.
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "orvane/orvane.h"

namespace {

class Counter final : public OrvaneIFCli::IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String&, std::int32_t, std::int32_t, const OrvaneIFCli::ImageData&,
                         const System::String&) override {
        mFrames.fetch_add(1, std::memory_order_relaxed);
    }
    [[nodiscard]] long frames() const noexcept { return mFrames.load(); }

private:
    std::atomic<long> mFrames{0};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvane_genicam_count CONFIG-TEXT SECONDS\n");
        return 2;
    }
    std::setlocale(LC_ALL, "");
    const auto counter = std::make_shared<Counter>();
    OrvaneIFCli::OrvaneIFCli camera(u"genicam-count", counter);
    if (camera.connectOrvane(System::String::fromUtf8(argv[1])) != 0 || camera.getCameraList().Count() != 1) {
        std::fprintf(stderr, "orvane_genicam_count: the configuration does not connect one camera\n");
        return 1;
    }
    const System::String id = camera.getCameraList()[0];
    if (camera.startGrab(id, 1, 0, u"{}") != 0) return 1;
    const auto start = std::chrono::steady_clock::now();
    const int whole = std::atoi(argv[2]);
    long before = 0;
    for (int second = 1; second <= whole; ++second) {
        std::this_thread::sleep_until(start + std::chrono::seconds(second));
        const long now = counter->frames();
        std::printf("%ld frames/s\n", now - before);
        std::fflush(stdout);
        before = now;
    }
    camera.stopGrab(id);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("frames %ld seconds %.3f\n", counter->frames(), seconds);
    camera.Dispose();
    return 0;
}
