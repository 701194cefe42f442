// The progress line on standard error: terminal detection, throttling and the line's text.
#include "progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <unistd.h>

namespace OrvaneGrab {
namespace {

constexpr int BarWidth = 30;
// Measured on the elapsedSeconds the caller passes to update(), not on a clock read here.
constexpr double RedrawSeconds = 0.1;

}  // namespace

// The terminal check happens once, here; with mEnabled false update() returns at once, mDrawn
// stays false and finish() writes nothing either.
ProgressBar::ProgressBar(bool wanted, std::uint64_t targetFrames, double durationSeconds)
    : mEnabled(wanted && isatty(STDERR_FILENO) == 1),
      mTargetFrames(targetFrames),
      mDurationSeconds(durationSeconds) {}

ProgressBar::~ProgressBar() { finish(); }

// Works from its arguments alone. When both a duration and a frame target are given, the duration
// decides the bar, the time left and the wording.
std::string ProgressBar::render(std::uint64_t frames, std::uint64_t lost, double elapsedSeconds,
                                std::uint64_t targetFrames, double durationSeconds, int width) {
    // Before any time has passed the rate counts as 0, which avoids a division by zero.
    const double rate = elapsedSeconds > 0.0 ? static_cast<double>(frames) / elapsedSeconds : 0.0;
    char numbers[160];
    if (durationSeconds <= 0.0 && targetFrames == 0) {
        std::snprintf(numbers, sizeof numbers, "%.1f s  %llu frames  %.1f fps  %llu lost  (Ctrl+C stops)",
                      elapsedSeconds, static_cast<unsigned long long>(frames), rate, static_cast<unsigned long long>(lost));
        return numbers;
    }
    double fraction = 0.0;
    double leftSeconds = -1.0;  // unknown until a frame came
    if (durationSeconds > 0.0) {
        fraction = elapsedSeconds / durationSeconds;
        leftSeconds = std::max(0.0, durationSeconds - elapsedSeconds);
    } else {
        // targetFrames cannot be 0 here, because that case without a duration has already returned
        // above.
        fraction = static_cast<double>(frames) / static_cast<double>(targetFrames);
        // The min() keeps the unsigned subtraction from wrapping once more frames came than were
        // asked for. With 50 of 200 frames after 5 s the rate is 10, so the 150 missing ones take
        // 15 s.
        if (rate > 0.0) leftSeconds = static_cast<double>(targetFrames - std::min(frames, targetFrames)) / rate;
    }
    // A run can pass its target; without the limit `width - filled` would turn negative and become
    // a huge string length.
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Adding 0.5 rounds to the nearest cell: a quarter of 30 cells is 7.5 and fills 8, leaving 22
    // dashes.
    const int filled = static_cast<int>(fraction * width + 0.5);
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(width - filled), '-') + "] ";
    char left[32] = "ETA -";
    // Rounded up, so 0.2 s left shows as 1 s and 0 appears only when nothing is left.
    if (leftSeconds >= 0.0) std::snprintf(left, sizeof left, "ETA %.0f s", std::ceil(leftSeconds));
    if (durationSeconds > 0.0) {
        std::snprintf(numbers, sizeof numbers, "%.1f/%.1f s  %llu frames  %.1f fps  %llu lost  %s", elapsedSeconds,
                      durationSeconds, static_cast<unsigned long long>(frames), rate,
                      static_cast<unsigned long long>(lost), left);
    } else {
        std::snprintf(numbers, sizeof numbers, "%llu/%llu frames  %.1f fps  %llu lost  %s",
                      static_cast<unsigned long long>(frames), static_cast<unsigned long long>(targetFrames), rate,
                      static_cast<unsigned long long>(lost), left);
    }
    return line + numbers;
}

void ProgressBar::update(std::uint64_t frames, std::uint64_t lost, double elapsedSeconds) {
    if (!mEnabled) return;
    // The negative start value means nothing was drawn yet, so the first update draws immediately.
    if (mLastDrawSeconds >= 0.0 && elapsedSeconds - mLastDrawSeconds < RedrawSeconds) return;
    mLastDrawSeconds = elapsedSeconds;
    const std::string line = render(frames, lost, elapsedSeconds, mTargetFrames, mDurationSeconds, BarWidth);
    // "\033[K" clears what a longer earlier line left behind.
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    mDrawn = true;
}

void ProgressBar::finish() noexcept {
    // Guards against clearing a line that others have printed since: finish() runs again from the
    // destructor, and the second call finds mDrawn false.
    if (!mDrawn) return;
    mDrawn = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace OrvaneGrab
