// Owns the public accessors of a character set; leaves building to charset_builder and registering to
// charset_registry.
#include "charset.h"

#include <orvane/codepage/code_page.h>

namespace CodePage {

std::string_view charsetName(const Charset& charset) noexcept { return charset.name(); }

bool isAvailable(const Charset& charset) noexcept {
    return charset.tables().kind != CharsetKind::Unavailable;
}

}  // namespace CodePage
