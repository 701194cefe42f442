// The acquisition state's transitions, its part of the settings document and the frame timeout's rule.
#include "acquisition_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace OrvaneCameras {

// Keeps an acquisition's phase and reason as one pair under a lock, writes them into a settings
// document with counts supplied by the caller, and works out how long a stream may stay without
// frames. The class does not check which phase follows which: the last call to set wins. The
// timeout functions are separate and hold no state: readFrameTimeout admits a setting, and
// frameTimeoutOf turns that setting, or the camera's rates, into a duration.
const char* phaseName(AcquisitionPhase phase) noexcept {
    switch (phase) {
        case AcquisitionPhase::Idle: return "idle";
        case AcquisitionPhase::Grabbing: return "grabbing";
        case AcquisitionPhase::Ended: return "ended";
        case AcquisitionPhase::DeviceLost: return "deviceLost";
        case AcquisitionPhase::Silent: return "silent";
        case AcquisitionPhase::Failed: return "failed";
    }
    return "idle";
}

void AcquisitionState::begin() { set(AcquisitionPhase::Grabbing, std::string()); }

void AcquisitionState::set(AcquisitionPhase phase, std::string reason) {
    const std::lock_guard<std::mutex> lock(mMutex);
    mPhase = phase;
    mReason = std::move(reason);
}

AcquisitionPhase AcquisitionState::phase() const {
    const std::lock_guard<std::mutex> lock(mMutex);
    return mPhase;
}

void AcquisitionState::describeInto(Json::Value& document, std::uint64_t frames, std::uint64_t missing,
                                    std::chrono::milliseconds frameTimeout) const {
    Json::Value& acquisition = document["acquisition"];
    {
        // One lock covers both reads, so the document never pairs a new phase with the previous
        // reason.
        const std::lock_guard<std::mutex> lock(mMutex);
        acquisition["state"] = phaseName(mPhase);
        acquisition["reason"] = mReason;
    }
    acquisition["frames"] = static_cast<Json::UInt64>(frames);
    acquisition["missing"] = static_cast<Json::UInt64>(missing);
    acquisition["frameTimeout"] = static_cast<Json::Int64>(frameTimeout.count());
}

std::chrono::milliseconds frameTimeoutOf(std::int64_t setting, OrvaneIF::RunMode mode, double frameRate,
                                         double exposureUs) noexcept {
    if (setting > 0) return std::chrono::milliseconds(setting);
    if (mode != OrvaneIF::RunMode::CONTINUOUS) return std::chrono::milliseconds(0);
    double intervalMs = 0;
    if (frameRate > 0 && std::isfinite(frameRate)) intervalMs = 1000.0 / frameRate;
    // The slower limit wins: 5 frames per second gives 200 ms, an exposure of 300000 µs gives 300
    // ms, so 300 is kept and the timeout becomes 3000 ms.
    if (exposureUs > 0 && std::isfinite(exposureUs)) intervalMs = std::max(intervalMs, exposureUs / 1000.0);
    if (!(intervalMs > 0)) return ShortestDerivedFrameTimeout;
    const double derived = std::ceil(intervalMs * FrameIntervalsBeforeSilence);
    // Compared as a double before the cast, because a tiny frame rate can make the interval huge
    // or infinite, and converting that to an integer would be undefined.
    if (derived >= static_cast<double>(LongestFrameTimeoutMs)) return std::chrono::milliseconds(LongestFrameTimeoutMs);
    // At 30 frames per second ten intervals round up to 334 ms, which is raised to 1000.
    return std::max(ShortestDerivedFrameTimeout, std::chrono::milliseconds(static_cast<std::int64_t>(derived)));
}

bool readFrameTimeout(const Json::Value& value, std::int64_t& ms) noexcept {
    // JsonCpp counts 1500.0 as integral but not 1500.5. The range test must come before asInt64,
    // which throws on a value that does not fit, and a throw here would end the program. On
    // refusal `ms` keeps its old value.
    if (!value.isIntegral() || !value.isInt64()) return false;
    const std::int64_t number = value.asInt64();
    if (number < 0 || number > LongestFrameTimeoutMs) return false;
    ms = number;
    return true;
}

}  // namespace OrvaneCameras
