// Reading a configuration file: a file as it is, and the paths that are no configuration refused in
// bounded time and memory (a folder, a NUL in the path, a device or FIFO that never ends, a file too large).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvane/client/configuration_file.h"
#include "orvane/client/result_check.h"
#include "watchdog.h"

namespace {

using namespace OrvaneClient;
using namespace std::chrono_literals;
using OrvaneTest::Watchdog;

/// A fresh folder, removed with its content on destruction.
class Folder {
public:
    Folder() {
        char name[] = "/tmp/orvane-client-XXXXXX";
        mPath = mkdtemp(name);
    }
    ~Folder() { std::filesystem::remove_all(mPath); }
    [[nodiscard]] std::string operator/(const std::string& name) const { return mPath + "/" + name; }
    [[nodiscard]] const std::string& path() const { return mPath; }

private:
    std::string mPath;
};

std::string refusal(const std::string& path) {
    try {
        (void)readConfigurationFile(path);
    } catch (const ClientError& error) {
        return error.what();
    }
    return "(read)";
}

TEST(ConfigurationFile, ReadsAFileAndTheSourceChoosesTextFileOrDefault) {
    const Folder folder;
    std::ofstream(folder / "config.json") << R"({"cameras": []})";
    EXPECT_EQ(readConfigurationFile(folder / "config.json"), R"({"cameras": []})");
    std::ofstream(folder / "empty.json").flush();
    EXPECT_EQ(readConfigurationFile(folder / "empty.json"), "");

    ConfigurationSource source;
    EXPECT_EQ(loadConfiguration(source), "");
    source.file = folder / "config.json";
    EXPECT_EQ(loadConfiguration(source), R"({"cameras": []})");
    source.hasText = true;  // an empty text given: the default, whatever the file
    EXPECT_EQ(loadConfiguration(source), "");
}

TEST(ConfigurationFile, PathsThatAreNoConfigurationAreRefusedNamingTheFileAndWhy) {
    const Folder folder;
    std::ofstream(folder / "large.json") << std::string(MaxConfigurationBytes + 1, ' ');
    const std::pair<std::string, std::string> cases[] = {
        {folder.path(), "it is a folder"},
        {folder / "missing.json", "No such file or directory"},
        {folder / "large.json", "more than 1048576 bytes"},
        {"/dev/zero", "more than 1048576 bytes"},
        {(folder / "x") + std::string("\0.json", 6), "the path holds a NUL character"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        const std::string text = refusal(path);
        EXPECT_EQ(text.rfind("cannot read configuration file '", 0), 0u) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
    }
}

TEST(ConfigurationFile, AJsonErrorIsOneLineWithItsOriginLineColumnAndReason) {
    const std::string file = configurationFileOrigin("cams.json");
    EXPECT_EQ(file, "configuration file 'cams.json'");
    struct Case {
        std::string text;
        std::string origin;
        std::string expected;
    };
    const Case cases[] = {
        {R"({"cameras": []})", file, ""},
        {"{\n  \"cameras\": [\n    {\"id\": \"a\",}\n  ]\n}\n", file,
         "invalid JSON in configuration file 'cams.json' at line 3, column 16: Missing '}' or object member name"},
        {R"({"cameras":)", "", "invalid JSON at line 1, column 12: value, object or array expected"},
        {"{\r\n\r\n", file, "invalid JSON in configuration file 'cams.json' at line 3, column 1: Missing '}' or object member name"},
        // Strict, as the runner reads it: comments and a second top-level value are errors.
        {"{} // note", "", "invalid JSON at line 1, column 4: Extra non-whitespace after JSON value"},
        {std::string(2000, '[') + std::string(2000, ']'), file,
         "invalid JSON in configuration file 'cams.json': Exceeded stackLimit in readValue()."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(jsonErrorText(c.text, c.origin), c.expected);
    }
    ConfigurationSource source;
    EXPECT_EQ(configurationOrigin(source), "");
    source.file = "cams.json";
    EXPECT_EQ(configurationOrigin(source), file);
    source.hasText = true;
    EXPECT_EQ(configurationOrigin(source), "");
}

TEST(ConfigurationFile, AFifoIsReadToItsEndAndOneThatNeverEndsIsRefusedInBoundedTime) {
    Watchdog watchdog(60s, "configuration FIFO");
    const Folder folder;
    const std::string fifo = folder / "config.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // A writer that writes the text and closes, as a shell's process substitution does.
    std::thread writer([&] {
        std::ofstream(fifo) << R"({"cameras": []})";
    });
    EXPECT_EQ(readConfigurationFile(fifo), R"({"cameras": []})");
    writer.join();

    // No writer at all: not an empty file (which would mean the default cameras), but refused.
    constexpr auto Timeout = 300ms;
    const auto refusalWithin = [&] {
        try {
            (void)readConfigurationFile(fifo, Timeout);
        } catch (const ClientError& error) {
            return std::string(error.what());
        }
        return std::string("(read)");
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(refusalWithin().find("did not end within 300 ms"), std::string::npos);
    // A writer that keeps the FIFO open without an end is refused as well; the read stays bounded.
    const int held = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(write(held, "{", 1), 1);
    EXPECT_NE(refusalWithin().find("did not end within 300 ms"), std::string::npos);
    close(held);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * Timeout + 5s);
}

}  // namespace
