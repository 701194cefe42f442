// Fuzz target for the camera runner's image files: any bytes as a file for an image trigger of a
// grabbing SW_TRIGGER camera; the frame is checked against the file's header (and, for PGM/PPM, its
// samples), read here by a small parser of the target's own. Decoding stays the runner's.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <json/value.h>
#include <unistd.h>

#include "fuzz_invariant.h"
#include "orvane/runner/orvane_runner.h"
#include "orvane/cameras/result_codes.h"

namespace {

using OrvaneFuzz::failInvariant;
using OrvaneFuzz::hexBytes;

constexpr char RunnerName[] = "fuzz-sim-image";
constexpr char CameraId[] = "cam0";
// The runner's largest image side; a larger file must be refused.
constexpr std::uint32_t MaxSide = 16384;

/// The frame as the callback saw it, copied, since its pixels are valid only during the callback.
struct DeliveredFrame {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int32_t channels = 0;
    std::int32_t bitDepth = 0;
    std::vector<std::uint8_t> pixels;
    std::string extraData;
};

class FrameCatcher final : public OrvaneIF::IOrvaneRunnerCallback {
public:
    void onGrabCompleted(const std::string&, std::uint32_t, std::uint32_t, OrvaneIF::FrameImage& image,
                         const std::string& extraData) override {
        DeliveredFrame frame;
        frame.width = image.width;
        frame.height = image.height;
        frame.channels = image.channel;
        frame.bitDepth = image.bitDepth;
        frame.extraData = extraData;
        const bool plausible = image.width > 0 && image.height > 0 && image.width <= MaxSide &&
                               image.height <= MaxSide && (image.channel == 1 || image.channel == 3) &&
                               (image.bitDepth == 8 || image.bitDepth == 16) && image.buffer.data != nullptr;
        if (!plausible) {
            failInvariant("the runner delivered an impossible frame layout",
                          std::to_string(image.width) + "x" + std::to_string(image.height) + "x" +
                              std::to_string(image.channel) + " at " + std::to_string(image.bitDepth) +
                              " bits");
        }
        // Copying every byte the layout promises is what lets AddressSanitizer catch a short buffer.
        const std::size_t bytes =
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
            static_cast<std::size_t>(image.channel) * static_cast<std::size_t>(image.bitDepth / 8);
        frame.pixels.assign(image.buffer.data, image.buffer.data + bytes);
        std::lock_guard<std::mutex> lock(mMutex);
        mFrames.push_back(std::move(frame));
        mArrived.notify_all();
    }

    /// Waits for the next frame; nullopt when none came within the timeout.
    std::optional<DeliveredFrame> next(std::chrono::seconds timeout) {
        std::unique_lock<std::mutex> lock(mMutex);
        if (!mArrived.wait_for(lock, timeout, [&] { return !mFrames.empty(); })) return std::nullopt;
        DeliveredFrame frame = std::move(mFrames.front());
        mFrames.erase(mFrames.begin());
        return frame;
    }

    bool idle() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFrames.empty();
    }

private:
    std::mutex mMutex;
    std::condition_variable mArrived;
    std::vector<DeliveredFrame> mFrames;
};

/// One runner for the whole run, connected with the default configuration and grabbing in SW_TRIGGER,
/// because connecting for every input would spend the time on threads rather than on decoding. Stopped
/// and destroyed at exit, before the runner library's own statics go.
class TriggeredCamera {
public:
    TriggeredCamera()
        : mPath(std::filesystem::temp_directory_path() /
                ("orvane-camera-runner-image-fuzz-" + std::to_string(::getpid()) + ".img")),
          mRunner(OrvaneIF::OrvaneRunnerFactory::Create(RunnerName, &mCatcher)) {
        if (mRunner == nullptr) failInvariant("Create gave no runner for a free name");
        expectOk(mRunner->connectOrvane(""), "connectOrvane with the default configuration");
        expectOk(mRunner->changeRunMode(CameraId, OrvaneIF::RunMode::SW_TRIGGER),
                 "changeRunMode(SW_TRIGGER)");
        expectOk(mRunner->startGrab(CameraId, 1, 0, Json::Value()), "startGrab");
    }

    ~TriggeredCamera() {
        (void)mRunner->stopGrab(CameraId);
        (void)mRunner->disconnectOrvane();
        OrvaneIF::OrvaneRunnerFactory::Destroy(RunnerName);
        std::error_code ignored;
        std::filesystem::remove(mPath, ignored);
    }

    TriggeredCamera(const TriggeredCamera&) = delete;
    TriggeredCamera& operator=(const TriggeredCamera&) = delete;

    /// Writes `bytes` to the trigger file and triggers with it; returns the result code.
    std::int32_t trigger(const std::uint8_t* bytes, std::size_t size) {
        {
            std::ofstream file(mPath, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
            if (!file) failInvariant("cannot write the trigger file", mPath.string());
        }
        try {
            return mRunner->swtrigger(CameraId, mPath.string());
        } catch (const std::exception& error) {
            failInvariant("swtrigger raised instead of returning a result code", error.what());
        }
    }

    FrameCatcher& catcher() noexcept { return mCatcher; }

private:
    static void expectOk(std::int32_t result, const char* what) {
        if (result != OrvaneCameras::Ok) failInvariant(what, OrvaneCameras::resultName(result));
    }

    FrameCatcher mCatcher;
    std::filesystem::path mPath;
    OrvaneIF::IOrvaneRunner* mRunner;
};

/// The layout a file's header promises, and for PGM/PPM the samples too (native byte order).
struct ExpectedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t channels = 0;
    std::int32_t bitDepth = 0;
    std::optional<std::vector<std::uint8_t>> pixels;
};

std::uint32_t readBigEndian32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

/// Reads a PNG's header: the layout the runner delivers for it (palettes as RGB, alpha dropped, grey
/// below 8 bits widened to 8). Says nothing about whether the rest of the file decodes.
std::optional<ExpectedImage> pngLayout(std::string_view file) {
    static constexpr std::string_view Signature("\x89PNG\r\n\x1a\n", 8);
    if (file.size() < 8 + 8 + 13 || file.substr(0, 8) != Signature || file.substr(12, 4) != "IHDR") {
        return std::nullopt;
    }
    const auto* header = reinterpret_cast<const std::uint8_t*>(file.data()) + 16;
    ExpectedImage image;
    image.width = readBigEndian32(header);
    image.height = readBigEndian32(header + 4);
    image.bitDepth = header[8] == 16 ? 16 : 8;
    const std::uint8_t colourType = header[9];
    image.channels = (colourType & 2) != 0 ? 3 : 1;  // the colour bit; palette (3) has it too
    return image;
}

/// A cursor over a PGM/PPM header, by the rules the runner documents for it: blanks and '#' comments
/// (to the end of the line) before each number, decimal digits, then exactly one blank.
class PnmHeader {
public:
    explicit PnmHeader(std::string_view file) : mFile(file), mAt(2) {}

    std::optional<std::uint32_t> number() {
        for (;;) {
            if (mAt >= mFile.size()) return std::nullopt;
            const char character = mFile[mAt];
            if (character == '#') {
                while (mAt < mFile.size() && mFile[mAt] != '\n' && mFile[mAt] != '\r') ++mAt;
            } else if (isBlank(character)) {
                ++mAt;
            } else {
                break;
            }
        }
        std::uint64_t value = 0;
        std::size_t digits = 0;
        while (mAt < mFile.size() && mFile[mAt] >= '0' && mFile[mAt] <= '9') {
            // Stops growing once past any side or maxval, so a long run of digits cannot overflow.
            if (value < (std::uint64_t{1} << 40)) {
                value = value * 10 + static_cast<std::uint64_t>(mFile[mAt] - '0');
            }
            ++mAt;
            ++digits;
        }
        if (digits == 0 || mAt >= mFile.size() || !isBlank(mFile[mAt])) return std::nullopt;
        ++mAt;
        if (value > UINT32_MAX) return std::uint32_t{UINT32_MAX};
        return static_cast<std::uint32_t>(value);
    }

    std::size_t position() const noexcept { return mAt; }

private:
    static bool isBlank(char character) noexcept {
        return character == ' ' || character == '\t' || character == '\n' || character == '\v' ||
               character == '\f' || character == '\r';
    }

    std::string_view mFile;
    std::size_t mAt;
};

/// Decodes a binary PGM (P5) or PPM (P6) file: nullopt for one the runner must refuse (a header that
/// does not parse, a side outside 1 to 16384, a maxval outside 1 to 65535, a raster cut off, a sample
/// above maxval). The runner must deliver exactly these samples.
std::optional<ExpectedImage> decodePnm(std::string_view file) {
    PnmHeader header(file);
    const auto width = header.number();
    const auto height = width ? header.number() : std::nullopt;
    const auto maxval = height ? header.number() : std::nullopt;
    if (!maxval || *width < 1 || *width > MaxSide || *height < 1 || *height > MaxSide || *maxval < 1 ||
        *maxval > 65535) {
        return std::nullopt;
    }
    ExpectedImage image;
    image.width = *width;
    image.height = *height;
    image.channels = file[1] == '5' ? 1 : 3;
    image.bitDepth = *maxval > 255 ? 16 : 8;
    const std::size_t samples = std::size_t{*width} * *height * static_cast<std::size_t>(image.channels);
    const std::size_t sampleBytes = image.bitDepth / 8;
    const std::string_view raster = file.substr(header.position());
    if (raster.size() < samples * sampleBytes) return std::nullopt;
    std::vector<std::uint8_t> pixels(samples * sampleBytes);
    const auto byteAt = [&](std::size_t at) { return static_cast<unsigned char>(raster[at]); };
    for (std::size_t index = 0; index < samples; ++index) {
        // The file stores 16-bit samples most significant byte first.
        const std::uint16_t sample =
            sampleBytes == 2 ? static_cast<std::uint16_t>(byteAt(2 * index) << 8 | byteAt(2 * index + 1))
                             : byteAt(index);
        if (sample > *maxval) return std::nullopt;
        if (sampleBytes == 2) {
            std::memcpy(&pixels[index * 2], &sample, 2);  // frames carry native byte order
        } else {
            pixels[index] = static_cast<std::uint8_t>(sample);
        }
    }
    image.pixels = std::move(pixels);
    return image;
}

bool isPnm(std::string_view file) {
    return file.size() >= 2 && file[0] == 'P' && (file[1] == '5' || file[1] == '6');
}

std::string describeLayout(const DeliveredFrame& frame) {
    return std::to_string(frame.width) + "x" + std::to_string(frame.height) + "x" +
           std::to_string(frame.channels) + " at " + std::to_string(frame.bitDepth) + " bits";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TriggeredCamera camera;
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const std::int32_t result = camera.trigger(data, size);
    if (result != OrvaneCameras::Ok && result != OrvaneCameras::ImageFile) {
        failInvariant("swtrigger with an image gave a code other than Ok or ImageFile",
                      std::string(OrvaneCameras::resultName(result)) + "\nfile: " + hexBytes(data, size));
    }

    const std::optional<ExpectedImage> pnm = isPnm(file) ? decodePnm(file) : std::nullopt;
    if (isPnm(file) && pnm.has_value() != (result == OrvaneCameras::Ok)) {
        failInvariant(result == OrvaneCameras::Ok ? "the runner took a PGM/PPM file it must refuse"
                                              : "the runner refused a well-formed PGM/PPM file",
                      "file: " + hexBytes(data, size));
    }
    if (result != OrvaneCameras::Ok) {
        if (!camera.catcher().idle()) failInvariant("a refused image file still delivered a frame");
        return 0;
    }

    const std::optional<DeliveredFrame> frame = camera.catcher().next(std::chrono::seconds(10));
    if (!frame) failInvariant("an image trigger that returned Ok delivered no frame within 10 s");
    if (frame->extraData.find("\"trigger\":\"image\"") == std::string::npos) {
        failInvariant("the frame of an image trigger does not say so in its extra data", frame->extraData);
    }
    const std::optional<ExpectedImage> expected = pnm ? pnm : pngLayout(file);
    if (!expected) {
        failInvariant("the runner took a file that is neither PNG nor PGM/PPM", hexBytes(data, size));
    }
    if (frame->width != expected->width || frame->height != expected->height ||
        frame->channels != expected->channels || frame->bitDepth != expected->bitDepth) {
        failInvariant("the frame's layout is not the file's",
                      describeLayout(*frame) + "\nfile: " + hexBytes(data, size));
    }
    if (expected->pixels && frame->pixels != *expected->pixels) {
        failInvariant("the frame's samples are not the file's",
                      "file: " + hexBytes(data, size) +
                          "\nframe: " + hexBytes(frame->pixels.data(), frame->pixels.size()));
    }
    return 0;
}
