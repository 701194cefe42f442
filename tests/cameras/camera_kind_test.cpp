// The connect configuration's camera kinds: a virtual camera may name its kind, an unknown kind or a bad
// `kind` value is refused, ids stay unique across kinds, and a refused entry is named in the log line.
#include <gtest/gtest.h>

#include "camera_runner_support.h"
#include "standard_error_capture.h"

namespace CameraRunnerTest {
namespace {

using namespace OrvaneCameras;

TEST(CameraKind, VirtualKindNamedOrLeftOutGivesTheSameCamera) {
    // Declared before the runner so that it outlives it; frames may still be arriving when the
    // scope ends.
    FrameRecorder recorder;
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({R"({"id": "a", "kind": "virtual", "width": 8, "height": 4})",
                                                R"({"id": "b", "width": 8, "height": 4})"})),
              Ok);
    std::vector<std::string> cameras;
    ASSERT_EQ(runner->getCameraList(cameras), Ok);
    // The list keeps the order of the configuration, so the comparison is by position.
    EXPECT_EQ(cameras, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(runner->getCameraSetting("a")["width"].asInt(), 8);
    ASSERT_EQ(runner->startGrab("a", 1, 2, Json::Value()), Ok);
    EXPECT_TRUE(recorder.waitForFrames(2));
}

// A null kind is refused, unlike a kind that is left out. After each refusal the runner must still
// count as not connected.
TEST(CameraKind, BadKindsAreRefusedAndConnectNothing) {
    const char* const entries[] = {
        R"({"id": "a", "kind": "telescope"})",
        R"({"id": "a", "kind": 3})",
        R"({"id": "a", "kind": null})",
    };
    for (const char* entry : entries) {
        SCOPED_TRACE(entry);
        // No callback is needed, since a refused configuration starts no acquisition.
        ScopedRunner runner(nullptr);
        EXPECT_EQ(runner->connectOrvane(configWith({entry})), BadParameter);
        std::vector<std::string> cameras;
        EXPECT_EQ(runner->getCameraList(cameras), NotConnected);
    }
}

TEST(CameraKind, ARefusedEntryIsNamedByItsIdOrItsPlaceInTheDocument) {
    struct Case {
        std::vector<std::string> entries;
        // A part of the log text, searched for anywhere in what was captured. The 'telescope' case
        // stops at the opening bracket, so what follows it may change freely.
        const char* named;
    };
    // The first entry of each case is valid, so the faulty one has index 1 and appears as #1,
    // counted from 0. A usable id replaces that number, as with camera 'b'.
    const Case cases[] = {
        {{R"({"id": "a"})", R"({"width": 8})"}, "connectOrvane: camera #1, key 'id': required"},
        {{R"({"id": "a"})", R"({"id": 7})"}, "connectOrvane: camera #1, key 'id': expected a non-empty text"},
        {{R"({"id": "a"})", R"({"id": ""})"}, "connectOrvane: camera #1, key 'id': expected a non-empty text"},
        {{R"({"id": "a"})", R"(3)"}, "connectOrvane: camera #1: expected an object"},
        {{R"({"id": "a"})", R"({"id": "b", "kind": 3})"},
         "connectOrvane: camera 'b', key 'kind': expected a text naming the camera's kind"},
        {{R"({"id": "a"})", R"({"kind": "telescope"})"}, "connectOrvane: unknown camera kind 'telescope' ("},
        {{R"({"id": "a"})", R"({"kind": "virtual", "id": "b", "width": 0})"},
         "connectOrvane: camera 'b', key 'width': expected an integer from 1 to 16384"},
        {{R"({"id": "a"})", R"({"kind": "virtual", "id": "a"})"}, "connectOrvane: camera 'a', key 'id': duplicate id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        ScopedRunner runner(nullptr);
        // Made anew for each case and before connectOrvane, so the text holds this refusal and not
        // that of an earlier case.
        StandardErrorCapture capture;
        EXPECT_EQ(runner->connectOrvane(configWith(c.entries)), BadParameter);
        const std::string log = capture.text();
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace CameraRunnerTest
