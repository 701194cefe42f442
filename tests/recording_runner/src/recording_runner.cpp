// The recording runner's calls, frames and factory.
#include "orvane_test/recording_runner.h"

#include <stdexcept>
#include <utility>

namespace OrvaneTest {

// Stands in for a real runner: each operation goes through record, which stores the call and then
// raises or returns what the test programmed, while frames travel through a queue to one worker
// thread that calls the callback. One mutex guards the calls, the programmed values and the queue,
// and it is released around the callback. The worker starts in the constructor and may run at
// once, so mWorker has to stay the last member, after everything it uses. The factory functions at
// the end own the runners by name and keep destroyed ones for inspection.
RecordingRunner::RecordingRunner(std::string name, OrvaneIF::IOrvaneRunnerCallback* callback)
    : mName(std::move(name)), mCallback(callback), mWorker([this] { runWorker(); }) {}

// Joins the worker before the members it uses go away. After an earlier shutDown this does nothing
// more, since the thread is no longer joinable.
RecordingRunner::~RecordingRunner() { shutDown(); }

// The result stays until it is replaced. The operation must be spelled as the methods below pass
// it to record, for instance "swtrigger(cameraId)".
void RecordingRunner::setResult(const std::string& operation, std::int32_t result) {
    std::lock_guard<std::mutex> lock(mMutex);
    mResults[operation] = result;
}

// One error is held per operation, so a second one set before the call replaces the first. It must
// not be null, because record rethrows it.
void RecordingRunner::raiseOnNext(const std::string& operation, std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(mMutex);
    mErrors[operation] = std::move(error);
}

void RecordingRunner::setCameraList(std::vector<std::string> cameras) {
    std::lock_guard<std::mutex> lock(mMutex);
    mCameraList = std::move(cameras);
}

void RecordingRunner::setCameraSetting(Json::Value document) {
    std::lock_guard<std::mutex> lock(mMutex);
    mCameraSetting = std::move(document);
}

void RecordingRunner::setRunMode(OrvaneIF::RunMode mode) {
    std::lock_guard<std::mutex> lock(mMutex);
    mRunMode = mode;
}

void RecordingRunner::setInterfaceVersion(std::string text) {
    std::lock_guard<std::mutex> lock(mMutex);
    mInterfaceVersion = std::move(text);
}

void RecordingRunner::setVersionInfo(OrvaneIF::VersionInfo version) {
    std::lock_guard<std::mutex> lock(mMutex);
    mVersionInfo = std::move(version);
}

std::vector<RecordedCall> RecordingRunner::calls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
}

// Filters the copy that calls() returns, so moving the entries out leaves the record whole. Taking
// the mutex here as well would deadlock, since calls() locks it.
std::vector<RecordedCall> RecordingRunner::callsOf(const std::string& operation) const {
    std::vector<RecordedCall> matching;
    for (RecordedCall& call : calls()) {
        if (call.operation == operation) matching.push_back(std::move(call));
    }
    return matching;
}

// The call is stored before any error is raised, so a test also finds the calls that failed.
std::int32_t RecordingRunner::record(RecordedCall call) {
    std::lock_guard<std::mutex> lock(mMutex);
    // Copied first, because the move on the next line empties the call and the name is still
    // needed for both lookups.
    const std::string operation = call.operation;
    mCalls.push_back(std::move(call));
    auto error = mErrors.find(operation);
    if (error != mErrors.end()) {
        // Taken out of the map before it is thrown, so the next call of the same operation goes
        // through.
        std::exception_ptr raised = std::move(error->second);
        mErrors.erase(error);
        std::rethrow_exception(raised);
    }
    auto result = mResults.find(operation);
    return result != mResults.end() ? result->second : 0;
}

// Blocks until the worker has run the callback, so it must not be called from inside a callback:
// the worker would wait for itself.
bool RecordingRunner::deliverFrame(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameSeq,
                                   OrvaneIF::FrameImage image, const std::string& extraData) {
    return deliverFrameAsync(cameraId, scanId, frameSeq, image, extraData).get();
}

std::future<bool> RecordingRunner::deliverFrameAsync(const std::string& cameraId, std::uint32_t scanId,
                                                     std::uint32_t frameSeq, OrvaneIF::FrameImage image,
                                                     const std::string& extraData) {
    auto frame = std::make_unique<Frame>(Frame{cameraId, scanId, frameSeq, image, extraData, {}});
    // The future is taken while the frame is still owned here; once queued, the frame belongs to
    // the worker.
    std::future<bool> done = frame->done.get_future();
    std::lock_guard<std::mutex> lock(mMutex);
    // Tested under the lock that shutDown takes to set the flag, so a frame is either queued in
    // time and delivered, or refused with false.
    if (mStopping) {
        frame->done.set_value(false);
    } else {
        mQueue.push_back(std::move(frame));
        mFramesChanged.notify_all();
    }
    return done;
}

void RecordingRunner::runWorker() {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mFramesChanged.wait(lock, [this] { return mStopping || !mQueue.empty(); });
        // Leaves only on an empty queue, so stopping still drains it: with two frames waiting, the
        // loop delivers both and returns on the third pass.
        if (mQueue.empty()) return;
        std::unique_ptr<Frame> frame = std::move(mQueue.front());
        mQueue.erase(mQueue.begin());
        // The callback may log through the runner, which takes the lock.
        lock.unlock();
        mCallback->onGrabCompleted(frame->cameraId, frame->scanId, frame->frameSeq, frame->image, frame->extraData);
        // Set after the callback has returned and while the lock is free, so a woken test can use
        // the runner at once.
        frame->done.set_value(true);
        lock.lock();
    }
}

void RecordingRunner::shutDown() {
    // A thread cannot join itself. After an earlier join the worker's id matches no running
    // thread, so a repeated call passes this test.
    if (std::this_thread::get_id() == mWorker.get_id()) {
        throw std::logic_error("the recording runner cannot be shut down from its own callback");
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Changed under the lock, so the worker cannot miss it between testing its condition and
        // going to sleep.
        mStopping = true;
        mFramesChanged.notify_all();
    }
    // Joined outside the lock, which the worker needs to finish the queue.
    if (mWorker.joinable()) mWorker.join();
}

std::int32_t RecordingRunner::connectOrvane(const std::string& config) {
    return record({"connectOrvane", {config}, {}, {}});
}

std::int32_t RecordingRunner::disconnectOrvane() { return record({"disconnectOrvane", {}, {}, {}}); }

std::string RecordingRunner::getInterfaceVersion() {
    // Records the call and may raise. It has released the mutex by the time it returns, so the
    // lock below is not nested.
    record({"getInterfaceVersion", {}, {}, {}});
    std::lock_guard<std::mutex> lock(mMutex);
    return mInterfaceVersion;
}

const OrvaneIF::VersionInfo& RecordingRunner::getAdapterVersion() {
    record({"getAdapterVersion", {}, {}, {}});
    return mVersionInfo;
}

std::int32_t RecordingRunner::getCameraList(std::vector<std::string>& cameraList) {
    const std::int32_t result = record({"getCameraList", {}, {}, {}});
    std::lock_guard<std::mutex> lock(mMutex);
    // Appends to the caller's list without clearing it, and does so even when the programmed
    // result is an error code.
    cameraList.insert(cameraList.end(), mCameraList.begin(), mCameraList.end());
    return result;
}

std::int32_t RecordingRunner::prepareGrab(const std::string& cameraId, const Json::Value& param) {
    return record({"prepareGrab", {cameraId}, {param}, {}});
}

std::int32_t RecordingRunner::startGrab(const std::string& cameraId, std::uint32_t scanId, std::uint32_t frameCount,
                                        const Json::Value& inspectParam) {
    return record({"startGrab", {cameraId}, {inspectParam}, {scanId, frameCount}});
}

std::int32_t RecordingRunner::stopGrab(const std::string& cameraId) { return record({"stopGrab", {cameraId}, {}, {}}); }

// The two overloads are recorded under different names, so a test can program and count them
// separately.
std::int32_t RecordingRunner::swtrigger(const std::string& cameraId, const std::string& imagePath) {
    return record({"swtrigger(cameraId, imagePath)", {cameraId, imagePath}, {}, {}});
}

std::int32_t RecordingRunner::swtrigger(const std::string& cameraId) {
    return record({"swtrigger(cameraId)", {cameraId}, {}, {}});
}

std::int32_t RecordingRunner::setExposure(const std::string& cameraId, std::int32_t value) {
    return record({"setExposure", {cameraId}, {}, {value}});
}

std::int32_t RecordingRunner::getExposure(const std::string& cameraId) {
    return record({"getExposure", {cameraId}, {}, {}});
}

std::int32_t RecordingRunner::setGain(const std::string& cameraId, std::int32_t value) {
    return record({"setGain", {cameraId}, {}, {value}});
}

std::int32_t RecordingRunner::getGain(const std::string& cameraId) { return record({"getGain", {cameraId}, {}, {}}); }

std::int32_t RecordingRunner::setCameraSetting(const std::string& cameraId, const Json::Value& param) {
    return record({"setCameraSetting", {cameraId}, {param}, {}});
}

Json::Value RecordingRunner::getCameraSetting(const std::string& cameraId) {
    record({"getCameraSetting", {cameraId}, {}, {}});
    std::lock_guard<std::mutex> lock(mMutex);
    return mCameraSetting;
}

std::int32_t RecordingRunner::changeRunMode(const std::string& cameraId, const OrvaneIF::RunMode& mode) {
    return record({"changeRunMode", {cameraId}, {}, {static_cast<std::int32_t>(mode)}});
}

// The answer comes from setRunMode; a result programmed with setResult is ignored here, while a
// programmed error is still raised.
OrvaneIF::RunMode RecordingRunner::getRunMode(const std::string& cameraId) {
    record({"getRunMode", {cameraId}, {}, {}});
    std::lock_guard<std::mutex> lock(mMutex);
    return mRunMode;
}

std::int32_t RecordingRunner::hookCommand(const std::string& cameraId, const Json::Value& param) {
    return record({"hookCommand", {cameraId}, {param}, {}});
}

void RecordingRunner::logging(const std::string& message) { record({"logging", {message}, {}, {}}); }

namespace {

// Holds a runner in live until Destroy moves it to destroyed, where the last one of each name
// stays so that its calls can still be read.
struct FactoryState {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<RecordingRunner>> live;
    std::map<std::string, std::shared_ptr<RecordingRunner>> destroyed;
    std::vector<std::string> created;
    std::vector<std::string> destroyedNames;
    std::exception_ptr nextCreateError;
    bool nextCreateNull = false;
};

FactoryState& factory() {
    static FactoryState state;
    return state;
}

}  // namespace

std::shared_ptr<RecordingRunner> RecordingFactory::runner(const std::string& name) {
    FactoryState& state = factory();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (auto live = state.live.find(name); live != state.live.end()) return live->second;
    if (auto gone = state.destroyed.find(name); gone != state.destroyed.end()) return gone->second;
    return nullptr;
}

std::vector<std::string> RecordingFactory::createdNames() {
    std::lock_guard<std::mutex> lock(factory().mutex);
    return factory().created;
}

std::vector<std::string> RecordingFactory::destroyedNames() {
    std::lock_guard<std::mutex> lock(factory().mutex);
    return factory().destroyedNames;
}

void RecordingFactory::raiseOnNextCreate(std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(factory().mutex);
    factory().nextCreateError = std::move(error);
}

void RecordingFactory::returnNullOnNextCreate() {
    std::lock_guard<std::mutex> lock(factory().mutex);
    factory().nextCreateNull = true;
}

// Live runners are swapped out under the lock and shut down after it is released, so a callback
// that is still finishing can reach the factory.
void RecordingFactory::reset() {
    std::map<std::string, std::shared_ptr<RecordingRunner>> live;
    {
        FactoryState& state = factory();
        std::lock_guard<std::mutex> lock(state.mutex);
        live.swap(state.live);
        state.destroyed.clear();
        state.created.clear();
        state.destroyedNames.clear();
        state.nextCreateError = nullptr;
        state.nextCreateNull = false;
    }
    for (auto& entry : live) entry.second->shutDown();
}

}  // namespace OrvaneTest

namespace OrvaneIF {

IOrvaneRunner* OrvaneRunnerFactory::Create(const std::string& name, IOrvaneRunnerCallback* callback) {
    OrvaneTest::FactoryState& state = OrvaneTest::factory();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.created.push_back(name);
    // Checked before the null request: if both are programmed, this Create raises and the
    // following one returns null.
    if (state.nextCreateError) {
        std::exception_ptr error = std::move(state.nextCreateError);
        state.nextCreateError = nullptr;
        std::rethrow_exception(error);
    }
    if (state.nextCreateNull) {
        state.nextCreateNull = false;
        return nullptr;
    }
    // A name that is already live gets its existing runner back, and the new callback is not used.
    // The factory keeps ownership of the pointer it returns.
    auto& slot = state.live[name];
    if (slot == nullptr) slot = std::make_shared<OrvaneTest::RecordingRunner>(name, callback);
    return slot.get();
}

void OrvaneRunnerFactory::Destroy(const std::string& name) {
    std::shared_ptr<OrvaneTest::RecordingRunner> runner;
    {
        OrvaneTest::FactoryState& state = OrvaneTest::factory();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.destroyedNames.push_back(name);
        auto live = state.live.find(name);
        // Destroying a name that is not live is still recorded, and then nothing else happens.
        if (live == state.live.end()) return;
        runner = live->second;
        state.live.erase(live);
        state.destroyed[name] = runner;
    }
    // Outside the factory's lock: a frame still running may call the runner, and it must finish first.
    runner->shutDown();
}

}  // namespace OrvaneIF
