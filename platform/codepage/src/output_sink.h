// Owns where a conversion's output goes: a counter for measuring, a bounded buffer for converting, so
// each codec is written once for both; leaves what to write to the codecs.
#pragma once

#include "ascii_run.h"

#include <algorithm>
#include <cstddef>

namespace CodePage {

/// Counts the units a conversion would write without keeping them.
template <class Unit>
class CountingSink {
public:
    /// Tells codecs that nothing is ever too small here.
    static constexpr bool Bounded = false;

    /// Counts one unit.
    bool put(Unit) noexcept {
        ++mCount;
        return true;
    }

    /// Counts `count` units.
    bool put(const Unit*, std::size_t count) noexcept {
        mCount += count;
        return true;
    }

    /// Counts `count` units (at most a character's worth) and returns scratch space to write them to.
    [[nodiscard]] Unit* claim(std::size_t count) noexcept {
        mCount += count;
        return mScratch;
    }

    /// Returns scratch space that iconv may write into; `advance` counts what it wrote.
    [[nodiscard]] Unit* window(std::size_t& room) noexcept {
        room = ScratchUnits;
        return mScratch;
    }

    /// Counts `count` units written into the window.
    void advance(std::size_t count) noexcept { mCount += count; }

    /// Returns the units counted so far.
    [[nodiscard]] std::size_t count() const noexcept { return mCount; }

private:
    static constexpr std::size_t ScratchUnits = 512 / sizeof(Unit);
    std::size_t mCount = 0;
    Unit mScratch[ScratchUnits];
};

/// Writes a conversion's output into a caller's buffer, refusing anything past its capacity.
template <class Unit>
class BufferSink {
public:
    /// Tells codecs that a put may fail for lack of room.
    static constexpr bool Bounded = true;

    /// Writes into `out`, which has room for `capacity` units.
    BufferSink(Unit* out, std::size_t capacity) noexcept : mOut(out), mCapacity(capacity) {}

    /// Writes one unit; returns false when there is no room.
    bool put(Unit unit) noexcept {
        if (mCount == mCapacity) {
            return false;
        }
        mOut[mCount++] = unit;
        return true;
    }

    /// Writes `count` units, all or none; returns false when they do not fit.
    bool put(const Unit* units, std::size_t count) noexcept {
        Unit* out = claim(count);
        if (out == nullptr) {
            return false;
        }
        std::copy(units, units + count, out);
        return true;
    }

    /// Takes room for `count` units and returns where to write them, or nullptr when they do not fit.
    [[nodiscard]] Unit* claim(std::size_t count) noexcept {
        // Read into locals first: stores through a char pointer may alias the members.
        const std::size_t used = mCount;
        if (mCapacity - used < count) {
            return nullptr;
        }
        mCount = used + count;
        return mOut + used;
    }

    /// Returns the free part of the buffer for iconv to write into directly.
    [[nodiscard]] Unit* window(std::size_t& room) noexcept {
        room = mCapacity - mCount;
        return mOut + mCount;
    }

    /// Takes `count` units written into the window.
    void advance(std::size_t count) noexcept { mCount += count; }

    /// Returns the units written so far.
    [[nodiscard]] std::size_t count() const noexcept { return mCount; }

private:
    Unit* mOut;
    std::size_t mCapacity;
    std::size_t mCount = 0;
};

/// Passes the leading ASCII bytes of `in` (at most `count`) to `sink` as UTF-16 units; returns how
/// many it took, which is fewer than the run only when the sink is full.
template <class Sink>
std::size_t takeAsciiBytes(Sink& sink, const char* in, std::size_t count) noexcept {
    if constexpr (Sink::Bounded) {
        std::size_t room = 0;
        char16_t* out = sink.window(room);
        const std::size_t taken = widenAsciiRun(in, std::min(count, room), out);
        sink.advance(taken);
        return taken;
    } else {
        const std::size_t taken = asciiByteRun(in, count);
        sink.advance(taken);
        return taken;
    }
}

/// Passes the leading ASCII units of `in` (at most `count`) to `sink` as bytes; returns how many it
/// took, which is fewer than the run only when the sink is full.
template <class Sink>
std::size_t takeAsciiUnits(Sink& sink, const char16_t* in, std::size_t count) noexcept {
    if constexpr (Sink::Bounded) {
        std::size_t room = 0;
        char* out = sink.window(room);
        const std::size_t taken = narrowAsciiRun(in, std::min(count, room), out);
        sink.advance(taken);
        return taken;
    } else {
        const std::size_t taken = asciiUnitRun(in, count);
        sink.advance(taken);
        return taken;
    }
}

/// The sinks each codec is instantiated for.
using NarrowCounter = CountingSink<char>;
using NarrowWriter = BufferSink<char>;
using WideCounter = CountingSink<char16_t>;
using WideWriter = BufferSink<char16_t>;

}  // namespace CodePage
