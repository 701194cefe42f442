// The progress line's text: the bar, lost frames and the time left for a frame target or a duration, and
// no bar when the grab runs until interrupted.
#include <gtest/gtest.h>

#include "progress_bar.h"

namespace {

using OrvaneGrab::ProgressBar;

TEST(ProgressBar, ShowsLostFramesAndTheTimeLeft) {
    struct Case {
        std::uint64_t frames;
        std::uint64_t lost;
        double elapsed;
        std::uint64_t target;
        double duration;
        const char* expected;
    };
    const Case cases[] = {
        {50, 2, 1.0, 100, 0.0, "[#####-----] 50/100 frames  50.0 fps  2 lost  ETA 1 s"},
        {0, 0, 0.5, 100, 0.0, "[----------] 0/100 frames  0.0 fps  0 lost  ETA -"},
        {100, 0, 2.0, 100, 0.0, "[##########] 100/100 frames  50.0 fps  0 lost  ETA 0 s"},
        {30, 1, 1.0, 0, 4.0, "[###-------] 1.0/4.0 s  30 frames  30.0 fps  1 lost  ETA 3 s"},
        {90, 3, 3.0, 0, 0.0, "3.0 s  90 frames  30.0 fps  3 lost  (Ctrl+C stops)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ProgressBar::render(c.frames, c.lost, c.elapsed, c.target, c.duration, 10), c.expected);
    }
}

}  // namespace
