// Replaces every form of global operator new and delete in a bench executable with malloc and free plus
// a per-thread count, so that a bench can tell how many allocations one event costs.
#include "counting_allocator.h"

#include <cstdlib>
#include <new>

namespace OrvaneBench {
namespace {

// A trivially initialised thread_local needs no guard and no allocation of its own, so operator new may
// touch it on any thread, before main and during thread start-up included.
thread_local std::uint64_t tAllocations = 0;

void* allocate(std::size_t size) {
    ++tAllocations;
    // malloc(0) may return null; operator new must return a unique address.
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    ++tAllocations;
    void* memory = nullptr;
    const std::size_t align = static_cast<std::size_t>(alignment);
    if (posix_memalign(&memory, align < sizeof(void*) ? sizeof(void*) : align, size != 0 ? size : 1) != 0) {
        throw std::bad_alloc();
    }
    return memory;
}

}  // namespace

std::uint64_t threadAllocations() noexcept { return tAllocations; }

}  // namespace OrvaneBench

void* operator new(std::size_t size) { return OrvaneBench::allocate(size); }
void* operator new[](std::size_t size) { return OrvaneBench::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return OrvaneBench::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return OrvaneBench::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return OrvaneBench::allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return OrvaneBench::allocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return OrvaneBench::allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return OrvaneBench::allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
