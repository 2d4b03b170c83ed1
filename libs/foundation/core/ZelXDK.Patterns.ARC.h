#pragma once
// ARC<T>: a shared owning handle over an object that has no reference count
// of its own. Copies share one counter; the object is destroyed with the last
// copy while the handle owns it. Over an object already held by shared_ptr the
// handle just shares that ownership and ownership changes are ignored.
#include <atomic>
#include <memory>

namespace ZelXDK::Patterns::ARC {

class IRefCounted {
public:
    virtual ~IRefCounted() = default;
    virtual void* GetInstance() const noexcept = 0;
    virtual void TakeOwnership(bool value) noexcept = 0;
};

template <class T>
class TINonIntfRefCounted final : public IRefCounted {
public:
    TINonIntfRefCounted(T* instance, bool ownership) : _instance(instance), _ownership(ownership) {}
    ~TINonIntfRefCounted() override {
        if (_ownership.load()) delete _instance;
    }
    TINonIntfRefCounted(const TINonIntfRefCounted&) = delete;
    TINonIntfRefCounted& operator=(const TINonIntfRefCounted&) = delete;
    void* GetInstance() const noexcept override { return const_cast<std::remove_const_t<T>*>(_instance); }
    void TakeOwnership(bool value) noexcept override { _ownership.store(value); }

private:
    T* _instance;
    std::atomic<bool> _ownership;
};

template <class T>
class TIIntfRefCounted final : public IRefCounted {
public:
    explicit TIIntfRefCounted(std::shared_ptr<T> instance) : _instance(std::move(instance)) {}
    void* GetInstance() const noexcept override {
        return const_cast<std::remove_const_t<T>*>(_instance.get());
    }
    void TakeOwnership(bool) noexcept override {}

private:
    std::shared_ptr<T> _instance;
};

template <class T>
class ARC {
public:
    ARC() = default;
    // A plain object; with ownership the last copy deletes it.
    ARC(T* instance, bool takeOwnership = true)  // NOLINT: converts like the handle it stands for
        : _rc(instance ? std::make_shared<TINonIntfRefCounted<T>>(instance, takeOwnership) : nullptr),
          _cachedInstance(instance) {}
    // An object that already counts itself.
    ARC(std::shared_ptr<T> instance)  // NOLINT
        : _rc(instance ? std::make_shared<TIIntfRefCounted<T>>(instance) : nullptr),
          _cachedInstance(instance.get()) {}
    // An existing counter.
    explicit ARC(std::shared_ptr<IRefCounted> counter)
        : _rc(std::move(counter)), _cachedInstance(_rc ? static_cast<T*>(_rc->GetInstance()) : nullptr) {}

    T* Get() const noexcept { return _cachedInstance; }
    T* operator->() const noexcept { return _cachedInstance; }
    T& operator*() const noexcept { return *_cachedInstance; }
    explicit operator T*() const noexcept { return _cachedInstance; }
    const std::shared_ptr<IRefCounted>& Counter() const noexcept { return _rc; }

    bool IsAssigned() const noexcept { return _cachedInstance != nullptr; }
    void TakeOwnership(bool value) const noexcept {
        if (_rc) _rc->TakeOwnership(value);
    }
    // Gives up ownership (the object survives the handles) and returns it.
    T* DisOwn() const noexcept {
        TakeOwnership(false);
        return _cachedInstance;
    }

private:
    std::shared_ptr<IRefCounted> _rc;
    T* _cachedInstance = nullptr;
};

}  // namespace ZelXDK::Patterns::ARC
