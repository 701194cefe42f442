// Owns the run-time choice of AVX-512's byte permutes (AVX512BW with VBMI) for the codecs that look up
// 64 bytes of a small table at once; the functions that use them carry their own target attributes.
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ORVANE_CODEPAGE_BYTE_PERMUTE 1
#endif

namespace CodePage {

#if defined(ORVANE_CODEPAGE_BYTE_PERMUTE)
/// True where the processor has AVX512BW and AVX512VBMI, unless ORVANE_CODEPAGE_NO_AVX512 or
/// ORVANE_CODEPAGE_NO_SSSE3 is set in the environment (so that tests can run the narrower paths on a
/// processor that has them). False until set, for code that runs before static initialisation is done.
extern const bool UseBytePermute;
#endif

}  // namespace CodePage
