// Fuzz target for the JSON conversions: any UTF-8 text through parseParamText, then the styled text of
// the document read back, checking the nesting limit and that the round trip keeps the document.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include <json/reader.h>
#include <json/value.h>

#include "fuzz_features.h"
#include "fuzz_invariant.h"
#include "orvane/codepage/code_page.h"
#include "orvane/convert/json_conversion.h"
#include "orvane/convert/text_conversion.h"
#include "orvane/system/string.h"
#include "well_formed_utf8.h"

// The classic reader is marked deprecated in newer jsoncpp releases; it is the one parseParamText uses.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

using OrvaneFuzz::failInvariant;
using OrvaneFuzz::hexText;

/// The deepest nesting a document may have: the reader refuses a value with 1000 containers around it.
constexpr std::size_t MaxContainersAround = 999;

/// What the round trip through the styled writer may promise for a document.
struct Carriage {
    /// No member name holds a zero byte, and every name and string is well-formed UTF-8.
    bool values = true;
    /// Every comment is one the writer writes so that the reader reads it back as comments only.
    bool comments = true;
};

/// Tells whether the styled writer writes `text`, a value's comment at `placement` (several comments
/// joined by the reader), so that the reader reads it back as comments and nothing more. Two kinds it
/// does not (jsoncpp 1.9.5, found by this target): a C comment cut off at the end of the input, which
/// the reader takes if its last byte is '/' ("/*/"), and which then swallows what the writer puts after
/// it; and a "//" comment on the line of its value that ends in a blank, after which the writer, taking
/// the blank for indentation already written, puts the next member or bracket on the same line.
bool isCarriedComment(std::string_view text, Json::CommentPlacement placement) {
    if (placement == Json::commentAfterOnSameLine && !text.empty() && text.back() == ' ') return false;
    std::size_t at = 0;
    for (;;) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string_view::npos) return true;
        if (text.compare(at, 2, "//") == 0) {
            at = text.find('\n', at);
            if (at == std::string_view::npos) return true;
        } else if (text.compare(at, 2, "/*") == 0) {
            at = text.find("*/", at + 2);
            if (at == std::string_view::npos) return false;
            at += 2;
        } else {
            return false;
        }
    }
}

/// Tells what the fuzzer should tell apart about `value`: its type, where it sits and its comments.
std::uint64_t shapeOf(const Json::Value& value, std::size_t depth, int parentType) {
    // The parent's type, not its whole shape: a feature per path would keep an input for every new path.
    std::uint64_t shape = OrvaneFuzz::mixFeature(static_cast<std::uint64_t>(parentType), value.type());
    shape = OrvaneFuzz::mixFeature(shape, depth < 8 ? depth : 8 + depth / 100);
    for (const Json::CommentPlacement placement :
         {Json::commentBefore, Json::commentAfterOnSameLine, Json::commentAfter}) {
        shape = OrvaneFuzz::mixFeature(shape, value.hasComment(placement) ? placement + 1 : 0);
    }
    return shape;
}

/// Returns the largest number of containers around any value inside `value` (0 for a scalar or an empty
/// container), and clears in `carriage` what the value's names, strings and comments rule out. Notes
/// each value's shape as a fuzzer feature on the way.
std::size_t inspect(const Json::Value& value, std::size_t depth, int parentType, Carriage& carriage) {
    const std::uint64_t shape = shapeOf(value, depth, parentType);
    OrvaneFuzz::noteFeature(shape);
    for (const Json::CommentPlacement placement :
         {Json::commentBefore, Json::commentAfterOnSameLine, Json::commentAfter}) {
        if (value.hasComment(placement) && !isCarriedComment(value.getComment(placement), placement)) {
            carriage.comments = false;
        }
    }
    if (value.isString()) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (value.getString(&begin, &end)) {
            const std::string_view text(begin, static_cast<std::size_t>(end - begin));
            const bool wellFormed = OrvaneFuzz::isWellFormedUtf8(text);
            carriage.values = carriage.values && wellFormed;
            OrvaneFuzz::noteFeature(
                OrvaneFuzz::mixFeature(shape, wellFormed + 2 * (text.find('\0') != text.npos)));
        }
        return 0;
    }
    if (!value.isArray() && !value.isObject()) return 0;
    std::size_t deepest = 0;
    for (auto member = value.begin(); member != value.end(); ++member) {
        if (value.isObject()) {
            const std::string name = member.name();
            carriage.values =
                carriage.values && name.find('\0') == std::string::npos && OrvaneFuzz::isWellFormedUtf8(name);
        }
        const std::size_t containers = 1 + inspect(*member, depth + 1, value.type(), carriage);
        if (containers > deepest) deepest = containers;
    }
    return deepest;
}

/// Returns a copy of `value` without its comments (Json::Value's own copy keeps them).
Json::Value withoutComments(const Json::Value& value) {
    switch (value.type()) {
    case Json::nullValue:
        return Json::Value();
    case Json::intValue:
        return Json::Value(value.asLargestInt());
    case Json::uintValue:
        return Json::Value(value.asLargestUInt());
    case Json::realValue:
        return Json::Value(value.asDouble());
    case Json::booleanValue:
        return Json::Value(value.asBool());
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        return value.getString(&begin, &end) ? Json::Value(begin, end) : Json::Value("");
    }
    case Json::arrayValue: {
        Json::Value copy(Json::arrayValue);
        for (const Json::Value& element : value) copy.append(withoutComments(element));
        return copy;
    }
    case Json::objectValue: {
        Json::Value copy(Json::objectValue);
        for (auto member = value.begin(); member != value.end(); ++member) {
            copy[member.name()] = withoutComments(*member);
        }
        return copy;
    }
    }
    return Json::Value();
}

/// Notes which errors the reader met (their messages without positions) as fuzzer features, since the
/// reader itself is invisible to the fuzzer and parseParamText keeps its verdict to itself.
void noteReaderErrors(const System::String& text) {
    const std::string narrow = OrvaneIFCli::toNarrowText(text);
    Json::Value ignored;
    Json::Reader reader;
    try {
        (void)reader.parse(narrow.data(), narrow.data() + narrow.size(), ignored, true);
    } catch (const Json::Exception& error) {
        OrvaneFuzz::noteFeature(OrvaneFuzz::mixFeature(1, error.what()));
        return;
    }
    std::uint64_t sequence = 2;
    for (const Json::Reader::StructuredError& error : reader.getStructuredErrors()) {
        sequence = OrvaneFuzz::mixFeature(sequence, error.message);
        OrvaneFuzz::noteFeature(sequence);
    }
}

/// Reads styled text back as the bridge's callers would, with a default reader that keeps comments.
Json::Value readBack(const std::string& styled) {
    Json::Value document;
    Json::Reader reader;
    if (!reader.parse(styled, document, true)) {
        failInvariant("the styled text of a document does not parse",
                      reader.getFormattedErrorMessages() + "\nstyled: " + hexText(styled));
    }
    return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CodePage::ScopedThreadCharset pinned(CodePage::charsetNamed("UTF-8"));
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Undecodable bytes become U+FFFD here, so the reader only ever sees well-formed UTF-8.
    const System::String text = OrvaneIFCli::toManagedText(bytes);
    noteReaderErrors(text);

    Json::Value document;
    try {
        document = OrvaneIFCli::parseParamText(text);
    } catch (const Json::RuntimeError&) {
        return 0;  // the reader's own refusal (the nesting limit): an expected outcome
    } catch (const std::exception& error) {
        failInvariant("parseParamText raised something other than Json::RuntimeError",
                      std::string(error.what()) + "\ninput: " + hexText(bytes));
    }

    Carriage carriage;
    const std::size_t containers = inspect(document, 0, -1, carriage);
    if (containers > MaxContainersAround) {
        failInvariant("parseParamText returned a document nested deeper than the reader allows",
                      "containers: " + std::to_string(containers));
    }

    // Json::Value's == compares types and values, not comments: a comment may move on the way through
    // the writer, which is fine. The writer prints doubles with 17 significant digits, so they come back
    // exact. What the writer cannot carry, checked by `inspect`: a member name is written up to its first
    // zero byte, a name or string that is not well-formed UTF-8 (only a lone low surrogate escape makes
    // one) is written with U+FFFD in its place, and two kinds of comment break the text around them (see
    // isCarriedComment). Such a document comes back changed (or, for the comments, may not parse), so
    // the values are also checked on a copy without comments, and what comes back from that must be a
    // fixed point.
    const std::string styled = OrvaneIFCli::toStyledText(document);
    if (styled.empty() || styled.back() != '\n') {
        failInvariant("styled text does not end in a line feed", hexText(styled));
    }
    if (carriage.comments) {
        const Json::Value once = readBack(styled);
        if (carriage.values && !(once == document)) {
            failInvariant("the styled text read back differs from the document",
                          "input: " + hexText(bytes) + "\nstyled: " + hexText(styled));
        }
    }
    const std::string bareStyled = OrvaneIFCli::toStyledText(withoutComments(document));
    const Json::Value bare = readBack(bareStyled);
    if (carriage.values && !(bare == document)) {
        failInvariant("the styled text of the document without comments read back differs from it",
                      "input: " + hexText(bytes) + "\nstyled: " + hexText(bareStyled));
    }
    const std::string styledAgain = OrvaneIFCli::toStyledText(bare);
    if (!(readBack(styledAgain) == bare)) {
        failInvariant("a document read back from styled text changes on a second round trip",
                      "styled: " + hexText(bareStyled) + "\nstyled again: " + hexText(styledAgain));
    }
    return 0;
}
