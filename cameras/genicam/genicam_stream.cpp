// The stream's buffers: allocated once per prepareGrab, filled by Aravis, requeued by the delivery thread.
#include "genicam_stream.h"

namespace OrvaneSim {

GenicamStream::GenicamStream(ArvStream* stream, std::size_t payload, unsigned int bufferCount)
    : mStream(stream), mPayload(payload), mBufferCount(bufferCount) {
    // The stream owns each buffer from here on and frees those in its queues when it goes.
    for (unsigned int index = 0; index < bufferCount; ++index) {
        arv_stream_push_buffer(mStream.get(), arv_buffer_new_allocate(payload));
    }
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

}  // namespace OrvaneSim
