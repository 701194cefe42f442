// The per-thread mark of a runner's acquisition threads.
#include "callback_thread.h"

namespace OrvaneCameras {
namespace {

// A plain pointer per thread: set only by the thread itself, so it needs no lock. An acquisition thread
// ends before its runner is freed, so the mark never names a freed runner while it can be compared.
thread_local const void* tCallbackOwner = nullptr;

}  // namespace

CallbackThreadMark::CallbackThreadMark(const void* owner) noexcept { tCallbackOwner = owner; }

CallbackThreadMark::~CallbackThreadMark() { tCallbackOwner = nullptr; }

bool isCallbackThreadOf(const void* owner) noexcept { return owner != nullptr && tCallbackOwner == owner; }

bool isCallbackThread() noexcept { return tCallbackOwner != nullptr; }

}  // namespace OrvaneCameras
