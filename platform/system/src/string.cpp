// The managed string's buffer management and its UTF-8 encoding; the code-page layer does the decoding.
#include "orvane/system/string.h"

#include <cstdlib>
#include <cstring>

#include "orvane/codepage/code_page.h"

namespace System {

String::String(const char16_t* text) : String(text != nullptr ? String(std::u16string_view(text)) : String()) {}

String::String(std::u16string_view text) : mBlock(allocate(text.size())) {
    if (!text.empty()) std::memcpy(mBlock->units, text.data(), text.size() * sizeof(char16_t));
    mBlock->units[text.size()] = u'\0';
}

String& String::operator=(const String& other) noexcept {
    other.retain();
    release();
    mBlock = other.mBlock;
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        release();
        mBlock = other.mBlock;
        other.mBlock = nullptr;
    }
    return *this;
}

String::Block* String::allocate(std::size_t length) {
    // One allocation for the count, the length and the units; `units[1]` already holds the terminator.
    if (length > (static_cast<std::size_t>(-1) - sizeof(Block)) / sizeof(char16_t)) throw std::bad_alloc();
    void* memory = ::operator new(sizeof(Block) + length * sizeof(char16_t));
    Block* block = static_cast<Block*>(memory);
    new (&block->references) std::atomic<std::size_t>(1);
    block->length = length;
    block->capacity = length;
    return block;
}

void String::release() noexcept {
    if (mBlock == nullptr) return;
    // The last owner must see every write the other owners made before they let go.
    if (mBlock->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        mBlock->references.~atomic();
        ::operator delete(mBlock);
    }
    mBlock = nullptr;
}

String String::fromUtf8(std::string_view text) {
    const CodePage::Charset& utf8 = CodePage::charsetNamed("UTF-8");
    const CodePage::Result measured = CodePage::measureWide(utf8, text);
    return create(measured.count, [&](char16_t* units) {
        (void)CodePage::toWide(utf8, text, units, measured.count);
    });
}

std::string String::toUtf8() const {
    const CodePage::Charset& utf8 = CodePage::charsetNamed("UTF-8");
    const CodePage::Result measured = CodePage::measureNarrow(utf8, view());
    std::string result(measured.count, '\0');
    (void)CodePage::toNarrow(utf8, view(), result.data(), result.size());
    return result;
}

}  // namespace System
