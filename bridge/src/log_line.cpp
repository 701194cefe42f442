// Writing control characters out in the bridge's log lines.
#include "log_line.h"

namespace OrvaneIFCli {

void appendLogText(std::string& line, std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    for (const char character : text) {
        // Through unsigned char, because a signed char holding 0xE9 would be negative, count as
        // below 0x20 and be written out; bytes from 0x80 up are copied instead.
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x20 && byte != 0x7F) {
            line.push_back(character);
        } else if (character == '\n') {
            line.append("\\n");
        } else if (character == '\r') {
            line.append("\\r");
        } else if (character == '\t') {
            line.append("\\t");
        } else {
            line.append("\\x");
            // High four bits first: 0x1B gives 1, then b.
            line.push_back(Hex[byte >> 4U]);
            line.push_back(Hex[byte & 0x0FU]);
        }
    }
}

}  // namespace OrvaneIFCli
