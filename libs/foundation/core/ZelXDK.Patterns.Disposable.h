#pragma once
// Objects with an idempotent dispose step.
#include <atomic>

namespace ZelXDK::Patterns::Disposable {

class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;
};

// Dispose runs DisposeCore(true); every call reaches DisposeCleanup, which
// learns whether the object had already been disposed. A descendant overrides
// DisposeCore (calling the base first) or DisposeCleanup to close resources.
//
// C++ runs a base destructor after the derived parts are gone, so the base
// destructor can only run the base step; a descendant whose resources need
// closing on destruction calls DisposeCore(false) from its own destructor.
class TIDisposableObject : public IDisposable {
public:
    TIDisposableObject() = default;
    TIDisposableObject(const TIDisposableObject&) = delete;
    TIDisposableObject& operator=(const TIDisposableObject&) = delete;
    ~TIDisposableObject() override { TIDisposableObject::DisposeCore(false); }

    void Dispose() override { DisposeCore(true); }
    bool IsDisposed() const noexcept { return _isDisposed.load(); }

protected:
    virtual void DisposeCleanup(bool /*alreadyDisposed*/) {}
    virtual void DisposeCore(bool /*disposing*/) { DisposeCleanup(_isDisposed.exchange(true)); }

private:
    std::atomic<bool> _isDisposed{false};
};

}  // namespace ZelXDK::Patterns::Disposable
