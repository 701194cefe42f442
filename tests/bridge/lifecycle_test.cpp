// The facade's construction and release against the recording runner: what it creates, what it
// destroys and when, and what a failed construction leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "orvane/bridge/orvane_if_cli.h"
#include "orvane/system/exceptions.h"
#include "orvane_test/recording_runner.h"
#include "recording_callback.h"

namespace {

using OrvaneIFCli::OrvaneIFCli;
using OrvaneTest::RecordingFactory;
using System::String;

class Lifecycle : public ::testing::Test {
protected:
    // The factory's records are static and outlive a fixture, so they are cleared on both sides of
    // a test; the exact name lists compared below would otherwise include earlier runners.
    void SetUp() override { RecordingFactory::reset(); }
    void TearDown() override { RecordingFactory::reset(); }

    // The fixture holds one reference, so a use_count() of 1 after a facade is gone shows that it
    // kept no copy.
    std::shared_ptr<OrvaneTest::RecordingCallback> mCallback = std::make_shared<OrvaneTest::RecordingCallback>();
};

// The inner block ends the facade's lifetime before the last check, which therefore covers two
// Dispose calls and the destructor.
TEST_F(Lifecycle, DisposeTwiceDestroysRunnerOnceWithTheConstructionName) {
    {
        OrvaneIFCli facade(u"line-3", mCallback);
        EXPECT_EQ(RecordingFactory::createdNames(), std::vector<std::string>{"line-3"});
        ASSERT_NE(RecordingFactory::runner("line-3"), nullptr);
        EXPECT_NE(RecordingFactory::runner("line-3")->callback(), nullptr);
        EXPECT_TRUE(RecordingFactory::destroyedNames().empty());
        facade.Dispose();
        EXPECT_EQ(RecordingFactory::destroyedNames(), std::vector<std::string>{"line-3"});
        facade.Dispose();
    }
    // Neither the second Dispose nor the destructor destroys again.
    EXPECT_EQ(RecordingFactory::destroyedNames(), std::vector<std::string>{"line-3"});
}

TEST_F(Lifecycle, DestructorReleasesAsDisposeDoes) {
    { OrvaneIFCli facade(u"line-4", mCallback); }
    EXPECT_EQ(RecordingFactory::destroyedNames(), std::vector<std::string>{"line-4"});
    // The facade let go of the application's callback.
    EXPECT_EQ(mCallback.use_count(), 1);
}

TEST_F(Lifecycle, NullCallbackIsRefusedBeforeAnythingIsCreated) {
    try {
        OrvaneIFCli facade(u"line-5", nullptr);
        // FAIL returns from the test, so the check after the handler runs only once the expected
        // exception was caught.
        FAIL() << "constructed without a callback";
    } catch (const System::ArgumentNullException& error) {
        // A null name raises the same exception type, so the parameter name is what tells the two
        // refusals apart.
        EXPECT_EQ(error.ParamName(), String(u"callback"));
    }
    EXPECT_TRUE(RecordingFactory::createdNames().empty());
}

TEST_F(Lifecycle, FailedConstructionLeavesNothingBehind) {
    struct Case {
        const char* name;
        String runnerName;
        std::function<void()> program;
        std::function<void(const std::exception&)> check;
        // How many names the factory must have recorded: 0 when the null name stops construction
        // first, 1 when the factory was asked and then raised or returned null.
        std::size_t created;
    };
    const Case cases[] = {
        {"null name", String(), [] {},
         [](const std::exception& error) {
             EXPECT_NE(dynamic_cast<const System::ArgumentNullException*>(&error), nullptr);
         },
         0},
        {"factory raises", String(u"line-6"),
         [] { RecordingFactory::raiseOnNextCreate(std::make_exception_ptr(std::runtime_error("no licence"))); },
         [](const std::exception& error) {
             // ASSERT_NE leaves only this lambda, so the loop still makes its remaining checks and
             // goes on to the next row.
             ASSERT_NE(dynamic_cast<const std::runtime_error*>(&error), nullptr);
             EXPECT_STREQ(error.what(), "no licence");
         },
         1},
        {"factory returns no runner", String(u"line-7"), [] { RecordingFactory::returnNullOnNextCreate(); },
         [](const std::exception& error) {
             const auto* invalid = dynamic_cast<const System::InvalidOperationException*>(&error);
             ASSERT_NE(invalid, nullptr);
             EXPECT_EQ(invalid->Message(), String(u"The runner library made no runner named 'line-7'."));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFactory::reset();
        // Arming the failure has to follow reset() and precede construction, so that each row
        // meets only its own failure.
        c.program();
        try {
            OrvaneIFCli facade(c.runnerName, mCallback);
            ADD_FAILURE() << "constructed";
        } catch (const std::exception& error) {
            c.check(error);
        }
        EXPECT_EQ(RecordingFactory::createdNames().size(), c.created);
        // No row ever obtained a runner, so there is nothing the facade may hand back for
        // destruction.
        EXPECT_TRUE(RecordingFactory::destroyedNames().empty());
        EXPECT_EQ(mCallback.use_count(), 1);
    }
}

}  // namespace
