// The client layer's error lines: every code of the runner library's table named, the one format with
// and without a reason, and the runner's lines told from everything else standard error carried.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "orvane/cameras/result_codes.h"
#include "orvane/client/result_check.h"
#include "orvane/client/runner_log_capture.h"

namespace {

using namespace OrvaneClient;

// Checks the client's error text piece by piece against literals and the runner library's own
// table, with no runner connected. A result code gets its name from one lookup; the failure text
// combines operation, subject, reason and that name; the result check throws the text for a
// negative code. The log tests cover where a reason comes from: standard error is captured, then
// split by runner name into reason and other lines.
TEST(ResultCheck, EveryCodeOfTheRunnersTableHasItsNameInTheErrorLine) {
    // The table runs from Ok down to the last code without a hole; the loop stops at the first number
    // the runner library has no name for.
    std::int32_t code = 0;
    // Codes count downwards and the walk ends one past the last name, so -code is the number of
    // entries: were -13 the last, it would stop at -14 with 14 entries, 0 to -13.
    for (; std::string(OrvaneCameras::resultName(code)) != "Unknown"; --code) {
        SCOPED_TRACE(code);
        const std::string name = resultCodeName(code);
        EXPECT_EQ(name, OrvaneCameras::resultName(code));
        if (code < 0) {
            EXPECT_EQ(failureText("op", {}, code), "op failed: " + name + " (result code " + std::to_string(code) + ")");
        }
    }
    // An upper bound, not an equality: codes added below NotSupported still pass, while a hole
    // above it ends the walk early and fails here.
    EXPECT_LE(code, OrvaneCameras::NotSupported - 1) << "the walk ended before the table's last code";
    // An unnamed code gives an empty name, not the runner library's "Unknown", so the error line
    // can leave the name out.
    EXPECT_EQ(resultCodeName(code), "");
    EXPECT_EQ(resultCodeName(1), "");

    const std::vector<ResultCodeEntry> table = resultCodeTable();
    ASSERT_EQ(table.size(), static_cast<std::size_t>(-code));
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].code, -static_cast<std::int32_t>(i));
        EXPECT_STREQ(table[i].name, OrvaneCameras::resultName(table[i].code));
    }
}

TEST(ResultCheck, FailureTextNamesTheSubjectTheReasonAndTheCode) {
    struct Case {
        std::string subject;
        std::int32_t result;
        std::string reason;
        std::string expected;
    };
    // Without a reason the name stands before the parentheses; with one it moves inside them.
    // Inner line breaks become "; " and a final one is dropped.
    const Case cases[] = {
        {runnerSubject("r1"), -3, "key 'cameras': expected an array",
         "connectOrvane of runner 'r1' failed: key 'cameras': expected an array (BadParameter, result code -3)"},
        {cameraSubject("cam0"), -10, "", "connectOrvane of camera 'cam0' failed: DeviceNotFound (result code -10)"},
        {"", -13, "", "connectOrvane failed: NotSupported (result code -13)"},
        {"", -99, "", "connectOrvane failed: result code -99"},
        {"", -99, "why", "connectOrvane failed: why (result code -99)"},
        {"", -3, "line one\nline two\n", "connectOrvane failed: line one; line two (BadParameter, result code -3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(failureText("connectOrvane", c.subject, c.result, c.reason), c.expected);
    }
    EXPECT_EQ(checkResult(0, "op", {}), 0);
    EXPECT_EQ(checkResult(7, "op", {}), 7);
    try {
        (void)checkResult(-11, "stopGrab", cameraSubject("c"));
        // Without this, a call that returns instead of throwing would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const ResultError& error) {
        EXPECT_EQ(error.result(), -11);
        EXPECT_STREQ(error.what(), "stopGrab of camera 'c' failed: DeviceLost (result code -11)");
    }
}

TEST(RunnerLog, TheRunnersLinesAreTheReasonAndEveryOtherLineIsKeptAsItCame) {
    // "r10" begins with "r1", so the name must match up to its bracket. The line with an empty
    // message must add no stray "; " to the reason.
    const std::string log = "[orvane-camera-runner r1] connectOrvane: bad key  \n"
                            "(gst-plugin-scanner) WARNING: unrelated\n"
                            "[orvane-camera-runner r10] connectOrvane: another runner\n"
                            "[orvane-camera-runner r1] \n"
                            "[orvane-camera-runner r1] second line\r\n"
                            "no line end";
    const RunnerLogLines lines = splitRunnerLog(log, "r1");
    EXPECT_EQ(lines.reason, "connectOrvane: bad key; second line");
    EXPECT_EQ(lines.others,
              "(gst-plugin-scanner) WARNING: unrelated\n[orvane-camera-runner r10] connectOrvane: another runner\nno line end");
    EXPECT_EQ(splitRunnerLog("[r1] bare prefix\n", "r1").reason, "bare prefix");
}

TEST(RunnerLog, CaptureTakesWhatWasWrittenToStandardError) {
    std::string taken;
    {
        RunnerLogCapture capture;
        std::fputs("[x r] captured\n", stderr);
        taken = capture.take();
        // Taking empties the capture, so a second take must not return the same text again.
        EXPECT_EQ(capture.take(), "");
    }
    EXPECT_EQ(taken, "[x r] captured\n");
    // Nested on one thread: the inner one takes its own text, the outer one the rest.
    RunnerLogCapture outer;
    std::fputs("outer\n", stderr);
    {
        RunnerLogCapture inner;
        std::fputs("inner\n", stderr);
        EXPECT_EQ(inner.take(), "inner\n");
    }
    // The inner text must not reappear here, and what was written before the inner capture began
    // must survive it.
    EXPECT_EQ(outer.take(), "outer\n");
}

}  // namespace
