// Test helpers for the code-page layer: whole-string conversions that also check measure against
// convert, readable dumps for failure messages, and seeded random texts.
#pragma once

#include <orvane/codepage/code_page.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace CodePageTest {

/// Returns `text` as hex bytes ("41 81 FF"), for failure messages.
inline std::string dumpBytes(std::string_view text) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!out.empty()) {
            out += ' ';
        }
        out += Digits[byte >> 4];
        out += Digits[byte & 0xF];
    }
    return out;
}

/// Returns `text` as hex UTF-16 units ("0041 D800"), for failure messages.
inline std::string dumpUnits(std::u16string_view text) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char16_t unit : text) {
        if (!out.empty()) {
            out += ' ';
        }
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += Digits[(unit >> shift) & 0xF];
        }
    }
    return out;
}

/// Converts `text` to narrow through the public API, measuring first; fails the test if the measure
/// and the conversion disagree. Returns nullopt when a call does not answer Ok.
inline std::optional<std::string> narrowOf(const CodePage::Charset& charset, std::u16string_view text) {
    const CodePage::Result measured = CodePage::measureNarrow(charset, text);
    if (measured.status != CodePage::Status::Ok) {
        return std::nullopt;
    }
    std::string out(measured.count, '\0');
    const CodePage::Result converted = CodePage::toNarrow(charset, text, out.data(), out.size());
    EXPECT_EQ(converted.status, CodePage::Status::Ok) << dumpUnits(text);
    EXPECT_EQ(converted.count, measured.count) << dumpUnits(text);
    return out;
}

/// Converts `text` to UTF-16 through the public API, measuring first; fails the test if the measure
/// and the conversion disagree. Returns nullopt when a call does not answer Ok.
inline std::optional<std::u16string> wideOf(const CodePage::Charset& charset, std::string_view text) {
    const CodePage::Result measured = CodePage::measureWide(charset, text);
    if (measured.status != CodePage::Status::Ok) {
        return std::nullopt;
    }
    std::u16string out(measured.count, u'\0');
    const CodePage::Result converted = CodePage::toWide(charset, text, out.data(), out.size());
    EXPECT_EQ(converted.status, CodePage::Status::Ok) << dumpBytes(text);
    EXPECT_EQ(converted.count, measured.count) << dumpBytes(text);
    return out;
}

/// Makes random UTF-16 texts that mix ASCII runs, Latin, CJK, the CP932 extras, supplementary
/// characters and unpaired surrogates.
class RandomWideText {
public:
    explicit RandomWideText(std::uint32_t seed) : mEngine(seed) {}

    std::u16string next() {
        std::u16string text;
        const int pieces = pick(0, 12);
        for (int piece = 0; piece < pieces; ++piece) {
            switch (pick(0, 9)) {
            case 0:  // a run long enough for the wide ASCII steps
                for (int n = pick(1, 40); n > 0; --n) {
                    text += static_cast<char16_t>(pick(0x00, 0x7F));
                }
                break;
            case 1:
                text += static_cast<char16_t>(pick(0x80, 0x24F));
                break;
            case 2:
                text += static_cast<char16_t>(pick(0x3000, 0x30FF));
                break;
            case 3:
                text += static_cast<char16_t>(pick(0x4E00, 0x9FFF));
                break;
            case 4:
                text += static_cast<char16_t>(pick(0xFF61, 0xFF9F));
                break;
            case 5: {
                constexpr char16_t Notable[] = {0x0080, 0x00A5, 0x203E, 0xF8F0, 0xF8F1, 0xF8F2,
                                                 0xF8F3, 0xFFFD, 0x30FB, 0x0081, 0x008D, 0x20AC};
                text += Notable[pick(0, static_cast<int>(std::size(Notable)) - 1)];
                break;
            }
            case 6: {
                const std::uint32_t offset = static_cast<std::uint32_t>(pick(0, 0xFFFFF));
                text += static_cast<char16_t>(0xD800 + (offset >> 10));
                text += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
                break;
            }
            case 7:
                text += static_cast<char16_t>(pick(0xD800, 0xDFFF));
                break;
            default:
                text += static_cast<char16_t>(pick(0x0000, 0xFFFF));
                break;
            }
        }
        return text;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(mEngine); }

    std::mt19937 mEngine;
};

/// Makes random byte strings that mix ASCII runs, arbitrary bytes, UTF-8 sequences (whole and cut)
/// and CP932 double bytes.
class RandomNarrowText {
public:
    explicit RandomNarrowText(std::uint32_t seed) : mEngine(seed) {}

    std::string next() {
        std::string text;
        const int pieces = pick(0, 12);
        for (int piece = 0; piece < pieces; ++piece) {
            switch (pick(0, 5)) {
            case 0:
                for (int n = pick(1, 40); n > 0; --n) {
                    text += static_cast<char>(pick(0x00, 0x7F));
                }
                break;
            case 1:
                for (int n = pick(1, 4); n > 0; --n) {
                    text += static_cast<char>(pick(0x00, 0xFF));
                }
                break;
            case 2: {
                const int lead = pick(0, 1) == 0 ? pick(0x81, 0x9F) : pick(0xE0, 0xFC);
                text += static_cast<char>(lead);
                text += static_cast<char>(pick(0x40, 0xFC));
                break;
            }
            case 3: {
                const int lead = pick(0xC0, 0xF7);
                text += static_cast<char>(lead);
                const int tail = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
                for (int n = pick(0, tail); n > 0; --n) {
                    text += static_cast<char>(pick(0x80, 0xBF));
                }
                break;
            }
            case 4:
                text += static_cast<char>(pick(0x80, 0xBF));
                break;
            default:
                text += static_cast<char>(pick(0xA0, 0xDF));
                break;
            }
        }
        return text;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(mEngine); }

    std::mt19937 mEngine;
};

/// Returns a test name for a character-set parameter ("ANSI_X3.4-1968" becomes "ANSI_X3_4_1968").
inline std::string charsetTestName(const testing::TestParamInfo<const char*>& info) {
    std::string name;
    for (const char* c = info.param; *c != '\0'; ++c) {
        const bool alphanumeric =
            (*c >= '0' && *c <= '9') || (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z');
        name += alphanumeric ? *c : '_';
    }
    return name;
}

/// The character sets every table-driven test runs over: UTF-8, the C locale's ASCII, CP1252, CP932.
inline constexpr const char* CoreCharsets[] = {"UTF-8", "ANSI_X3.4-1968", "CP1252", "CP932"};

}  // namespace CodePageTest
