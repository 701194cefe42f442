// The facade's lifetime against the camera runner where an application's threads meet its handlers:
// Dispose inside a handler, handlers disposing each other's facades, operations racing Dispose, and a
// facade destroyed inside a handler. Every scenario that could hang runs under a watchdog.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "orvane/orvane.h"
#include "orvane/cameras/result_codes.h"
#include "ramp_checker.h"
#include "watchdog.h"

namespace {

using OrvaneIFCli::OrvaneIFCli;
using System::String;
using namespace std::chrono_literals;

const String OneCamera(uR"({"cameras": [{"id": "grey", "width": 16, "height": 8, "frameRate": 0}]})");

/// Polls `condition` for up to ten seconds; tells whether it came true.
template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(Lifetime, DisposeInsideTheHandlerIsRefusedAndTheFacadeStaysLiveUntilDisposedOutside) {
    struct Case {
        const char* name;
        std::uint32_t frameCount;  // 0: until stopped
        std::int32_t disposeAt;
    };
    // On the last frame the acquisition ends by itself right after the handler: a runner left behind
    // there would keep its name taken for good.
    const Case cases[] = {{"while streaming", 0, 2}, {"on the acquisition's last frame", 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OrvaneTest::Watchdog watchdog(60s, std::string("Dispose inside the handler, ") + c.name);
        const String name = String::fromUtf8(std::string("dispose-in-handler ") + c.name);
        auto checker = std::make_shared<OrvaneTest::RampChecker>();
        auto facade = std::make_unique<OrvaneIFCli>(name, checker);
        OrvaneIFCli* raw = facade.get();
        std::string refusal;
        std::atomic<std::int32_t> exposureInside{0};
        std::atomic<bool> done{false};
        checker->onFrame = [&](const std::string&, std::int32_t frameSeq) {
            if (frameSeq != c.disposeAt) return;
            try {
                raw->Dispose();
            } catch (const System::InvalidOperationException& error) {
                refusal = error.Message().toUtf8();
            }
            exposureInside = raw->getExposure(u"grey");
            done = true;
        };
        ASSERT_EQ(facade->connectOrvane(OneCamera), OrvaneCameras::Ok);
        ASSERT_EQ(facade->startGrab(u"grey", 1, c.frameCount, u""), OrvaneCameras::Ok);
        ASSERT_TRUE(eventually([&] { return done.load(); }));
        EXPECT_NE(refusal.find("inside a frame handler"), std::string::npos) << refusal;
        EXPECT_EQ(exposureInside.load(), 10000);
        // Frames go on arriving and operations go on working: nothing was released.
        if (c.frameCount == 0) {
            EXPECT_TRUE(checker->waitForFrames("grey", static_cast<std::size_t>(c.disposeAt) + 20));
        }
        EXPECT_EQ(facade->getExposure(u"grey"), 10000);
        facade->Dispose();
        EXPECT_THROW((void)facade->getExposure(u"grey"), System::ObjectDisposedException);
        // The runner was destroyed: its name is free for a new facade.
        EXPECT_NO_THROW(OrvaneIFCli again(name, checker));
    }
}

TEST(Lifetime, HandlersDisposingEachOthersFacadeAtTheSameMomentAreRefusedNotDeadlocked) {
    const OrvaneTest::Watchdog watchdog(60s, "two handlers disposing each other's facade");
    std::atomic<int> arrived{0};
    std::atomic<int> refused{0};
    std::atomic<int> acted{0};
    std::shared_ptr<OrvaneTest::RampChecker> checkers[2] = {std::make_shared<OrvaneTest::RampChecker>(),
                                                             std::make_shared<OrvaneTest::RampChecker>()};
    std::unique_ptr<OrvaneIFCli> facades[2] = {std::make_unique<OrvaneIFCli>(u"mutual-left", checkers[0]),
                                               std::make_unique<OrvaneIFCli>(u"mutual-right", checkers[1])};
    for (int side = 0; side < 2; ++side) {
        OrvaneIFCli* other = facades[1 - side].get();
        checkers[side]->onFrame = [&, other](const std::string&, std::int32_t frameSeq) {
            if (frameSeq != 1) return;
            // Both handlers are inside before either disposes the other's facade.
            arrived.fetch_add(1);
            (void)eventually([&] { return arrived.load() == 2; });
            try {
                other->Dispose();
            } catch (const System::InvalidOperationException&) {
                refused.fetch_add(1);
            }
            acted.fetch_add(1);
        };
    }
    for (const auto& facade : facades) {
        ASSERT_EQ(facade->connectOrvane(OneCamera), OrvaneCameras::Ok);
        ASSERT_EQ(facade->startGrab(u"grey", 1, 0, u""), OrvaneCameras::Ok);
    }
    ASSERT_TRUE(eventually([&] { return acted.load() == 2; }));
    EXPECT_EQ(refused.load(), 2);
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(facades[side]->getExposure(u"grey"), 10000);
        EXPECT_TRUE(checkers[side]->waitForFrames("grey", 10));
    }
    for (const auto& facade : facades) facade->Dispose();
}

TEST(Lifetime, OperationsRacingDisposeCompleteOrThrowObjectDisposed) {
    const OrvaneTest::Watchdog watchdog(120s, "operations racing Dispose");
    constexpr int Rounds = 40;
    constexpr int Callers = 3;
    for (int round = 0; round < Rounds; ++round) {
        auto checker = std::make_shared<OrvaneTest::RampChecker>();
        OrvaneIFCli facade(u"racing-dispose", checker);
        ASSERT_EQ(facade.connectOrvane(OneCamera), OrvaneCameras::Ok);
        ASSERT_EQ(facade.startGrab(u"grey", 1, 0, u""), OrvaneCameras::Ok);
        std::atomic<int> running{0};
        std::atomic<int> disposedSeen{0};
        std::atomic<int> unexpected{0};
        std::vector<std::thread> callers;
        for (int index = 0; index < Callers; ++index) {
            callers.emplace_back([&, index] {
                bool counted = false;
                for (unsigned turn = static_cast<unsigned>(index);; ++turn) {
                    try {
                        switch (turn % 6) {
                            case 0: (void)facade.getExposure(u"grey"); break;
                            case 1: (void)facade.setGain(u"grey", 100); break;
                            case 2: (void)facade.getCameraSetting(u"grey"); break;
                            case 3: (void)facade.getCameraList(); break;
                            case 4: (void)facade.swtrigger(u"grey"); break;
                            default: (void)facade.getAdapterVersion(); break;
                        }
                    } catch (const System::ObjectDisposedException&) {
                        disposedSeen.fetch_add(1);
                        return;
                    } catch (...) {
                        unexpected.fetch_add(1);
                        return;
                    }
                    if (!counted) running.fetch_add(1);
                    counted = true;
                }
            });
        }
        ASSERT_TRUE(eventually([&] { return running.load() == Callers; }));
        facade.Dispose();
        for (std::thread& caller : callers) caller.join();
        ASSERT_EQ(unexpected.load(), 0) << "round " << round;
        ASSERT_EQ(disposedSeen.load(), Callers) << "round " << round;
    }
}

TEST(LifetimeDeathTest, DestroyingAnUndisposedFacadeInsideAHandlerEndsTheProcessWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto checker = std::make_shared<OrvaneTest::RampChecker>();
            auto* facade = new OrvaneIFCli(u"destroyed-in-handler", checker);
            checker->onFrame = [facade](const std::string&, std::int32_t frameSeq) {
                if (frameSeq == 1) delete facade;
            };
            (void)facade->connectOrvane(OneCamera);
            (void)facade->startGrab(u"grey", 1, 0, u"");
            std::this_thread::sleep_for(30s);
        },
        "destroyed inside a frame handler");
}

}  // namespace
