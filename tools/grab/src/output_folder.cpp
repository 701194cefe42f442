// The folder the images go to: creation that remembers what it made, the writability probe, and the
// removal of what stayed empty.
#include "output_folder.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

#include "tool_error.h"

namespace OrvaneGrab {

OutputFolder::OutputFolder(const std::string& folder) {
    // The system would read the path only up to the NUL, and write elsewhere.
    if (folder.find('\0') != std::string::npos) throw ToolError("the output folder's path holds a NUL character");
    const std::filesystem::path path(folder);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
    for (std::filesystem::path missing = absolute; !missing.empty() && !std::filesystem::exists(missing, error);
         missing = missing.parent_path()) {
        mCreated.insert(mCreated.begin(), missing);
        if (missing == missing.parent_path()) break;
    }
    try {
        std::filesystem::create_directories(path, error);
        if (error) throw ToolError("cannot create output folder '" + folder + "': " + error.message());
        if (!std::filesystem::is_directory(path, error)) {
            throw ToolError("output folder '" + folder + "' exists and is not a folder");
        }
        std::string probe = (path / ".orvane_grab_probe_XXXXXX").string();
        const int descriptor = mkstemp(probe.data());
        if (descriptor < 0) {
            throw ToolError("cannot write to output folder '" + folder + "': " + std::strerror(errno));
        }
        close(descriptor);
        unlink(probe.c_str());
    } catch (...) {
        removeIfEmpty();
        throw;
    }
    mPath = absolute.string();
    // A trailing separator leaves an empty last part; the path is printed, so without it.
    if (mPath.size() > 1 && mPath.back() == '/') mPath.pop_back();
}

OutputFolder::~OutputFolder() { removeIfEmpty(); }

bool OutputFolder::removeIfEmpty() noexcept {
    bool removedAll = !mCreated.empty();
    while (!mCreated.empty()) {
        std::error_code error;
        // remove() takes only an empty folder away; one holding anything stays, with its parents.
        if (!std::filesystem::remove(mCreated.back(), error)) {
            removedAll = false;
            break;
        }
        mCreated.pop_back();
    }
    mCreated.clear();
    return removedAll;
}

}  // namespace OrvaneGrab
