// One GenICam stream: the ArvStream and the buffers it fills. Aravis' own receiving thread fills them;
// the camera's delivery thread pops each one, hands its memory to the callback and requeues it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <arv.h>

#include "aravis_system.h"

namespace OrvaneSim {

/// Holds the stream's counters since it was made.
struct StreamCounters {
    std::uint64_t completed = 0;
    std::uint64_t failures = 0;
    std::uint64_t underruns = 0;
};

/// A stream with `bufferCount` buffers of `payload` bytes. `pop`, `requeue` and `counters` are safe on
/// any thread (Aravis' queues are), but one thread (the delivery thread) pops at a time. Must be
/// destroyed only when no buffer is popped and outstanding.
class GenicamStream {
public:
    /// Takes `stream` and gives it `bufferCount` buffers of `payload` bytes.
    GenicamStream(ArvStream* stream, std::size_t payload, unsigned int bufferCount);
    /// Releases the stream; Aravis stops its receiving thread and frees the buffers it holds.
    ~GenicamStream() = default;
    GenicamStream(const GenicamStream&) = delete;
    GenicamStream& operator=(const GenicamStream&) = delete;

    /// Returns the next filled buffer (complete or not), or null after `timeoutUs` µs without one.
    [[nodiscard]] ArvBuffer* pop(std::uint64_t timeoutUs) noexcept {
        return arv_stream_timeout_pop_buffer(mStream.get(), timeoutUs);
    }
    /// Gives a popped buffer back to be filled again; its memory must no longer be in use.
    void requeue(ArvBuffer* buffer) noexcept { arv_stream_push_buffer(mStream.get(), buffer); }
    /// Requeues every filled buffer waiting (frames of an earlier acquisition). Not while another thread pops.
    void drain() noexcept;
    /// Returns Aravis' counters of the stream.
    [[nodiscard]] StreamCounters counters() const noexcept;

    /// Hands the stream (and the buffers it holds) over, for a release that must not wait.
    [[nodiscard]] ArvStream* take() noexcept { return mStream.release(); }

    /// Returns the byte size of each buffer, and how many there are.
    [[nodiscard]] std::size_t payload() const noexcept { return mPayload; }
    [[nodiscard]] unsigned int bufferCount() const noexcept { return mBufferCount; }

private:
    std::unique_ptr<ArvStream, GObjectUnref> mStream;
    const std::size_t mPayload;
    const unsigned int mBufferCount;
};

}  // namespace OrvaneSim
