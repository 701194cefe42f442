// Owns the name-based Windows rules; the byte tables themselves come from iconv in charset_builder.
#include "code_page_rules.h"

#include <array>
#include <cstddef>

namespace CodePage {

namespace {

/// Compares two ASCII names ignoring letter case, as iconv does.
bool sameName(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        x = (x >= 'a' && x <= 'z') ? static_cast<char>(x - 'a' + 'A') : x;
        y = (y >= 'a' && y <= 'z') ? static_cast<char>(y - 'a' + 'A') : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) noexcept {
    for (const std::string_view candidate : names) {
        if (sameName(name, candidate)) {
            return true;
        }
    }
    return false;
}

// The names glibc's gconv-modules gives these code pages; iconv offers no call that resolves an alias.
constexpr std::array<std::string_view, 6> Cp932Names = {"CP932",   "WINDOWS-31J", "MS932",
                                                        "SJIS-OPEN", "SJIS-WIN",  "CSWINDOWS31J"};
constexpr std::array<std::string_view, 6> WindowsLatinNames = {"CP1252", "WINDOWS-1252", "MS-ANSI",
                                                               "CP1250", "WINDOWS-1250", "MS-EE"};
constexpr std::array<std::string_view, 2> Utf8Names = {"UTF-8", "UTF8"};

/// A byte Windows' CP932 decodes alone where glibc's table has no entry.
struct ByteSupplement {
    unsigned char byte;
    char16_t unit;
};

// Windows' CP932 gives these single bytes characters of their own; glibc leaves them out. The builder
// only uses an entry where iconv rejects the byte, so a glibc that gains them wins.
constexpr std::array<ByteSupplement, 5> Cp932Supplements = {{
    {0x80, u'\u0080'},
    {0xA0, u'\uF8F0'},
    {0xFD, u'\uF8F1'},
    {0xFE, u'\uF8F2'},
    {0xFF, u'\uF8F3'},
}};

}  // namespace

CodePageRules CodePageRules::forName(std::string_view name) noexcept {
    if (isOneOf(name, Cp932Names)) {
        return CodePageRules(Family::Cp932);
    }
    if (isOneOf(name, WindowsLatinNames)) {
        return CodePageRules(Family::WindowsLatin);
    }
    return CodePageRules(Family::Other);
}

char16_t CodePageRules::replacement() const noexcept {
    return mFamily == Family::Cp932 ? u'\u30FB' : u'\uFFFD';
}

std::optional<char16_t> CodePageRules::supplementFor(unsigned char byte) const noexcept {
    switch (mFamily) {
    case Family::WindowsLatin:
        // Windows passes the bytes these code pages leave undefined through as C1 controls.
        return static_cast<char16_t>(byte);
    case Family::Cp932:
        for (const ByteSupplement& supplement : Cp932Supplements) {
            if (supplement.byte == byte) {
                return supplement.unit;
            }
        }
        return std::nullopt;
    case Family::Other:
        break;
    }
    return std::nullopt;
}

bool isUtf8Name(std::string_view name) noexcept { return isOneOf(name, Utf8Names); }

}  // namespace CodePage
