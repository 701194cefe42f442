// The file-name pattern: expansion of the placeholders, and the patterns it refuses.
#include <gtest/gtest.h>

#include "file_name_pattern.h"
#include "tool_error.h"

namespace {

using OrvaneGrab::FileNamePattern;

// Compares the names built from valid patterns with fixed strings, checks that malformed patterns
// throw on construction, and asks valid ones which placeholders they contain.
TEST(FileNamePattern, ExpandsPlaceholders) {
    struct Case {
        const char* pattern;
        const char* camera;
        std::uint32_t frame;
        const char* expected;
    };
    // Frame numbers are padded to six digits but not cut: 7 gives 000007, while 1234567 stays
    // whole.
    const Case cases[] = {
        {"{camera}_{frame}.png", "cam0", 7, "cam0_000007.png"},
        {"{frame}-{camera}.png", "cam1", 1234567, "1234567-cam1.png"},
        {"s{scan}_{camera}_{frame}.png", "c", 0, "s9_c_000000.png"},
        {"fixed.png", "cam0", 3, "fixed.png"},
        {"{camera}.png", "a/b c:\xC3\xA9", 0, "a_b_c___.png"},  // no folders or odd bytes from a camera id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FileNamePattern(c.pattern).fileName(c.camera, 9, c.frame), c.expected);
    }
}

TEST(FileNamePattern, RefusesBadPatterns) {
    // The explicit length 18 keeps the embedded NUL and the text after it; without it the string
    // would end at {frame}.png, a valid pattern.
    for (const std::string& pattern :
         {std::string(), std::string("sub/{frame}.png"), std::string("{cam}.png"), std::string("{frame.png"),
          std::string("frame}.png"), std::string("{frame}.png\0.bogus", 18)}) {
        SCOPED_TRACE(pattern);
        // Braces matter: with parentheses the statement would declare a variable named pattern.
        EXPECT_THROW(FileNamePattern{pattern}, OrvaneGrab::ToolError);
    }
}

TEST(FileNamePattern, TellsWhichPlaceholdersItHolds) {
    const FileNamePattern both("{camera}_{frame}.png");
    EXPECT_TRUE(both.namesCameras());
    EXPECT_TRUE(both.namesFrames());
    const FileNamePattern neither("x{scan}.png");
    EXPECT_FALSE(neither.namesCameras());
    EXPECT_FALSE(neither.namesFrames());
}

}  // namespace
