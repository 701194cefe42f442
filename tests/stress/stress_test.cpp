// Concurrency and fault stress through the facade against the camera runner: many streaming cameras
// beside busy application threads, disposal while streaming, handlers that raise or stall, and the
// runner's injected faults. Bounded in count and time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <json/reader.h>

#include "orvane/orvane.h"
#include "orvane/cameras/result_codes.h"

namespace {

using Facade = OrvaneIFCli::OrvaneIFCli;
using System::String;

// Runs the facade with small generated cameras and checks that frames arrive complete and in
// order, that disposal ends the callbacks, and that handler errors and injected faults have just
// the expected effects. Handlers tally frames as the facade calls them, while the test thread
// polls those tallies or the "grabbing" and "stats" values from settingsOf until a deadline, then
// compares both sides. Cameras are named c0, c1 and so on within each facade, so facades that run
// together need a counter each. `extra` is placed before "cameras" and must bring its own trailing
// comma.
String smallCameras(int count, const char* extra = "") {
    std::string config = "{" + std::string(extra) + "\"cameras\": [";
    for (int i = 0; i < count; ++i) {
        if (i > 0) config += ",";
        config += "{\"id\": \"c" + std::to_string(i) +
                  "\", \"width\": 32, \"height\": 16, \"channels\": 1, \"bitDepth\": 8, \"frameRate\": 0}";
    }
    return String::fromUtf8(config + "]}");
}

// The parse result is not tested here; the busy callers check isObject on the value instead. A
// missing key reads as null, which converts to 0 or false.
Json::Value settingsOf(Facade& facade, const String& cameraId) {
    Json::Value settings;
    Json::Reader().parse(facade.getCameraSetting(cameraId).toUtf8(), settings);
    return settings;
}

/// Counts frames per camera and the frames that came out of order or after the facade was disposed.
class SequenceCounter final : public OrvaneIFCli::IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String& cameraId, std::int32_t, std::int32_t frameSeq,
                         const OrvaneIFCli::ImageData& image, const System::String&) override {
        // Tested on entry, before the lock, so waiting for the mutex cannot turn a callback that
        // began before disposal into a late one.
        if (disposed) ++afterDispose;
        // Touch the pixels: a buffer handed out after its camera was freed would show here under ASan.
        volatile std::uint8_t first = *static_cast<const std::uint8_t*>(image.image.ToPointer());
        (void)first;
        // Guards mSequences between callbacks and the test thread, which reads the counts while
        // frames arrive.
        std::lock_guard<std::mutex> lock(mMutex);
        Sequence& sequence = mSequences[cameraId.toUtf8()];
        if (sequence.count == 0) sequence.first = frameSeq;
        // The first frame is exempt, so a sequence may begin at any number. `last` moves on even
        // after a mismatch, so one gap counts once: 3, 4, 6, 7 adds 1. A repeated number counts
        // too.
        if (sequence.count > 0 && frameSeq != sequence.last + 1) ++outOfOrder;
        sequence.last = frameSeq;
        ++sequence.count;
    }

    std::int64_t count(const std::string& cameraId) {
        std::lock_guard<std::mutex> lock(mMutex);
        // operator[] adds a zeroed entry for a camera that has sent nothing, so the answer is then
        // 0 and the lock is needed even to read.
        return mSequences[cameraId].count;
    }

    std::int32_t firstFrameSeq(const std::string& cameraId) {
        std::lock_guard<std::mutex> lock(mMutex);
        // Also 0 when no frame has come, so a 0 here does not prove that frame 0 arrived.
        return mSequences[cameraId].first;
    }

    // Set by the test thread and read in callbacks, hence atomic. It belongs to the counter, which
    // can outlive several facades.
    std::atomic<bool> disposed{false};
    std::atomic<int> afterDispose{0};
    std::atomic<int> outOfOrder{0};

private:
    std::mutex mMutex;
    struct Sequence {
        std::int64_t count = 0;
        std::int32_t first = 0;
        std::int32_t last = 0;
    };
    std::map<std::string, Sequence> mSequences;
};

TEST(Stress, SixteenStreamingCamerasDeliverEveryFrameOnceInOrderBesideBusyCallers) {
    constexpr int Facades = 4;
    constexpr int CamerasEach = 4;
    constexpr std::uint32_t Frames = 3000;
    std::vector<std::shared_ptr<SequenceCounter>> counters;
    std::vector<std::unique_ptr<Facade>> facades;
    for (int f = 0; f < Facades; ++f) {
        counters.push_back(std::make_shared<SequenceCounter>());
        // The vector is filled before the caller threads start and not resized afterwards, so they
        // index it without a lock.
        facades.push_back(std::make_unique<Facade>(String::fromUtf8("stress-" + std::to_string(f)), counters.back()));
        ASSERT_EQ(facades.back()->connectOrvane(smallCameras(CamerasEach)), OrvaneCameras::Ok);
    }
    std::atomic<bool> streaming{true};
    std::atomic<std::int64_t> calls{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&, t] {
            // Each thread has its own generator seeded with its index, so its choices repeat from
            // run to run and need no lock.
            std::mt19937 random(static_cast<unsigned>(t));
            while (streaming) {
                Facade& facade = *facades[random() % Facades];
                const String camera = String::fromUtf8("c" + std::to_string(random() % CamerasEach));
                switch (random() % 4) {
                    case 0: EXPECT_GT(facade.getExposure(camera), 0); break;
                    // Gains range from 100 to 149, and each one must be accepted while the camera
                    // may be streaming.
                    case 1: EXPECT_EQ(facade.setGain(camera, 100 + static_cast<int>(random() % 50)), OrvaneCameras::Ok); break;
                    case 2: EXPECT_TRUE(settingsOf(facade, camera).isObject()); break;
                    case 3: EXPECT_EQ(facade.getCameraList().Count(), CamerasEach); break;
                }
                ++calls;
            }
        });
    }
    for (auto& facade : facades) {
        for (int c = 0; c < CamerasEach; ++c) {
            ASSERT_EQ(facade->startGrab(String::fromUtf8("c" + std::to_string(c)), 1, Frames, u""), OrvaneCameras::Ok);
        }
    }
    // Each acquisition ends by itself after Frames frames; wait for all of them, within a generous bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int f = 0; f < Facades; ++f) {
        for (int c = 0; c < CamerasEach; ++c) {
            const std::string id = "c" + std::to_string(c);
            while (counters[f]->count(id) < Frames && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    streaming = false;
    // The callers use the facades, so they must have ended before Dispose is called below.
    for (std::thread& caller : callers) caller.join();
    for (int f = 0; f < Facades; ++f) {
        for (int c = 0; c < CamerasEach; ++c) {
            const String id = String::fromUtf8("c" + std::to_string(c));
            SCOPED_TRACE("facade " + std::to_string(f) + " camera " + id.toUtf8());
            // Equality catches repeated frames as well as lost ones; the facade's own "delivered"
            // figure must agree with what the handler saw.
            EXPECT_EQ(counters[f]->count(id.toUtf8()), Frames);
            EXPECT_EQ(settingsOf(*facades[f], id)["stats"]["delivered"].asInt64(), Frames);
        }
        EXPECT_EQ(counters[f]->outOfOrder, 0);
        facades[f]->Dispose();
    }
    // Without this the test could pass with caller threads that never completed a call.
    EXPECT_GT(calls, 0);
}

// One counter serves all rounds, so its counts add up over 1000 facades. Numbering may restart
// with each new grab, so outOfOrder is not checked here.
TEST(Stress, DisposeWhileStreamingThousandTimesLeavesNoCallbackBehind) {
    std::mt19937 random(7);
    auto counter = std::make_shared<SequenceCounter>();
    for (int round = 0; round < 1000; ++round) {
        counter->disposed = false;
        Facade facade(u"dispose-loop", counter);
        ASSERT_EQ(facade.connectOrvane(smallCameras(2)), OrvaneCameras::Ok);
        ASSERT_EQ(facade.startGrab(u"c0", static_cast<std::uint32_t>(round), 0, u""), OrvaneCameras::Ok);
        ASSERT_EQ(facade.startGrab(u"c1", static_cast<std::uint32_t>(round), 0, u""), OrvaneCameras::Ok);
        // Waits of 0 to 299 microseconds move the disposal to different points of the start-up and
        // streaming. The fixed seed requests the same waits on each run.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
        facade.Dispose();
        // Set after Dispose has returned, because callbacks during the call are allowed. It stays
        // set through the facade's destructor, until the next round clears it.
        counter->disposed = true;
    }
    EXPECT_EQ(counter->afterDispose, 0);
    // Short waits may leave single rounds without a frame, so this asks for one over the whole
    // loop, to show that streaming did take place.
    EXPECT_GT(counter->count("c0"), 0);
}

/// Raises at some frames and stalls at one, as a careless application might.
class UnrulyHandler final : public OrvaneIFCli::IOrvaneCallback {
public:
    void OnGrabCompleted(const System::String&, std::int32_t, std::int32_t frameSeq, const OrvaneIFCli::ImageData&,
                         const System::String&) override {
        // Counted before the stall and the throw, so frames that fail are included in the total.
        ++frames;
        if (frameSeq == stallAt) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Of 40 frames numbered from 0, this raises at 3, 10, 17, 24, 31 and 38. With stallAt at
        // 10, that frame both stalls and raises.
        if (frameSeq % 7 == 3) throw std::runtime_error("handler broke on purpose");
    }
    std::atomic<int> frames{0};
    // Not atomic, so it must be set before the grab starts. The default of -1 matches no frame
    // numbered from 0.
    std::int32_t stallAt = -1;
};

TEST(Stress, RaisingAndStallingHandlersAreSurvivedAndCountedAsLate) {
    char logPath[] = "/tmp/orvane-stress-log-XXXXXX";
    const int fd = mkstemp(logPath);
    ASSERT_GE(fd, 0);
    // mkstemp serves to reserve a unique name; the log is handed over by path, so the descriptor
    // is not needed.
    close(fd);
    auto handler = std::make_shared<UnrulyHandler>();
    handler->stallAt = 10;
    {
        // The enclosing block destroys the facade before the handler's count and the log are read.
        Facade facade(u"unruly", handler);
        // 100 frames a second leave 10 ms a frame, so the 200 ms stall spans about 20 of them.
        const std::string config = std::string("{\"logFile\": \"") + logPath +
                                   "\", \"cameras\": [{\"id\": \"c0\", \"width\": 32, \"height\": 16, \"frameRate\": 100}]}";
        ASSERT_EQ(facade.connectOrvane(String::fromUtf8(config)), OrvaneCameras::Ok);
        ASSERT_EQ(facade.startGrab(u"c0", 1, 40, u""), OrvaneCameras::Ok);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (settingsOf(facade, u"c0")["grabbing"].asBool() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Copied by value, since the settings it comes from are a temporary that ends with this
        // statement.
        const Json::Value stats = settingsOf(facade, u"c0")["stats"];
        EXPECT_EQ(stats["delivered"].asInt(), 40) << "every frame the runner made reached the handler";
        EXPECT_GT(stats["late"].asInt(), 0) << "a 200 ms stall at 100 frames/s must cost slots";
    }
    EXPECT_EQ(handler->frames, 40);
    std::ifstream log(logPath);
    std::stringstream text;
    text << log.rdbuf();
    std::remove(logPath);
    // Frame 3 is the first that raises, as 3 % 7 is 3, and the log must carry the exception's own
    // text.
    EXPECT_NE(text.str().find("OnGrabCompleted failed for camera 'c0' frame 3: handler broke on purpose"), std::string::npos)
        << text.str();
}

TEST(Stress, InjectedFaultsReachTheApplicationUnchanged) {
    auto counter = std::make_shared<SequenceCounter>();
    Facade facade(u"faults", counter);
    ASSERT_EQ(facade.connectOrvane(smallCameras(1)), OrvaneCameras::Ok);

    ASSERT_EQ(facade.hookCommand(u"c0", u"{\"command\": \"failNextStart\"}"), OrvaneCameras::Ok);
    // The fault is spent by this one start: the same call is expected to succeed below.
    EXPECT_EQ(facade.startGrab(u"c0", 1, 10, u""), OrvaneCameras::InjectedFault);

    // Of the 10 frames, numbers 0 to 2 are dropped and 3 to 9 arrive: 7 delivered and 3 dropped.
    ASSERT_EQ(facade.hookCommand(u"c0", u"{\"command\": \"dropFrames\", \"count\": 3}"), OrvaneCameras::Ok);
    ASSERT_EQ(facade.startGrab(u"c0", 1, 10, u""), OrvaneCameras::Ok);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (settingsOf(facade, u"c0")["grabbing"].asBool() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const Json::Value stats = settingsOf(facade, u"c0")["stats"];
    EXPECT_EQ(stats["dropped"].asInt(), 3);
    EXPECT_EQ(counter->count("c0") + stats["dropped"].asInt(), 10);
    EXPECT_EQ(counter->firstFrameSeq("c0"), 3) << "the dropped frames' numbers are skipped";
    // The dropped frames lie at the start, where the counter accepts any first number, so they
    // leave no gap.
    EXPECT_EQ(counter->outOfOrder, 0);

    ASSERT_EQ(facade.hookCommand(u"c0", u"{\"command\": \"raiseOnNextCall\"}"), OrvaneCameras::Ok);
    try {
        (void)facade.getGain(u"c0");
        // FAIL records the failure and returns from the test, so the handler below sees just what
        // getGain raised.
        FAIL() << "the injected error did not reach the caller";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "injected fault");
    }
    // The error was for one call; the next one works and returns the gain, which this test has not
    // changed.
    EXPECT_EQ(facade.getGain(u"c0"), 100);
}

}  // namespace
