// The bench runner's operations, its factory (one runner per name, as a runner library keeps them) and
// its acquisition thread.
#include "orvane_bench/bench_runner.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace OrvaneBench {
namespace {

// Keeps the live runners in one map that owns them by name, and answers the bridge's calls from
// plain members. Create puts a runner in the map, benchRunnerNamed lends a pointer to it, and
// Destroy takes it out; all three hold the same mutex while they touch the map. That mutex does
// not cover a runner's own members, so a bench programs a runner before it measures.
std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Call this only with factoryMutex() held. As a function-local static, the map is built on first
// use, so it is ready even for a caller that runs during static initialisation.
std::map<std::string, std::unique_ptr<BenchRunner>>& liveRunners() {
    static std::map<std::string, std::unique_ptr<BenchRunner>> runners;
    return runners;
}

}  // namespace

void BenchRunner::setCameraList(std::vector<std::string> cameras) { mCameraList = std::move(cameras); }

void BenchRunner::setCameraSetting(Json::Value document) { mCameraSetting = std::move(document); }

std::int32_t BenchRunner::connectOrvane(const std::string&) { return 0; }
std::int32_t BenchRunner::disconnectOrvane() { return 0; }
std::string BenchRunner::getInterfaceVersion() { return "orvane-bench 1.0"; }
const OrvaneIF::VersionInfo& BenchRunner::getAdapterVersion() { return mVersion; }

// Replaces whatever the caller's list held; a runner that was never programmed yields an empty
// list.
std::int32_t BenchRunner::getCameraList(std::vector<std::string>& cameraList) {
    cameraList = mCameraList;
    return 0;
}

std::int32_t BenchRunner::prepareGrab(const std::string&, const Json::Value&) { return 0; }
std::int32_t BenchRunner::startGrab(const std::string&, std::uint32_t, std::uint32_t, const Json::Value&) {
    return 0;
}
std::int32_t BenchRunner::stopGrab(const std::string&) { return 0; }
std::int32_t BenchRunner::swtrigger(const std::string&, const std::string&) { return 0; }
std::int32_t BenchRunner::swtrigger(const std::string&) { return 0; }

// One value serves every camera, since the id is ignored: after setting 500 for one camera,
// getExposure returns 500 for any other.
std::int32_t BenchRunner::setExposure(const std::string&, std::int32_t value) {
    mExposure = value;
    return 0;
}

std::int32_t BenchRunner::getExposure(const std::string&) { return mExposure; }

std::int32_t BenchRunner::setGain(const std::string&, std::int32_t value) {
    mGain = value;
    return 0;
}

std::int32_t BenchRunner::getGain(const std::string&) { return mGain; }
std::int32_t BenchRunner::setCameraSetting(const std::string&, const Json::Value&) { return 0; }
Json::Value BenchRunner::getCameraSetting(const std::string&) { return mCameraSetting; }

std::int32_t BenchRunner::changeRunMode(const std::string&, const OrvaneIF::RunMode& mode) {
    mRunMode = mode;
    return 0;
}

OrvaneIF::RunMode BenchRunner::getRunMode(const std::string&) { return mRunMode; }
std::int32_t BenchRunner::hookCommand(const std::string&, const Json::Value&) { return 0; }
void BenchRunner::logging(const std::string&) {}

// The lock covers only the lookup. The returned pointer is used without it, so the caller must be
// done with it before Destroy runs for that name.
BenchRunner* benchRunnerNamed(const std::string& name) {
    std::lock_guard<std::mutex> lock(factoryMutex());
    const auto runner = liveRunners().find(name);
    return runner != liveRunners().end() ? runner->second.get() : nullptr;
}

void runOnAcquisitionThread(const std::function<void()>& body) {
    std::exception_ptr error;
    std::thread acquisition([&] {
        // An exception that left the thread's function would end the process through
        // std::terminate, so it is carried out in error instead.
        try {
            body();
        } catch (...) {
            error = std::current_exception();
        }
    });
    // The join must come before error is read: it orders the thread's write before that read, and
    // keeps the locals captured by reference alive while the thread runs.
    acquisition.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace OrvaneBench

namespace OrvaneIF {

IOrvaneRunner* OrvaneRunnerFactory::Create(const std::string& name, IOrvaneRunnerCallback* callback) {
    std::lock_guard<std::mutex> lock(OrvaneBench::factoryMutex());
    auto& runners = OrvaneBench::liveRunners();
    // A name in use gets no runner, so two facades never share one.
    if (runners.count(name) != 0) return nullptr;
    // The new entry is empty until the next line fills it; the lock held throughout keeps
    // benchRunnerNamed from seeing it in between.
    auto& runner = runners[name];
    runner = std::make_unique<OrvaneBench::BenchRunner>(callback);
    return runner.get();
}

void OrvaneRunnerFactory::Destroy(const std::string& name) {
    // The runner delivers frames only from a bench's own loop, which has ended before the facade goes.
    std::unique_ptr<OrvaneBench::BenchRunner> runner;
    {
        std::lock_guard<std::mutex> lock(OrvaneBench::factoryMutex());
        auto& runners = OrvaneBench::liveRunners();
        const auto found = runners.find(name);
        if (found == runners.end()) return;
        // Moves ownership to the variable outside the block, so the runner is destroyed after the
        // lock is released and the name is already free.
        runner = std::move(found->second);
        runners.erase(found);
    }
}

}  // namespace OrvaneIF
