// Owns the run-time choice of AVX-512's byte permutes, compresses and expands (AVX512BW, VBMI and VBMI2,
// with BMI2's bit extract and deposit) for the codecs that work on 64 bytes at once; the functions that
// use them carry their own target attributes.
#pragma once

#if defined(__GNUC__) && defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define ORVANE_CODEPAGE_BYTE_PERMUTE 1
#endif

namespace CodePage {

#if defined(ORVANE_CODEPAGE_BYTE_PERMUTE)
/// True where the processor has AVX512BW, AVX512VBMI, AVX512VBMI2 and BMI2, unless ORVANE_CODEPAGE_NO_AVX512 or
/// ORVANE_CODEPAGE_NO_SSSE3 is set in the environment (so that tests can run the narrower paths on a
/// processor that has them). False until set, for code that runs before static initialisation is done.
/// Where it holds, so does `UseByteShuffle`: every processor with these has SSSE3.
extern const bool UseBytePermute;
#endif

}  // namespace CodePage
