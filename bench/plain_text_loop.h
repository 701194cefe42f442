// The memory-speed ceiling for ASCII text: a plain unit-for-byte loop into the same containers the
// bridge's conversions return, compiled with the bench's flags, knowing nothing of code pages.
#pragma once

#include <string>
#include <string_view>

#include "orvane/system/string.h"

namespace OrvaneBench {

/// Narrows each UTF-16 unit to its low byte into a fresh string, as `toNarrowText` returns one.
[[nodiscard]] std::string narrowPlainly(std::u16string_view text);

/// Widens each byte to one UTF-16 unit into a fresh string, as `toManagedText` returns one.
[[nodiscard]] System::String widenPlainly(std::string_view text);

}  // namespace OrvaneBench
