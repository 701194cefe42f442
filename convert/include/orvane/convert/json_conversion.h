// Conversion between JSON texts and jsoncpp documents with the classic reader and the styled writer.
#pragma once

#include <string>

#include <json/value.h>

#include "orvane/system/string.h"

namespace OrvaneIFCli {

/// Converts `text` with `toNarrowText` and parses the whole narrow text (zero bytes included) with a
/// default-configured Json::Reader, collecting comments so that they travel with the document. The
/// reader's verdict is ignored: the result holds whatever was read before a syntax error (a null
/// document for an empty or wholly invalid text). Throws what `toNarrowText` throws, and
/// Json::RuntimeError from the reader for a value nested 1000 or more containers deep.
[[nodiscard]] Json::Value parseParamText(const System::String& text);

/// Writes `document` with Json::StyledWriter: three blanks of indentation per level, members in bytewise
/// key order, short arrays on one line, comments kept, one line feed at the end. The result is narrow
/// text for `toManagedText`.
[[nodiscard]] std::string toStyledText(const Json::Value& document);

}  // namespace OrvaneIFCli
