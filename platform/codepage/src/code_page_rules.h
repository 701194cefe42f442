// Owns the Windows code-page rules that iconv cannot tell: which names mean UTF-8, CP932 or the Latin
// code pages with pass-through bytes, and what replaces undecodable bytes; leaves the tables to the builder.
#pragma once

#include <optional>
#include <string_view>

namespace CodePage {

/// The replacement behaviour of one character set, chosen by its iconv name.
class CodePageRules {
public:
    /// Returns the rules for the character set iconv knows as `name` (any of glibc's aliases).
    [[nodiscard]] static CodePageRules forName(std::string_view name) noexcept;

    /// Returns the UTF-16 unit that stands for bytes that cannot be decoded.
    [[nodiscard]] char16_t replacement() const noexcept;

    /// Returns the character Windows gives `byte` when iconv cannot decode a character starting there.
    [[nodiscard]] std::optional<char16_t> supplementFor(unsigned char byte) const noexcept;

private:
    enum class Family { Other, Cp932, WindowsLatin };
    explicit CodePageRules(Family family) noexcept : mFamily(family) {}

    Family mFamily;
};

/// Tells whether `name` is one of iconv's names for UTF-8 (the hand-written codec takes those).
[[nodiscard]] bool isUtf8Name(std::string_view name) noexcept;

}  // namespace CodePage
