// The managed runtime's delegates as native code sees them: a delegate bound to an object's member, the
// native-callable entry the runtime hands out for it, and the strong handle that keeps it alive.
#pragma once

#include <memory>
#include <utility>

#include "orvane/system/exceptions.h"

namespace System {

namespace Runtime::InteropServices {
class GCHandle;
class Marshal;
}  // namespace Runtime::InteropServices

template <typename Signature>
class Delegate;

/// A callable bound to one member function of one target object. Copies share the binding; the binding
/// lives while any copy or a `GCHandle` on it does. The delegate does not keep its target alive: whoever
/// made it keeps the target alive at least as long as the delegate may be invoked.
template <typename Result, typename... Args>
class Delegate<Result(Args...)> {
public:
    /// A plain function pointer and the state it needs, callable from native code. Valid only while the
    /// delegate it came from is alive (a `GCHandle` is what keeps it so).
    struct NativeEntry {
        Result (*invoke)(const void* state, Args... args) = nullptr;
        const void* state = nullptr;

        Result operator()(Args... args) const { return invoke(state, std::forward<Args>(args)...); }
        [[nodiscard]] explicit operator bool() const noexcept { return invoke != nullptr; }
    };

    /// Makes a null delegate.
    Delegate() noexcept = default;

    /// Binds `Method` of `target`. Throws std::bad_alloc.
    template <auto Method, typename Target>
    static Delegate bind(Target* target) {
        Delegate delegate;
        delegate.mBinding = std::make_shared<const Binding>(Binding{target, &thunk<Method, Target>});
        return delegate;
    }

    [[nodiscard]] bool isNull() const noexcept { return mBinding == nullptr; }

    /// Calls the bound member with `args`. The delegate must not be null.
    Result Invoke(Args... args) const { return mBinding->call(mBinding.get(), std::forward<Args>(args)...); }

private:
    struct Binding {
        void* target;
        Result (*call)(const void* binding, Args... args);
    };

    template <auto Method, typename Target>
    static Result thunk(const void* binding, Args... args) {
        Target* target = static_cast<Target*>(static_cast<const Binding*>(binding)->target);
        return (target->*Method)(std::forward<Args>(args)...);
    }

    friend class Runtime::InteropServices::GCHandle;
    friend class Runtime::InteropServices::Marshal;

    std::shared_ptr<const Binding> mBinding;
};

namespace Runtime::InteropServices {

/// A strong handle: keeps a delegate's binding alive until `Free` or the handle's destruction, so that
/// native code may go on calling its entry.
class GCHandle {
public:
    GCHandle() noexcept = default;
    GCHandle(GCHandle&&) noexcept = default;
    GCHandle& operator=(GCHandle&&) noexcept = default;
    GCHandle(const GCHandle&) = delete;
    GCHandle& operator=(const GCHandle&) = delete;
    ~GCHandle() = default;

    /// Takes a strong handle on `delegate`.
    template <typename Signature>
    static GCHandle Alloc(const Delegate<Signature>& delegate) noexcept {
        GCHandle handle;
        handle.mTarget = delegate.mBinding;
        return handle;
    }

    /// Lets go of what the handle holds; the delegate may then die with its last copy.
    void Free() noexcept { mTarget.reset(); }
    [[nodiscard]] bool IsAllocated() const noexcept { return mTarget != nullptr; }

private:
    std::shared_ptr<const void> mTarget;
};

/// The runtime's services for native interoperation.
class Marshal {
public:
    /// Returns the native-callable entry of `d`. Throws ArgumentNullException("d") for a null delegate.
    template <typename Result, typename... Args>
    static typename Delegate<Result(Args...)>::NativeEntry GetFunctionPointerForDelegate(
        const Delegate<Result(Args...)>& d) {
        if (d.isNull()) throw ArgumentNullException(u"d");
        return {d.mBinding->call, d.mBinding.get()};
    }
};

}  // namespace Runtime::InteropServices
}  // namespace System
