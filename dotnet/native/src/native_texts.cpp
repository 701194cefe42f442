// The texts of the C ABI: reading the caller's UTF-16 units and handing out library-owned texts.
#include "native_texts.h"

#include <string_view>
#include <utility>

namespace OrvaneDotnet {

System::String textOf(const std::uint16_t* units, std::int32_t length) {
    if (units == nullptr) return System::String();
    // uint16_t and char16_t share size and representation; the C side has no char16_t of its own.
    const auto* text = reinterpret_cast<const char16_t*>(units);
    return System::String(std::u16string_view(text, length > 0 ? static_cast<std::size_t>(length) : 0));
}

OrvaneDotnetTexts* newTexts(std::vector<System::String> items) {
    auto* texts = new OrvaneDotnetTexts;
    texts->items = std::move(items);
    return texts;
}

}  // namespace OrvaneDotnet

extern "C" {

int32_t orvane_dotnet_textCount(const OrvaneDotnetTexts* texts) {
    return texts != nullptr ? static_cast<int32_t>(texts->items.size()) : 0;
}

const uint16_t* orvane_dotnet_textAt(const OrvaneDotnetTexts* texts, int32_t index, int32_t* length) {
    *length = 0;
    if (texts == nullptr || index < 0 || static_cast<std::size_t>(index) >= texts->items.size()) return nullptr;
    const System::String& text = texts->items[static_cast<std::size_t>(index)];
    *length = static_cast<int32_t>(text.length());
    return reinterpret_cast<const uint16_t*>(text.data());
}

void orvane_dotnet_freeTexts(OrvaneDotnetTexts* texts) { delete texts; }

}  // extern "C"
