// Owns the UTF-8 unit count: a byte starts a unit of its own unless it is a continuation byte that
// carries on a valid prefix begun by a lead byte at most three bytes before it, and a whole four-byte
// character makes one unit more. That depends on four bytes only, so SSE2 (baseline on x86-64) counts
// sixteen positions at a time with no step from one character to the next.
#include "utf8_unit_count.h"

#include "ascii_run.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace CodePage {

#if defined(__SSE2__)
namespace {

// Why the rule holds: the decoder starts a step at every byte that no earlier step took, and a step
// from a lead byte takes the longest valid prefix of a sequence (the table of well-formed sequences
// decides), so a continuation byte is taken exactly when the bytes from the nearest lead byte before
// it up to it are such a prefix; a lead byte, ASCII or a byte that never occurs starts a step itself.

constexpr std::size_t Block = 16;
/// Blocks whose counts a byte lane can hold (each adds at most one).
constexpr unsigned BlocksPerFlush = 255;

inline __m128i load(const unsigned char* at) noexcept {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
inline __m128i splat(int byte) noexcept { return _mm_set1_epi8(static_cast<char>(byte)); }
inline unsigned bits(__m128i mask) noexcept { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }

/// Marks the bytes from `low` up, unsigned.
inline __m128i atLeast(__m128i bytes, int low) noexcept {
    return _mm_cmpeq_epi8(_mm_max_epu8(bytes, splat(low)), bytes);
}
/// Marks the bytes up to `high`, unsigned.
inline __m128i atMost(__m128i bytes, int high) noexcept {
    return _mm_cmpeq_epi8(_mm_min_epu8(bytes, splat(high)), bytes);
}
/// Marks the continuation bytes, 80-BF: as signed bytes, those below C0 that are negative.
inline __m128i continuation(__m128i bytes) noexcept { return _mm_cmpgt_epi8(splat(0xC0), bytes); }

/// Marks the bytes that make the simple rule below wrong where they lead: C0 and C1 (which lead
/// nothing), E0 and ED (which narrow the next byte's range) and F0 and up.
inline __m128i rare(__m128i bytes) noexcept {
    return _mm_or_si128(_mm_or_si128(atLeast(bytes, 0xF0),
                                     _mm_cmpeq_epi8(_mm_and_si128(bytes, splat(0xFE)), splat(0xC0))),
                        _mm_or_si128(_mm_cmpeq_epi8(bytes, splat(0xE0)), _mm_cmpeq_epi8(bytes, splat(0xED))));
}

/// Marks where `next` is a valid first continuation byte after `lead`: `lead` leads two bytes or more
/// (C2-F4), and after E0, ED, F0 and F4 the range excludes overlong forms, surrogates and code points
/// past U+10FFFF.
inline __m128i firstAfter(__m128i lead, __m128i next) noexcept {
    const __m128i leads = _mm_and_si128(atLeast(lead, 0xC2), atMost(lead, 0xF4));
    const __m128i upTo9F = atMost(next, 0x9F);
    const __m128i upTo8F = atMost(next, 0x8F);
    const __m128i outOfRange = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(lead, splat(0xE0)), upTo9F),
                     _mm_andnot_si128(upTo9F, _mm_cmpeq_epi8(lead, splat(0xED)))),
        _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(lead, splat(0xF0)), upTo8F),
                     _mm_andnot_si128(upTo8F, _mm_cmpeq_epi8(lead, splat(0xF4)))));
    return _mm_andnot_si128(outOfRange, _mm_and_si128(leads, continuation(next)));
}

/// Marks the positions of a block that the step of an earlier byte takes, given the bytes one and two
/// before each, where no byte among the three before any position is rare: every lead byte there is
/// then C2-DF or E1-EF, whose continuation bytes are all of 80-BF.
inline __m128i continuingSimply(__m128i bytes, __m128i before1, __m128i before2) noexcept {
    return _mm_and_si128(continuation(bytes), _mm_or_si128(atLeast(before1, 0xC0),
                                                           _mm_and_si128(continuation(before1), atLeast(before2, 0xE0))));
}

/// The positions of a block that the step of an earlier byte takes, and those that end a four-byte
/// character.
struct Taken {
    __m128i continuing;
    __m128i fourByteEnds;
};

/// Applies the whole rule to `bytes`, given the bytes one, two and three before each position. Out of
/// line: its constants would crowd the common loop's registers.
[[gnu::noinline]] Taken takenNearRare(__m128i bytes, __m128i before1, __m128i before2, __m128i before3) noexcept {
    const __m128i here = continuation(bytes);
    const __m128i afterOne = firstAfter(before1, bytes);
    const __m128i afterTwo = _mm_and_si128(_mm_and_si128(here, atLeast(before2, 0xE0)), firstAfter(before2, before1));
    const __m128i afterThree =
        _mm_and_si128(_mm_and_si128(_mm_and_si128(here, continuation(before1)), atLeast(before3, 0xF0)),
                      firstAfter(before3, before2));
    return Taken{_mm_or_si128(_mm_or_si128(afterOne, afterTwo), afterThree), afterThree};
}

}  // namespace

std::size_t countUtf8Units(const unsigned char* in, std::size_t size) noexcept {
    const __m128i zero = _mm_setzero_si128();
    // Units beyond one per byte (a negative number, kept modulo the size type's range), less those of
    // the per-lane counts below, which are flushed before a lane can overflow: the positions taken by an
    // earlier step, and the four-byte ends.
    std::size_t units = 0;
    __m128i continuing = zero;
    __m128i fourByteEnds = zero;
    unsigned counted = 0;
    const auto flush = [&]() noexcept {
        // The sums are small, so the low halves of the two lanes hold them, and the wrap-around of a
        // negative difference cancels in the unsigned total.
        const __m128i sums = _mm_sub_epi64(_mm_sad_epu8(fourByteEnds, zero), _mm_sad_epu8(continuing, zero));
        units += static_cast<std::size_t>(static_cast<long long>(_mm_cvtsi128_si32(sums)) +
                                          _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        continuing = fourByteEnds = zero;
        counted = 0;
    };
    // Makes room in the lanes for `blocks` more blocks.
    const auto makeRoom = [&](unsigned blocks) noexcept {
        if (counted + blocks > BlocksPerFlush) {
            flush();
        }
        counted += blocks;
    };
    const auto countBlock = [&](__m128i bytes, __m128i before1, __m128i before2, __m128i before3,
                                bool simple) noexcept {
        makeRoom(1);
        if (simple) {
            continuing = _mm_sub_epi8(continuing, continuingSimply(bytes, before1, before2));
        } else {
            const Taken taken = takenNearRare(bytes, before1, before2, before3);
            continuing = _mm_sub_epi8(continuing, taken.continuing);
            fourByteEnds = _mm_sub_epi8(fourByteEnds, taken.fourByteEnds);
        }
    };
    // Whether one of the three bytes before the next block is rare.
    bool rareBefore = false;
    std::size_t i = 0;
    if (size >= Block) {
        // Nothing comes before the text, which is as if ASCII did.
        const __m128i bytes = load(in);
        const unsigned rareBits = bits(rare(bytes));
        countBlock(bytes, _mm_slli_si128(bytes, 1), _mm_slli_si128(bytes, 2), _mm_slli_si128(bytes, 3),
                   rareBits == 0);
        rareBefore = (rareBits & 0xE000) != 0;
        i = Block;
    }
    // Two blocks at a time, which share the tests for ASCII and for rare bytes.
    while (size - i >= 2 * Block) {
        const __m128i first = load(in + i);
        const __m128i second = load(in + i + Block);
        if (bits(_mm_or_si128(first, second)) == 0) {
            // ASCII bytes are never taken by an earlier step, whatever comes before them; a long run goes
            // faster by the run check.
            i += 2 * Block;
            i += asciiByteRun(reinterpret_cast<const char*>(in) + i, size - i);
            rareBefore = false;
            continue;
        }
        const unsigned rareBits = bits(_mm_or_si128(rare(first), rare(second))) | (rareBefore ? 1u : 0u);
        if (rareBits == 0) {
            const __m128i taken = _mm_add_epi8(continuingSimply(first, load(in + i - 1), load(in + i - 2)),
                                               continuingSimply(second, load(in + i + Block - 1), load(in + i + Block - 2)));
            makeRoom(2);
            continuing = _mm_sub_epi8(continuing, taken);
            rareBefore = false;
        } else {
            countBlock(first, load(in + i - 1), load(in + i - 2), load(in + i - 3), false);
            countBlock(second, load(in + i + Block - 1), load(in + i + Block - 2), load(in + i + Block - 3), false);
            rareBefore = (bits(rare(second)) & 0xE000) != 0;
        }
        i += 2 * Block;
    }
    if (size - i >= Block) {
        const __m128i bytes = load(in + i);
        countBlock(bytes, load(in + i - 1), load(in + i - 2), load(in + i - 3), false);
        i += Block;
    }
    if (i < size) {
        // The last bytes as one block in a window, after the bytes before them; what follows them in the
        // window never counts, as no position looks ahead.
        alignas(16) unsigned char window[2 * Block] = {};
        const std::size_t before = std::min(i, Block);
        std::memcpy(window + Block - before, in + i - before, before);
        std::memcpy(window + Block, in + i, size - i);
        const unsigned char* at = window + Block;
        const Taken taken = takenNearRare(load(at), load(at - 1), load(at - 2), load(at - 3));
        const __m128i inText = _mm_cmpgt_epi8(splat(static_cast<int>(size - i)),
                                              _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        makeRoom(1);
        continuing = _mm_sub_epi8(continuing, _mm_and_si128(taken.continuing, inText));
        fourByteEnds = _mm_sub_epi8(fourByteEnds, _mm_and_si128(taken.fourByteEnds, inText));
    }
    flush();
    // A unit for every byte, less those taken by an earlier step, plus one per four-byte character.
    return size + units;
}
#endif

}  // namespace CodePage
