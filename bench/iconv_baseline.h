// The iconv baseline, as a user would write it instead of the bridge: glibc iconv with one descriptor
// per direction opened once, converting straight into an output buffer that is allocated once and reused.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>
#include <vector>

namespace OrvaneBench {

/// Both directions between UTF-16LE and one character set, with exact conversion only (no //TRANSLIT,
/// no //IGNORE). One per thread: iconv descriptors keep state. No result is allocated or copied: each
/// conversion is one iconv call into the buffer, which is all a user who reuses a buffer pays.
class IconvBaseline {
public:
    /// Opens the two descriptors for `charset` (an iconv name) and sizes the buffers for texts of up to
    /// `maxUnits` UTF-16 units. Throws std::runtime_error when iconv cannot.
    IconvBaseline(const std::string& charset, std::size_t maxUnits);
    ~IconvBaseline();
    IconvBaseline(const IconvBaseline&) = delete;
    IconvBaseline& operator=(const IconvBaseline&) = delete;

    /// Converts `text` into the narrow buffer; returns the bytes written. Throws std::runtime_error for a
    /// character iconv cannot convert.
    std::size_t toNarrow(std::u16string_view text);
    /// Converts `text` into the wide buffer; returns the units written. Throws std::runtime_error for
    /// bytes iconv cannot convert.
    std::size_t toWide(std::string_view text);

    /// Returns the bytes the last `toNarrow` wrote.
    [[nodiscard]] std::string narrow(std::size_t bytes) const { return std::string(mNarrow.data(), bytes); }
    /// Returns the units the last `toWide` wrote.
    [[nodiscard]] std::u16string wide(std::size_t units) const { return std::u16string(mWide.data(), units); }

private:
    iconv_t mToNarrow;
    iconv_t mToWide;
    std::vector<char> mNarrow;
    std::vector<char16_t> mWide;
};

}  // namespace OrvaneBench
