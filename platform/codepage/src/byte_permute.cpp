// Owns the run-time choice of AVX-512's byte permutes: asked of the processor once, at start-up.
#include "byte_permute.h"

#include <cstdlib>

namespace CodePage {

#if defined(ORVANE_CODEPAGE_BYTE_PERMUTE)
namespace {

bool processorHasBytePermute() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
           std::getenv("ORVANE_CODEPAGE_NO_AVX512") == nullptr && std::getenv("ORVANE_CODEPAGE_NO_SSSE3") == nullptr;
}

}  // namespace

const bool UseBytePermute = processorHasBytePermute();
#endif

}  // namespace CodePage
