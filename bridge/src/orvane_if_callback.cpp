// The callback object's handle on its delegate.
#include "orvane_if_callback.h"

namespace OrvaneIFCli {

OrvaneIFCallback::OrvaneIFCallback(const DelegateOnGrabCompleted& delegate) {
    // The handle comes first: the entry is only valid while something keeps the delegate alive.
    mDelegateRoot = System::Runtime::InteropServices::GCHandle::Alloc(delegate);
    try {
        mDelegateEntry = System::Runtime::InteropServices::Marshal::GetFunctionPointerForDelegate(delegate);
    } catch (...) {
        mDelegateRoot.Free();
        throw;
    }
}

OrvaneIFCallback::~OrvaneIFCallback() { mDelegateRoot.Free(); }

}  // namespace OrvaneIFCli
