// The managed runtime's disposal pattern: an object that frees what it holds when told to.
#pragma once

namespace System {

/// An object that releases its resources in `Dispose`, which may be called more than once.
class IDisposable {
public:
    /// Releases what the object holds; later calls do nothing.
    virtual void Dispose() = 0;

protected:
    IDisposable() = default;
    IDisposable(const IDisposable&) = default;
    IDisposable& operator=(const IDisposable&) = default;
    ~IDisposable() = default;
};

}  // namespace System
