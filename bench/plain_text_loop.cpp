// The plain unit-for-byte loops. Kept out of line in a file of their own so that the compiler cannot fold
// them into a bench's loop, exactly as it cannot fold the code-page layer's conversions.
#include "plain_text_loop.h"

namespace OrvaneBench {

std::string narrowPlainly(std::u16string_view text) {
    // Sized and zero-filled first, as toNarrowText sizes its result, so both pay for the same buffer.
    std::string narrow(text.size(), '\0');
    // Through plain pointers: stores through the string's operator[] could alias its own buffer pointer,
    // which keeps the compiler from vectorising, and the loop would no longer be a ceiling.
    char* const out = narrow.data();
    const char16_t* const in = text.data();
    for (std::size_t index = 0; index < text.size(); ++index) out[index] = static_cast<char>(in[index]);
    return narrow;
}

System::String widenPlainly(std::string_view text) {
    return System::String::create(text.size(), [&](char16_t* units) {
        for (std::size_t index = 0; index < text.size(); ++index) {
            units[index] = static_cast<unsigned char>(text[index]);
        }
    });
}

}  // namespace OrvaneBench
