// Tests which character set a thread converts with: its own uselocale locale, changes to it, and
// ScopedThreadCharset overrides, which nest and stay on their thread.
#include "conversion_test_support.h"

#include <atomic>
#include <clocale>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <thread>

namespace {

using CodePageTest::narrowOf;

/// A locale for LC_CTYPE only, freed when the test is done with it.
class CtypeLocale {
public:
    // The zero base makes newlocale build a fresh locale object. On failure it returns zero, so
    // each test asserts on get() before using the handle.
    explicit CtypeLocale(const char* name) : mLocale(newlocale(LC_CTYPE_MASK, name, locale_t{})) {}
    ~CtypeLocale() {
        // A failed newlocale leaves zero here, which is not a handle that freelocale may be given.
        if (mLocale != locale_t{}) {
            freelocale(mLocale);
        }
    }
    // The object owns its handle, and a copy would free the same locale a second time.
    CtypeLocale(const CtypeLocale&) = delete;
    CtypeLocale& operator=(const CtypeLocale&) = delete;

    [[nodiscard]] locale_t get() const { return mLocale; }

private:
    locale_t mLocale;
};

/// Makes `locale` the calling thread's locale until the scope ends, then puts back the previous one.
class ThreadLocaleScope {
public:
    // uselocale installs the new locale and returns the old one in a single call. For a thread
    // that has not set its own, the old one is LC_GLOBAL_LOCALE, so the destructor makes the
    // thread follow the global locale again. Declare the scope after the CtypeLocale it uses: it
    // is then destroyed first, and the locale is no longer current when it is freed.
    explicit ThreadLocaleScope(locale_t locale) : mPrevious(uselocale(locale)) {}
    ~ThreadLocaleScope() { uselocale(mPrevious); }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    locale_t mPrevious;
};

std::string threadCharsetName() { return std::string(CodePage::charsetName(CodePage::threadCharset())); }

TEST(ThreadCharset, TwoThreadsWithDifferentLocalesConvertDifferently) {
    const CtypeLocale utf8("C.UTF-8");
    const CtypeLocale plain("C");
    ASSERT_NE(utf8.get(), locale_t{});
    ASSERT_NE(plain.get(), locale_t{});

    const std::u16string text = u"caf\u00E9 \u3042";
    std::atomic<int> ready{0};
    struct Outcome {
        std::string charset;
        std::string first;
        int disagreements = 0;
    };
    const auto convertInLocale = [&](locale_t locale, Outcome& outcome) {
        const ThreadLocaleScope scope(locale);
        // Each thread counts itself in only after its locale is set, and neither goes on until the
        // count is 2. Without this meeting point one thread could finish its rounds before the
        // other starts.
        ++ready;
        // Both threads convert at the same time, each with its own locale.
        while (ready.load() < 2) {
            std::this_thread::yield();
        }
        outcome.charset = threadCharsetName();
        // A missing result becomes a marker text, so it fails the comparison after the join
        // instead of throwing inside the thread.
        outcome.first = narrowOf(CodePage::threadCharset(), text).value_or("<unavailable>");
        for (int round = 0; round < 2000; ++round) {
            // The optional is compared with a string, so a missing result counts as a disagreement
            // too.
            if (narrowOf(CodePage::threadCharset(), text) != outcome.first) {
                ++outcome.disagreements;
            }
        }
    };
    Outcome inUtf8;
    Outcome inPlain;
    std::thread utf8Thread(convertInLocale, utf8.get(), std::ref(inUtf8));
    std::thread plainThread(convertInLocale, plain.get(), std::ref(inPlain));
    // The outcomes are plain data without a lock; the joins make them complete and visible before
    // the checks read them.
    utf8Thread.join();
    plainThread.join();

    EXPECT_EQ(inUtf8.charset, "UTF-8");
    // U+00E9 takes two bytes in UTF-8 and U+3042 takes three.
    EXPECT_EQ(inUtf8.first, "caf\xC3\xA9 \xE3\x81\x82");
    EXPECT_EQ(inUtf8.disagreements, 0);
    EXPECT_EQ(inPlain.charset, "ANSI_X3.4-1968");
    // Each character outside ASCII becomes one question mark, whatever its length in UTF-8.
    EXPECT_EQ(inPlain.first, "caf? ?");
    EXPECT_EQ(inPlain.disagreements, 0);
}

TEST(ThreadCharset, FollowsUselocaleOnTheSameThread) {
    const CtypeLocale utf8("C.UTF-8");
    const CtypeLocale plain("POSIX");
    ASSERT_NE(utf8.get(), locale_t{});
    ASSERT_NE(plain.get(), locale_t{});
    // The name is copied because later locale changes may overwrite the text nl_langinfo points
    // to.
    const std::string global = nl_langinfo(CODESET);
    EXPECT_EQ(threadCharsetName(), global);
    {
        const ThreadLocaleScope inUtf8(utf8.get());
        EXPECT_EQ(threadCharsetName(), "UTF-8");
        {
            const ThreadLocaleScope inPlain(plain.get());
            EXPECT_EQ(threadCharsetName(), "ANSI_X3.4-1968");
        }
        // The inner scope has ended, so this must be the outer locale again and not the global
        // one.
        EXPECT_EQ(threadCharsetName(), "UTF-8");
    }
    EXPECT_EQ(threadCharsetName(), global);
}

TEST(ThreadCharset, FollowsLocalesFreedAndMadeAgain) {
    // A locale freed and another made may come back at the same address, its codeset text too; the
    // thread must still see each locale's own codeset.
    for (int round = 0; round < 50; ++round) {
        // Even rounds use UTF-8 and odd rounds plain C, so a charset remembered from the round
        // before would be the wrong one.
        const bool utf8 = round % 2 == 0;
        SCOPED_TRACE(round);
        const locale_t locale = newlocale(LC_CTYPE_MASK, utf8 ? "C.UTF-8" : "C", locale_t{});
        ASSERT_NE(locale, locale_t{});
        const locale_t previous = uselocale(locale);
        EXPECT_EQ(threadCharsetName(), utf8 ? "UTF-8" : "ANSI_X3.4-1968");
        // The thread has to leave the locale before it is freed, since freeing the one in use is
        // undefined.
        uselocale(previous);
        freelocale(locale);
    }
    EXPECT_EQ(threadCharsetName(), nl_langinfo(CODESET));
}

TEST(ThreadCharset, FollowsTheGlobalLocale) {
    // A null name only queries. The answer is copied because the following setlocale calls may
    // overwrite it, and it is needed to restore the process-wide setting at the end.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(threadCharsetName(), "UTF-8");
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    EXPECT_EQ(threadCharsetName(), "ANSI_X3.4-1968");
    // Going back to a locale seen earlier must be noticed just like the first change.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(threadCharsetName(), "UTF-8");
    std::setlocale(LC_CTYPE, before.c_str());
    EXPECT_EQ(threadCharsetName(), nl_langinfo(CODESET));
}

TEST(ThreadCharset, ScopedOverridesNestAndRestore) {
    const CodePage::Charset& cp1252 = CodePage::charsetNamed("CP1252");
    const CodePage::Charset& cp932 = CodePage::charsetNamed("CP932");
    const CodePage::Charset& before = CodePage::threadCharset();
    {
        const CodePage::ScopedThreadCharset outer(cp1252);
        // Addresses are compared, not names: the override must hand back the very charset object
        // it was given.
        EXPECT_EQ(&CodePage::threadCharset(), &cp1252);
        {
            const CodePage::ScopedThreadCharset inner(cp932);
            EXPECT_EQ(&CodePage::threadCharset(), &cp932);
        }
        EXPECT_EQ(&CodePage::threadCharset(), &cp1252);
    }
    EXPECT_EQ(&CodePage::threadCharset(), &before);
}

TEST(ThreadCharset, OverrideBeatsTheLocaleAndStaysOnItsThread) {
    const CtypeLocale utf8("C.UTF-8");
    ASSERT_NE(utf8.get(), locale_t{});
    // Both the thread's locale and an override are now in place, and they disagree, so the next
    // check shows which one wins.
    const ThreadLocaleScope inUtf8(utf8.get());
    const CodePage::ScopedThreadCharset pinned(CodePage::charsetNamed("CP932"));
    EXPECT_EQ(threadCharsetName(), "CP932");

    std::string elsewhere;
    std::string elsewhereCodeset;
    // A new thread inherits neither the uselocale setting nor the override and follows the global
    // locale. The expected codeset is therefore read on that thread; here nl_langinfo would answer
    // UTF-8.
    std::thread other([&] {
        elsewhere = threadCharsetName();
        elsewhereCodeset = nl_langinfo(CODESET);
    });
    other.join();
    EXPECT_EQ(elsewhere, elsewhereCodeset);
    EXPECT_NE(elsewhere, "CP932");
}

}  // namespace
