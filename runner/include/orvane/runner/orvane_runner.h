// The runner library's interface as the bridge drives it: factory, runner, callback and the records that
// cross between them. Declarations only; a runner library (the closed one, or one of ours) provides them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

namespace OrvaneIF {

/// How a camera acquires: free-running, one frame per software trigger, or frames on a trigger line.
enum class RunMode : std::int32_t {
    CONTINUOUS = 0,
    SW_TRIGGER = 1,
    HW_TRIGGER = 2,
};

/// The adapter part of a runner's version record.
struct AdapterDll {
    std::string name;
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
};

/// A runner's version record: its own name, then its adapter's.
struct VersionInfo {
    std::string name;
    AdapterDll adapterDll;
};

/// Holder of a frame's pixels. Its first member is the address of the first pixel byte; the rest belongs
/// to the runner library (byte count, and a token for the pool slot the buffer came from).
struct PixelBuffer {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    void* owner = nullptr;
};

/// One acquired frame as the runner hands it to its callback. The layout is part of the contract: 48
/// bytes, width at 0 and height at 8 (64-bit), channel count at 16 and bit depth at 20 (32-bit), the
/// pixel buffer holder at 24. The pixels belong to the runner and stay valid only during the callback.
struct FrameImage {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int32_t channel = 0;
    std::int32_t bitDepth = 0;
    PixelBuffer buffer;
};

static_assert(sizeof(FrameImage) == 48, "FrameImage must keep the runner library's 48-byte layout");
static_assert(offsetof(FrameImage, width) == 0 && offsetof(FrameImage, height) == 8,
              "width and height are 64-bit fields at offsets 0 and 8");
static_assert(offsetof(FrameImage, channel) == 16 && offsetof(FrameImage, bitDepth) == 20,
              "channel and bit depth are 32-bit fields at offsets 16 and 20");
static_assert(offsetof(FrameImage, buffer) == 24 && offsetof(PixelBuffer, data) == 0 &&
                  sizeof(PixelBuffer::data) == 8,
              "the pixel address is the first 8-byte member of the holder at offset 24");

/// Receives a runner's frames. The runner calls `onGrabCompleted` on a thread of its own, once per frame;
/// every argument stays valid until the call returns. Never deleted through this interface.
class IOrvaneRunnerCallback {
public:
    /// Takes one frame: the camera, the scan and frame numbers, the image and the runner's extra-data text.
    virtual void onGrabCompleted(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameSeq,
                                 FrameImage& image, const std::string& extraData) = 0;

protected:
    IOrvaneRunnerCallback() = default;
    IOrvaneRunnerCallback(const IOrvaneRunnerCallback&) = default;
    IOrvaneRunnerCallback& operator=(const IOrvaneRunnerCallback&) = default;
    ~IOrvaneRunnerCallback() = default;
};

/// A runner: connects cameras and acquires from them. Made and released by `OrvaneRunnerFactory`, never
/// deleted through this interface. The operations are declared in the order of the library's virtual
/// slots; results are the library's signed result codes, whose meaning belongs to the library.
class IOrvaneRunner {
public:
    virtual std::int32_t connectOrvane(const std::string& config) = 0;
    virtual std::int32_t disconnectOrvane() = 0;
    virtual std::string getInterfaceVersion() = 0;
    /// Returns a record owned by the runner, unchanged while the caller reads it.
    virtual const VersionInfo& getAdapterVersion() = 0;
    virtual std::int32_t getCameraList(std::vector<std::string>& cameraList) = 0;
    virtual std::int32_t prepareGrab(const std::string& cameraId, const Json::Value& param) = 0;
    virtual std::int32_t startGrab(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameCount,
                                   const Json::Value& inspectParam) = 0;
    virtual std::int32_t stopGrab(const std::string& cameraId) = 0;
    virtual std::int32_t swtrigger(const std::string& cameraId, const std::string& imagePath) = 0;
    virtual std::int32_t swtrigger(const std::string& cameraId) = 0;
    virtual std::int32_t setExposure(const std::string& cameraId, std::int32_t value) = 0;
    virtual std::int32_t getExposure(const std::string& cameraId) = 0;
    virtual std::int32_t setGain(const std::string& cameraId, std::int32_t value) = 0;
    virtual std::int32_t getGain(const std::string& cameraId) = 0;
    virtual std::int32_t setCameraSetting(const std::string& cameraId, const Json::Value& param) = 0;
    virtual Json::Value getCameraSetting(const std::string& cameraId) = 0;
    virtual std::int32_t changeRunMode(const std::string& cameraId, const RunMode& mode) = 0;
    virtual RunMode getRunMode(const std::string& cameraId) = 0;
    virtual std::int32_t hookCommand(const std::string& cameraId, const Json::Value& param) = 0;
    virtual void logging(const std::string& message) = 0;

protected:
    IOrvaneRunner() = default;
    IOrvaneRunner(const IOrvaneRunner&) = default;
    IOrvaneRunner& operator=(const IOrvaneRunner&) = default;
    ~IOrvaneRunner() = default;
};

/// The runner library's entry points.
class OrvaneRunnerFactory {
public:
    /// Returns the runner made under `name`, which calls `callback` for every frame. The runner belongs to
    /// the library; the caller releases it with `Destroy(name)`.
    static IOrvaneRunner* Create(const std::string& name, IOrvaneRunnerCallback* callback);

    /// Releases the runner made under `name`. Returns only when no callback of that runner can follow.
    static void Destroy(const std::string& name);
};

}  // namespace OrvaneIF
