// Owns the run-time choice of SSSE3's byte shuffle: asked of the processor once, at start-up.
#include "byte_shuffle.h"

#include <cstdlib>

namespace CodePage {

#if defined(ORVANE_CODEPAGE_BYTE_SHUFFLE)
namespace {

bool processorHasByteShuffle() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") && std::getenv("ORVANE_CODEPAGE_NO_SSSE3") == nullptr;
}

}  // namespace

const bool UseByteShuffle = processorHasByteShuffle();
#endif

}  // namespace CodePage
