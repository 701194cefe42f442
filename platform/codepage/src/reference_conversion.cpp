// Owns the reference conversions: iconv per character, exactness by decoding back, the same Windows
// mRules from code_page_rules; shares nothing with the tables or codecs it is there to check.
#include <orvane/codepage/detail/reference_conversion.h>

#include "code_page_rules.h"
#include "iconv_descriptor.h"

#include <cerrno>

namespace CodePage::detail {

namespace {

constexpr char16_t Utf8Replacement = u'\uFFFD';

bool isHighSurrogate(char16_t unit) noexcept { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) noexcept { return unit >= 0xDC00 && unit <= 0xDFFF; }

enum class PieceClass { Character, Invalid, Incomplete };

}  // namespace

struct ReferenceConversion::State {
    explicit State(const Charset& charset)
        : mAvailable(isAvailable(charset)),
          mName(charsetName(charset)),
          mRules(CodePageRules::forName(mName)),
          mUtf8(isUtf8Name(mName)),
          mEncoder(mName.c_str(), NativeUtf16),
          mDecoder(NativeUtf16, mName.c_str()) {
        mAvailable = mAvailable && mEncoder.isOpen() && mDecoder.isOpen();
        if (mAvailable) {
            const char16_t question = u'?';
            mDefaultCharacter = exactEncoding(&question, 1).value_or("?");
        }
    }

    /// Decodes `length` bytes from the initial state; `units` gets the characters of a success.
    PieceClass decodePiece(const char* bytes, std::size_t length, std::u16string& units) {
        char16_t buffer[64];
        const PieceOutcome outcome = mDecoder.convertPiece(bytes, length, buffer, sizeof buffer);
        if (outcome.error == EINVAL) {
            return PieceClass::Incomplete;
        }
        if (outcome.error != 0) {
            return PieceClass::Invalid;
        }
        units.assign(buffer, outcome.written / sizeof(char16_t));
        return PieceClass::Character;
    }

    /// Tells whether some continuation makes `prefix` a well-formed UTF-8 sequence, iconv deciding
    /// which sequences are well-formed. Continuation bytes matter only by which of 80-8F, 90-9F and
    /// A0-BF they fall in (the ranges the standard's table of well-formed sequences uses), so one of
    /// each stands for all.
    bool isUtf8Prefix(std::string prefix) {
        std::u16string ignored;
        const PieceClass piece = decodePiece(prefix.data(), prefix.size(), ignored);
        if (piece != PieceClass::Incomplete) {
            return piece == PieceClass::Character;
        }
        if (prefix.size() >= 4) {
            return false;
        }
        for (const char continuation : {'\x80', '\x90', '\xA0'}) {
            if (isUtf8Prefix(prefix + continuation)) {
                return true;
            }
        }
        return false;
    }

    /// Returns the length of the maximal subpart at `bytes`: the longest prefix (of at most `length`
    /// bytes) that is a valid start of a UTF-8 sequence, or 1 if none is.
    std::size_t utf8MaximalSubpart(const char* bytes, std::size_t length) {
        for (std::size_t candidate = length; candidate > 1; --candidate) {
            if (isUtf8Prefix(std::string(bytes, candidate))) {
                return candidate;
            }
        }
        return 1;
    }

    char16_t replacementFor(unsigned char byte) const noexcept {
        return mRules.supplementFor(byte).value_or(mRules.replacement());
    }

    std::u16string toWide(std::string_view text) {
        std::u16string out;
        std::u16string units;
        std::size_t at = 0;
        while (at < text.size()) {
            const char* start = text.data() + at;
            const std::size_t left = text.size() - at;
            for (std::size_t length = 1;; ++length) {
                const PieceClass piece = decodePiece(start, length, units);
                if (piece == PieceClass::Character) {
                    out += units;
                    at += length;
                    break;
                }
                if (piece == PieceClass::Incomplete && length < left) {
                    continue;
                }
                const bool cutOff = piece == PieceClass::Incomplete;
                if (mUtf8) {
                    // A cut-off sequence is still a prefix; an invalid one ends before its last byte.
                    const std::size_t subpart = utf8MaximalSubpart(start, cutOff ? length : length - 1);
                    out += Utf8Replacement;
                    at += subpart;
                } else if (cutOff) {
                    out += length == 1 ? replacementFor(static_cast<unsigned char>(*start))
                                       : mRules.replacement();
                    at = text.size();
                } else {
                    out += replacementFor(static_cast<unsigned char>(*start));
                    at += 1;
                }
                break;
            }
        }
        return out;
    }

    /// Returns iconv's bytes for `units` if they decode back (character by character) to exactly them.
    std::optional<std::string> exactEncoding(const char16_t* units, std::size_t count) {
        char bytes[64];
        const PieceOutcome outcome = mEncoder.convertPiece(units, count * sizeof(char16_t), bytes, sizeof bytes);
        if (outcome.error != 0 || outcome.written == 0) {
            return std::nullopt;
        }
        std::string encoded(bytes, outcome.written);
        if (toWide(encoded) != std::u16string_view(units, count)) {
            return std::nullopt;
        }
        return encoded;
    }

    /// Returns the byte Windows maps `unit` to where iconv has nothing: a supplement byte iconv rejects.
    std::optional<char> supplementByte(char16_t unit) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            if (mRules.supplementFor(static_cast<unsigned char>(byte)) != unit) {
                continue;
            }
            const char candidate = static_cast<char>(byte);
            std::u16string ignored;
            if (decodePiece(&candidate, 1, ignored) == PieceClass::Invalid) {
                return candidate;
            }
        }
        return std::nullopt;
    }

    std::string toNarrow(std::u16string_view text) {
        std::string out;
        std::size_t at = 0;
        while (at < text.size()) {
            const char16_t unit = text[at];
            if (isHighSurrogate(unit) && at + 1 < text.size() && isLowSurrogate(text[at + 1])) {
                const auto encoded = exactEncoding(text.data() + at, 2);
                out += encoded ? *encoded : mDefaultCharacter + mDefaultCharacter;
                at += 2;
                continue;
            }
            if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
                out += mUtf8 ? std::string("\xEF\xBF\xBD") : mDefaultCharacter;
            } else if (const auto encoded = exactEncoding(&unit, 1)) {
                out += *encoded;
            } else if (const auto byte = supplementByte(unit)) {
                out += *byte;
            } else {
                out += mDefaultCharacter;
            }
            ++at;
        }
        return out;
    }

    bool mAvailable;
    std::string mName;
    CodePageRules mRules;
    bool mUtf8;
    IconvDescriptor mEncoder;
    IconvDescriptor mDecoder;
    std::string mDefaultCharacter = "?";
};

ReferenceConversion::ReferenceConversion(const Charset& charset)
    : mState(std::make_unique<State>(charset)) {}

ReferenceConversion::~ReferenceConversion() = default;

std::optional<std::string> ReferenceConversion::toNarrow(std::u16string_view text) {
    if (!mState->mAvailable) {
        return std::nullopt;
    }
    return mState->toNarrow(text);
}

std::optional<std::u16string> ReferenceConversion::toWide(std::string_view text) {
    if (!mState->mAvailable) {
        return std::nullopt;
    }
    return mState->toWide(text);
}

}  // namespace CodePage::detail
