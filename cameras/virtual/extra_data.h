// The extra-data text of every frame: one line of JSON built into a reused buffer. What the numbers are
// (the frame, the clock, the settings) is the camera's to say.
#pragma once

#include <cstdint>
#include <string>

namespace OrvaneCameras {

/// Names what made a frame, as the extra data's `trigger` tells it.
enum class TriggerKind { Continuous, Software, Hardware, Image };

/// Builds the extra data of one acquisition's frames; after the first frames it no longer allocates.
/// Used by one thread (the camera's acquisition thread).
class ExtraDataWriter {
public:
    /// Starts the frames of scan `scanId` from camera `cameraId` (JSON-escaped into the text).
    void begin(const std::string& cameraId, std::uint32_t scanId);

    /// Returns the text of one frame, valid until the next call.
    const std::string& write(std::uint32_t frameSeq, std::int64_t timestampNs, std::int32_t exposure,
                             std::int32_t gain, TriggerKind trigger);

private:
    std::string mPrefix;
    std::string mText;
};

/// Returns `text` as a JSON string literal, quotes included.
[[nodiscard]] std::string quoteJson(const std::string& text);

}  // namespace OrvaneCameras
