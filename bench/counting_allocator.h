// The bench executables' count of heap allocations, kept per thread by the global operator new that
// counting_allocator.cpp puts in place of the standard library's.
#pragma once

#include <cstdint>

namespace OrvaneBench {

/// Returns how many times the calling thread has called any form of global operator new so far. Read it
/// before and after a measured loop on the thread that runs the loop; other threads do not disturb it.
[[nodiscard]] std::uint64_t threadAllocations() noexcept;

}  // namespace OrvaneBench
