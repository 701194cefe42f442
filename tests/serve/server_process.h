// The serve tool as the tests run it: a process of its own on a free loopback port, its URLs read from
// standard output as it prints them and its standard error kept in a file the tests search.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace OrvaneServeTest {

/// The built serve tool running with `args` (the program name excluded) and, unless the arguments name
/// one, `--port 0`.
class ServerProcess {
public:
    /// Starts the tool; `input` is written to its standard input, which is then closed.
    explicit ServerProcess(std::vector<std::string> args, const std::string& input = {});
    /// Kills a run that was not finished, so that a failed test leaves no process behind.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// Waits up to `limit` for `count` URL lines on standard output; returns those read (fewer when the
    /// process ended or the time ran out).
    std::vector<std::string> urls(std::size_t count, std::chrono::milliseconds limit);
    /// Waits up to `limit` for standard error to hold `text` `count` times; returns whether it did.
    bool waitForError(const std::string& text, std::chrono::milliseconds limit, std::size_t count = 1);
    /// Returns how many times standard error holds `text` now.
    [[nodiscard]] std::size_t errorCount(const std::string& text) const;
    /// Returns what the process wrote to standard output, read until it closes it or `limit` passes.
    std::string output(std::chrono::milliseconds limit);
    /// Returns standard error so far.
    [[nodiscard]] std::string errorText() const;
    /// Sends `signalNumber` to the process.
    void signal(int signalNumber);
    /// Waits up to `limit` for the end; returns the exit code (128 + the signal's number when one ended
    /// it), or -1 when it did not end in time (the process is then killed).
    int finish(std::chrono::milliseconds limit);

private:
    std::string mErrPath;
    int mOut = -1;
    std::string mOutText;
    pid_t mPid = -1;
};

/// Returns the output of `command` run by the shell and its exit code in `exitCode`.
std::string runShell(const std::string& command, int& exitCode);

}  // namespace OrvaneServeTest
