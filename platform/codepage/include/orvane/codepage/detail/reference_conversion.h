// The slow reference conversions: one character at a time straight through iconv, with no tables and
// no fast paths, so tests, fuzzers and benchmarks can check the real conversions against them.
#pragma once

#include <orvane/codepage/code_page.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace CodePage::detail {

/// Converts by the rules of `toNarrow` and `toWide`, asking iconv about each character on its own:
/// an encoding counts only if it decodes back to exactly the character, undecodable bytes get the
/// replacement rules of the character set's name. Holds iconv descriptors of its own, so one object
/// serves one thread at a time.
class ReferenceConversion {
public:
    /// Opens iconv for `charset`; conversions answer nullopt if the character set is unavailable.
    explicit ReferenceConversion(const Charset& charset);
    ~ReferenceConversion();
    ReferenceConversion(const ReferenceConversion&) = delete;
    ReferenceConversion& operator=(const ReferenceConversion&) = delete;

    /// Returns `text` in the narrow character set, or nullopt when the set is unavailable.
    [[nodiscard]] std::optional<std::string> toNarrow(std::u16string_view text);

    /// Returns the narrow `text` as UTF-16, or nullopt when the set is unavailable.
    [[nodiscard]] std::optional<std::u16string> toWide(std::string_view text);

private:
    struct State;
    std::unique_ptr<State> mState;
};

}  // namespace CodePage::detail
