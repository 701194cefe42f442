// The managed runtime's native-sized address, as the managed image record carries pixel addresses.
#pragma once

#include <cstdint>

namespace System {

/// A native-sized address that managed code holds without owning what it points at.
struct IntPtr {
    constexpr IntPtr() noexcept = default;
    constexpr explicit IntPtr(void* value) noexcept : mValue(value) {}

    /// Returns the address.
    [[nodiscard]] constexpr void* ToPointer() const noexcept { return mValue; }
    /// Returns the address as a signed 64-bit number.
    [[nodiscard]] std::int64_t ToInt64() const noexcept { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(mValue)); }

    friend constexpr bool operator==(IntPtr a, IntPtr b) noexcept { return a.mValue == b.mValue; }
    friend constexpr bool operator!=(IntPtr a, IntPtr b) noexcept { return a.mValue != b.mValue; }

private:
    void* mValue = nullptr;
};

}  // namespace System
