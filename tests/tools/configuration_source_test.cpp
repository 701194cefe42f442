// Where the grab tool's connect configuration comes from: a file, the command-line text, or nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "configuration_source.h"
#include "tool_error.h"
#include "tool_process.h"

namespace {

using OrvaneGrab::ConfigurationSource;
using OrvaneGrab::loadConfiguration;
using OrvaneGrabTest::TempFolder;

TEST(ConfigurationSource, ReadsTheFileAndRefusesAPathWithANul) {
    const TempFolder folder;
    const std::string path = folder / "config.json";
    std::ofstream(path) << R"({"cameras": []})";
    ConfigurationSource source;
    source.file = path;
    EXPECT_EQ(loadConfiguration(source), R"({"cameras": []})");
    // The system would open the file named by the part before the NUL.
    source.file = path + std::string("\0.bogus", 7);
    EXPECT_THROW((void)loadConfiguration(source), OrvaneGrab::ToolError);
}

}  // namespace
