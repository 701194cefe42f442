// Owns the process-wide registry of character sets by name: built lazily, never freed, so references
// stay valid for the whole process; leaves building to charset_builder.
#include "charset_builder.h"

#include <orvane/codepage/code_page.h>

#include <functional>
#include <map>
#include <mutex>

namespace CodePage {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Charset>, std::less<>> charsets;
};

Registry& registry() {
    // Deliberately leaked: conversions may still run during static destruction.
    static Registry* const instance = new Registry;
    return *instance;
}

}  // namespace

const Charset& charsetNamed(std::string_view name) {
    Registry& shared = registry();
    {
        const std::lock_guard<std::mutex> lock(shared.mutex);
        const auto found = shared.charsets.find(name);
        if (found != shared.charsets.end()) {
            return *found->second;
        }
    }
    // Built outside the lock: a multi-byte set takes milliseconds of iconv calls, and other threads
    // may meanwhile look up sets that already exist. Two threads racing for the same new name both
    // build it; the first to insert wins and the other copy is dropped.
    std::unique_ptr<Charset> built = buildCharset(std::string(name));
    const std::lock_guard<std::mutex> lock(shared.mutex);
    const auto inserted = shared.charsets.try_emplace(std::string(name), std::move(built));
    return *inserted.first->second;
}

}  // namespace CodePage
