// Turns whatever a facade call raises into the C ABI's error record, so that no C++ exception unwinds
// into the managed caller.
#pragma once

#include <utility>

#include "orvane_dotnet/orvane_dotnet.h"

namespace OrvaneDotnet {

/// Fills `error` from the exception being handled; call only inside a catch block. Never throws.
void recordCurrentError(OrvaneDotnetError* error) noexcept;

/// Clears `error`, runs `call` and returns its result; on an exception fills `error` and returns `failed`.
template <typename Result, typename Call>
Result guarded(OrvaneDotnetError* error, Result failed, Call&& call) noexcept {
    error->kind = OrvaneDotnetNoError;
    error->texts = nullptr;
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        recordCurrentError(error);
        return failed;
    }
}

/// As guarded(), for a call without a result.
template <typename Call>
void guardedVoid(OrvaneDotnetError* error, Call&& call) noexcept {
    error->kind = OrvaneDotnetNoError;
    error->texts = nullptr;
    try {
        std::forward<Call>(call)();
    } catch (...) {
        recordCurrentError(error);
    }
}

}  // namespace OrvaneDotnet
