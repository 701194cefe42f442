// The file-name pattern of the written frames: parsing once, expansion per frame.
#include "file_name_pattern.h"

#include <cstdio>

#include "tool_error.h"

namespace OrvaneGrab {

// Turns a pattern into a list of literal and placeholder pieces once, in the constructor, so that
// naming a frame is only a walk over that list. The constructor rejects a bad pattern by throwing,
// so fileName meets only pieces it knows and has no error path of its own. Literal text is kept as
// written after the constructor's checks, while a camera id is known only per frame and so passes
// through safeFileText on each call.
std::string safeFileText(const std::string& text) {
    if (text.empty()) return "_";
    std::string safe = text;
    for (std::size_t i = 0; i < safe.size(); ++i) {
        char& c = safe[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_';
        // A leading dot would hide the file, and two dots in a row could read as the parent folder.
        const bool badDot = c == '.' && (i == 0 || safe[i - 1] == '.');
        // The dot test looks at the already rewritten text, so a replaced dot no longer counts as
        // one: "..." becomes "_._" and "a..b" becomes "a._b".
        if (!plain || badDot) c = '_';
    }
    return safe;
}

FileNamePattern::FileNamePattern(const std::string& pattern) {
    const std::string context = "file-name pattern '" + pattern + "'";
    if (pattern.empty()) throw ToolError("the file-name pattern is empty");
    if (pattern.find('/') != std::string::npos) throw ToolError(context + " may not contain '/'");
    // A file name is read only up to a NUL: frames would be written under the part before it.
    if (pattern.find('\0') != std::string::npos) throw ToolError("the file-name pattern holds a NUL character");
    std::size_t position = 0;
    while (position < pattern.size()) {
        const std::size_t open = pattern.find('{', position);
        // Without a further '{', open is npos, which also differs from position, so the rest
        // becomes the last text piece. In "{camera}_{frame}.png" the text pieces are "_" at 8 and
        // ".png" at 16.
        if (open != position) {
            const std::string text = pattern.substr(position, open - position);
            if (text.find('}') != std::string::npos) throw ToolError(context + " has a '}' without '{'");
            mPieces.push_back({Part::Text, text});
            if (open == std::string::npos) break;
        }
        const std::size_t close = pattern.find('}', open);
        if (close == std::string::npos) throw ToolError(context + " has an unclosed '{'");
        // An empty name, as in "{}", matches no placeholder and is refused below.
        const std::string name = pattern.substr(open + 1, close - open - 1);
        if (name == "camera") {
            mPieces.push_back({Part::Camera, {}});
            mNamesCameras = true;
        } else if (name == "frame") {
            mPieces.push_back({Part::Frame, {}});
            mNamesFrames = true;
        } else if (name == "scan") {
            mPieces.push_back({Part::Scan, {}});
        } else {
            throw ToolError(context + " has an unknown placeholder '{" + name +
                            "}' (known: {camera}, {frame}, {scan})");
        }
        position = close + 1;
    }
}

std::string FileNamePattern::fileName(const std::string& cameraId, std::uint32_t scanId,
                                      std::uint32_t frameSeq) const {
    std::string name;
    for (const Piece& piece : mPieces) {
        switch (piece.part) {
            case Part::Text: name += piece.text; break;
            case Part::Camera: name += safeFileText(cameraId); break;
            case Part::Scan: name += std::to_string(scanId); break;
            case Part::Frame: {
                char digits[16];
                // Six digits are a minimum: 42 gives "000042", 1234567 keeps its seven. The
                // longest 32-bit number has ten, which fits the buffer.
                std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(frameSeq));
                name += digits;
                break;
            }
        }
    }
    return name;
}

}  // namespace OrvaneGrab
