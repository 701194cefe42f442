// Extra coverage for code the fuzzer cannot see (the system's jsoncpp is built without coverage hooks):
// features of an input's outcome, noted in libFuzzer's extra counters, so that inputs which make a new
// kind of document or error are kept. Does nothing in the replay build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace OrvaneFuzz {

#if defined(ORVANE_FUZZ_LIBFUZZER)
namespace detail {
inline constexpr std::size_t FeatureSlots = std::size_t{1} << 14;
// libFuzzer reads every counter in this section after each input, like the compiler's own counters.
#define ORVANE_FUZZ_EXTRA_COUNTERS __attribute__((used, section("__libfuzzer_extra_counters")))
ORVANE_FUZZ_EXTRA_COUNTERS inline std::uint8_t FeatureCounters[FeatureSlots];
#undef ORVANE_FUZZ_EXTRA_COUNTERS
}  // namespace detail
#endif

/// Mixes `value` into the feature `seed` (FNV-1a over its bytes), for features of several parts.
[[nodiscard]] constexpr std::uint64_t mixFeature(std::uint64_t seed, std::uint64_t value) noexcept {
    std::uint64_t hash = seed ^ 0xCBF29CE484222325ULL;
    for (int shift = 0; shift < 64; shift += 8) {
        hash ^= (value >> shift) & 0xFF;
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

/// Mixes the bytes of `text` into the feature `seed`.
[[nodiscard]] constexpr std::uint64_t mixFeature(std::uint64_t seed, std::string_view text) noexcept {
    std::uint64_t hash = seed ^ 0xCBF29CE484222325ULL;
    for (const char byte : text) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

/// Notes that the current input has `feature`.
inline void noteFeature([[maybe_unused]] std::uint64_t feature) noexcept {
#if defined(ORVANE_FUZZ_LIBFUZZER)
    // Presence only: libFuzzer buckets counts, so counting would reward ever larger documents.
    detail::FeatureCounters[feature % detail::FeatureSlots] = 1;
#endif
}

}  // namespace OrvaneFuzz
