// The C ABI under the managed facade, driven from C++ against the recording runner so that the sanitizer
// presets check it too: texts in and out, every error record, the frame entry and disposal.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/value.h>

#include "orvane/system/exceptions.h"
#include "orvane_dotnet/orvane_dotnet.h"
#include "orvane_test/recording_runner.h"

namespace {

using OrvaneTest::RecordingFactory;

// The tests look up their runner under the narrow form of this name, "abi", so the two have to
// change together.
const std::u16string Name = u"abi";

/// Returns the texts' units, freeing them; "(null)" for a null text.
std::vector<std::u16string> take(OrvaneDotnetTexts* texts) {
    std::vector<std::u16string> items;
    // A null `texts` counts as 0 items, so a failed call or a record without texts gives an empty
    // vector.
    for (int32_t i = 0; i < orvane_dotnet_textCount(texts); ++i) {
        int32_t length = 0;
        const uint16_t* units = orvane_dotnet_textAt(texts, i, &length);
        // The explicit length keeps embedded zero units; building from the pointer alone would
        // stop at the first one.
        items.push_back(units != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(units), length) : u"(null)");
    }
    // The units point into storage the list keeps alive, so the copies above must be complete
    // before this.
    orvane_dotnet_freeTexts(texts);
    return items;
}

// The pointer borrows from `text`. A temporary made from a literal, as in unitsOf(u"c"), lives
// until the end of the full expression, which covers the call it is passed to.
const uint16_t* unitsOf(const std::u16string& text) { return reinterpret_cast<const uint16_t*>(text.data()); }
// Counts UTF-16 units, not characters: U+1F600 counts as 2.
int32_t lengthOf(const std::u16string& text) { return static_cast<int32_t>(text.size()); }

/// What the frame entry saw, for the one test that delivers frames.
struct SeenFrame {
    // A copy, because the record's pointers borrow the strings passed to the callback for that one
    // frame.
    std::u16string cameraId;
    int32_t scanId;
    int32_t frameSeq;
    int32_t width;
    int32_t height;
    // Kept to compare addresses, which shows that the pixels were passed through rather than
    // copied.
    void* image;
    std::u16string extraData;
    void* context;
    // Sampled while the entry is still running, since the answer changes once it has returned.
    int32_t insideFrameHandler;
};
// Global because the entry is a plain function pointer and cannot capture. Its address also serves
// as the context the fixture passes in.
std::vector<SeenFrame> gFrames;

int32_t keepFrame(const OrvaneDotnetFrame* frame) {
    gFrames.push_back({std::u16string(reinterpret_cast<const char16_t*>(frame->cameraId), frame->cameraIdLength),
                       frame->scanId, frame->frameSeq, frame->width, frame->height, frame->image,
                       std::u16string(reinterpret_cast<const char16_t*>(frame->extraData), frame->extraDataLength),
                       frame->context, orvane_dotnet_insideFrameHandler()});
    // Frame 1 fails while frames 0 and 2 succeed, so one run covers both outcomes and a success
    // right after a failure.
    if (frame->frameSeq != 1) return 0;
    const std::u16string failure = u"System.Exception: second \u00e4";
    // Has to run on this thread and before the return: the text goes into thread-local storage,
    // which the route reads as soon as the entry reports a failure.
    orvane_dotnet_setFrameError(unitsOf(failure), lengthOf(failure));
    return 1;
}

class CAbi : public ::testing::Test {
protected:
    // The factory's state is shared between tests, so it is reset before the facade creates its
    // runner.
    void SetUp() override {
        RecordingFactory::reset();
        gFrames.clear();
        mFacade = orvane_dotnet_create(unitsOf(Name), lengthOf(Name), keepFrame, &gFrames, &mError);
        ASSERT_NE(mFacade, nullptr);
        ASSERT_EQ(mError.kind, OrvaneDotnetNoError);
    }
    // Runs even when SetUp stopped at a failed assertion, where `mFacade` may be null, and after a
    // test that already disposed of the facade. Freeing copes with both.
    void TearDown() override {
        orvane_dotnet_free(mFacade);
        RecordingFactory::reset();
    }

    OrvaneDotnetFacade* mFacade = nullptr;
    OrvaneDotnetError mError{};
};

TEST_F(CAbi, TextsCrossWithEveryUnitAndComeBackAsLibraryOwnedTexts) {
    // Six units: "a", zero, "b", the two surrogates of U+1F600 and one lone surrogate. Without the
    // explicit length the literal would end at the zero, after one unit.
    const std::u16string config(u"a\0b\U0001F600\xD800", 6);
    EXPECT_EQ(orvane_dotnet_connectOrvane(mFacade, unitsOf(config), lengthOf(config), &mError), 0);
    EXPECT_EQ(mError.kind, OrvaneDotnetNoError);
    const auto connects = RecordingFactory::runner("abi")->callsOf("connectOrvane");
    ASSERT_EQ(connects.size(), 1u);
    // All six units crossed: the runner got the C locale's bytes, "?" for each unit ASCII lacks.
    EXPECT_EQ(connects[0].texts[0], std::string("a\0b???", 6));

    RecordingFactory::runner("abi")->setCameraList({"one", std::string("t\0o", 3)});
    EXPECT_EQ(take(orvane_dotnet_getCameraList(mFacade, &mError)), (std::vector<std::u16string>{u"one", std::u16string(u"t\0o", 3)}));
    EXPECT_EQ(mError.kind, OrvaneDotnetNoError);
}

TEST_F(CAbi, NullTextFillsTheArgumentNullRecordAndTheRunnerIsNotCalled) {
    // A null pointer becomes a null string, not an empty one, and the conversion refuses it. The 0
    // looks like success, so the record's kind is what proves the refusal.
    EXPECT_EQ(orvane_dotnet_stopGrab(mFacade, nullptr, 0, &mError), 0);
    ASSERT_EQ(mError.kind, OrvaneDotnetArgumentNull);
    // For a null argument the message keeps its "Parameter name" line, unlike the plain
    // ArgumentException record, which has it stripped.
    EXPECT_EQ(take(mError.texts), (std::vector<std::u16string>{u"Value cannot be null.\r\nParameter name: NULLPTR is not supported for this conversion.",
                                                               u"NULLPTR is not supported for this conversion."}));
    EXPECT_TRUE(RecordingFactory::runner("abi")->calls().empty());
}

TEST_F(CAbi, NullEntryIsRefusedAsANullCallback) {
    OrvaneDotnetError error{};
    // The refused creation returns null, so there is nothing to free, and its own record leaves
    // the fixture's untouched.
    EXPECT_EQ(orvane_dotnet_create(unitsOf(u"other"), 5, nullptr, nullptr, &error), nullptr);
    ASSERT_EQ(error.kind, OrvaneDotnetArgumentNull);
    EXPECT_EQ(take(error.texts)[1], u"callback");
}

struct ErrorCase {
    const char* label;
    // An exception_ptr can hold any thrown type, so one table covers runtime exceptions, standard
    // ones and even an int.
    std::exception_ptr error;
    int32_t kind;
    std::vector<std::u16string> texts;
};

TEST_F(CAbi, EveryRunnerErrorFillsItsRecord) {
    // The first case expects the bare "bad": its message ends with "\r\nParameter name: value",
    // which is cut off. std::bad_alloc expects no texts, because its record carries the kind
    // alone.
    const ErrorCase cases[] = {
        {"ArgumentException with a name", std::make_exception_ptr(System::ArgumentException(u"bad", u"value")),
         OrvaneDotnetArgument, {u"bad", u"value"}},
        {"ArgumentOutOfRangeException", std::make_exception_ptr(System::ArgumentOutOfRangeException(u"p")),
         OrvaneDotnetArgumentOutOfRange, {u"Specified argument was out of the range of valid values.\r\nParameter name: p", u"p"}},
        {"ObjectDisposedException", std::make_exception_ptr(System::ObjectDisposedException(u"X")),
         OrvaneDotnetObjectDisposed, {u"Cannot access a disposed object.\r\nObject name: 'X'.", u"X"}},
        {"InvalidOperationException", std::make_exception_ptr(System::InvalidOperationException(u"no")),
         OrvaneDotnetInvalidOperation, {u"no"}},
        {"InsufficientMemoryException", std::make_exception_ptr(System::InsufficientMemoryException()),
         OrvaneDotnetInsufficientMemory, {u"Insufficient memory to continue the execution of the program."}},
        {"std::bad_alloc", std::make_exception_ptr(std::bad_alloc()), OrvaneDotnetOutOfMemory, {}},
        {"Json::RuntimeError", std::make_exception_ptr(Json::RuntimeError("deep")), OrvaneDotnetNativeError,
         {u"deep", u"Json::RuntimeError"}},
        {"std::runtime_error", std::make_exception_ptr(std::runtime_error("fault \xC3\xA4")), OrvaneDotnetNativeError,
         {u"fault \u00e4", u"std::exception"}},
        {"int", std::make_exception_ptr(7), OrvaneDotnetNativeError,
         {u"a C++ exception that is not a std::exception", u"unknown"}},
    };
    for (const ErrorCase& errorCase : cases) {
        SCOPED_TRACE(errorCase.label);
        RecordingFactory::runner("abi")->raiseOnNext("getGain", errorCase.error);
        // The same record serves all cases, since guarded() clears it at the start of the call.
        EXPECT_EQ(orvane_dotnet_getGain(mFacade, unitsOf(u"c"), 1, &mError), 0);
        EXPECT_EQ(mError.kind, errorCase.kind);
        EXPECT_EQ(take(mError.texts), errorCase.texts);
    }
}

TEST_F(CAbi, FramesReachTheEntryAndItsFailureReachesTheRunnerLog) {
    std::vector<std::uint8_t> pixels(16);
    OrvaneIF::FrameImage image;
    // 2^32 + 4 does not fit in 32 bits; the record keeps the low half, so the entry sees a width
    // of 4, matching the 16 pixel bytes of a 4 by 4 image.
    image.width = (std::int64_t{1} << 32) + 4;
    image.height = 4;
    image.channel = 1;
    image.bitDepth = 8;
    image.buffer.data = pixels.data();
    const auto runner = RecordingFactory::runner("abi");
    // 4294967295 is the largest 32-bit unsigned value and reads as -1 once it is signed.
    ASSERT_TRUE(runner->deliverFrame("cam\xC3\xA4", 4294967295u, 0, image, ""));
    ASSERT_TRUE(runner->deliverFrame("cam", 1, 1, image, "x"));
    ASSERT_TRUE(runner->deliverFrame("cam", 1, 2, image, "x"));
    ASSERT_EQ(gFrames.size(), 3u);
    // The C locale: the non-ASCII byte pair is two replacement characters.
    EXPECT_EQ(gFrames[0].cameraId, u"cam\uFFFD\uFFFD");
    EXPECT_EQ(gFrames[0].scanId, -1);
    EXPECT_EQ(gFrames[0].width, 4);
    EXPECT_EQ(gFrames[0].image, pixels.data());
    EXPECT_EQ(gFrames[0].extraData, u"");
    // The record carries what the facade was made with, and the entry knows it runs inside a handler.
    EXPECT_EQ(gFrames[0].context, &gFrames);
    EXPECT_EQ(gFrames[0].insideFrameHandler, 1);
    EXPECT_EQ(orvane_dotnet_insideFrameHandler(), 0);
    const auto logged = runner->callsOf("logging");
    // One line for three frames: the failure text was taken when frame 1 failed, so frame 2 logs
    // nothing.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].texts[0], "OnGrabCompleted failed for camera 'cam' frame 1: System.Exception: second \xC3\xA4");
}

TEST_F(CAbi, DisposedFacadeRefusesOperationsUntilFreed) {
    orvane_dotnet_dispose(mFacade, &mError);
    EXPECT_EQ(mError.kind, OrvaneDotnetNoError);
    // The refusal returns a null list, which take() turns into an empty vector.
    EXPECT_EQ(take(orvane_dotnet_getInterfaceVersion(mFacade, &mError)), std::vector<std::u16string>{});
    ASSERT_EQ(mError.kind, OrvaneDotnetObjectDisposed);
    EXPECT_EQ(take(mError.texts)[1], u"OrvaneIFCli");
    // Checked before TearDown frees the facade, so it was the disposal that destroyed the runner.
    EXPECT_EQ(RecordingFactory::destroyedNames(), std::vector<std::string>{"abi"});
}

// Stands outside the fixture because it frees the facade in its own body, which the fixture's
// TearDown would then repeat.
TEST(CAbiLifetime, FreeWithoutDisposeDestroysTheRunner) {
    RecordingFactory::reset();
    OrvaneDotnetError error{};
    OrvaneDotnetFacade* facade = orvane_dotnet_create(unitsOf(u"freed"), 5, keepFrame, nullptr, &error);
    ASSERT_NE(facade, nullptr);
    orvane_dotnet_free(facade);
    EXPECT_EQ(RecordingFactory::destroyedNames(), std::vector<std::string>{"freed"});
    RecordingFactory::reset();
}

}  // namespace
