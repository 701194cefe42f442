// The conversions with their inputs made explicit, for tests: the code page in place of the thread's,
// and the size limit in place of INT_MAX, so that the limits can be reached without 2 GiB texts.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

#include "orvane/codepage/code_page.h"
#include "orvane/system/string.h"

namespace OrvaneIFCli::detail {

/// The largest buffer, in bytes or in UTF-16 units, that a conversion may use.
inline constexpr std::size_t MaxConversionBuffer = INT_MAX;

/// `toNarrowText` with an explicit code page and buffer limit.
[[nodiscard]] std::string toNarrowText(const System::String& text, const CodePage::Charset& charset,
                                       std::size_t maxBuffer);

/// `toManagedText` with an explicit code page and buffer limit.
[[nodiscard]] System::String toManagedText(std::string_view text, const CodePage::Charset& charset,
                                           std::size_t maxBuffer);

}  // namespace OrvaneIFCli::detail
