#pragma once
// The objects behind Lazy<T>.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ZelXDK::Patterns::Lazy {

template <class T>
class ILazy {
public:
    virtual ~ILazy() = default;
    virtual T GetValue() = 0;
    virtual bool IsValueCreated() const = 0;
    // Gets the value when it exists or creation is allowed; returns whether it
    // exists afterwards (the default value otherwise).
    virtual bool TryGetValue(T& value, bool allowCreation) = 0;
};

namespace Internals {

// Runs the factory on first access. Threads that race may each run it; the
// first result to be published wins and the others are dropped. A factory
// that raises leaves nothing behind, so a later access tries again.
template <class T>
class TILazy : public ILazy<T> {
public:
    explicit TILazy(std::function<T()> factory)
        : _factory(std::make_shared<const std::function<T()>>(std::move(factory))) {}
    struct ValueTag {};
    TILazy(ValueTag, T value) : _value(std::move(value)), _created(true) {}

    T GetValue() override {
        if (!_created.load()) CreateValue();
        return *_value;
    }
    bool IsValueCreated() const override { return _created.load(); }
    bool TryGetValue(T& value, bool allowCreation) override {
        if (_created.load() || allowCreation) {
            value = GetValue();
            return IsValueCreated();
        }
        value = T{};
        return false;
    }

protected:
    virtual void CreateValue() {
        std::shared_ptr<const std::function<T()>> factory;
        {
            std::lock_guard guard(_publish);
            factory = _factory;
        }
        if (!factory) return;  // another thread has finished
        T result = (*factory)();
        std::lock_guard guard(_publish);
        if (!_created.load()) {
            _value.emplace(std::move(result));
            _factory.reset();
            _created.store(true);
        }
    }

private:
    std::mutex _publish;
    std::shared_ptr<const std::function<T()>> _factory;  // null once the value exists
    std::optional<T> _value;
    std::atomic<bool> _created{false};
};

// Runs the factory at most once at a time and never again after a success;
// readers that find the value created take no lock.
template <class T>
class TIConcurrentLazy final : public TILazy<T> {
public:
    using TILazy<T>::TILazy;

protected:
    void CreateValue() override {
        std::lock_guard guard(_lock);
        if (!this->IsValueCreated()) TILazy<T>::CreateValue();
    }

private:
    std::mutex _lock;
};

}  // namespace Internals
}  // namespace ZelXDK::Patterns::Lazy
