// Owns deriving a character set's kind and tables from iconv's answers; leaves registering the result
// to charset_registry and using it to the codecs.
#pragma once

#include "charset.h"

#include <memory>
#include <string>

namespace CodePage {

/// Builds the character set iconv knows as `name` by asking iconv about every byte and, for a
/// multi-byte set, every BMP unit. A name iconv cannot open, or a stateful encoding, gives an
/// unavailable character set. Throws std::bad_alloc only.
[[nodiscard]] std::unique_ptr<Charset> buildCharset(std::string name);

}  // namespace CodePage
