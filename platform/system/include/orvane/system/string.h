// The managed runtime's text: an immutable, nullable UTF-16 string, shared by reference count so that
// passing it around costs a pointer copy. Conversion to narrow code pages belongs to the bridge.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>

namespace System {

/// An immutable UTF-16 string that may be null. Copies share one buffer (an atomic count, so strings may
/// cross threads freely); the buffer holds the units and a terminating zero unit.
class String final {
public:
    /// Makes a null string.
    constexpr String() noexcept = default;
    /// Makes a null string.
    constexpr String(std::nullptr_t) noexcept {}
    /// Copies `text`, which must end in a zero unit; a null pointer makes a null string.
    String(const char16_t* text);
    /// Copies the units of `text`, zero units included.
    String(std::u16string_view text);

    String(const String& other) noexcept : mBlock(other.mBlock) { retain(); }
    String(String&& other) noexcept : mBlock(other.mBlock) { other.mBlock = nullptr; }
    String& operator=(const String& other) noexcept;
    String& operator=(String&& other) noexcept;
    ~String() { release(); }

    /// Makes a string of `length` units and lets `fill(char16_t* units)` write them once, before the
    /// string is shared; the terminating zero is set afterwards. Throws std::bad_alloc.
    template <typename Fill>
    static String create(std::size_t length, Fill&& fill) {
        String result(allocate(length));
        fill(result.mBlock->units);
        result.mBlock->units[length] = u'\0';
        return result;
    }

    /// Makes a string of at most `capacity` units: `fill(char16_t* units)` writes them once, before the
    /// string is shared, and returns how many it wrote (at most `capacity`). For a caller that knows an
    /// upper bound but not the length, so that it need not measure first. Throws std::bad_alloc.
    template <typename Fill>
    static String createUpTo(std::size_t capacity, Fill&& fill) {
        String result(allocate(capacity));
        const std::size_t length = fill(result.mBlock->units);
        result.mBlock->length = length;
        result.mBlock->units[length] = u'\0';
        return result;
    }

    /// Rewrites the units in place when this string is the only owner of its buffer (no copy of it lives,
    /// on any thread) and the buffer has room for `capacity` units: `fill(char16_t* units)` writes them
    /// and returns how many it wrote (at most `capacity`); the terminating zero is set afterwards. Returns
    /// false, calling nothing and changing nothing, for a shared, too small or null buffer. For an owner
    /// that hands out one text after another and keeps the storage while nobody else keeps the text:
    /// since no other string shares the buffer, nobody can see the change.
    template <typename Fill>
    [[nodiscard]] bool rewriteUpTo(std::size_t capacity, Fill&& fill) {
        // Acquire: the last other owner's reads of the units happened before its release of the buffer,
        // so before these writes.
        if (mBlock == nullptr || mBlock->capacity < capacity ||
            mBlock->references.load(std::memory_order_acquire) != 1) {
            return false;
        }
        const std::size_t length = fill(mBlock->units);
        mBlock->length = length;
        mBlock->units[length] = u'\0';
        return true;
    }

    /// Decodes UTF-8 text (invalid sequences become U+FFFD), the way the runtime's UTF-8 encoding reads bytes.
    static String fromUtf8(std::string_view text);
    /// Encodes the string as UTF-8 (unpaired surrogates become U+FFFD); a null string gives an empty text.
    [[nodiscard]] std::string toUtf8() const;

    [[nodiscard]] bool isNull() const noexcept { return mBlock == nullptr; }
    /// Returns the number of UTF-16 units; 0 for a null string.
    [[nodiscard]] std::size_t length() const noexcept { return mBlock != nullptr ? mBlock->length : 0; }
    /// Returns the units, zero-terminated; null for a null string.
    [[nodiscard]] const char16_t* data() const noexcept { return mBlock != nullptr ? mBlock->units : nullptr; }
    /// Returns the units as a view; empty for a null string.
    [[nodiscard]] std::u16string_view view() const noexcept {
        return mBlock != nullptr ? std::u16string_view(mBlock->units, mBlock->length) : std::u16string_view();
    }

    /// Compares units; a null string equals only a null string.
    friend bool operator==(const String& a, const String& b) noexcept {
        return a.isNull() == b.isNull() && a.view() == b.view();
    }
    friend bool operator!=(const String& a, const String& b) noexcept { return !(a == b); }

private:
    struct Block {
        std::atomic<std::size_t> references;
        std::size_t length;
        // Units the buffer has room for, the terminator aside; fixed when the buffer is made.
        std::size_t capacity;
        char16_t units[1];
    };

    explicit String(Block* block) noexcept : mBlock(block) {}
    static Block* allocate(std::size_t length);
    void retain() const noexcept {
        if (mBlock != nullptr) mBlock->references.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept;

    Block* mBlock = nullptr;
};

}  // namespace System
