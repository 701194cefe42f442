// Running the built grab tool as a process: posix_spawn with redirected output, waitpid, temp folders.
#include "tool_process.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace OrvaneGrabTest {

TempFolder::TempFolder() {
    // `mkdtemp` replaces the six X characters in place, which is why the pattern is a modifiable
    // string and becomes the path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane_grab_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

TempFolder::~TempFolder() {
    // The overloads taking an error code do not throw for file system errors, which a destructor
    // must not let out.
    std::error_code ignored;
    // A test may have taken away the write permission; give it back so the folder can go.
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(mPath, ignored);
}

std::vector<std::string> ToolResult::toolErrorLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        // Searching backwards from position 0 can match only at the start of the line, so the
        // prefix further inside a line does not count.
        if (line.rfind("orvane_grab:", 0) == 0) lines.push_back(line);
    }
    return lines;
}

ToolProcess::ToolProcess(const std::vector<std::string>& args, const std::string& workFolder,
                         const std::string& standardOutput) {
    mOutPath = standardOutput.empty() ? mCapture / "stdout" : standardOutput;
    mErrPath = mCapture / "stderr";
    std::vector<std::string> argv{ORVANE_GRAB_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers lead into the strings of `argv`, so it must be complete before this loop and
    // stay unchanged until the spawn. The list has to end with a null pointer.
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, mOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, mErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order added, so a relative `standardOutput` is opened from the test's
    // own folder before the change to `workFolder`.
    if (!workFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
    // The error number is the return value, not `errno`; the actions are destroyed before it is
    // judged, so that throwing does not leak them.
    const int error = posix_spawn(&mPid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
}

ToolProcess::~ToolProcess() {
    // After `finish()` the id is -1, and `kill` with -1 would address every process the user may
    // signal. The wait after the kill collects the ended child.
    if (mPid > 0) {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
}

bool ToolProcess::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        // WNOWAIT leaves the ended process for finish() to collect.
        siginfo_t info{};
        // With `WNOHANG` the call also succeeds while the process still runs; `si_pid` then stays
        // 0, which tells the two apart.
        if (waitid(P_PID, static_cast<id_t>(mPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) {
            // Asks once more, because the process may have fulfilled the condition between the
            // last check and its end.
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Call this only before `finish()`, while `mPid` still names the child.
void ToolProcess::signal(int signalNumber) { kill(mPid, signalNumber); }

ToolResult ToolProcess::finish() {
    ToolResult result;
    int status = 0;
    if (waitpid(mPid, &status, 0) == mPid) {
        // An exit with 3 gives 3, an end by SIGINT (2) gives 130. If the wait fails, the code
        // stays -1.
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    }
    mPid = -1;
    // Standard output sent elsewhere (a device) is not read back.
    if (mOutPath == mCapture / "stdout") result.out = readFile(mOutPath);
    result.err = readFile(mErrPath);
    return result;
}

ToolResult runTool(const std::vector<std::string>& args, const std::string& workFolder,
                   const std::string& standardOutput) {
    ToolProcess process(args, workFolder, standardOutput);
    // The result holds the texts themselves, so it outlives the capture folder that goes with
    // `process`.
    return process.finish();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace OrvaneGrabTest
