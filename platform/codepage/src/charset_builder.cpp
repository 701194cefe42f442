// Owns deriving a character set's tables from iconv: every mapping is iconv's own answer, checked by
// decoding back; leaves the name-based Windows rules to code_page_rules.
#include "charset_builder.h"

#include "code_page_rules.h"
#include "iconv_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace CodePage {

namespace {

enum class ByteClass : std::uint8_t {
    Character,   ///< Decodes alone to exactly one BMP unit.
    Invalid,     ///< iconv rejects it (EILSEQ).
    Incomplete,  ///< iconv waits for more bytes (EINVAL): a lead byte.
    Other,       ///< Anything else: several units, a surrogate pair, nothing at all.
};

struct ByteAnswer {
    ByteClass byteClass = ByteClass::Other;
    char16_t unit = 0;
};

/// The bytes iconv gives for a few UTF-16 units, with how many of them only the closing reset wrote.
struct EncodeAnswer {
    bool ok = false;
    std::size_t length = 0;
    std::size_t resetLength = 0;
    char bytes[32] = {};
};

/// A decoder and an encoder for one character set, each used for one complete piece at a time.
class CharsetProbe {
public:
    explicit CharsetProbe(const std::string& name) noexcept
        : mDecoder(NativeUtf16, name.c_str()), mEncoder(name.c_str(), NativeUtf16) {}

    [[nodiscard]] bool isOpen() const noexcept { return mDecoder.isOpen() && mEncoder.isOpen(); }

    [[nodiscard]] ByteAnswer decodeByte(unsigned char byte) noexcept {
        const char in = static_cast<char>(byte);
        return decodePiece(&in, 1);
    }

    /// Classifies what `bytes` alone decode to from the initial state, as the reference path asks.
    [[nodiscard]] ByteAnswer decodePiece(const char* bytes, std::size_t length) noexcept {
        char16_t units[8];
        const PieceOutcome outcome = mDecoder.convertPiece(bytes, length, units, sizeof units);
        ByteAnswer answer;
        if (outcome.error == EILSEQ) {
            answer.byteClass = ByteClass::Invalid;
        } else if (outcome.error == EINVAL) {
            answer.byteClass = ByteClass::Incomplete;
        } else if (outcome.error == 0 && outcome.written == sizeof(char16_t) &&
                   !isSurrogate(units[0])) {
            answer.byteClass = ByteClass::Character;
            answer.unit = units[0];
        }
        return answer;
    }

    [[nodiscard]] EncodeAnswer encode(const char16_t* units, std::size_t count) noexcept {
        EncodeAnswer answer;
        const PieceOutcome outcome =
            mEncoder.convertPiece(units, count * sizeof(char16_t), answer.bytes, sizeof answer.bytes);
        answer.ok = outcome.error == 0;
        answer.length = outcome.written;
        answer.resetLength = outcome.resetWritten;
        return answer;
    }

    /// Tells whether `bytes` decode, from the initial state, to exactly the one unit `unit`.
    [[nodiscard]] bool decodesTo(const char* bytes, std::size_t length, char16_t unit) noexcept {
        char16_t units[8];
        const PieceOutcome outcome = mDecoder.convertPiece(bytes, length, units, sizeof units);
        return outcome.error == 0 && outcome.written == sizeof(char16_t) && units[0] == unit;
    }

private:
    static bool isSurrogate(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDFFF; }

    IconvDescriptor mDecoder;
    IconvDescriptor mEncoder;
};

constexpr std::size_t UnitCount = 0x10000;

bool isSurrogateUnit(std::size_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDFFF; }

std::unique_ptr<Charset> unavailable(std::string name) {
    return std::make_unique<Charset>(std::move(name), CharsetTables{});
}

NarrowSequence singleByteSequence(unsigned char byte) noexcept {
    NarrowSequence sequence;
    sequence.length = 1;
    sequence.bytes[0] = static_cast<char>(byte);
    return sequence;
}

/// Fills the two single-byte tables: a unit maps to a byte only if iconv encodes it to that byte and
/// the byte decodes to it, so replacement characters never map back.
void buildSingleByte(CharsetProbe& probe, const CodePageRules& rules,
                     const std::array<ByteAnswer, 256>& bytes, CharsetTables& tables) {
    std::vector<bool> exact(UnitCount, false);
    tables.unitToByte.assign(UnitCount, 0);
    for (std::size_t b = 0; b < bytes.size(); ++b) {
        const ByteAnswer& answer = bytes[b];
        if (answer.byteClass == ByteClass::Character) {
            tables.byteToUnit[b] = answer.unit;
            const EncodeAnswer encoded = probe.encode(&answer.unit, 1);
            if (encoded.ok && encoded.length == 1 &&
                static_cast<unsigned char>(encoded.bytes[0]) == b) {
                tables.unitToByte[answer.unit] = static_cast<unsigned char>(b);
                exact[answer.unit] = true;
            }
        } else {
            tables.byteToUnit[b] = rules.supplementFor(static_cast<unsigned char>(b))
                                       .value_or(tables.replacement);
        }
    }
    // Supplements go in after every exact mapping, so they only fill units iconv leaves without one.
    for (std::size_t b = 0; b < bytes.size(); ++b) {
        const auto supplement = rules.supplementFor(static_cast<unsigned char>(b));
        if (bytes[b].byteClass == ByteClass::Invalid && supplement && !exact[*supplement]) {
            tables.unitToByte[*supplement] = static_cast<unsigned char>(b);
            exact[*supplement] = true;
        }
    }
    const unsigned char defaultByte = exact[u'?'] ? tables.unitToByte[u'?'] : '?';
    tables.defaultSequence = singleByteSequence(defaultByte);
    for (std::size_t unit = 0; unit < UnitCount; ++unit) {
        if (!exact[unit]) {
            tables.unitToByte[unit] = defaultByte;
        }
    }
    bool ascii = true;
    for (std::size_t b = 0; b < 0x80; ++b) {
        ascii = ascii && bytes[b].byteClass == ByteClass::Character && bytes[b].unit == b &&
                exact[b] && tables.unitToByte[b] == b;
    }
    tables.asciiCompatible = ascii;
    tables.kind = CharsetKind::SingleByte;
}

/// Fills the multi-byte encode table from iconv, unit by unit. Returns false for an encoding that is
/// not a plain byte code (shift states, byte-order marks, joined characters, sequences too long for
/// the table).
bool buildMultiByte(CharsetProbe& probe, const CodePageRules& rules,
                    const std::array<ByteAnswer, 256>& bytes, CharsetTables& tables) {
    tables.unitToSequence.assign(UnitCount, NarrowSequence{});
    std::size_t maxSequence = 1;
    for (std::size_t u = 0; u < UnitCount; ++u) {
        if (isSurrogateUnit(u)) {
            continue;
        }
        const char16_t unit = static_cast<char16_t>(u);
        const EncodeAnswer encoded = probe.encode(&unit, 1);
        if (!encoded.ok || encoded.length == 0) {
            continue;
        }
        // A reset that writes after the character itself is a shift back to the initial state
        // (ISO-2022, UTF-7, EBCDIC SO/SI); an encoder that merely held the character back for a
        // possible combining mark writes all of it at the reset, which is fine.
        if (encoded.resetLength != 0 && encoded.resetLength != encoded.length) {
            return false;
        }
        if (!probe.decodesTo(encoded.bytes, encoded.length, unit)) {
            continue;
        }
        // A character whose first byte is a character of its own means the decoder joins characters
        // (TSCII), which iconv runs and character-at-a-time decoding would then disagree about.
        if (encoded.length > 1 &&
            bytes[static_cast<unsigned char>(encoded.bytes[0])].byteClass == ByteClass::Character) {
            return false;
        }
        if (encoded.length > MaxTableSequence) {
            return false;
        }
        NarrowSequence& sequence = tables.unitToSequence[u];
        sequence.length = static_cast<std::uint8_t>(encoded.length);
        std::memcpy(sequence.bytes.data(), encoded.bytes, encoded.length);
        maxSequence = std::max(maxSequence, encoded.length);
    }

    // Two characters in one call must give the bytes of each in turn; a byte-order mark or a state
    // carried between characters breaks that.
    const auto firstExact =
        std::find_if(tables.unitToSequence.begin(), tables.unitToSequence.end(),
                     [](const NarrowSequence& sequence) { return sequence.length != 0; });
    if (firstExact == tables.unitToSequence.end()) {
        return false;
    }
    const std::size_t probeIndex =
        tables.unitToSequence[u'A'].length != 0
            ? std::size_t{u'A'}
            : static_cast<std::size_t>(firstExact - tables.unitToSequence.begin());
    const char16_t pair[2] = {static_cast<char16_t>(probeIndex), static_cast<char16_t>(probeIndex)};
    const EncodeAnswer twice = probe.encode(pair, 2);
    const NarrowSequence& once = tables.unitToSequence[probeIndex];
    if (!twice.ok || twice.length != 2u * once.length ||
        std::memcmp(twice.bytes, once.bytes.data(), once.length) != 0 ||
        std::memcmp(twice.bytes + once.length, once.bytes.data(), once.length) != 0) {
        return false;
    }

    for (std::size_t b = 0; b < bytes.size(); ++b) {
        const auto supplement = rules.supplementFor(static_cast<unsigned char>(b));
        if (!supplement) {
            continue;
        }
        tables.byteSupplement[b] = *supplement;
        if (bytes[b].byteClass == ByteClass::Invalid &&
            tables.unitToSequence[*supplement].length == 0) {
            tables.unitToSequence[*supplement] = singleByteSequence(static_cast<unsigned char>(b));
        }
    }

    const NarrowSequence& question = tables.unitToSequence[u'?'];
    tables.defaultSequence = question.length != 0 ? question : singleByteSequence('?');
    bool ascii = true;
    for (std::size_t b = 0; b < 0x80; ++b) {
        const NarrowSequence& sequence = tables.unitToSequence[b];
        ascii = ascii && bytes[b].byteClass == ByteClass::Character && bytes[b].unit == b &&
                sequence.length == 1 && static_cast<unsigned char>(sequence.bytes[0]) == b;
    }
    tables.asciiCompatible = ascii;
    tables.maxSequence = maxSequence;
    tables.kind = CharsetKind::MultiByte;
    return true;
}

/// Finds the lead bytes as at most two ranges, first and last byte of each. Returns false when they need
/// more, or there are none.
bool leadRangesOf(const std::array<std::uint8_t, 256>& leadBytes, std::array<std::uint8_t, 4>& ranges) noexcept {
    std::size_t found = 0;
    for (std::size_t b = 0; b < leadBytes.size();) {
        if (leadBytes[b] == 0) {
            ++b;
            continue;
        }
        std::size_t last = b;
        while (last + 1 < leadBytes.size() && leadBytes[last + 1] != 0) {
            ++last;
        }
        if (found == 2) {
            return false;
        }
        ranges[2 * found] = static_cast<std::uint8_t>(b);
        ranges[2 * found + 1] = static_cast<std::uint8_t>(last);
        ++found;
        b = last + 1;
    }
    if (found == 1) {
        ranges[2] = ranges[0];
        ranges[3] = ranges[1];
    }
    return found != 0;
}

/// Fills `tables.trailRanges` with the two longest runs of bytes that pair with each lead byte or with
/// none, each starting and ending with one that pairs with it, and `tables.trailSet` with the bytes that
/// pair with some lead.
void buildTrailRanges(CharsetTables& tables) noexcept {
    std::array<std::uint8_t, 256> trailBytes{};
    for (std::size_t index = 0; index < UnitCount; ++index) {
        if (tables.leadBytes[index >> 8] != 0 && tables.pairToUnit[index] != NoPair) {
            trailBytes[index & 0xFF] = 1;
        }
    }
    tables.trailRangesUsable = leadRangesOf(trailBytes, tables.trailSet);
    for (std::size_t lead = 0; lead < 0x80; ++lead) {
        tables.trailRangesUsable = tables.trailRangesUsable && tables.leadBytes[lead] == 0;
    }
    tables.trailRangesUsable = tables.trailRangesUsable && tables.leadBytes[0xFF] == 0;
    for (std::size_t b = 0x80; b < 0x100; ++b) {
        const auto pairs = [&](std::size_t trail) { return tables.pairToUnit[b << 8 | trail] != NoPair; };
        const auto spans = [&](std::size_t trail) { return pairs(trail) || trailBytes[trail] == 0; };
        // Runs as first and last byte, the longest first; empty ones as 1 and 0.
        std::size_t runs[2][2] = {{1, 0}, {1, 0}};
        const auto length = [](const std::size_t* run) { return run[0] > run[1] ? 0 : run[1] - run[0] + 1; };
        for (std::size_t trail = 0; trail < 0x100 && tables.leadBytes[b] != 0;) {
            if (!pairs(trail)) {
                ++trail;
                continue;
            }
            std::size_t end = trail;
            while (end + 1 < 0x100 && spans(end + 1)) {
                ++end;
            }
            std::size_t last = end;
            while (!pairs(last)) {
                --last;
            }
            const std::size_t found[2] = {trail, last};
            if (length(found) > length(runs[0])) {
                runs[1][0] = runs[0][0];
                runs[1][1] = runs[0][1];
                runs[0][0] = trail;
                runs[0][1] = last;
            } else if (length(found) > length(runs[1])) {
                runs[1][0] = trail;
                runs[1][1] = last;
            }
            trail = end + 1;
        }
        for (std::size_t row = 0; row < 4; ++row) {
            tables.trailRanges[row * 128 + (b - 0x80)] = static_cast<std::uint8_t>(runs[row / 2][row % 2]);
        }
    }
}

/// Gives a multi-byte set whose characters all have one or two bytes the decode tables of a double-byte
/// set: iconv answers for every lead byte with every trail byte, each pair on its own from the initial
/// state as the reference path asks, so decoding is a table walk with no iconv. Returns false, leaving
/// the tables as they were, when a pair needs more bytes or a byte or pair is not exactly one BMP unit.
bool buildDoubleByte(CharsetProbe& probe, const CodePageRules& rules,
                     const std::array<ByteAnswer, 256>& bytes, CharsetTables& tables) {
    if (tables.maxSequence > 2 || tables.defaultSequence.length > 2) {
        return false;
    }
    std::array<char16_t, 256> byteToUnit{};
    std::array<std::uint8_t, 256> leadBytes{};
    // Indexed first << 8 | second; the rows of other first bytes are filled in once their unit is known.
    std::vector<char16_t> pairToUnit(UnitCount, NoPair);
    for (std::size_t b = 0; b < bytes.size(); ++b) {
        const char16_t failed =
            rules.supplementFor(static_cast<unsigned char>(b)).value_or(tables.replacement);
        switch (bytes[b].byteClass) {
        case ByteClass::Character:
            byteToUnit[b] = bytes[b].unit;
            break;
        case ByteClass::Invalid:
            byteToUnit[b] = failed;
            break;
        case ByteClass::Incomplete: {
            // A lead byte 0 would make the encode table's pairs look like single bytes.
            if (b == 0) {
                return false;
            }
            byteToUnit[b] = failed;
            leadBytes[b] = 1;
            for (std::size_t trail = 0; trail < 256; ++trail) {
                const char pair[2] = {static_cast<char>(b), static_cast<char>(trail)};
                const ByteAnswer answer = probe.decodePiece(pair, 2);
                if (answer.byteClass == ByteClass::Character) {
                    pairToUnit[b << 8 | trail] = answer.unit;
                } else if (answer.byteClass != ByteClass::Invalid) {
                    return false;
                }
            }
            break;
        }
        case ByteClass::Other:
            return false;
        }
    }
    for (std::size_t b = 0; b < bytes.size(); ++b) {
        if (leadBytes[b] == 0) {
            for (std::size_t second = 0; second < 256; ++second) {
                pairToUnit[b << 8 | second] = byteToUnit[b];
            }
        }
    }
    std::vector<std::uint16_t> unitToDoubleByte(UnitCount);
    for (std::size_t unit = 0; unit < UnitCount; ++unit) {
        const NarrowSequence& exact = tables.unitToSequence[unit];
        const NarrowSequence& sequence = exact.length != 0 ? exact : tables.defaultSequence;
        const auto first = static_cast<unsigned char>(sequence.bytes[0]);
        const auto second = static_cast<unsigned char>(sequence.bytes[1]);
        if (sequence.length == 1) {
            unitToDoubleByte[unit] = first;
        } else if (leadBytes[first] != 0 && second != 0) {
            unitToDoubleByte[unit] = static_cast<std::uint16_t>(first | second << 8);
        } else {
            return false;
        }
    }
    tables.byteToUnit = byteToUnit;
    tables.leadBytes = leadBytes;
    tables.leadRangesExact = leadRangesOf(leadBytes, tables.leadRanges);
    tables.pairToUnit = std::move(pairToUnit);
    buildTrailRanges(tables);
    tables.unitToDoubleByte = std::move(unitToDoubleByte);
    // The double-byte codec never reads the sequence table, and it is the largest of them.
    std::vector<NarrowSequence>().swap(tables.unitToSequence);
    tables.kind = CharsetKind::DoubleByte;
    return true;
}

}  // namespace

std::unique_ptr<Charset> buildCharset(std::string name) {
    CharsetTables tables;
    if (isUtf8Name(name)) {
        tables.kind = CharsetKind::Utf8;
        tables.asciiCompatible = true;
        tables.defaultSequence = singleByteSequence('?');
        tables.maxSequence = 4;
        return std::make_unique<Charset>(std::move(name), std::move(tables));
    }
    // iconv reads "" as the locale's own character set and "//" suffixes as extra behaviour; neither
    // names a code page.
    if (name.empty() || name.find('/') != std::string::npos) {
        return unavailable(std::move(name));
    }
    CharsetProbe probe(name);
    if (!probe.isOpen()) {
        return unavailable(std::move(name));
    }
    const CodePageRules rules = CodePageRules::forName(name);
    tables.replacement = rules.replacement();

    std::array<ByteAnswer, 256> bytes{};
    bool singleByte = true;
    for (std::size_t b = 0; b < bytes.size(); ++b) {
        bytes[b] = probe.decodeByte(static_cast<unsigned char>(b));
        singleByte = singleByte && (bytes[b].byteClass == ByteClass::Character ||
                                    bytes[b].byteClass == ByteClass::Invalid);
    }
    if (singleByte) {
        buildSingleByte(probe, rules, bytes, tables);
    } else if (!buildMultiByte(probe, rules, bytes, tables)) {
        return unavailable(std::move(name));
    } else {
        // Sets with longer characters, or whose answers a table cannot hold, stay with iconv.
        static_cast<void>(buildDoubleByte(probe, rules, bytes, tables));
    }
    return std::make_unique<Charset>(std::move(name), std::move(tables));
}

}  // namespace CodePage
