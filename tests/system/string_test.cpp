// The managed string's null and empty states, sharing, and UTF-8 round trips; and the delegate's entry.
#include <gtest/gtest.h>

#include <string_view>
#include <thread>
#include <vector>

#include "orvane/system/delegate.h"
#include "orvane/system/string.h"

namespace {

using System::String;

// Checks the managed string's states, copies and conversions, then a delegate turned into a native
// function pointer. The string tests are independent of each other. The delegate test depends on
// its order: root the delegate with a handle, take the entry, let the delegate go out of scope,
// call the entry, and free the handle last.
TEST(ManagedString, NullDiffersFromEmpty) {
    const String null;
    const String empty(u"");
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_NE(null, empty);
    EXPECT_EQ(null, String(static_cast<const char16_t*>(nullptr)));
    EXPECT_EQ(null.data(), nullptr);
    ASSERT_NE(empty.data(), nullptr);
    EXPECT_EQ(empty.data()[0], u'\0');
}

TEST(ManagedString, KeepsZeroUnitsAndTerminates) {
    // The explicit length 3 is needed; without it the literal would end at the zero unit and leave
    // just "a".
    const std::u16string units(u"a\0b", 3);
    const String text(units);
    EXPECT_EQ(text.length(), 3u);
    EXPECT_EQ(text.view(), units);
    EXPECT_EQ(text.data()[3], u'\0');
}

TEST(ManagedString, CopiesShareAndOutliveTheOriginalAcrossThreads) {
    std::vector<String> copies;
    {
        const String original(u"camera-7");
        for (int i = 0; i < 8; ++i) copies.push_back(original);
        EXPECT_EQ(copies.front().data(), original.data());
    }
    std::vector<std::thread> threads;
    for (String& copy : copies) {
        // The original is already destroyed, so these threads copy and release the shared text
        // among themselves.
        threads.emplace_back([text = std::move(copy)]() mutable {
            String local = text;
            text = String();
            EXPECT_EQ(local, String(u"camera-7"));
        });
    }
    for (std::thread& thread : threads) thread.join();
}

TEST(ManagedString, Utf8RoundTripsAndReplacesUnpairedSurrogates) {
    // Covers two-, three- and four-byte UTF-8 forms; the last character is a surrogate pair in
    // UTF-16.
    const String text(u"Gr\u00FC\u00DF \u65E5\u672C \U0001F4F7");
    EXPECT_EQ(String::fromUtf8(text.toUtf8()), text);
    // A lone surrogate has no UTF-8 form, so U+FFFD, the bytes EF BF BD, takes its place.
    EXPECT_EQ(String(std::u16string(1, char16_t(0xD800))).toUtf8(), "\xEF\xBF\xBD");
    EXPECT_EQ(String().toUtf8(), "");
}

TEST(ManagedString, RewritesInPlaceOnlyAnUnsharedBufferWithRoom) {
    const auto write = [](std::u16string_view units) {
        return [units](char16_t* out) {
            units.copy(out, units.size());
            return units.size();
        };
    };
    String text = String::createUpTo(8, write(u"frame-1"));
    const char16_t* const storage = text.data();

    // Unshared and within its capacity: the same buffer, new units, terminated.
    ASSERT_TRUE(text.rewriteUpTo(8, write(u"f-22")));
    EXPECT_EQ(text.data(), storage);
    EXPECT_EQ(text, String(u"f-22"));
    EXPECT_EQ(text.data()[4], u'\0');

    // A copy lives: neither string changes, and the fill is not called.
    {
        const String kept = text;
        bool called = false;
        EXPECT_FALSE(text.rewriteUpTo(4, [&](char16_t*) {
            called = true;
            return std::size_t{0};
        }));
        EXPECT_FALSE(called);
        EXPECT_EQ(kept, String(u"f-22"));
        EXPECT_EQ(text, String(u"f-22"));
    }
    // The copy is gone: the buffer is the string's own again.
    EXPECT_TRUE(text.rewriteUpTo(8, write(u"frame-33")));
    EXPECT_EQ(text, String(u"frame-33"));

    // More than the buffer was made for, or no buffer at all.
    EXPECT_FALSE(text.rewriteUpTo(9, write(u"frame-444")));
    EXPECT_EQ(text, String(u"frame-33"));
    String null;
    EXPECT_FALSE(null.rewriteUpTo(0, write(u"")));
    EXPECT_TRUE(null.isNull());
}

struct Counter {
    int total = 0;
    void add(int amount) { total += amount; }
};

TEST(DelegateEntry, CallsTheBoundMemberWhileAHandleKeepsItAlive) {
    using AddDelegate = System::Delegate<void(int)>;
    namespace Interop = System::Runtime::InteropServices;
    Counter counter;
    AddDelegate::NativeEntry entry;
    Interop::GCHandle root;
    {
        const AddDelegate delegate = AddDelegate::bind<&Counter::add>(&counter);
        root = Interop::GCHandle::Alloc(delegate);
        entry = Interop::Marshal::GetFunctionPointerForDelegate(delegate);
        // Adds 2; the entry call below adds 5, which gives the 7 checked at the end.
        delegate.Invoke(2);
    }
    // The delegate object is gone; the handle keeps its binding, so the entry still works.
    entry(5);
    EXPECT_EQ(counter.total, 7);
    EXPECT_TRUE(root.IsAllocated());
    root.Free();
    EXPECT_FALSE(root.IsAllocated());
    EXPECT_THROW((void)Interop::Marshal::GetFunctionPointerForDelegate(AddDelegate()), System::ArgumentNullException);
}

}  // namespace
