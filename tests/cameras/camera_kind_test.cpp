// The connect configuration's camera kinds: a virtual camera may name its kind, an unknown kind or a bad
// `kind` value is refused, and ids stay unique across kinds.
#include <gtest/gtest.h>

#include "camera_runner_support.h"

namespace CameraRunnerTest {
namespace {

using namespace OrvaneCameras;

TEST(CameraKind, VirtualKindNamedOrLeftOutGivesTheSameCamera) {
    FrameRecorder recorder;
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({R"({"id": "a", "kind": "virtual", "width": 8, "height": 4})",
                                                R"({"id": "b", "width": 8, "height": 4})"})),
              Ok);
    std::vector<std::string> cameras;
    ASSERT_EQ(runner->getCameraList(cameras), Ok);
    EXPECT_EQ(cameras, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(runner->getCameraSetting("a")["width"].asInt(), 8);
    ASSERT_EQ(runner->startGrab("a", 1, 2, Json::Value()), Ok);
    EXPECT_TRUE(recorder.waitForFrames(2));
}

TEST(CameraKind, BadKindsAreRefusedAndConnectNothing) {
    const char* const entries[] = {
        R"({"id": "a", "kind": "telescope"})",
        R"({"id": "a", "kind": 3})",
        R"({"id": "a", "kind": null})",
    };
    for (const char* entry : entries) {
        SCOPED_TRACE(entry);
        ScopedRunner runner(nullptr);
        EXPECT_EQ(runner->connectOrvane(configWith({entry})), BadParameter);
        std::vector<std::string> cameras;
        EXPECT_EQ(runner->getCameraList(cameras), NotConnected);
    }
}

}  // namespace
}  // namespace CameraRunnerTest
