/*
 * Hands work from other threads to the main thread, first in, first out. Queue and Sync append
 * under _lock and wake the loop, Drain runs the items, and Close releases the Sync callers still
 * waiting. The queue loop and those callers share one condition variable, so each wait tests its
 * own predicate.
 */
#include "service/ZelSvc.MainLoop.h"

namespace ZelSvc::App {

void TZelSvcMainLoopBase::Queue(std::function<void()> proc) {
    {
        std::lock_guard lock(_lock);
        if (_closed) return;
        _queue.push_back({std::move(proc), nullptr});
    }
    Wake();
}

bool TZelSvcMainLoopBase::Sync(std::function<void()> proc) {
    // Queuing from the main thread would deadlock: it would wait for an item that only it can run.
    if (IsMainThread()) {
        {
            std::lock_guard lock(_lock);
            if (_closed) return false;
        }
        proc();
        return true;
    }
    auto state = std::make_shared<int>(0);
    {
        std::lock_guard lock(_lock);
        if (_closed) return false;
        _queue.push_back({std::move(proc), state});
    }
    Wake();
    std::unique_lock lock(_lock);
    _changed.wait(lock, [&] { return *state != 0; });
    return *state == 1;
}

void TZelSvcMainLoopBase::Drain() {
    for (;;) {
        Item item;
        {
            std::lock_guard lock(_lock);
            if (_queue.empty() || _closed) return;
            item = std::move(_queue.front());
            _queue.pop_front();
        }
        // The proc runs without _lock, so it may itself call Queue or Sync.
        try {
            item.proc();
        } catch (...) {
            if (item.state) {
                std::lock_guard lock(_lock);
                *item.state = 1;
                _changed.notify_all();
            }
            throw;
        }
        if (item.state) {
            std::lock_guard lock(_lock);
            *item.state = 1;
            _changed.notify_all();
        }
    }
}

void TZelSvcMainLoopBase::Close() {
    std::lock_guard lock(_lock);
    _closed = true;
    for (Item& item : _queue)
        if (item.state) *item.state = 2;
    _queue.clear();
    _changed.notify_all();
}

void TZelSvcQueueLoop::Run() {
    for (;;) {
        Drain();
        std::unique_lock lock(_lock);
        _changed.wait(lock, [&] { return _quit || PendingLocked(); });
        if (_quit) break;
    }
    // Work queued before Quit took effect still gets a last run; Close then drops what arrives
    // afterwards.
    Drain();
    Close();
}

void TZelSvcQueueLoop::Quit() {
    std::lock_guard lock(_lock);
    _quit = true;
    _changed.notify_all();
}

}  // namespace ZelSvc::App
