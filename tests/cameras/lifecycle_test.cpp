// Runner lifecycle and threads: names in the factory, the calls refused inside the runner's own callback,
// Destroy while frames stream, and operations from many threads while many cameras stream.
#include <gtest/gtest.h>

#include "camera_runner_support.h"
#include "watchdog.h"

namespace CameraRunnerTest {
namespace {

using namespace OrvaneCameras;
using namespace std::chrono_literals;

// Runs runners through creation, streaming and destruction, and checks which calls a frame
// callback may make and that none of them hangs. Typically a test connects a runner, starts grabs
// and lets a handler in the recorder act on the thread that delivers the frame. Results come back
// to the test thread through atomics or the recorder's frame count, where they are checked.
// Handlers are set before the first startGrab, because frames may arrive from then on. What a
// handler refers to is declared before the runner, so that it outlives the callbacks.
const std::string FastCamera = R"({"id": "f", "width": 16, "height": 8, "frameRate": 0})";

TEST(RunnerLifecycle, NameInUseGetsNoRunnerUntilDestroyed) {
    FrameRecorder recorder;
    const std::string name = uniqueRunnerName();
    OrvaneIF::IOrvaneRunner* first = OrvaneIF::OrvaneRunnerFactory::Create(name, &recorder);
    ASSERT_NE(first, nullptr);
    // A name in use gives null, not the existing runner, so two callers can't end up sharing one
    // by accident.
    EXPECT_EQ(OrvaneIF::OrvaneRunnerFactory::Create(name, &recorder), nullptr);
    OrvaneIF::IOrvaneRunner* other = OrvaneIF::OrvaneRunnerFactory::Create(name + "-other", &recorder);
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, first);
    // Frees the name for the next Create. The pointer in first must not be used from here on, and
    // again is not compared with it, since a new object may land at the same address.
    OrvaneIF::OrvaneRunnerFactory::Destroy(name);
    OrvaneIF::IOrvaneRunner* again = OrvaneIF::OrvaneRunnerFactory::Create(name, &recorder);
    ASSERT_NE(again, nullptr);
    // A new runner under the old name starts unconnected.
    std::vector<std::string> cameras;
    EXPECT_EQ(again->getCameraList(cameras), NotConnected);
    OrvaneIF::OrvaneRunnerFactory::Destroy(name);
    OrvaneIF::OrvaneRunnerFactory::Destroy(name + "-other");
    // Destroying a name that was never created has no result to check; the test passes if the call
    // simply returns.
    OrvaneIF::OrvaneRunnerFactory::Destroy("never made");
}

TEST(RunnerLifecycleDeathTest, ProcessEndingInsideACallbackExitsWithItsStatusWhileRunnersStream) {
    // The threadsafe style starts the test program afresh for the child process instead of only
    // forking, so threads of the parent can't leave it with locks that nobody will release.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // At exit the runners still in the factory are destroyed, unless the exit runs on a callback thread,
    // whose own camera would have to join it.
    EXPECT_EXIT(
        {
            FrameRecorder recorder;
            OrvaneIF::IOrvaneRunner* runner = OrvaneIF::OrvaneRunnerFactory::Create(uniqueRunnerName(), &recorder);
            recorder.onFrame = [](const std::string& camera, std::uint32_t frameSeq, OrvaneIF::FrameImage&) {
                // exit runs the destructors of static objects on the calling thread, here the one
                // delivering f, while g, started earlier, has no frame limit and is still
                // grabbing. A hang or a crash there would not give status 3.
                if (camera == "f" && frameSeq == 3) std::exit(3);
            };
            runner->connectOrvane(configWith({FastCamera, R"({"id": "g", "width": 4, "height": 4, "frameRate": 0})"}));
            runner->startGrab("g", 0, 0, Json::Value());
            runner->startGrab("f", 0, 0, Json::Value());
            std::this_thread::sleep_for(PatientWait);
        },
        testing::ExitedWithCode(3), "");
}

TEST(RunnerLifecycle, RunnerWithoutCallbackStillCountsFrames) {
    ScopedRunner runner(nullptr);
    ASSERT_EQ(runner->connectOrvane(configWith({FastCamera})), Ok);
    ASSERT_EQ(runner->startGrab("f", 0, 5, Json::Value()), Ok);
    // With no recorder to count frames, the end of the acquisition is the sign that the statistics
    // are final: 5 frames asked for, 5 delivered.
    ASSERT_TRUE(acquisitionEnds(*runner.get(), "f"));
    EXPECT_EQ(runner->getCameraSetting("f")["stats"]["delivered"].asUInt64(), 5U);
}

TEST(RunnerLifecycle, WaitingCallsAreRefusedInsideTheOwnCallback) {
    // Declared before the runner, so that they outlive every callback on any way out of the test.
    std::atomic<bool> done{false};
    std::atomic<std::int32_t> stopOwn{1};
    std::atomic<std::int32_t> stopOther{1};
    std::atomic<std::int32_t> disconnect{1};
    // Starts at 0, so the 10000 expected below can only come from the call made in the callback.
    std::atomic<std::int32_t> exposure{0};
    FrameRecorder recorder;
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({FastCamera, R"({"id": "g", "width": 4, "height": 4, "frameRate": 0})"})), Ok);
    recorder.onFrame = [&](const std::string& camera, std::uint32_t frameSeq, OrvaneIF::FrameImage&) {
        if (camera != "f" || frameSeq != 2) return;
        stopOwn = runner->stopGrab("f");
        // Camera g is never started, so the refusal depends on the calling thread and not on
        // whether the named camera is grabbing.
        stopOther = runner->stopGrab("g");
        disconnect = runner->disconnectOrvane();
        // Destroy returns nothing. That it was refused shows in the calls after it, which still
        // use the runner.
        OrvaneIF::OrvaneRunnerFactory::Destroy(runner.name());
        // Calls that do not wait stay open to the callback.
        exposure = runner->getExposure("f");
        runner->logging("logged from inside the callback");
        // Set last: once the test thread sees it, the results stored above are visible too.
        done = true;
    };
    ASSERT_EQ(runner->startGrab("f", 0, 0, Json::Value()), Ok);
    ASSERT_TRUE(eventually([&] { return done.load(); }));
    EXPECT_EQ(stopOwn.load(), FromCallback);
    EXPECT_EQ(stopOther.load(), FromCallback);
    EXPECT_EQ(disconnect.load(), FromCallback);
    EXPECT_EQ(exposure.load(), 10000);
    // Nothing was stopped or destroyed: the runner and its cameras go on.
    EXPECT_TRUE(runner->getCameraSetting("f")["grabbing"].asBool());
    // Counted after the refused calls, so five more frames prove that the stream outlived them.
    // The same stopGrab and disconnectOrvane then succeed from the test thread.
    const std::size_t seen = recorder.count();
    ASSERT_TRUE(recorder.waitForFrames(seen + 5));
    EXPECT_EQ(runner->stopGrab("f"), Ok);
    EXPECT_EQ(runner->disconnectOrvane(), Ok);
}

TEST(RunnerLifecycle, CallbacksOfTwoRunnersWaitingOnEachOtherAtOnceAreRefusedNotDeadlocked) {
    // Each callback would wait for the other's thread, which waits in turn for the first: only a rule that
    // no callback waits for any callback thread keeps this from hanging.
    struct Case {
        const char* name;
        // Runs on one runner's callback thread with the other runner as its argument, and returns
        // the code that the call gave.
        std::function<std::int32_t(ScopedRunner& other)> act;
    };
    const Case cases[] = {
        {"stopGrab", [](ScopedRunner& other) { return other->stopGrab("f"); }},
        {"disconnectOrvane", [](ScopedRunner& other) { return other->disconnectOrvane(); }},
        {"Destroy",
         [](ScopedRunner& other) {
             // Destroy gives no code, so this case returns the expected one itself. Its real check
             // is further down, where both runners must still be streaming.
             OrvaneIF::OrvaneRunnerFactory::Destroy(other.name());
             return FromCallback;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared first in the loop body and so destroyed last: its time covers one whole case,
        // including the teardown of both runners.
        const OrvaneTest::Watchdog watchdog(std::chrono::seconds(30),
                                            std::string("two callbacks calling ") + c.name + " on each other's runner");
        std::atomic<int> arrived{0};
        std::atomic<int> acted{0};
        std::atomic<std::int32_t> results[2] = {{1}, {1}};
        FrameRecorder recorders[2];
        ScopedRunner left(&recorders[0]);
        ScopedRunner right(&recorders[1]);
        ScopedRunner* runners[2] = {&left, &right};
        for (int side = 0; side < 2; ++side) {
            // side is captured by value because the handler runs after the loop variable has moved
            // on; the shared counters and arrays are captured by reference.
            recorders[side].onFrame = [&, side](const std::string&, std::uint32_t frameSeq, OrvaneIF::FrameImage&) {
                // Acting on a single frame number lets each side act once, so acted stops at 2.
                if (frameSeq != 1) return;
                // Both callbacks run at once before either acts on the other runner.
                arrived.fetch_add(1);
                (void)eventually([&] { return arrived.load() == 2; });
                // 1 - side picks the opposite runner: side 0 acts on right, side 1 on left.
                results[side] = c.act(*runners[1 - side]);
                acted.fetch_add(1);
            };
            ASSERT_EQ((*runners[side])->connectOrvane(configWith({FastCamera})), Ok);
            // The left runner may deliver its frame 1 before the right one is even connected. It
            // then waits for arrived to reach 2, which takes a callback of the right runner, so
            // both are streaming when either is acted on.
            ASSERT_EQ((*runners[side])->startGrab("f", 0, 0, Json::Value()), Ok);
        }
        // acted is raised after the result is stored, so at 2 both results are in place.
        ASSERT_TRUE(eventually([&] { return acted.load() == 2; }));
        EXPECT_EQ(results[0].load(), FromCallback);
        EXPECT_EQ(results[1].load(), FromCallback);
        // Nothing was stopped, disconnected or destroyed: both runners stream on.
        for (int side = 0; side < 2; ++side) {
            EXPECT_TRUE((*runners[side])->getCameraSetting("f")["grabbing"].asBool());
            const std::size_t seen = recorders[side].count();
            EXPECT_TRUE(recorders[side].waitForFrames(seen + 3));
        }
    }
}

// stopGrab waits on the test thread for a callback that is itself calling the runner. If it held a
// lock those calls need while waiting, neither could go on. Twenty rounds let the stop fall at
// different points of the callback.
TEST(RunnerLifecycle, StopWhileTheCallbackCallsTheRunnerDoesNotDeadlock) {
    FrameRecorder recorder;
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({FastCamera})), Ok);
    OrvaneIF::IOrvaneRunner* raw = runner.get();
    recorder.onFrame = [raw](const std::string& camera, std::uint32_t, OrvaneIF::FrameImage&) {
        (void)raw->getExposure(camera);
        (void)raw->getCameraSetting(camera);
        raw->logging("frame");
    };
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(runner->startGrab("f", static_cast<std::uint32_t>(round), 0, Json::Value()), Ok);
        // The recorder is not cleared between rounds, so the target is relative: with 7 frames
        // counted so far it waits for 9.
        ASSERT_TRUE(recorder.waitForFrames(recorder.count() + 2));
        ASSERT_EQ(runner->stopGrab("f"), Ok);
    }
}

TEST(RunnerLifecycle, DestroyWhileStreamingReturnsAndNoCallbackFollows) {
    FrameRecorder recorder;
    std::atomic<bool> destroyed{false};
    std::atomic<int> afterDestroy{0};
    recorder.onFrame = [&](const std::string&, std::uint32_t, OrvaneIF::FrameImage&) {
        if (destroyed.load()) afterDestroy.fetch_add(1);
        // Stretches each callback so that destroy is likely to meet one under way.
        std::this_thread::sleep_for(100us);
    };
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({FastCamera, R"({"id": "g", "width": 32, "height": 8, "frameRate": 0})",
                                                R"({"id": "h", "width": 8, "height": 8, "frameRate": 0})"})),
              Ok);
    // Camera h is never triggered, so destroy must also end a grab that is still waiting for its
    // first trigger. The 20 frames awaited below come from f and g.
    ASSERT_EQ(runner->changeRunMode("h", OrvaneIF::RunMode::SW_TRIGGER), Ok);
    for (const char* camera : {"f", "g", "h"}) ASSERT_EQ(runner->startGrab(camera, 0, 0, Json::Value()), Ok);
    ASSERT_TRUE(recorder.waitForFrames(20));
    runner.destroy();
    // Set only after destroy has returned, so a callback that destroy was still waiting for does
    // not count as late.
    destroyed = true;
    const std::size_t seen = recorder.count();
    // Time for up to 200 callbacks of 100 us from one camera, so a stream that survived would
    // change the count.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(recorder.count(), seen);
    EXPECT_EQ(afterDestroy.load(), 0);
}

TEST(RunnerLifecycle, CallbackThatRaisesIsLoggedAndTheStreamGoesOn) {
    FrameRecorder recorder;
    recorder.onFrame = [](const std::string&, std::uint32_t frameSeq, OrvaneIF::FrameImage&) {
        // Every second frame number throws, three of the six frames. The recorder must still count
        // 6, so a throw costs neither that frame nor the ones after it.
        if (frameSeq % 2 == 0) throw std::runtime_error("handler failed");
    };
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({FastCamera})), Ok);
    ASSERT_EQ(runner->startGrab("f", 0, 6, Json::Value()), Ok);
    ASSERT_TRUE(acquisitionEnds(*runner.get(), "f"));
    EXPECT_EQ(recorder.count(), 6U);
}

TEST(RunnerLifecycle, OperationsFromManyThreadsWhileSixteenCamerasStream) {
    FrameRecorder recorder;
    // The handler needs the runner and the runner needs the recorder, so the handler captures this
    // pointer by reference. It is filled in before any grab starts, hence before the first
    // callback reads it.
    OrvaneIF::IOrvaneRunner* raw = nullptr;
    std::atomic<std::uint64_t> framesSeen{0};
    recorder.onFrame = [&](const std::string& camera, std::uint32_t, OrvaneIF::FrameImage&) {
        framesSeen.fetch_add(1, std::memory_order_relaxed);
        // While Destroy forgets the cameras, a callback under way may find the runner no longer connected.
        const std::int32_t exposure = raw->getExposure(camera);
        if (exposure != 10000 && exposure != NotConnected) ADD_FAILURE() << "exposure " << exposure;
    };
    ScopedRunner runner(&recorder);
    raw = runner.get();
    std::vector<std::string> cameras;
    std::vector<std::string> ids;
    for (int index = 0; index < 16; ++index) {
        ids.push_back("c" + std::to_string(index));
        // Even cameras get one channel and odd ones three, so frames of 144 and of 432 samples are
        // produced side by side.
        cameras.push_back("{\"id\": \"" + ids.back() + "\", \"width\": 24, \"height\": 6, \"frameRate\": 0, \"channels\": " +
                          (index % 2 == 0 ? "1" : "3") + "}");
    }
    ASSERT_EQ(runner->connectOrvane(configWith(cameras)), Ok);
    for (const std::string& id : ids) ASSERT_EQ(runner->startGrab(id, 0, 0, Json::Value()), Ok);
    std::atomic<bool> finish{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker) {
        workers.emplace_back([&, worker] {
            std::uint32_t turn = 0;
            while (!finish.load()) {
                // Workers start on neighbouring cameras and wrap round: worker 1 begins at c1 and
                // reaches c0 on its sixteenth turn. They overlap freely, so one camera may be
                // changed by several threads at once.
                const std::string& id = ids[(turn++ + static_cast<std::uint32_t>(worker)) % ids.size()];
                // turn was already raised on the line above, so the first gain is 51 and the
                // values stay within 50 to 149.
                if (raw->setGain(id, 50 + static_cast<std::int32_t>(turn % 100)) != Ok) failures.fetch_add(1);
                if (raw->getExposure(id) != 10000) failures.fetch_add(1);
                if (!raw->getCameraSetting(id)["grabbing"].isBool()) failures.fetch_add(1);
                if (raw->setCameraSetting(id, json(R"({"pattern": "moving"})")) != Ok) failures.fetch_add(1);
                std::vector<std::string> list;
                if (raw->getCameraList(list) != Ok || list.size() != ids.size()) failures.fetch_add(1);
                // No camera here was switched to SW_TRIGGER, so a software trigger must be turned
                // down even while frames stream.
                if (raw->swtrigger(id) != WrongMode) failures.fetch_add(1);
            }
        });
    }
    // An EXPECT and not an ASSERT: returning here would destroy threads that are still joinable,
    // which ends the process. 4000 frames are about 250 for each camera.
    EXPECT_TRUE(eventually([&] { return framesSeen.load() > 4000; }));
    std::this_thread::sleep_for(50ms);
    finish = true;
    // The workers call through raw, so they must be finished before the runner is destroyed.
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(failures.load(), 0);
    // Stops the eight even cameras only, so that destroy meets stopped and streaming cameras
    // together.
    for (std::size_t index = 0; index < ids.size(); index += 2) ASSERT_EQ(runner->stopGrab(ids[index]), Ok);
    runner.destroy();
}

}  // namespace
}  // namespace CameraRunnerTest
