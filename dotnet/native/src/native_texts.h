// Texts crossing the C ABI: UTF-16 units in (as the runtime's strings), and the library-owned texts out,
// which the caller frees explicitly so that no allocator crosses.
#pragma once

#include <cstdint>
#include <vector>

#include "orvane/system/string.h"
#include "orvane_dotnet/orvane_dotnet.h"

/// The texts a call returns; the strings share the facade's buffers, so handing them out copies nothing.
struct OrvaneDotnetTexts {
    std::vector<System::String> items;
};

namespace OrvaneDotnet {

/// Returns the runtime string for `length` units at `units`, or a null string for a null pointer.
[[nodiscard]] System::String textOf(const std::uint16_t* units, std::int32_t length);

/// Returns new texts holding `items`, owned by the caller until orvane_dotnet_freeTexts. Throws std::bad_alloc.
[[nodiscard]] OrvaneDotnetTexts* newTexts(std::vector<System::String> items);

}  // namespace OrvaneDotnet
