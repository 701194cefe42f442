// One GenICam stream: the ArvStream and the buffers it fills. Aravis' own receiving thread fills them and,
// as each one is done, pops it, hands it to the attached handler (the camera) and requeues it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <arv.h>

#include "aravis_system.h"

namespace OrvaneCameras {

class GenicamDevice;

/// Holds the stream's counters since it was made.
struct StreamCounters {
    std::uint64_t completed = 0;
    std::uint64_t failures = 0;
    std::uint64_t underruns = 0;
};

/// What a stream hands each buffer it filled to (complete or not), on Aravis' receiving thread.
class IBufferHandler {
public:
    /// Handles `buffer`, which the stream requeues when this returns. Runs on Aravis' receiving thread,
    /// one buffer at a time; the time it takes is time the thread does not receive packets.
    virtual void onBuffer(ArvBuffer* buffer) noexcept = 0;

protected:
    ~IBufferHandler() = default;
};

/// A stream with `bufferCount` buffers of `payload` bytes. Buffers filled while no handler is attached
/// are requeued at once. `attach`, `detach`, `drain` and `counters` are safe on any thread but Aravis'
/// receiving thread.
class GenicamStream {
public:
    /// Makes the stream of `device` and gives it `bufferCount` buffers of `payload` bytes; null (logged by
    /// the device) when the device cannot make one.
    [[nodiscard]] static std::unique_ptr<GenicamStream> open(GenicamDevice& device, std::size_t payload,
                                                             unsigned int bufferCount);
    /// Releases the stream; Aravis stops its receiving thread and frees the buffers it holds.
    ~GenicamStream();
    GenicamStream(const GenicamStream&) = delete;
    GenicamStream& operator=(const GenicamStream&) = delete;

    /// Hands the buffers filled from now on to `handler` until `detach`; `handler` must outlive that.
    void attach(IBufferHandler& handler) noexcept;
    /// Stops handing buffers over. Returns when no call of the handler is under way, so none can follow.
    /// Never on the receiving thread (inside the handler), which it would wait for.
    void detach() noexcept;
    /// Requeues every filled buffer waiting (frames of an earlier acquisition).
    void drain() noexcept;
    /// Returns Aravis' counters of the stream.
    [[nodiscard]] StreamCounters counters() const noexcept;

    /// Hands the stream (and the buffers it holds) over, for a release that must not wait. Detach first.
    [[nodiscard]] ArvStream* take() noexcept { return mStream.release(); }

    /// Returns the byte size of each buffer, and how many there are.
    [[nodiscard]] std::size_t payload() const noexcept { return mPayload; }
    [[nodiscard]] unsigned int bufferCount() const noexcept { return mBufferCount; }

    /// The receiving thread's side: the handler, guarded by its own lock. Also owned by the ArvStream, so a
    /// stream released in the background never calls into a freed one.
    struct Receiver;

private:
    GenicamStream(ArvStream* stream, std::shared_ptr<Receiver> receiver, std::size_t payload,
                  unsigned int bufferCount);

    std::shared_ptr<Receiver> mReceiver;
    std::unique_ptr<ArvStream, GObjectUnref> mStream;
    const std::size_t mPayload;
    const unsigned int mBufferCount;
};

}  // namespace OrvaneCameras
