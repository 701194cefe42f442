// A test's guard against hanging: a scope that must end within a bound, or the process ends with a
// message, so that a deadlock fails the test run instead of holding it up until CI's own timeout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace OrvaneTest {

/// Aborts the process, naming `what`, unless it is destroyed within `bound`. A test that deadlocks
/// cannot be unwound (its threads wait for ever), so ending the process is the only clean way out.
/// The one watchdog of every test program, the pipeline tests' included.
class Watchdog {
public:
    /// Starts watching; `what` names the scenario in the message.
    Watchdog(std::chrono::seconds bound, std::string what)
        : mWhat(std::move(what)), mThread([this, bound] { watch(bound); }) {}
    /// Stops watching.
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mChanged.notify_all();
        mThread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void watch(std::chrono::seconds bound) {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mChanged.wait_for(lock, bound, [this] { return mDone; })) return;
        std::fprintf(stderr, "watchdog: '%s' did not end within %lld s: a deadlock; ending the process\n",
                     mWhat.c_str(), static_cast<long long>(bound.count()));
        std::fflush(stderr);
        std::abort();
    }

    const std::string mWhat;
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mDone = false;
    std::thread mThread;
};

}  // namespace OrvaneTest
