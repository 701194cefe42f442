// JSON parameter texts to documents with the classic reader, and documents to text with the styled
// writer. Both are kept deliberately: runners rely on their exact leniency and layout.
#include "orvane/convert/json_conversion.h"

#include <json/reader.h>
#include <json/writer.h>

#include "orvane/convert/text_conversion.h"

// The classic reader and writer are marked deprecated in newer jsoncpp releases; they are what we want.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace OrvaneIFCli {

Json::Value parseParamText(const System::String& text) {
    const std::string narrow = toNarrowText(text);
    Json::Value document(Json::nullValue);
    Json::Reader reader;
    // The verdict is ignored on purpose: a partly read document goes on as it is.
    (void)reader.parse(narrow.data(), narrow.data() + narrow.size(), document, true);
    return document;
}

std::string toStyledText(const Json::Value& document) {
    Json::StyledWriter writer;
    return writer.write(document);
}

}  // namespace OrvaneIFCli
