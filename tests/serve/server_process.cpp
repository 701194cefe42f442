// Running the serve tool as a process: posix_spawn with standard output on a pipe and standard error in a
// temporary file, polled reads, waitpid with a limit.
#include "server_process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the serve tool with posix_spawn, its standard output on a pipe and its standard error in
// a temporary file, and lets a test wait on either within a time limit. urls and output read the
// one pipe and append to the same mOutText, so text taken by one is still there for the other.
// mPid is positive only while a child is waiting to be reaped; finish sets it to -1, after which
// signal and the destructor leave the process alone. finish does not read the pipe, so a run that
// prints more than the pipe holds needs output called first.
extern char** environ;

namespace OrvaneServeTest {

ServerProcess::ServerProcess(std::vector<std::string> args, const std::string& input) {
    bool portGiven = false;
    // rfind with position 0 is a prefix test: "--port=8554" counts as a port, "--portable" does
    // not.
    for (const std::string& arg : args) portGiven = portGiven || arg == "--port" || arg.rfind("--port=", 0) == 0;
    if (!portGiven) {
        args.push_back("--port");
        args.push_back("0");
    }
    char errPattern[] = "/tmp/orvane_serve_test_XXXXXX";
    const int errFd = mkstemp(errPattern);
    if (errFd < 0) throw std::runtime_error("mkstemp failed");
    // mkstemp has replaced the X's in errPattern with the real name, which errorText opens and the
    // destructor unlinks.
    mErrPath = errPattern;
    int out[2];
    int in[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child. If the child inherited in[1], it
    // would hold its own input open and never see its end. The dup2 actions below make copies
    // without the flag.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> argv{ORVANE_SERVE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers refer into argv's strings, so argv must not change between here and the spawn.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    // posix_spawn returns the error number itself instead of setting errno.
    const int error = posix_spawn(&mPid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(errFd);
    close(in[0]);
    // While the parent held this write end, read on mOut could never report the end of output.
    close(out[1]);
    mOut = out[0];
    if (error != 0) {
        close(in[1]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    // Written after the spawn, so a child is there to drain input larger than the pipe's buffer.
    // The `!` is there because GCC warns about an ignored result even under a plain void cast.
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    close(in[1]);
}

ServerProcess::~ServerProcess() {
    // The guard matters: kill with -1 would signal every process the user may signal.
    if (mPid > 0) {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
    if (mOut >= 0) close(mOut);
    unlink(mErrPath.c_str());
}

std::vector<std::string> ServerProcess::urls(std::size_t count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Scans all the text since the start, so `count` is a total over all calls: asking for 1 and
    // then 2 returns the first URL again with the second.
    auto lines = [this] {
        std::vector<std::string> found;
        std::istringstream in(mOutText);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("rtsp", 0) == 0) found.push_back(line);
        }
        return found;
    };
    for (;;) {
        // Only whole lines count: the last may still be on its way.
        const std::size_t whole = mOutText.rfind('\n');
        std::vector<std::string> found = whole == std::string::npos ? std::vector<std::string>{} : lines();
        if (found.size() >= count) return found;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return found;
        pollfd poller{mOut, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the time left is worked out
        // afresh.
        if (poll(&poller, 1, static_cast<int>(left.count())) <= 0) continue;
        char block[512];
        const ssize_t got = read(mOut, block, sizeof block);
        if (got <= 0) return found;
        mOutText.append(block, static_cast<std::size_t>(got));
    }
}

std::string ServerProcess::output(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Tested before reading, so a limit of zero returns just what earlier calls collected.
        if (left.count() <= 0) break;
        pollfd poller{mOut, POLLIN, 0};
        if (poll(&poller, 1, static_cast<int>(left.count())) <= 0) continue;
        char block[512];
        const ssize_t got = read(mOut, block, sizeof block);
        if (got <= 0) break;
        mOutText.append(block, static_cast<std::size_t>(got));
    }
    return mOutText;
}

std::string ServerProcess::errorText() const {
    // Opened anew on each call, so reading starts at the beginning and does not move the child's
    // write position.
    std::ifstream in(mErrPath);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t ServerProcess::errorCount(const std::string& text) const {
    const std::string all = errorText();
    std::size_t count = 0;
    // Matches do not overlap: "aa" is found twice in "aaaa", at 0 and 2.
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++count;
    return count;
}

bool ServerProcess::waitForError(const std::string& text, std::chrono::milliseconds limit, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Counting comes before the deadline test, so text that arrives during the last sleep is still
    // found.
    while (errorCount(text) < count) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void ServerProcess::signal(int signalNumber) {
    if (mPid > 0) kill(mPid, signalNumber);
}

int ServerProcess::finish(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(mPid, &status, WNOHANG);
        // With WNOHANG, waitpid returns 0 while the child runs.
        if (done == mPid) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
            mPid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child is reaped and the system may reuse its number, so it must not be signalled again.
    mPid = -1;
    // A run ended by SIGTERM (15) gives 143, one by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string runShell(const std::string& command, int& exitCode) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed");
    std::string output;
    char block[512];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) output.append(block, got);
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit code and is reported as -1.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

}  // namespace OrvaneServeTest
