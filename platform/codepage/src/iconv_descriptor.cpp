// Owns the iconv descriptor wrapper; leaves the meaning of the conversions to the builder and codecs.
#include "iconv_descriptor.h"

#include <cerrno>
#include <utility>

namespace CodePage {

namespace {

// Wraps one iconv handle, closes it when its owner goes away, and reports each conversion as an
// error code plus byte counts. The handle carries shift state from call to call, so convert,
// finish and reset all act on the same hidden state, and convertPiece chains them to leave it
// initial again. iconv_open returns -1 on failure, so failed, moved-from and default-made objects
// all count as closed.
const iconv_t ClosedHandle = reinterpret_cast<iconv_t>(-1);

}  // namespace

IconvDescriptor::IconvDescriptor(const char* to, const char* from) noexcept
    : mHandle(iconv_open(to, from)) {}

IconvDescriptor::~IconvDescriptor() {
    if (isOpen()) {
        iconv_close(mHandle);
    }
}

IconvDescriptor::IconvDescriptor(IconvDescriptor&& other) noexcept
    : mHandle(std::exchange(other.mHandle, ClosedHandle)) {}

IconvDescriptor& IconvDescriptor::operator=(IconvDescriptor&& other) noexcept {
    // Without this test a self-move would close the handle and then store it again as if open.
    if (this != &other) {
        if (isOpen()) {
            iconv_close(mHandle);
        }
        mHandle = std::exchange(other.mHandle, ClosedHandle);
    }
    return *this;
}

bool IconvDescriptor::isOpen() const noexcept { return mHandle != ClosedHandle; }

IconvStep IconvDescriptor::convert(const void* in, std::size_t inBytes, void* out,
                                   std::size_t outBytes) noexcept {
    if (inBytes == 0) {
        // A null input pointer would make iconv reset instead of converting nothing.
        return IconvStep{};
    }
    // iconv's prototype takes char** for historical reasons; it never writes through the input.
    char* inCursor = const_cast<char*>(static_cast<const char*>(in));
    char* outCursor = static_cast<char*>(out);
    std::size_t inLeft = inBytes;
    std::size_t outLeft = outBytes;
    const std::size_t rc = iconv(mHandle, &inCursor, &inLeft, &outCursor, &outLeft);
    IconvStep step;
    // Success may return a positive count of inexact conversions, so only -1 is an error.
    step.error = rc == static_cast<std::size_t>(-1) ? errno : 0;
    // iconv updates the remaining counts even when it stops early: 10 bytes in with 4 left gives 6
    // consumed.
    step.consumed = inBytes - inLeft;
    step.written = outBytes - outLeft;
    return step;
}

IconvStep IconvDescriptor::finish(void* out, std::size_t outBytes) noexcept {
    char* outCursor = static_cast<char*>(out);
    std::size_t outLeft = outBytes;
    const std::size_t rc = iconv(mHandle, nullptr, nullptr, &outCursor, &outLeft);
    IconvStep step;
    step.error = rc == static_cast<std::size_t>(-1) ? errno : 0;
    step.written = outBytes - outLeft;
    return step;
}

void IconvDescriptor::reset() noexcept { iconv(mHandle, nullptr, nullptr, nullptr, nullptr); }

PieceOutcome IconvDescriptor::convertPiece(const void* in, std::size_t inBytes, void* out,
                                           std::size_t outBytes) noexcept {
    PieceOutcome outcome;
    // Nothing resets beforehand, so the handle must already be in its initial state.
    const IconvStep step = convert(in, inBytes, out, outBytes);
    if (step.error != 0) {
        // Counts stay zero on failure, though `out` may already hold partial output.
        reset();
        outcome.error = step.error;
        return outcome;
    }
    // With 16 bytes of room and 5 written, the closing sequence gets 11; if it takes 3, `written`
    // is 8 and `resetWritten` 3.
    const IconvStep closing = finish(static_cast<char*>(out) + step.written, outBytes - step.written);
    if (closing.error != 0) {
        reset();
        outcome.error = closing.error;
        return outcome;
    }
    outcome.written = step.written + closing.written;
    outcome.resetWritten = closing.written;
    return outcome;
}

}  // namespace CodePage
