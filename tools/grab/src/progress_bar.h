// The progress line on standard error while the tool grabs; what is counted belongs to the caller.
#pragma once

#include <cstdint>
#include <string>

namespace OrvaneGrab {

/// A one-line progress bar with frames per second, lost frames and the time left, redrawn in place at most ten times a second and only
/// when standard error is a terminal (so logs and pipes stay clean). Either a frame target or a duration
/// fills the bar. Use from one thread.
class ProgressBar {
public:
    /// Draws nothing unless `wanted` and standard error is a terminal. `targetFrames` (0 = none) or
    /// `durationSeconds` (0 = none) is the whole bar.
    ProgressBar(bool wanted, std::uint64_t targetFrames, double durationSeconds);
    /// Clears the line as `finish()` does.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    /// Redraws with `frames` received and `lost` lost after `elapsedSeconds`, unless it drew less than
    /// 0.1 s ago.
    void update(std::uint64_t frames, std::uint64_t lost, double elapsedSeconds);
    /// Tells whether the bar is drawn (wanted, on a terminal): its caller then updates it often enough.
    [[nodiscard]] bool drawn() const noexcept { return mEnabled; }
    /// Clears the line, so the summary starts on a clean one. Later calls do nothing.
    void finish() noexcept;

    /// Returns the text of the line for the given state (without the carriage return), `width` bar cells;
    /// without a target or a duration, no bar and "Ctrl+C stops".
    [[nodiscard]] static std::string render(std::uint64_t frames, std::uint64_t lost, double elapsedSeconds,
                                            std::uint64_t targetFrames, double durationSeconds, int width);

private:
    bool mEnabled;
    bool mDrawn = false;
    std::uint64_t mTargetFrames;
    double mDurationSeconds;
    double mLastDrawSeconds = -1.0;
};

}  // namespace OrvaneGrab
