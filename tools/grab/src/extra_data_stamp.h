// The one number the tool reads from each frame's extra data: its `timestampNs`. Measuring latency with
// it belongs to the frame receiver.
#pragma once

#include <cstdint>
#include <string_view>

namespace OrvaneGrab {

/// Returns the extra data's `timestampNs` (the last one, when the key repeats), or a negative number when
/// the text is not a JSON object or its `timestampNs` is not an integer. One-line flat objects of ASCII
/// text, integers of 64 bits, strings, booleans and null (the runners' frame lines) are read by a scanner that
/// allocates nothing; any other text goes to the JSON reader, with the same result.
[[nodiscard]] std::int64_t extraDataTimestampNs(std::u16string_view extraData);

}  // namespace OrvaneGrab
