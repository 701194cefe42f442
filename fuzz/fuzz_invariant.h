// A broken fuzz invariant: names the invariant, shows the values that broke it and aborts, so that
// libFuzzer keeps the input as a crash and the replay run fails on it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace OrvaneFuzz {

/// Returns `size` bytes as space-separated hex pairs, at most 256 of them, for a failure message.
inline std::string hexBytes(const void* data, std::size_t size) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t shown = size < 256 ? size : 256;
    std::string text;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i != 0) text += ' ';
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 0x0F];
    }
    if (shown < size) text += " ... (" + std::to_string(size) + " bytes)";
    return text;
}

/// Returns narrow text as hex pairs.
inline std::string hexText(std::string_view text) { return hexBytes(text.data(), text.size()); }

/// Returns UTF-16 units as space-separated four-digit hex numbers, at most 128 of them.
inline std::string hexUnits(std::u16string_view units) {
    std::string text;
    const std::size_t shown = units.size() < 128 ? units.size() : 128;
    char unit[8];
    for (std::size_t i = 0; i < shown; ++i) {
        std::snprintf(unit, sizeof unit, i == 0 ? "%04X" : " %04X", static_cast<unsigned>(units[i]));
        text += unit;
    }
    if (shown < units.size()) text += " ... (" + std::to_string(units.size()) + " units)";
    return text;
}

/// Prints the broken invariant and the details, then aborts; the abort is what makes the fuzzer keep
/// the input, so it must not be an exception that a caller could swallow.
[[noreturn]] inline void failInvariant(std::string_view invariant, std::string_view details = {}) {
    std::fprintf(stderr, "\n*** fuzz invariant broken: %.*s\n", static_cast<int>(invariant.size()),
                 invariant.data());
    if (!details.empty()) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(details.size()), details.data());
    }
    std::fflush(stderr);
    std::abort();
}

}  // namespace OrvaneFuzz
