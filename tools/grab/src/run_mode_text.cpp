// The run modes as the tool's user writes them, and back.
#include "run_mode_text.h"

#include <cctype>

namespace OrvaneGrab {

std::string runModeName(OrvaneIFCli::RunMode mode) {
    switch (mode) {
        case OrvaneIFCli::RunMode::CONTINUOUS: return "continuous";
        case OrvaneIFCli::RunMode::SW_TRIGGER: return "software";
        case OrvaneIFCli::RunMode::HW_TRIGGER: return "hardware";
    }
    // Reached by a value cast from a number outside the enumerators. parseRunMode rejects this
    // word, so such a value does not survive a round trip.
    return "unknown";
}

std::optional<OrvaneIFCli::RunMode> parseRunMode(const std::string& word) {
    std::string lower = word;
    // std::tolower is undefined for most negative arguments, which a signed char gives for bytes
    // above 127, hence the inner cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "continuous") return OrvaneIFCli::RunMode::CONTINUOUS;
    if (lower == "software" || lower == "sw_trigger") return OrvaneIFCli::RunMode::SW_TRIGGER;
    if (lower == "hardware" || lower == "hw_trigger") return OrvaneIFCli::RunMode::HW_TRIGGER;
    return std::nullopt;
}

}  // namespace OrvaneGrab
