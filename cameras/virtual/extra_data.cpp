// The extra-data line and the JSON quoting of a camera id.
#include "extra_data.h"

#include <charconv>

namespace OrvaneCameras {
namespace {

// Builds one JSON line per frame from a part fixed for the scan and a part that changes. begin
// escapes the camera id once and stores the text up to the frame number; write copies that prefix
// and appends the numbers and the trigger name, so begin has to come before the first write.
template <typename Number>
void appendNumber(std::string& text, Number number) {
    // The longest 64-bit number, -9223372036854775808, takes 20 characters.
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
    // to_chars adds no terminating zero, so the end pointer sets the length.
    text.append(digits, end.ptr);
}

const char* triggerName(TriggerKind trigger) noexcept {
    switch (trigger) {
        case TriggerKind::Continuous: return "continuous";
        case TriggerKind::Software: return "software";
        case TriggerKind::Hardware: return "hardware";
        case TriggerKind::Image: return "image";
    }
    return "continuous";
}

}  // namespace

std::string quoteJson(const std::string& text) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (character == '"' || character == '\\') {
            quoted += '\\';
            quoted += character;
        } else if (byte < 0x20U) {
            quoted += "\\u00";
            quoted += Hex[byte >> 4U];
            quoted += Hex[byte & 0xFU];
        } else {
            quoted += character;
        }
    }
    quoted += '"';
    return quoted;
}

void ExtraDataWriter::begin(const std::string& cameraId, std::uint32_t scanId) {
    mPrefix = "{\"camera\":" + quoteJson(cameraId) + ",\"scan\":";
    appendNumber(mPrefix, scanId);
    mPrefix += ",\"frame\":";
    // Room for the longest numbers, so that the frames themselves never grow the buffer.
    mText.reserve(mPrefix.size() + 128);
}

const std::string& ExtraDataWriter::write(std::uint32_t frameSeq, std::int64_t timestampNs, std::int32_t exposure,
                                          std::int32_t gain, TriggerKind trigger) {
    // At most 111 characters follow the prefix, within the 128 that begin reserves.
    mText.assign(mPrefix);
    appendNumber(mText, frameSeq);
    mText += ",\"timestampNs\":";
    appendNumber(mText, timestampNs);
    mText += ",\"exposure\":";
    appendNumber(mText, exposure);
    mText += ",\"gain\":";
    appendNumber(mText, gain);
    mText += ",\"trigger\":\"";
    mText += triggerName(trigger);
    mText += "\"}";
    return mText;
}

}  // namespace OrvaneCameras
