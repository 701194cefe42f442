// The runner session against the camera runner: the runner's logged reason in the one error line, the
// camera choice, the frame format from the settings, and a session that leaves nothing running.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "orvane/client/runner_session.h"

namespace {

using namespace OrvaneClient;

// Drives real sessions through construction, connecting with a JSON or empty configuration, and
// then camera queries or operations. Expected failures run inside a helper that turns the client's
// exception into its text, so whole messages or parts of them can be compared. Each test uses its
// own runner name, because a name already held by a live session is refused.
std::string errorOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const ClientError& error) {
        return error.what();
    }
    // A step that fails to throw yields this text, which then shows up as a mismatch in the
    // caller's comparison.
    return "(no error)";
}

TEST(RunnerSession, AFailedConnectNamesTheRunnerTheRunnersReasonAndTheCode) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"cameras":5})",
         "connectOrvane of runner 'client1' failed: key 'cameras': expected an array of 1 to 64 camera objects "
         "(BadParameter, result code -3)"},
        {R"({"cameras":[{"id":"a","bogus":1}]})",
         "connectOrvane of runner 'client1' failed: camera 'a', key 'bogus': unknown key (BadParameter, result code -3)"},
    };
    for (const auto& [config, expected] : cases) {
        SCOPED_TRACE(config);
        // Both rounds use the same name, so the session of the first must release it when it is
        // destroyed at the end of the loop body; otherwise the second construction would throw.
        RunnerSession session("client1", std::make_shared<IgnoringCallback>());
        EXPECT_EQ(errorOf([&] { session.connect(config); }), expected);
    }
}

TEST(RunnerSession, ChoosesCamerasByIdOrTheFirstAndNamesAnUnknownOne) {
    RunnerSession session("client2", std::make_shared<IgnoringCallback>());
    session.connect("");
    EXPECT_EQ(session.cameraIds(), (std::vector<std::string>{"cam0", "cam1"}));
    EXPECT_EQ(session.chooseCamera(""), "cam0");
    EXPECT_EQ(session.chooseCamera("cam1"), "cam1");
    // The requested order is kept, not the runner's, and the repeated cam1 is dropped.
    EXPECT_EQ(session.selectCameras({"cam1", "cam0", "cam1"}), (std::vector<std::string>{"cam1", "cam0"}));
    EXPECT_EQ(errorOf([&] { (void)session.chooseCamera("nope"); }), "unknown camera 'nope' (the runner has: cam0, cam1)");
    session.close();
    session.close();  // a second close does nothing
}

TEST(RunnerSession, ACamerasOperationNamesTheCameraAndTheRunnersReasonWithoutRepeatingThem) {
    RunnerSession session("client3", std::make_shared<IgnoringCallback>());
    session.connect("");
    OrvaneIFCli::OrvaneIFCli& facade = session.facade();
    // The session runs the facade call itself and builds the error from the operation name and
    // camera id passed beside it, so these must match the call in the lambda.
    const std::string error = errorOf([&] {
        session.checked("prepareGrab", "cam1", [&] { return facade.prepareGrab(managed("cam1"), managed(R"({"colour":1})")); });
    });
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(error.rfind("prepareGrab of camera 'cam1' failed: ", 0), 0u) << error;
    EXPECT_NE(error.find("'colour'"), std::string::npos) << error;
    EXPECT_NE(error.find("(BadParameter, result code -3)"), std::string::npos) << error;
    // The colon matters: the line's own subject reads "camera 'cam1' failed", so this finds only a
    // second mention carried over from the runner's reason. The next check works the same way for
    // the operation name.
    EXPECT_EQ(error.find("camera 'cam1': "), std::string::npos) << error;
    EXPECT_EQ(error.find("prepareGrab: "), std::string::npos) << error;
    // A code the runner logs no reason for: its name alone.
    EXPECT_EQ(errorOf([&] { session.checked("swtrigger", "cam0", [&] { return facade.swtrigger(managed("cam0")); }); }),
              "swtrigger of camera 'cam0' failed: WrongMode (result code -5)");
}

TEST(RunnerSession, TheFrameFormatComesFromTheCamerasSettings) {
    RunnerSession session("client4", std::make_shared<IgnoringCallback>());
    session.connect(R"({"cameras":[{"id":"g","width":32,"height":8,"channels":1,"bitDepth":16,"frameRate":50},
                                   {"id":"c","width":16,"height":4,"channels":3,"bitDepth":8}]})");
    const CameraFormat grey = session.cameraFormat("g");
    EXPECT_EQ(grey.layout, (FrameLayout{32, 8, 1, 16}));
    // 32 pixels of one 16-bit channel take 32 * 2 = 64 bytes a row, and 8 such rows give the 512
    // below.
    EXPECT_EQ(grey.layout.rowBytes(), 64u);
    EXPECT_EQ(grey.layout.byteCount(), 512u);
    EXPECT_DOUBLE_EQ(grey.frameRate, 50.0);
    const CameraFormat colour = session.cameraFormat("c");
    EXPECT_EQ(colour.layout, (FrameLayout{16, 4, 3, 8}));
    EXPECT_FALSE(colour.blueFirst());
    // Compared as an optional, so settings in which no grabbing state is found fail too, instead
    // of counting as false.
    EXPECT_EQ(grabbingState(session.settings("g")), std::optional<bool>(false));
}

TEST(RunnerSession, ATakenRunnerNameIsRefusedWithTheFacadesReason) {
    // Must stay alive while the second is constructed, since it is what holds the name.
    RunnerSession first("client5", std::make_shared<IgnoringCallback>());
    const std::string error = errorOf([] { RunnerSession second("client5", std::make_shared<IgnoringCallback>()); });
    // Only the beginning is fixed; the facade's own wording after it is left open.
    EXPECT_EQ(error.rfind("creating runner 'client5' failed: ", 0), 0u) << error;
}

}  // namespace
