// Frame events through the whole route: the runner's callback object, the delegate's entry, the facade's
// handler and the application's OnGrabCompleted, on the runner's own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "orvane/bridge/orvane_if_cli.h"
#include "orvane/codepage/code_page.h"
#include "orvane/convert/text_conversion.h"
#include "orvane/system/exceptions.h"
#include "orvane_test/recording_runner.h"
#include "recording_callback.h"

namespace {

using OrvaneIFCli::OrvaneIFCli;
using OrvaneTest::RecordingFactory;
using System::String;

// Builds an image that borrows `pixels`: the pointer is stored as given, so the array must outlive
// the delivery. The buffer size is fixed at 64, the length of the fixture's mPixels, whatever
// width and height say. A 2448 x 2048 image here still has just 64 bytes behind it, so a handler
// in these tests must not read pixels by the image's dimensions.
OrvaneIF::FrameImage frameOf(std::int64_t width, std::int64_t height, std::uint8_t* pixels) {
    OrvaneIF::FrameImage image;
    image.width = width;
    image.height = height;
    image.channel = 3;
    image.bitDepth = 12;
    image.buffer.data = pixels;
    image.buffer.size = 64;
    return image;
}

/// An application that hands each frame's texts, as it receives them (references into the bridge), to
/// `onTexts`.
class TextProbe final : public ::OrvaneIFCli::IOrvaneCallback {
public:
    // Calls `onTexts` without testing it, and an empty std::function throws
    // std::bad_function_call. A test must therefore set it before the first frame it expects here.
    void OnGrabCompleted(const String& cameraId, std::int32_t, std::int32_t, const ::OrvaneIFCli::ImageData&,
                         const String& extraData) override {
        onTexts(cameraId, extraData);
    }
    // Runs on whichever thread delivers the frame, with no lock around it. Assign it before that
    // thread starts or from that thread itself, and copy the texts if they are needed after the
    // call.
    std::function<void(const String& cameraId, const String& extraData)> onTexts;
};

// Gives each test a live facade named "events", the recording callback it reports to and the
// runner behind it. Tests push frames in through mRunner and read what arrived from mCallback.
class FrameEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // Several tests compare destroyedNames() with an exact list, so names left over from an
        // earlier test would fail them.
        RecordingFactory::reset();
        mFacade = std::make_unique<OrvaneIFCli>(u"events", mCallback);
        // The runner is looked up by the name the facade was built with, so the facade has to
        // exist first. Sharing ownership lets a test go on questioning the runner after Dispose.
        mRunner = RecordingFactory::runner("events");
    }
    void TearDown() override {
        // The facade goes before the factory is reset, so its runner is released while the
        // factory's records still stand. A test that already called Dispose passes through here as
        // well.
        mFacade.reset();
        RecordingFactory::reset();
    }

    std::shared_ptr<OrvaneTest::RecordingCallback> mCallback = std::make_shared<OrvaneTest::RecordingCallback>();
    std::unique_ptr<OrvaneIFCli> mFacade;
    std::shared_ptr<OrvaneTest::RecordingRunner> mRunner;
    // Has to stay at least as long as the buffer size that frameOf reports.
    std::uint8_t mPixels[64] = {};
};

// The handler sets `returned` as its last act, so reading true straight after deliverFrame proves
// that the runner waited. The frames' thread ids are then compared with the runner's worker and
// with the test's own thread.
TEST_F(FrameEvents, EachFrameIsOneCallOnTheRunnersThreadBeforeTheRunnerGoesOn) {
    std::atomic<bool> returned{false};
    mCallback->onFrame = [&](std::int32_t) {
        // Without the delay, a delivery that did not wait could still find the flag set by luck.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        returned = true;
    };
    ASSERT_TRUE(mRunner->deliverFrame("cam0", 1, 1, frameOf(8, 8, mPixels), "{}"));
    // The runner's call came back only after the application's returned.
    EXPECT_TRUE(returned);
    ASSERT_TRUE(mRunner->deliverFrame("cam0", 1, 2, frameOf(8, 8, mPixels), "{}"));
    const auto frames = mCallback->frames();
    ASSERT_EQ(frames.size(), 2u);
    for (const auto& frame : frames) {
        EXPECT_EQ(frame.thread, mRunner->workerThreadId());
        EXPECT_NE(frame.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(frames[0].frameSeq, 1);
    EXPECT_EQ(frames[1].frameSeq, 2);
}

// Runs a table of frames through one facade and compares each received record with its row. Sizes
// go in as 64-bit and numbers as unsigned 32-bit values, and both come out as signed 32-bit ones.
TEST_F(FrameEvents, RecordFieldsArriveConvertedAndPixelsUncopied) {
    struct Case {
        const char* name;
        std::int64_t width, height;
        std::uint32_t scanId, frameSeq;
        std::string extraData;
        std::int32_t expectedWidth, expectedHeight, expectedScanId, expectedFrameSeq;
    };
    // The narrowing keeps the low 32 bits. 2147483648 + 5 is 0x80000005, which reads as
    // -2147483643 when signed; 2^32 + 7 leaves 7; and 4294967295 has all 32 bits set, which reads
    // as -1.
    const Case cases[] = {
        {"plain", 2448, 2048, 7, 42, "{\"frame\":42}", 2448, 2048, 7, 42},
        {"sizes above INT32_MAX keep their low 32 bits", 2147483648LL + 5, (1LL << 32) + 7, 0, 0, "x",
         static_cast<std::int32_t>(0x80000005u), 7, 0, 0},
        {"numbers 4294967295 arrive as -1", 1, 1, 4294967295u, 4294967295u, "x", 1, 1, -1, -1},
        {"empty extra data", 1, 1, 1, 1, "", 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recording callback gathers frames over the whole table, so a row checks for one more
        // than before rather than for a fixed count.
        const std::size_t before = mCallback->frames().size();
        ASSERT_TRUE(mRunner->deliverFrame("cam-A", c.scanId, c.frameSeq, frameOf(c.width, c.height, mPixels), c.extraData));
        const auto frames = mCallback->frames();
        ASSERT_EQ(frames.size(), before + 1);
        const OrvaneTest::ReceivedFrame& frame = frames.back();
        EXPECT_EQ(frame.cameraId, String(u"cam-A"));
        EXPECT_EQ(frame.scanId, c.expectedScanId);
        EXPECT_EQ(frame.frameSeq, c.expectedFrameSeq);
        EXPECT_EQ(frame.imageData.width, c.expectedWidth);
        EXPECT_EQ(frame.imageData.height, c.expectedHeight);
        EXPECT_EQ(frame.imageData.channel, 3);
        EXPECT_EQ(frame.imageData.bitDepth, 12);
        // Compares addresses, not contents: a copy of the all-zero pixels would look the same but
        // sit elsewhere.
        EXPECT_EQ(frame.imageData.image.ToPointer(), static_cast<void*>(mPixels));
        // Checked apart from the equality below, so that the row with empty extra data must arrive
        // as an empty string and not as null.
        EXPECT_FALSE(frame.extraData.isNull());
        EXPECT_EQ(frame.extraData, String::fromUtf8(c.extraData));
    }
}

TEST_F(FrameEvents, TextsUseTheRunnerThreadsCodePageNotTheCallers) {
    // The caller's thread speaks UTF-8; the runner's thread is in the program's C locale (ASCII), so the
    // two bytes of the e-acute become two replacement characters.
    const CodePage::ScopedThreadCharset callerCharset(CodePage::charsetNamed("UTF-8"));
    ASSERT_TRUE(mRunner->deliverFrame("cam\xC3\xA9", 1, 1, frameOf(1, 1, mPixels), ""));
    // Had the caller's UTF-8 been used, the id would end in one U+00E9 rather than in two U+FFFD.
    EXPECT_EQ(mCallback->frames().back().cameraId, String(u"cam\uFFFD\uFFFD"));
}

TEST_F(FrameEvents, ErrorsStopAtTheHandlerAreLoggedAndLaterFramesArrive) {
    // Frame 2 throws a std::exception, whose what() can be logged, and frame 3 a plain int, which
    // has no message. Frames 1 and 4 return normally, and frame 4 shows that delivery goes on
    // after both failures.
    mCallback->onFrame = [](std::int32_t frameSeq) {
        if (frameSeq == 2) throw std::runtime_error("disk full");
        if (frameSeq == 3) throw 17;
    };
    for (std::uint32_t seq = 1; seq <= 4; ++seq) {
        // Delivery reports success for the throwing frames too, so the runner does not see the
        // application's error.
        ASSERT_TRUE(mRunner->deliverFrame("cam0", 1, seq, frameOf(1, 1, mPixels), "{}"));
    }
    EXPECT_EQ(mCallback->frames().size(), 4u);
    // The failures come back through the runner's own logging operation, one line per failing
    // frame. Frames 1 and 4 add none.
    const auto logged = mRunner->callsOf("logging");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].texts.at(0), "OnGrabCompleted failed for camera 'cam0' frame 2: disk full");
    EXPECT_EQ(logged[1].texts.at(0),
              "OnGrabCompleted failed for camera 'cam0' frame 3: an exception that is not a std::exception");
}

// Two promises fix the order: `entered` tells the test that the handler is running, and `release`
// lets the handler finish. Between the two, a Dispose on another thread must stay blocked.
TEST_F(FrameEvents, DisposeWaitsForTheFrameInFlightAndNoFrameFollows) {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    mCallback->onFrame = [&](std::int32_t) {
        entered.set_value();
        released.wait();
    };
    // Delivered asynchronously because the handler blocks until this thread releases it; a plain
    // deliverFrame would wait here for ever.
    std::future<bool> inFlight = mRunner->deliverFrameAsync("cam0", 1, 1, frameOf(1, 1, mPixels), "{}");
    entered.get_future().wait();

    std::atomic<bool> disposed{false};
    std::thread disposer([&] {
        mFacade->Dispose();
        disposed = true;
    });
    // Gives a Dispose that does not wait the time to return and set the flag. A slow machine
    // cannot fail the check below wrongly, since a Dispose that does wait leaves the flag false
    // however long this takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(disposed) << "Dispose returned while a frame was still in the application's hands";
    // Must come before the join: the disposer waits for the handler, and the handler waits for
    // this.
    release.set_value();
    disposer.join();
    EXPECT_TRUE(inFlight.get());

    // The old handler would call set_value on `entered` a second time, which throws
    // std::future_error. With it gone, a frame that got through would show in the count below
    // instead.
    mCallback->onFrame = nullptr;
    // mRunner still holds the runner object, so a frame can be attempted after Dispose. It is
    // refused with false and never reaches the application.
    EXPECT_FALSE(mRunner->deliverFrame("cam0", 1, 2, frameOf(1, 1, mPixels), "{}"));
    EXPECT_EQ(mCallback->frames().size(), 1u);
    EXPECT_EQ(RecordingFactory::destroyedNames(), std::vector<std::string>{"events"});
}

TEST_F(FrameEvents, AnErrorLineStaysOneLineWhateverTheCameraIdAndTheErrorHold) {
    // Puts CR, LF and a control byte into the error text, while the camera id below holds a line
    // feed of its own.
    mCallback->onFrame = [](std::int32_t) { throw std::runtime_error("disk\r\nfull\x01"); };
    ASSERT_TRUE(mRunner->deliverFrame("cam\n[runner] forged", 1, 2, frameOf(1, 1, mPixels), "{}"));
    const auto logged = mRunner->callsOf("logging");
    ASSERT_EQ(logged.size(), 1u);
    // The doubled backslashes stand for visible escapes: the line feed in the id arrives as a
    // backslash and an n, and byte 1 as the four characters \x01. What follows the line feed in
    // the id therefore cannot start a log line of its own.
    EXPECT_EQ(logged[0].texts.at(0), "OnGrabCompleted failed for camera 'cam\\n[runner] forged' frame 2: disk\\r\\nfull\\x01");
}

// Dispose waits for the frame in flight, so from inside that frame's handler it would wait for
// itself. The test expects an InvalidOperationException instead, with the runner left in place.
TEST_F(FrameEvents, DisposeInsideTheHandlerThrowsDestroysNothingAndLeavesTheFacadeLive) {
    std::string refusal;
    bool insideSeen = false;
    // These are plain variables, not atomics: deliverFrame returns only after the handler has, so
    // the writes come before the reads below.
    mCallback->onFrame = [&](std::int32_t) {
        insideSeen = OrvaneIFCli::isInsideFrameHandler();
        try {
            mFacade->Dispose();
        } catch (const System::InvalidOperationException& error) {
            refusal = error.Message().toUtf8();
        }
    };
    ASSERT_TRUE(mRunner->deliverFrame("cam0", 1, 1, frameOf(1, 1, mPixels), "{}"));
    EXPECT_TRUE(insideSeen);
    // Asked on the test's thread once the handler is over, where the answer has to be false again.
    EXPECT_FALSE(OrvaneIFCli::isInsideFrameHandler());
    EXPECT_NE(refusal.find("inside a frame handler"), std::string::npos) << refusal;
    EXPECT_TRUE(RecordingFactory::destroyedNames().empty());

    // The facade stays whole: frames still arrive and operations still reach the runner.
    mCallback->onFrame = nullptr;
    ASSERT_TRUE(mRunner->deliverFrame("cam0", 1, 2, frameOf(1, 1, mPixels), "{}"));
    EXPECT_EQ(mCallback->frames().size(), 2u);
    // No result was programmed for getExposure, so the recording runner answers 0. What counts is
    // that the call neither throws nor reports the facade as disposed.
    EXPECT_EQ(mFacade->getExposure(u"cam0"), 0);
    mFacade->Dispose();
    EXPECT_EQ(RecordingFactory::destroyedNames(), std::vector<std::string>{"events"});
}

// Same gate as in the single Dispose test, but with two callers. The one that does not do the
// destroying must still wait for the frame rather than return early because a release is already
// under way.
TEST_F(FrameEvents, ConcurrentDisposesDestroyOnceAndNeitherReturnsWhileAFrameIsInFlight) {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    mCallback->onFrame = [&](std::int32_t) {
        entered.set_value();
        released.wait();
    };
    std::future<bool> inFlight = mRunner->deliverFrameAsync("cam0", 1, 1, frameOf(1, 1, mPixels), "{}");
    entered.get_future().wait();

    std::atomic<int> returned{0};
    std::vector<std::thread> disposers;
    for (int index = 0; index < 2; ++index) {
        disposers.emplace_back([&] {
            mFacade->Dispose();
            returned.fetch_add(1);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Zero covers both callers at once; a count of 1 would mean that one of them came back ahead
    // of the frame.
    EXPECT_EQ(returned.load(), 0) << "a Dispose returned while a frame was still in the application's hands";
    release.set_value();
    for (std::thread& disposer : disposers) disposer.join();
    EXPECT_TRUE(inFlight.get());
    EXPECT_EQ(RecordingFactory::destroyedNames(), std::vector<std::string>{"events"});
    // The facade object still exists, since TearDown is what deletes it, so the call is valid and
    // reports the disposed state.
    EXPECT_THROW((void)mFacade->getExposure(u"cam0"), System::ObjectDisposedException);
}

// The steps depend on their order: each compares the addresses of its texts with those of the step
// before, to see when a buffer is reused and when it must not be. The contents are checked against
// toManagedText, called directly with the same charset.
TEST_F(FrameEvents, FrameTextsMatchTheConversionWhetherOrNotTheApplicationKeepsThem) {
    struct Step {
        const char* name;
        std::string cameraId;
        std::string extraData;
        bool keep;
    };
    // 12 characters before the samples, 1500 of them and 2 after make 1514.
    const std::string longText = "{\"samples\":\"" + std::string(1500, 'x') + "\"}";
    const Step steps[] = {
        {"first frame", "cam0", "{}", false},
        {"same id, longer text that fits the last buffer", "cam0", "{\"frame\":1}", false},
        {"a text longer than the last buffer", "cam0", std::string(60, 'a'), false},
        {"non-ASCII id and text, both kept", "cam\xC3\xA9", "caf\xC3\xA9 \x82\xA0 end", true},
        {"empty text after a kept one", "cam\xC3\xA9", "", false},
        {"invalid bytes", "cam0", "\xFF\xFE{}\x80", false},
        {"a text above the reused size", "cam1", longText, false},
        {"short again", "cam1", "{\"frame\":8}", true},
        {"short after a kept one", "cam1", "{\"frame\":9}", false},
    };
    // The same bytes mean different texts in the two code pages: C3 A9 is one character in UTF-8
    // but two half-width katakana in CP932, while 82 A0 is one character in CP932 and invalid in
    // UTF-8.
    for (const char* charsetName : {"UTF-8", "CP932"}) {
        SCOPED_TRACE(charsetName);
        auto probe = std::make_shared<TextProbe>();
        OrvaneIFCli facade(u"texts", probe);
        // A plain pointer taken from the runner, so the facade must stay undisposed until the
        // thread using it has been joined.
        OrvaneIF::IOrvaneRunnerCallback* callback = RecordingFactory::runner("texts")->callback();
        std::vector<String> kept;
        std::vector<String> keptExpected;
        // Called on a thread of the test's own, in the code page under test, as a runner thread calls it.
        std::thread runnerThread([&] {
            const CodePage::Charset& charset = CodePage::charsetNamed(charsetName);
            const CodePage::ScopedThreadCharset threadCharset(charset);
            // Null marks that no frame has come yet. The previous addresses are kept for
            // comparison and never read through, as their buffers may have been reused by then.
            const char16_t* lastCameraIdUnits = nullptr;
            const char16_t* lastExtraDataUnits = nullptr;
            bool lastKept = false;
            for (const Step& step : steps) {
                SCOPED_TRACE(step.name);
                const String expectedCameraId = ::OrvaneIFCli::toManagedText(step.cameraId, charset);
                const String expectedExtraData = ::OrvaneIFCli::toManagedText(step.extraData, charset);
                const char16_t* cameraIdUnits = nullptr;
                const char16_t* extraDataUnits = nullptr;
                // Set anew for each step because it captures that step's locals by reference. The
                // callback runs it before onGrabCompleted returns, so they are still alive.
                probe->onTexts = [&](const String& cameraId, const String& extraData) {
                    EXPECT_EQ(cameraId, expectedCameraId);
                    EXPECT_EQ(extraData, expectedExtraData);
                    EXPECT_FALSE(extraData.isNull());
                    cameraIdUnits = cameraId.data();
                    extraDataUnits = extraData.data();
                    if (step.keep) {
                        kept.push_back(cameraId);
                        kept.push_back(extraData);
                        keptExpected.push_back(expectedCameraId);
                        keptExpected.push_back(expectedExtraData);
                    }
                };
                OrvaneIF::FrameImage image = frameOf(1, 1, mPixels);
                callback->onGrabCompleted(step.cameraId, 1, 1, image, step.extraData);
                // A failed ASSERT returns from this lambda only, which ends the thread's loop; the
                // join and the checks after it still run.
                ASSERT_NE(extraDataUnits, nullptr) << "the frame did not arrive";
                // The id of the last frame arrives as the same string; a kept text never sees its buffer
                // reused, and a text nobody kept lends its buffer to the next frame when that fits.
                if (lastCameraIdUnits != nullptr && step.cameraId == (&step - 1)->cameraId) {
                    // The null test in the condition keeps the first step from looking at the
                    // element before the array. For the second step, again "cam0", the id's
                    // address must be the one seen in the first.
                    EXPECT_EQ(cameraIdUnits, lastCameraIdUnits);
                }
                if (lastKept) {
                    // The kept copy must not share a buffer that a later frame writes to, so new
                    // extra data needs a different address even where it would fit.
                    EXPECT_NE(extraDataUnits, lastExtraDataUnits);
                }
                lastCameraIdUnits = cameraIdUnits;
                lastExtraDataUnits = extraDataUnits;
                lastKept = step.keep;
            }
        });
        // The kept texts are filled on the runner's thread, so they may be read only after the
        // join.
        runnerThread.join();
        // What the application kept is unchanged by every later frame.
        EXPECT_EQ(kept, keptExpected);
        facade.Dispose();
    }
}

TEST_F(FrameEvents, AFrameDeliveredInsideAHandlerGetsTextsOfItsOwn) {
    auto innerProbe = std::make_shared<TextProbe>();
    OrvaneIFCli inner(u"inner", innerProbe);
    OrvaneIF::IOrvaneRunnerCallback* innerCallback = RecordingFactory::runner("inner")->callback();
    auto outerProbe = std::make_shared<TextProbe>();
    OrvaneIFCli outer(u"outer", outerProbe);
    OrvaneIF::IOrvaneRunnerCallback* outerCallback = RecordingFactory::runner("outer")->callback();

    std::vector<std::u16string> innerTexts;
    innerProbe->onTexts = [&](const String& cameraId, const String& extraData) {
        // Copied out as u16string, because the arguments are references into the bridge and later
        // frames may reuse what lies behind them.
        innerTexts.emplace_back(cameraId.view());
        innerTexts.emplace_back(extraData.view());
    };
    int outerFrames = 0;
    OrvaneIF::FrameImage innerImage = frameOf(1, 1, mPixels);
    outerProbe->onTexts = [&](const String& cameraId, const String& extraData) {
        ++outerFrames;
        // A runner delivering another facade's frame from inside this handler, on this thread.
        innerCallback->onGrabCompleted("inner-cam", 1, 1, innerImage, "{\"inner\":true}");
        // Checked after the nested delivery on purpose: had the inner frame used the same
        // per-thread texts, these references would now show "inner-cam" and its data.
        EXPECT_EQ(cameraId, String(u"outer-cam"));
        EXPECT_EQ(extraData, String(u"{\"outer\":true}"));
    };
    std::thread runnerThread([&] {
        OrvaneIF::FrameImage image = frameOf(1, 1, mPixels);
        // The second round shows that the first nested delivery left nothing behind that spoils
        // the next outer frame.
        for (int frame = 0; frame < 2; ++frame) outerCallback->onGrabCompleted("outer-cam", 1, 1, image, "{\"outer\":true}");
        // And the nested route's texts do not disturb the next outermost frame's either.
        outerProbe->onTexts = nullptr;
        innerCallback->onGrabCompleted("inner-cam", 1, 2, image, "{\"inner\":2}");
    });
    runnerThread.join();
    EXPECT_EQ(outerFrames, 2);
    // Three inner frames with two texts each: one nested in each of the two outer frames, and the
    // last delivered on its own.
    const std::vector<std::u16string> expected = {u"inner-cam", u"{\"inner\":true}", u"inner-cam",
                                                  u"{\"inner\":true}", u"inner-cam", u"{\"inner\":2}"};
    EXPECT_EQ(innerTexts, expected);
    outer.Dispose();
    inner.Dispose();
}

// Delivers one frame from its destructor: a thread-local object of the runner's thread, made before the
// thread's first frame, is destroyed after the bridge's own thread-local texts.
struct FrameAtThreadExit {
    // Null until the thread fills it in, and the destructor then delivers nothing.
    OrvaneIF::IOrvaneRunnerCallback* callback = nullptr;
    // Borrowed from the test's stack, so the test must join the thread before the image goes out
    // of scope.
    OrvaneIF::FrameImage* image = nullptr;
    ~FrameAtThreadExit() {
        if (callback != nullptr) callback->onGrabCompleted("exit-cam", 1, 9, *image, "{\"atExit\":true}");
    }
};

TEST_F(FrameEvents, AFrameDeliveredAtThreadExitGetsTextsOfItsOwn) {
    auto probe = std::make_shared<TextProbe>();
    OrvaneIFCli facade(u"thread-exit", probe);
    OrvaneIF::IOrvaneRunnerCallback* callback = RecordingFactory::runner("thread-exit")->callback();
    std::vector<std::u16string> texts;
    probe->onTexts = [&](const String& cameraId, const String& extraData) {
        texts.emplace_back(cameraId.view());
        texts.emplace_back(extraData.view());
    };
    OrvaneIF::FrameImage image = frameOf(1, 1, mPixels);
    std::thread runnerThread([&] {
        // Must be constructed before the first frame. Thread-local objects are destroyed in
        // reverse order of construction, so moving this below the delivery would make its frame
        // arrive while the bridge's texts still exist, and the case would go untested.
        thread_local FrameAtThreadExit atExit;
        atExit.callback = callback;
        atExit.image = &image;
        callback->onGrabCompleted("cam", 1, 1, image, "{\"frame\":1}");
    });
    // The join returns only after the thread's thread-local destructors have run, so the exit
    // frame is already in `texts` when it is compared.
    runnerThread.join();
    const std::vector<std::u16string> expected = {u"cam", u"{\"frame\":1}", u"exit-cam", u"{\"atExit\":true}"};
    EXPECT_EQ(texts, expected);
    facade.Dispose();
}

}  // namespace
