// A file written under a temporary name and renamed into place: mkstemp in the final folder, then
// renameat2 without replacement (link and unlink where the file system lacks it).
#include "temporary_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace OrvaneGrab {
namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

/// Renames `from` to `to` unless `to` exists; returns 0 or the errno.
int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
    // A hard link is created only when the name is free; the temporary name then goes.
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

}  // namespace

TemporaryFile::TemporaryFile(std::filesystem::path finalPath) : mFinalPath(std::move(finalPath)) {
    // The system would read the path only up to the NUL and create another file.
    if (mFinalPath.native().find('\0') != std::string::npos) {
        throw std::runtime_error("cannot create a file whose path holds a NUL character");
    }
    // Not mkstemp: its files are private (0600), while an image should get the mode the umask gives, as
    // a file the user creates does.
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string prefix = "." + mFinalPath.filename().string() + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%012llx.part", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        mPath = mFinalPath.parent_path() / (prefix + suffix);
        mDescriptor = open(mPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (mDescriptor >= 0) return;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    mCommitted = true;  // nothing of ours to remove
    throw std::runtime_error("cannot create " + quoted(mFinalPath) + ": " + std::strerror(error));
}

TemporaryFile::~TemporaryFile() {
    if (mDescriptor >= 0) close(mDescriptor);
    if (!mCommitted) unlink(mPath.c_str());
}

void TemporaryFile::commit(ExistingFile existing) {
    const int descriptor = mDescriptor;
    mDescriptor = -1;
    if (close(descriptor) != 0) {
        throw std::runtime_error("cannot write " + quoted(mFinalPath) + ": " + std::strerror(errno));
    }
    const int error = existing == ExistingFile::Replace ? (std::rename(mPath.c_str(), mFinalPath.c_str()) == 0 ? 0 : errno)
                                                         : renameWithoutReplacing(mPath, mFinalPath);
    if (error == EEXIST) throw FileExistsError("file " + quoted(mFinalPath) + " already exists");
    if (error != 0) throw std::runtime_error("cannot create " + quoted(mFinalPath) + ": " + std::strerror(error));
    mCommitted = true;
}

void refuseExisting(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        throw FileExistsError("file " + quoted(path) + " already exists");
    }
}

}  // namespace OrvaneGrab
