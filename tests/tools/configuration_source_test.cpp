// Where the grab tool's connect configuration comes from: a file, the command-line text, or nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "orvane/client/configuration_file.h"
#include "orvane/client/result_check.h"
#include "tool_process.h"

namespace {

using OrvaneClient::ConfigurationSource;
using OrvaneClient::loadConfiguration;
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
    EXPECT_THROW((void)loadConfiguration(source), OrvaneClient::ClientError);
}

}  // namespace
