// README's example application: frames of every camera of the camera runner printed, then the
// facade disposed. Written from README.md by scripts/readme-copies (edit README.md, then run it).
#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <thread>

#include "orvane/orvane.h"

// Frames arrive here on the runner's thread; the pixels are valid only during the call.
class Printer final : public OrvaneIFCli::IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String& cameraId, std::int32_t scanId, std::int32_t frameSeq,
                         const OrvaneIFCli::ImageData& image, const System::String& extraData) override {
        const auto* pixels = static_cast<const unsigned char*>(image.image.ToPointer());
        std::printf("%s scan %d frame %d: %dx%d, first pixel %u, %s\n", cameraId.toUtf8().c_str(), scanId,
                    frameSeq, image.width, image.height, pixels[0], extraData.toUtf8().c_str());
    }
};

int main() {
    std::setlocale(LC_ALL, "");  // texts convert in the thread's locale; POSIX programs start in "C"
    OrvaneIFCli::OrvaneIFCli camera(u"sim", std::make_shared<Printer>());
    camera.connectOrvane(u"");                       // the runner's configuration text
    for (const System::String& id : camera.getCameraList()) {
        camera.prepareGrab(id, u"{}");
        camera.startGrab(id, /*scanId=*/1, /*frameCount=*/5, u"{}");
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));  // frames arrive on the runner's threads meanwhile
    for (const System::String& id : camera.getCameraList()) camera.stopGrab(id);
    camera.disconnectOrvane();
    camera.Dispose();                                // destroys the runner; no frame follows
}
