// The folder the images go to: created when missing, proven writable, and taken away again when the grab
// left nothing in it, so a failed run leaves no empty folders behind. Naming the files belongs to others.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace OrvaneGrab {

/// The output folder of one grab. Use from one thread.
class OutputFolder {
public:
    /// Creates `folder` and its missing parents and proves it writable by making and removing a file in
    /// it. Throws ToolError naming the folder and the cause; what it created is removed again then.
    explicit OutputFolder(const std::string& folder);
    /// Removes the folders it created that are still empty, as `removeIfEmpty()` does, unless kept.
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    /// Returns the folder's absolute path.
    [[nodiscard]] const std::string& path() const noexcept { return mPath; }
    /// Removes, deepest first, the folders this object created while they are empty; returns true when
    /// the output folder itself is gone. A folder the user made beforehand is never removed.
    bool removeIfEmpty() noexcept;
    /// Leaves the folders in place on destruction.
    void keep() noexcept { mCreated.clear(); }

private:
    std::string mPath;
    std::vector<std::filesystem::path> mCreated;  ///< outermost first
};

}  // namespace OrvaneGrab
