// The managed runtime's growable list, as the bridge returns the camera list.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace System::Collections::Generic {

/// An ordered, growable list of values.
template <typename T>
class List {
public:
    /// Appends `item` at the end.
    void Add(T item) { mItems.push_back(std::move(item)); }
    /// Returns the number of items.
    [[nodiscard]] std::int32_t Count() const noexcept { return static_cast<std::int32_t>(mItems.size()); }
    /// Returns the item at `index`, which must be below `Count()`.
    [[nodiscard]] const T& operator[](std::int32_t index) const { return mItems.at(static_cast<std::size_t>(index)); }
    /// Reserves room for `capacity` items.
    void reserve(std::size_t capacity) { mItems.reserve(capacity); }

    [[nodiscard]] auto begin() const noexcept { return mItems.begin(); }
    [[nodiscard]] auto end() const noexcept { return mItems.end(); }

private:
    std::vector<T> mItems;
};

}  // namespace System::Collections::Generic
