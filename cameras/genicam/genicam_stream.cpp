// The stream's buffers and their way through Aravis' receiving thread: allocated once per prepareGrab,
// filled by Aravis, popped and handed to the attached handler on that thread, then requeued.
#include "genicam_stream.h"

#include <atomic>
#include <mutex>

#include "genicam_device.h"

namespace OrvaneCameras {

struct GenicamStream::Receiver {
    // Set before the first buffer is queued; read by the receiving thread.
    std::atomic<ArvStream*> stream{nullptr};
    // Held while the handler runs, so that detach waits for a buffer under way.
    std::mutex mutex;
    IBufferHandler* handler = nullptr;
};

namespace {

constexpr const char* ReceiverKey = "orvane-receiver";

void deleteReceiver(gpointer data) { delete static_cast<std::shared_ptr<GenicamStream::Receiver>*>(data); }

// Runs on Aravis' receiving thread. The buffer done is already in the stream's output queue: popping it
// here keeps that queue empty, so the next pop returns the next buffer.
void receiveBuffer(void* data, ArvStreamCallbackType type, ArvBuffer*) {
    if (type != ARV_STREAM_CALLBACK_TYPE_BUFFER_DONE) return;
    auto& receiver = *static_cast<GenicamStream::Receiver*>(data);
    ArvStream* stream = receiver.stream.load(std::memory_order_acquire);
    if (stream == nullptr) return;
    ArvBuffer* buffer = arv_stream_try_pop_buffer(stream);
    if (buffer == nullptr) return;
    {
        const std::lock_guard<std::mutex> lock(receiver.mutex);
        if (receiver.handler != nullptr) receiver.handler->onBuffer(buffer);
    }
    arv_stream_push_buffer(stream, buffer);
}

}  // namespace

std::unique_ptr<GenicamStream> GenicamStream::open(GenicamDevice& device, std::size_t payload, unsigned int bufferCount) {
    auto receiver = std::make_shared<Receiver>();
    ArvStream* stream = device.createStream(&receiveBuffer, receiver.get());
    if (stream == nullptr) return nullptr;
    // The ArvStream frees its data only after its receiving thread ended, so the thread's pointer to the
    // receiver stays good however long the stream outlives us.
    g_object_set_data_full(G_OBJECT(stream), ReceiverKey, new std::shared_ptr<Receiver>(receiver), &deleteReceiver);
    return std::unique_ptr<GenicamStream>(new GenicamStream(stream, std::move(receiver), payload, bufferCount));
}

GenicamStream::GenicamStream(ArvStream* stream, std::shared_ptr<Receiver> receiver, std::size_t payload,
                             unsigned int bufferCount)
    : mReceiver(std::move(receiver)), mStream(stream), mPayload(payload), mBufferCount(bufferCount) {
    mReceiver->stream.store(stream, std::memory_order_release);
    // The stream owns each buffer from here on and frees those in its queues when it goes.
    for (unsigned int index = 0; index < bufferCount; ++index) {
        arv_stream_push_buffer(mStream.get(), arv_buffer_new_allocate(payload));
    }
}

GenicamStream::~GenicamStream() { detach(); }

void GenicamStream::attach(IBufferHandler& handler) noexcept {
    const std::lock_guard<std::mutex> lock(mReceiver->mutex);
    mReceiver->handler = &handler;
}

void GenicamStream::detach() noexcept {
    const std::lock_guard<std::mutex> lock(mReceiver->mutex);
    mReceiver->handler = nullptr;
}

void GenicamStream::drain() noexcept {
    for (unsigned int index = 0; index < mBufferCount; ++index) {
        ArvBuffer* buffer = arv_stream_try_pop_buffer(mStream.get());
        if (buffer == nullptr) return;
        arv_stream_push_buffer(mStream.get(), buffer);
    }
}

StreamCounters GenicamStream::counters() const noexcept {
    StreamCounters counters;
    guint64 completed = 0, failures = 0, underruns = 0;
    arv_stream_get_statistics(mStream.get(), &completed, &failures, &underruns);
    counters.completed = completed;
    counters.failures = failures;
    counters.underruns = underruns;
    return counters;
}

}  // namespace OrvaneCameras
