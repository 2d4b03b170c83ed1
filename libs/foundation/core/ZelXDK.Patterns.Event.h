#pragma once
// Events: a thread-safe list of handlers called in order with a sender and an
// argument interface. Handlers are compared by identity (the shared_ptr), so
// the same handler object can be unsubscribed later.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ZelXDK::Patterns::Event {

class IEventArgs {
public:
    virtual ~IEventArgs() = default;
};

class TIEventArgs : public IEventArgs {};

template <class T>
using CEventHandler = std::shared_ptr<const std::function<void(void* sender, const std::shared_ptr<T>& args)>>;

template <class T>
CEventHandler<T> MakeEventHandler(std::function<void(void*, const std::shared_ptr<T>&)> fn) {
    return std::make_shared<const std::function<void(void*, const std::shared_ptr<T>&)>>(std::move(fn));
}

template <class T>
class IEvent {
public:
    virtual ~IEvent() = default;
    virtual void Subscribe(CEventHandler<T> handler) = 0;
    virtual bool Unsubscribe(const CEventHandler<T>& handler) = 0;
};

template <class T>
class IEventController : public IEvent<T> {
public:
    virtual void Invoke(void* sender, const std::shared_ptr<T>& args) = 0;
};

template <class T>
class TIEventController final : public IEventController<T> {
public:
    // Null is ignored; the same handler may be added more than once.
    void Subscribe(CEventHandler<T> handler) override {
        if (!handler) return;
        std::lock_guard guard(_lock);
        _handlers.push_back(std::move(handler));
    }
    // Removes the first occurrence; false when absent or null.
    bool Unsubscribe(const CEventHandler<T>& handler) override {
        if (!handler) return false;
        std::lock_guard guard(_lock);
        for (auto it = _handlers.begin(); it != _handlers.end(); ++it) {
            if (*it == handler) {
                _handlers.erase(it);
                return true;
            }
        }
        return false;
    }
    // Reads the list by position without holding the lock during a call, so a
    // handler may subscribe or unsubscribe.
    void Invoke(void* sender, const std::shared_ptr<T>& args) override {
        for (std::size_t i = 0;; ++i) {
            CEventHandler<T> handler;
            {
                std::lock_guard guard(_lock);
                if (i >= _handlers.size()) return;
                handler = _handlers[i];
            }
            (*handler)(sender, args);
        }
    }

private:
    std::mutex _lock;
    std::vector<CEventHandler<T>> _handlers;
};

}  // namespace ZelXDK::Patterns::Event
