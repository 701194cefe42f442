// The code-page layer: conversion between UTF-16 and the narrow character set of the calling thread's
// locale, with the replacement rules of a Windows ANSI code page. Plain result-returning functions; the
// exceptions callers see are raised by the bridge's conversions above this layer.
#pragma once

#include <cstddef>
#include <string_view>

namespace CodePage {

/// Outcome of a measurement or a conversion.
enum class Status {
    Ok,              ///< `count` holds the bytes or UTF-16 units needed or written.
    Unavailable,     ///< The character set cannot be opened here (iconv does not know it).
    OutputTooSmall,  ///< The output buffer holds fewer than the units the text needs; nothing useful was written.
};

/// A measurement or conversion result: a status and a count of output units (bytes or UTF-16 units).
struct Result {
    Status status = Status::Ok;
    std::size_t count = 0;
};

/// A narrow character set as iconv names it ("UTF-8", "ANSI_X3.4-1968", "CP1252", "CP932", ...), with the
/// tables and descriptors its conversions need. Made once per name and never freed, so a reference to one
/// stays valid for the whole process and may be shared by every thread.
class Charset;

/// Returns the character set of the calling thread's locale: its LC_CTYPE codeset (`uselocale` for a
/// thread that set a locale of its own, the global locale otherwise), or the one a `ScopedThreadCharset`
/// on this thread put in its place. Cached per thread and refreshed only when the thread's locale changes.
/// A codeset that iconv cannot open yields an unavailable character set, whose conversions fail.
/// Throws std::bad_alloc only when a character set seen for the first time cannot be built.
[[nodiscard]] const Charset& threadCharset();

/// Returns the character set of the given iconv name, building it on first use (thread-safe). An unknown
/// name yields an unavailable character set rather than an error, like a locale whose codeset iconv lacks.
[[nodiscard]] const Charset& charsetNamed(std::string_view name);

/// Returns the name the character set was made with.
[[nodiscard]] std::string_view charsetName(const Charset& charset) noexcept;

/// Tells whether conversions in this character set can work at all.
[[nodiscard]] bool isAvailable(const Charset& charset) noexcept;

/// Returns the bytes per UTF-16 unit that bound the result of `toNarrow` in `charset`, so that a caller
/// may convert into units times it without measuring: 1 in a single-byte set, 2 in a double-byte one, 3
/// in UTF-8 (a surrogate pair takes four bytes for its two units, an unpaired surrogate the three of
/// U+FFFD), 4 in other multi-byte sets (GB18030's four-byte forms), 1 where conversions cannot work. A
/// supplementary character that iconv encodes in more than twice that still gets OutputTooSmall.
[[nodiscard]] std::size_t maxNarrowBytesPerUnit(const Charset& charset) noexcept;

/// Measures the bytes that `text` needs in `charset`, best fit off: a UTF-16 unit without an exact
/// counterpart (one whose bytes do not decode back to it), an unpaired surrogate included, counts as the
/// default character `?`; in UTF-8 an unpaired surrogate counts as U+FFFD.
[[nodiscard]] Result measureNarrow(const Charset& charset, std::u16string_view text) noexcept;

/// Converts `text` into `out` (room for `capacity` bytes) by the rules of `measureNarrow`; writes no
/// terminator. Returns the bytes written, or OutputTooSmall when they do not fit.
[[nodiscard]] Result toNarrow(const Charset& charset, std::u16string_view text, char* out,
                              std::size_t capacity) noexcept;

/// Measures the UTF-16 units that the bytes of `text` need, zero bytes included. Bytes that cannot be
/// decoded become one replacement character each and measuring goes on: U+FFFD for each maximal
/// ill-formed subsequence in UTF-8, the code point of the same number for the bytes CP1252 and CP1250
/// leave undefined, U+30FB in CP932, U+FFFD elsewhere; a sequence cut off at the end counts as one.
[[nodiscard]] Result measureWide(const Charset& charset, std::string_view text) noexcept;

/// Converts `text` into `out` (room for `capacity` UTF-16 units) by the rules of `measureWide`; writes no
/// terminator. Returns the units written, or OutputTooSmall when they do not fit.
[[nodiscard]] Result toWide(const Charset& charset, std::string_view text, char16_t* out,
                            std::size_t capacity) noexcept;

/// Copies the leading ASCII units of `text` to `out` as bytes, in a character set whose tables are known to
/// encode ASCII as itself without state, and returns how many it copied (0 in any other character set).
/// `toNarrow` of the rest of the text, written after them, completes the conversion: splitting there
/// changes nothing. `out` must have room for `text.size()` bytes. For short texts, where the dispatch
/// of a whole conversion costs as much as the copy.
[[nodiscard]] std::size_t narrowAsciiPrefix(const Charset& charset, std::u16string_view text, char* out) noexcept;

/// Copies the leading ASCII bytes of `text` to `out` as UTF-16 units, as `narrowAsciiPrefix` does the
/// other way; `toWide` of the rest completes the conversion. `out` must have room for `text.size()` units.
[[nodiscard]] std::size_t widenAsciiPrefix(const Charset& charset, std::string_view text, char16_t* out) noexcept;

/// Puts a character set in place of the locale's for the calling thread while it lives (for tests and
/// tools that must pin a character set without installing a locale). Scopes nest; each restores what
/// was in force before it. Must be destroyed on the thread that made it.
class ScopedThreadCharset {
public:
    /// Makes `charset` the calling thread's character set until this object is destroyed.
    explicit ScopedThreadCharset(const Charset& charset) noexcept;
    ~ScopedThreadCharset();
    ScopedThreadCharset(const ScopedThreadCharset&) = delete;
    ScopedThreadCharset& operator=(const ScopedThreadCharset&) = delete;

private:
    const Charset* mPrevious;
};

}  // namespace CodePage
