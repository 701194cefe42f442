// The tests' runner library: it provides the runner factory, records every call with its arguments,
// returns what a test programs, raises what a test programs, and delivers frames on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/value.h>

#include "orvane/runner/orvane_runner.h"

namespace OrvaneTest {

/// One call the runner received: its operation name and its arguments, texts and documents in parameter
/// order, numbers widened to 64 bits (run modes by number).
struct RecordedCall {
    std::string operation;
    std::vector<std::string> texts;
    std::vector<Json::Value> documents;
    std::vector<std::int64_t> numbers;
};

/// A runner that records. Programmed by the test before the bridge calls it; safe to call from any
/// thread. Frames are delivered on the runner's own worker thread, one at a time, in order.
class RecordingRunner final : public OrvaneIF::IOrvaneRunner {
public:
    explicit RecordingRunner(std::string name, OrvaneIF::IOrvaneRunnerCallback* callback);
    ~RecordingRunner();
    RecordingRunner(const RecordingRunner&) = delete;
    RecordingRunner& operator=(const RecordingRunner&) = delete;

    // Programming.

    /// Makes every integer-returning `operation` return `result` (0 unless programmed).
    void setResult(const std::string& operation, std::int32_t result);
    /// Makes the next call of `operation` raise `error` (once).
    void raiseOnNext(const std::string& operation, std::exception_ptr error);
    void setCameraList(std::vector<std::string> cameras);
    void setCameraSetting(Json::Value document);
    void setRunMode(OrvaneIF::RunMode mode);
    void setInterfaceVersion(std::string text);
    void setVersionInfo(OrvaneIF::VersionInfo version);

    // Inspection.

    /// Returns a copy of the calls received so far, in order.
    [[nodiscard]] std::vector<RecordedCall> calls() const;
    /// Returns the calls of one operation, in order.
    [[nodiscard]] std::vector<RecordedCall> callsOf(const std::string& operation) const;
    [[nodiscard]] const std::string& name() const noexcept { return mName; }
    [[nodiscard]] OrvaneIF::IOrvaneRunnerCallback* callback() const noexcept { return mCallback; }
    /// Returns the id of the thread that delivers frames.
    [[nodiscard]] std::thread::id workerThreadId() const noexcept { return mWorker.get_id(); }

    // Frames.

    /// Delivers one frame on the worker thread and returns once the callback returned. Returns false,
    /// delivering nothing, after the runner was destroyed.
    bool deliverFrame(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameSeq,
                      OrvaneIF::FrameImage image, const std::string& extraData);
    /// Queues one frame for the worker thread; the future becomes ready when the callback returned (or at
    /// once, with false, after the runner was destroyed).
    std::future<bool> deliverFrameAsync(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameSeq,
                                        OrvaneIF::FrameImage image, const std::string& extraData);

    /// Stops taking frames, finishes the ones queued and joins the worker: afterwards no callback follows.
    void shutDown();

    // The runner operations.

    std::int32_t connectOrvane(const std::string& config) override;
    std::int32_t disconnectOrvane() override;
    std::string getInterfaceVersion() override;
    const OrvaneIF::VersionInfo& getAdapterVersion() override;
    std::int32_t getCameraList(std::vector<std::string>& cameraList) override;
    std::int32_t prepareGrab(const std::string& cameraId, const Json::Value& param) override;
    std::int32_t startGrab(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameCount,
                           const Json::Value& inspectParam) override;
    std::int32_t stopGrab(const std::string& cameraId) override;
    std::int32_t swtrigger(const std::string& cameraId, const std::string& imagePath) override;
    std::int32_t swtrigger(const std::string& cameraId) override;
    std::int32_t setExposure(const std::string& cameraId, std::int32_t value) override;
    std::int32_t getExposure(const std::string& cameraId) override;
    std::int32_t setGain(const std::string& cameraId, std::int32_t value) override;
    std::int32_t getGain(const std::string& cameraId) override;
    std::int32_t setCameraSetting(const std::string& cameraId, const Json::Value& param) override;
    Json::Value getCameraSetting(const std::string& cameraId) override;
    std::int32_t changeRunMode(const std::string& cameraId, const OrvaneIF::RunMode& mode) override;
    OrvaneIF::RunMode getRunMode(const std::string& cameraId) override;
    std::int32_t hookCommand(const std::string& cameraId, const Json::Value& param) override;
    void logging(const std::string& message) override;

private:
    struct Frame {
        std::string cameraId;
        std::uint32_t scanId;
        std::uint32_t frameSeq;
        OrvaneIF::FrameImage image;
        std::string extraData;
        std::promise<bool> done;
    };

    /// Records the call, raises a programmed error, and returns the programmed result.
    std::int32_t record(RecordedCall call);
    void runWorker();

    const std::string mName;
    OrvaneIF::IOrvaneRunnerCallback* const mCallback;

    mutable std::mutex mMutex;
    std::vector<RecordedCall> mCalls;
    std::map<std::string, std::int32_t> mResults;
    std::map<std::string, std::exception_ptr> mErrors;
    std::vector<std::string> mCameraList;
    Json::Value mCameraSetting;
    OrvaneIF::RunMode mRunMode = OrvaneIF::RunMode::CONTINUOUS;
    std::string mInterfaceVersion;
    OrvaneIF::VersionInfo mVersionInfo;

    std::condition_variable mFramesChanged;
    std::vector<std::unique_ptr<Frame>> mQueue;
    bool mStopping = false;
    std::thread mWorker;
};

/// The factory's record and programming, shared by every runner name.
class RecordingFactory {
public:
    /// Returns the runner made under `name` (the live one, else the last destroyed one), or null.
    static std::shared_ptr<RecordingRunner> runner(const std::string& name);
    /// Returns every name passed to Create, in order.
    static std::vector<std::string> createdNames();
    /// Returns every name passed to Destroy, in order.
    static std::vector<std::string> destroyedNames();
    /// Makes the next Create raise `error` without making a runner.
    static void raiseOnNextCreate(std::exception_ptr error);
    /// Makes the next Create return null without making a runner.
    static void returnNullOnNextCreate();
    /// Forgets every runner and record (destroying live runners first).
    static void reset();
};

}  // namespace OrvaneTest
