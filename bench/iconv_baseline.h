// The cached-iconv baseline: glibc iconv with one descriptor per direction opened once, converting
// between UTF-16LE and a narrow character set into the same containers the bridge's conversions return.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>
#include <vector>

#include "orvane/system/string.h"

namespace OrvaneBench {

/// Both directions between UTF-16LE and one character set, with exact conversion only (no //TRANSLIT,
/// no //IGNORE). One per thread: iconv descriptors keep state.
class IconvBaseline {
public:
    /// Opens the two descriptors for `charset` (an iconv name). Throws std::runtime_error when iconv
    /// cannot.
    explicit IconvBaseline(const std::string& charset);
    ~IconvBaseline();
    IconvBaseline(const IconvBaseline&) = delete;
    IconvBaseline& operator=(const IconvBaseline&) = delete;

    /// Converts `text` into a fresh narrow string. Throws std::runtime_error for a character iconv
    /// cannot convert.
    [[nodiscard]] std::string toNarrow(std::u16string_view text);
    /// Converts `text` into a fresh string. Throws std::runtime_error for bytes iconv cannot convert.
    [[nodiscard]] System::String toWide(std::string_view text);

private:
    iconv_t mToNarrow;
    iconv_t mToWide;
    // Grown once and reused: iconv cannot say the length beforehand, so it writes here and the result is
    // copied out at its exact size, one allocation as in the bridge.
    std::vector<char> mNarrowScratch;
    std::vector<char16_t> mWideScratch;
};

}  // namespace OrvaneBench
