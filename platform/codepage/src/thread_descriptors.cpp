// Owns the per-thread descriptor cache: a short list per thread, found without a lock because no other
// thread ever sees it; leaves the descriptors' use to the multi-byte codec.
#include "thread_descriptors.h"

#include <memory>
#include <new>
#include <vector>

namespace CodePage {

namespace {

struct CachedPair {
    const Charset* charset;
    std::unique_ptr<DescriptorPair> descriptors;
};

DescriptorPair openPair(const Charset& charset) noexcept {
    DescriptorPair pair;
    pair.toNarrow = IconvDescriptor(charset.name().c_str(), NativeUtf16);
    pair.toWide = IconvDescriptor(NativeUtf16, charset.name().c_str());
    return pair;
}

// Trivially destructible, so it can still be read while other thread_local objects are destroyed
// after the cache (their destructors may convert text).
thread_local bool tCacheDestroyed = false;

class ThreadDescriptorCache {
public:
    ThreadDescriptorCache() noexcept = default;
    ~ThreadDescriptorCache() { tCacheDestroyed = true; }
    ThreadDescriptorCache(const ThreadDescriptorCache&) = delete;
    ThreadDescriptorCache& operator=(const ThreadDescriptorCache&) = delete;

    /// Returns the thread's pair for `charset`, or nullptr when it cannot be made.
    DescriptorPair* find(const Charset& charset) noexcept {
        if (mLast != nullptr && mLast->charset == &charset) {
            return mLast->descriptors.get();
        }
        for (CachedPair& entry : mEntries) {
            if (entry.charset == &charset) {
                mLast = &entry;
                return entry.descriptors.get();
            }
        }
        try {
            mEntries.push_back(CachedPair{&charset, std::make_unique<DescriptorPair>(openPair(charset))});
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        // push_back may have moved the entries, so the last-hit pointer is taken afresh.
        mLast = &mEntries.back();
        return mLast->descriptors.get();
    }

private:
    std::vector<CachedPair> mEntries;
    CachedPair* mLast = nullptr;
};

}  // namespace

DescriptorPair& threadDescriptors(const Charset& charset, DescriptorPair& fallback) noexcept {
    if (!tCacheDestroyed) {
        thread_local ThreadDescriptorCache cache;
        if (DescriptorPair* cached = cache.find(charset)) {
            return *cached;
        }
    }
    fallback = openPair(charset);
    return fallback;
}

}  // namespace CodePage
