// The runner factory: the process-wide registry of camera runners by name, and the only symbols the
// library exports. What a runner does belongs to CameraRunner.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The library is built with hidden symbols; the factory's two entry points are its whole interface.
#pragma GCC visibility push(default)
#include "orvane/runner/orvane_runner.h"
#pragma GCC visibility pop

#include "callback_thread.h"
#include "runner_log.h"
#include "camera_runner.h"

namespace OrvaneCameras {
namespace {

struct RegistryEntry {
    std::unique_ptr<CameraRunner> runner;
    // Set while a Destroy stops the runner outside the registry's lock; the name stays taken meanwhile.
    bool dying = false;
};

class RunnerRegistry {
public:
    RunnerRegistry() = default;
    RunnerRegistry(const RunnerRegistry&) = delete;
    RunnerRegistry& operator=(const RunnerRegistry&) = delete;

    ~RunnerRegistry() {
        // Runs at exit. A process that ends from inside a runner's callback runs it on that callback's
        // thread, which no runner may wait for: destroying the runners would join this very thread (and
        // end the process with std::terminate). They are left to the process's end instead.
        if (!isCallbackThread()) return;
        for (auto& entry : mEntries) (void)entry.second.runner.release();
    }

    OrvaneIF::IOrvaneRunner* create(const std::string& name, OrvaneIF::IOrvaneRunnerCallback* callback) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mEntries.count(name) != 0) {
            RunnerLog(name).write("Create refused: the name is in use by another runner");
            return nullptr;
        }
        RegistryEntry& entry = mEntries[name];
        entry.runner = std::make_unique<CameraRunner>(name, callback);
        return entry.runner.get();
    }

    void destroy(const std::string& name) {
        std::unique_lock<std::mutex> lock(mMutex);
        auto found = mEntries.find(name);
        if (found == mEntries.end()) return;
        CameraRunner* runner = found->second.runner.get();
        if (isCallbackThread()) {
            // Waiting here for the runner's threads would wait for this very thread, or for a callback that
            // may be destroying this thread's runner at the same moment.
            runner->writeLog("Destroy refused inside a runner's callback: it would wait for callback threads");
            return;
        }
        if (found->second.dying) {
            mGone.wait(lock, [&] { return mEntries.find(name) == mEntries.end(); });
            return;
        }
        found->second.dying = true;
        // Stopped without the registry's lock, so that callbacks under way may create or destroy other runners.
        lock.unlock();
        runner->shutDown();
        lock.lock();
        mEntries.erase(name);
        mGone.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mGone;
    std::map<std::string, RegistryEntry> mEntries;
};

RunnerRegistry& registry() {
    static RunnerRegistry instance;
    return instance;
}

}  // namespace
}  // namespace OrvaneCameras

namespace OrvaneIF {

OrvaneIF::IOrvaneRunner* OrvaneRunnerFactory::Create(const std::string& name, IOrvaneRunnerCallback* callback) {
    return OrvaneCameras::registry().create(name, callback);
}

void OrvaneRunnerFactory::Destroy(const std::string& name) { OrvaneCameras::registry().destroy(name); }

}  // namespace OrvaneIF
