// The file-name pattern of the written frames ("{camera}_{frame}.png"); the folder belongs to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace OrvaneGrab {

/// Returns `text` made safe as part of a file name: every character other than an ASCII letter, digit,
/// '.', '-' and '_' (so '/', NUL and control characters too), a leading '.' and a '.' after a '.' become
/// '_'; an empty text becomes "_".
[[nodiscard]] std::string safeFileText(const std::string& text);

/// A file name with placeholders: `{camera}` (the camera id made safe by `safeFileText`), `{frame}` (the
/// frame number, zero-padded to 6 digits) and `{scan}`.
class FileNamePattern {
public:
    /// Parses `pattern`. Throws ToolError for an empty pattern, a '/' or a NUL in it, or an unknown or
    /// unclosed placeholder.
    explicit FileNamePattern(const std::string& pattern);

    /// Returns the file name for one frame.
    [[nodiscard]] std::string fileName(const std::string& cameraId, std::uint32_t scanId,
                                       std::uint32_t frameSeq) const;
    /// Returns true when the pattern holds `{frame}`, so that frames of one camera get names of their own.
    [[nodiscard]] bool namesFrames() const noexcept { return mNamesFrames; }
    /// Returns true when the pattern holds `{camera}`.
    [[nodiscard]] bool namesCameras() const noexcept { return mNamesCameras; }

private:
    enum class Part { Text, Camera, Frame, Scan };
    struct Piece {
        Part part;
        std::string text;
    };

    std::vector<Piece> mPieces;
    bool mNamesFrames = false;
    bool mNamesCameras = false;
};

}  // namespace OrvaneGrab
