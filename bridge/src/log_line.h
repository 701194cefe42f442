// The bridge's own log lines, as it hands them to the runner's `logging`: texts from the runner and the
// application are written out so that one line stays one line. What the runner does with a line is its own.
#pragma once

#include <string>
#include <string_view>

namespace OrvaneIFCli {

/// Appends `text` to `line` with its control characters written out as `\n`, `\r`, `\t` or `\xNN` (a
/// backslash stays as it is), so that a camera id or an error text can never start a line of its own.
/// Throws std::bad_alloc.
void appendLogText(std::string& line, std::string_view text);

}  // namespace OrvaneIFCli
