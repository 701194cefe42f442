// One operation's stay inside a live facade: held by every facade operation while it converts its
// arguments and calls the runner, so that a Dispose on another thread waits for it instead of destroying
// the runner under it.
#pragma once

#include "operation_gate.h"
#include "orvane/bridge/orvane_if_cli.h"
#include "orvane_if_caller.h"

namespace OrvaneIFCli {

/// Enters the facade's operation gate for the scope. Throws ObjectDisposedException("OrvaneIFCli") once
/// the facade's disposal began, entering nothing.
class OrvaneIFCli::LiveCall {
public:
    explicit LiveCall(const OrvaneIFCli& facade) : mGate(*facade.mGate) {
        if (!mGate.enter()) throwDisposed();
        // Read after entering: the adapter stays until every operation has left the gate.
        mCaller = facade.mOrvaneIFCaller.get();
    }
    ~LiveCall() { mGate.leave(); }
    LiveCall(const LiveCall&) = delete;
    LiveCall& operator=(const LiveCall&) = delete;

    /// Returns the adapter, alive for this call's scope.
    [[nodiscard]] OrvaneIFCaller& caller() const noexcept { return *mCaller; }

private:
    [[noreturn]] static void throwDisposed();

    OperationGate& mGate;
    OrvaneIFCaller* mCaller = nullptr;
};

}  // namespace OrvaneIFCli
