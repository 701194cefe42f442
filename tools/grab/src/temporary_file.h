// A file written under a temporary name in its final folder and renamed into place once complete, so
// that no reader (and no interrupted run) ever sees a half-written file under the final name. What goes
// into the file belongs to the writers.
#pragma once

#include <filesystem>
#include <stdexcept>

namespace OrvaneGrab {

/// What committing does when a file of the final name is already there.
enum class ExistingFile {
    Refuse,   ///< fail with FileExistsError and leave the file as it is
    Replace,  ///< put the new file in its place
};

/// The file a write was told not to replace already exists.
class FileExistsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A new file ".NAME.RANDOM.part" beside `finalPath`, open for writing; removed on destruction unless
/// committed. May run on any thread.
class TemporaryFile {
public:
    /// Creates the file. Throws std::runtime_error naming `finalPath` and the cause when it cannot.
    explicit TemporaryFile(std::filesystem::path finalPath);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    /// Returns the open descriptor; it stays owned by this object.
    [[nodiscard]] int descriptor() const noexcept { return mDescriptor; }
    /// Closes the file and renames it to the final name: atomically refusing an existing file
    /// (FileExistsError) or replacing it, as `existing` says. Throws std::runtime_error for a failed close
    /// or rename; the temporary file is removed on every failure.
    void commit(ExistingFile existing);

private:
    std::filesystem::path mFinalPath;
    std::filesystem::path mPath;
    int mDescriptor = -1;
    bool mCommitted = false;
};

/// Throws FileExistsError naming `path` when something (a dangling link included) is there.
void refuseExisting(const std::filesystem::path& path);

}  // namespace OrvaneGrab
