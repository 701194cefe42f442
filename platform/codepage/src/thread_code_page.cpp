// Owns which character set the calling thread converts with: its locale's codeset, cached per thread,
// or a ScopedThreadCharset override; leaves looking names up to charset_registry.
#include <orvane/codepage/code_page.h>

#include <langinfo.h>
#include <locale.h>

namespace CodePage {

namespace {

/// The thread's override and the codeset pointer it last saw, in one object so the per-call path reaches
/// thread-local storage once. Trivial, so access needs no thread_local initialisation guard.
struct ThreadCodePage {
    const Charset* override;
    const char* codeset;
    const Charset* charset;
};

thread_local ThreadCodePage tCodePage{};

/// A copy of the locale the cached codeset pointer was read from. While it lives, the locale data that
/// pointer points into cannot be freed, so no later locale can have its codeset text at the same address:
/// the same pointer then means the same codeset, and the per-call check need not read the text. Without
/// the copy, a thread locale freed and a new one made could reuse the address for another codeset (glibc
/// frees locale data it loaded from files with the last locale that uses it). Touched only on a change of
/// locale, so its destructor's guard stays off the per-call path.
class LocalePin {
public:
    LocalePin() noexcept = default;
    ~LocalePin() { release(); }
    LocalePin(const LocalePin&) = delete;
    LocalePin& operator=(const LocalePin&) = delete;

    /// Holds a copy of the calling thread's current locale in place of the one held before; returns it,
    /// or a null locale when it cannot be copied (nothing is held then).
    locale_t hold() noexcept {
        // Copied before the old copy goes, so that data both share is never freed in between.
        const locale_t copy = duplocale(uselocale(locale_t{}));
        release();
        mLocale = copy;
        return copy;
    }

private:
    void release() noexcept {
        if (mLocale != locale_t{}) {
            freelocale(mLocale);
            mLocale = locale_t{};
        }
    }

    locale_t mLocale{};
};

thread_local LocalePin tLocalePin;

[[gnu::noinline]] const Charset& refreshCodeset(const char* codeset) {
    ThreadCodePage& cache = tCodePage;
    const locale_t pinned = tLocalePin.hold();
    if (pinned == locale_t{}) {
        // Not cached: the next call looks the name up again.
        cache.codeset = nullptr;
        return charsetNamed(codeset);
    }
    // The pinned copy's own pointer, read after the copy was made: the current locale's data (and so the
    // pointer that comes back on the next call) is the copy's, however the locale changed meanwhile.
    const char* pinnedCodeset = nl_langinfo_l(CODESET, pinned);
    const Charset& charset = charsetNamed(pinnedCodeset);
    cache.charset = &charset;
    cache.codeset = pinnedCodeset;
    return charset;
}

}  // namespace

const Charset& threadCharset() {
    const ThreadCodePage& cache = tCodePage;
    if (cache.override != nullptr) {
        return *cache.override;
    }
    // nl_langinfo answers for the thread's uselocale locale, or the global one; the pin above makes its
    // pointer a sufficient test of whether the codeset changed.
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == cache.codeset) {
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
