// The extra data's `timestampNs`: an exact scanner of flat one-level objects, and the JSON reader for
// everything else.
#include "extra_data_stamp.h"

#include <json/reader.h>
#include <json/value.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "orvane/system/string.h"

namespace OrvaneGrab {
namespace {

/// Reads the text as the JSON reader does: the first value, which must be an object.
std::int64_t readWithJsonReader(std::u16string_view extraData) {
    const std::string text = System::String(extraData).toUtf8();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    if (!reader->parse(text.data(), text.data() + text.size(), &document, nullptr)) return -1;
    if (!document.isObject()) return -1;
    const Json::Value& stamp = document["timestampNs"];
    return stamp.isIntegral() ? stamp.asInt64() : -1;
}

/// A cursor over the text that gives up (returns nothing) at anything it does not read exactly as the
/// JSON reader would: escapes, control or non-ASCII units, fractions, exponents, nesting, comments.
class FlatObjectScanner {
public:
    explicit FlatObjectScanner(std::u16string_view text) : mText(text) {}

    /// Returns the stamp (negative when there is none) or nothing when the text is not a plain flat object.
    std::optional<std::int64_t> scan() {
        std::int64_t stamp = -1;
        skipSpace();
        if (!take(u'{')) return std::nullopt;
        skipSpace();
        if (!take(u'}')) {
            for (;;) {
                std::u16string_view key;
                if (!string(key)) return std::nullopt;
                skipSpace();
                if (!take(u':')) return std::nullopt;
                skipSpace();
                const bool isStamp = key == u"timestampNs";
                std::optional<std::int64_t> number;
                if (!value(number)) return std::nullopt;
                if (isStamp) stamp = number.value_or(-1);
                skipSpace();
                if (take(u'}')) break;
                if (!take(u',')) return std::nullopt;
                skipSpace();
            }
        }
        skipSpace();
        if (mAt != mText.size()) return std::nullopt;
        return stamp;
    }

private:
    bool take(char16_t unit) {
        if (mAt >= mText.size() || mText[mAt] != unit) return false;
        ++mAt;
        return true;
    }

    void skipSpace() {
        while (mAt < mText.size() &&
               (mText[mAt] == u' ' || mText[mAt] == u'\t' || mText[mAt] == u'\n' || mText[mAt] == u'\r')) {
            ++mAt;
        }
    }

    bool string(std::u16string_view& contents) {
        if (!take(u'"')) return false;
        const std::size_t first = mAt;
        while (mAt < mText.size()) {
            const char16_t unit = mText[mAt];
            if (unit == u'"') {
                contents = mText.substr(first, mAt - first);
                ++mAt;
                return true;
            }
            if (unit == u'\\' || unit < 0x20 || unit >= 0x7f) return false;
            ++mAt;
        }
        return false;
    }

    /// Reads one value; `number` is set only for an integer.
    bool value(std::optional<std::int64_t>& number) {
        if (mAt >= mText.size()) return false;
        const char16_t unit = mText[mAt];
        if (unit == u'"') {
            std::u16string_view ignored;
            return string(ignored);
        }
        if (unit == u'-' || (unit >= u'0' && unit <= u'9')) return integer(number);
        return word(u"true") || word(u"false") || word(u"null");
    }

    /// An integer without a leading zero that fits in 64 bits (the GenICam cameras' device timestamps
    /// take 19 digits); a larger one, which the reader keeps as unsigned or as a double, is left to it.
    bool integer(std::optional<std::int64_t>& number) {
        const bool negative = take(u'-');
        const std::size_t first = mAt;
        std::int64_t magnitude = 0;
        while (mAt < mText.size() && mText[mAt] >= u'0' && mText[mAt] <= u'9') {
            const int digit = mText[mAt] - u'0';
            if (magnitude > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return false;
            magnitude = magnitude * 10 + digit;
            ++mAt;
        }
        const std::size_t digits = mAt - first;
        if (digits == 0 || (digits > 1 && mText[first] == u'0')) return false;
        // A fraction or an exponent follows: a number the scanner leaves to the reader.
        if (mAt < mText.size() && (mText[mAt] == u'.' || mText[mAt] == u'e' || mText[mAt] == u'E')) return false;
        number = negative ? -magnitude : magnitude;
        return true;
    }

    bool word(std::u16string_view expected) {
        if (mText.substr(mAt, expected.size()) != expected) return false;
        mAt += expected.size();
        return true;
    }

    std::u16string_view mText;
    std::size_t mAt = 0;
};

}  // namespace

std::int64_t extraDataTimestampNs(std::u16string_view extraData) {
    if (const std::optional<std::int64_t> stamp = FlatObjectScanner(extraData).scan()) return *stamp;
    return readWithJsonReader(extraData);
}

}  // namespace OrvaneGrab
