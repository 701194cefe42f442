// Owns which character set the calling thread converts with: its locale's codeset, cached per thread,
// or a ScopedThreadCharset override; leaves looking names up to charset_registry.
#include <orvane/codepage/code_page.h>

#include <cstring>
#include <langinfo.h>

namespace CodePage {

namespace {

/// Codeset names longer than this are looked up on every call instead of being cached.
constexpr std::size_t CachedNameCapacity = 64;

/// The thread's override and the last codeset it saw, in one object so the per-call path reaches
/// thread-local storage once. Trivial, so access needs no thread_local initialisation guard.
struct ThreadCodePage {
    const Charset* override;
    const char* codeset;
    const Charset* charset;
    char text[CachedNameCapacity];
};

thread_local ThreadCodePage tCodePage{};

/// Tells whether `codeset` reads `cached`. Compares a byte at a time and stops at the first difference,
/// so it never reads past the end of `codeset`, however short: strcmp's call costs as much as the
/// whole comparison of a name like "UTF-8".
inline bool sameCodeset(const char* codeset, const char* cached) noexcept {
    for (std::size_t i = 0;; ++i) {
        if (codeset[i] != cached[i]) {
            return false;
        }
        if (cached[i] == '\0') {
            return true;
        }
    }
}

[[gnu::noinline]] const Charset& refreshCodeset(const char* codeset) {
    const Charset& charset = charsetNamed(codeset);
    ThreadCodePage& cache = tCodePage;
    const std::size_t length = std::strlen(codeset);
    if (length < CachedNameCapacity) {
        std::memcpy(cache.text, codeset, length + 1);
        cache.codeset = codeset;
        cache.charset = &charset;
    } else {
        cache.charset = nullptr;
    }
    return charset;
}

}  // namespace

const Charset& threadCharset() {
    const ThreadCodePage& cache = tCodePage;
    if (cache.override != nullptr) {
        return *cache.override;
    }
    // nl_langinfo answers for the thread's uselocale locale, or the global one. The pointer alone
    // could be reused by a later locale with another codeset (glibc frees locale data it loaded from
    // files with the last locale that uses it), hence the text check too.
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == cache.codeset && cache.charset != nullptr && sameCodeset(codeset, cache.text)) {
        return *cache.charset;
    }
    return refreshCodeset(codeset);
}

ScopedThreadCharset::ScopedThreadCharset(const Charset& charset) noexcept
    : mPrevious(tCodePage.override) {
    tCodePage.override = &charset;
}

ScopedThreadCharset::~ScopedThreadCharset() { tCodePage.override = mPrevious; }

}  // namespace CodePage
