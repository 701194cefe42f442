// Owns the in-memory form of a character set: its kind, replacement character and the tables derived
// from iconv; leaves deriving them to charset_builder and using them to the codecs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace CodePage {

/// How conversions in a character set are carried out.
enum class CharsetKind : std::uint8_t {
    Unavailable,  ///< iconv cannot open it, or it is not a plain byte code; every call fails.
    Utf8,         ///< Hand-written UTF-8 codec.
    SingleByte,   ///< Every byte is one character: two tables, no iconv at conversion time.
    DoubleByte,   ///< Characters of one or two bytes: encode and decode tables, no iconv at conversion time.
    MultiByte,    ///< Encode table for the BMP, iconv for decoding and for supplementary characters.
};

/// The `pairToUnit` entry of a lead and trail byte that do not make a character together (a lone low
/// surrogate, which iconv never answers for a whole character).
inline constexpr char16_t NoPair = u'\xDFFF';

/// The longest narrow sequence an encode-table entry holds (GB18030 needs four bytes for the BMP).
inline constexpr std::size_t MaxTableSequence = 4;

/// The bytes of one UTF-16 unit in a multi-byte character set; length 0 means it has no exact mapping.
struct NarrowSequence {
    std::uint8_t length = 0;
    std::array<char, MaxTableSequence> bytes{};
};

/// Everything the codecs read, filled once by the builder and read-only afterwards.
struct CharsetTables {
    CharsetKind kind = CharsetKind::Unavailable;
    /// Bytes 0x00-0x7F decode alone to U+0000-U+007F and those units encode back to them (checked
    /// against iconv), so runs of ASCII skip the tables.
    bool asciiCompatible = false;
    /// The unit that stands for undecodable bytes (U+30FB in CP932, U+FFFD elsewhere).
    char16_t replacement = u'\uFFFD';
    /// The bytes of the default character `?` in this character set.
    NarrowSequence defaultSequence;
    /// Single- and double-byte: the unit each byte decodes to on its own (supplements and replacement
    /// already applied; for a lead byte, what it becomes when no trail byte completes it).
    std::array<char16_t, 256> byteToUnit{};
    /// Single-byte: the byte each UTF-16 unit encodes to (the default byte where none is exact).
    std::vector<unsigned char> unitToByte;
    /// Multi-byte: the exact sequence of each BMP unit, supplements included.
    std::vector<NarrowSequence> unitToSequence;
    /// Double-byte: the bytes of every UTF-16 unit as one value, first | second << 8, with second 0 for
    /// a unit of one byte (the default character where none is exact, so surrogates too). No pair ends
    /// in byte 0, so the second byte tells the length.
    std::vector<std::uint16_t> unitToDoubleByte;
    /// Double-byte: 1 for each byte that leads a pair with some trail byte.
    std::array<std::uint8_t, 256> leadBytes{};
    /// Double-byte: the lead bytes as at most two ranges of bytes, first and last of each (the second a
    /// repeat of the first where one covers them), when `leadRangesExact`; block decoding finds the lead
    /// bytes of sixteen bytes at once by them.
    std::array<std::uint8_t, 4> leadRanges{};
    bool leadRangesExact = false;
    /// Double-byte: the unit of every two bytes, indexed first | second << 8: for a lead byte the unit it
    /// makes with the second (NoPair where they make none), for any other byte its own unit whatever
    /// follows, so that one look-up decodes the character at any boundary.
    std::vector<char16_t> pairToUnit;
    /// Double-byte: for each byte from 0x80 up (index byte - 0x80), the first and last trail byte of
    /// two runs of bytes that each pair with it or with no lead byte at all (first above last where
    /// there is none), in four rows of 128: first of the first run, its last, first of the second, its
    /// last. With `trailSet`, the bytes that pair with some lead byte as at most two ranges like
    /// `leadRanges`, a byte in both pairs for sure. Only where `trailRangesUsable`: every lead byte is
    /// from 0x80 up but 0xFF (so that a four-byte read of a pair's entry stays inside `pairToUnit`) and
    /// the trail bytes fit two ranges. Checks 64 pairs at once before any look-up.
    std::array<std::uint8_t, 512> trailRanges{};
    std::array<std::uint8_t, 4> trailSet{};
    bool trailRangesUsable = false;
    /// Multi-byte: the unit a byte stands for when decoding fails at it (0 where the replacement goes).
    std::array<char16_t, 256> byteSupplement{};
    /// Multi-byte: the longest exact sequence seen, so decoding knows how far a character can reach.
    std::size_t maxSequence = 1;
};

/// A character set as the registry hands it out: its name and its read-only tables.
class Charset {
public:
    /// Makes a character set called `name` from tables the builder derived.
    Charset(std::string name, CharsetTables tables) noexcept
        : mName(std::move(name)), mTables(std::move(tables)), mSplitsAfterAscii(allowsAsciiSplit(mTables)) {}

    /// Returns the name the character set was made with (also what iconv_open gets).
    [[nodiscard]] const std::string& name() const noexcept { return mName; }

    /// Returns the tables and flags the codecs work from.
    [[nodiscard]] const CharsetTables& tables() const noexcept { return mTables; }

    /// Tells whether conversions may be split after a run of ASCII: the table-driven kinds, which keep no
    /// state, where ASCII stands for itself (iconv-driven decoding might keep state). Settled once here,
    /// so that the short-text entries test one flag.
    [[nodiscard]] bool splitsAfterAscii() const noexcept { return mSplitsAfterAscii; }

private:
    static bool allowsAsciiSplit(const CharsetTables& tables) noexcept {
        return tables.asciiCompatible &&
               (tables.kind == CharsetKind::Utf8 || tables.kind == CharsetKind::SingleByte ||
                tables.kind == CharsetKind::DoubleByte);
    }

    const std::string mName;
    const CharsetTables mTables;
    const bool mSplitsAfterAscii;
};

}  // namespace CodePage
