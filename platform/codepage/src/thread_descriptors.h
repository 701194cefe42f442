// Owns the calling thread's iconv descriptors per character set (iconv_t carries state, so threads
// never share one); leaves what to convert with them to the multi-byte codec.
#pragma once

#include "charset.h"
#include "iconv_descriptor.h"

namespace CodePage {

/// A character set's pair of descriptors: UTF-16 to narrow and narrow to UTF-16.
struct DescriptorPair {
    IconvDescriptor toNarrow;
    IconvDescriptor toWide;
};

/// Returns the calling thread's descriptors for `charset`, opened on first use and closed when the
/// thread ends. When the thread cache cannot serve (out of memory, thread exiting), opens them into
/// `fallback` and returns that; either way check `isOpen()` on the descriptor used.
[[nodiscard]] DescriptorPair& threadDescriptors(const Charset& charset,
                                                DescriptorPair& fallback) noexcept;

}  // namespace CodePage
