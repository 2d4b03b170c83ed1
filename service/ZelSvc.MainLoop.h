#pragma once
// The service's main thread: the work other threads hand to it and the loop
// that runs it until the service closes. Once the loop has ended, nothing
// handed over runs any more and no caller waits for it, so a module thread that
// raises a notification while the main thread waits for the modules never
// blocks on it.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ZelSvc::App {

class IZelSvcMainLoop {
public:
    virtual ~IZelSvcMainLoop() = default;
    // Runs proc on the main thread later; dropped once the loop has ended.
    virtual void Queue(std::function<void()> proc) = 0;
    // Runs proc on the main thread and waits for it (inline on the main thread).
    // False, without running it, when the loop has ended or ends meanwhile.
    virtual bool Sync(std::function<void()> proc) = 0;
    // Runs until Quit; on the main thread.
    virtual void Run() = 0;
    virtual void Quit() = 0;
    virtual bool IsMainThread() const = 0;
};
using IZelSvcMainLoopPtr = std::shared_ptr<IZelSvcMainLoop>;

// The queue both loops share; a loop decides how the main thread is woken.
class TZelSvcMainLoopBase : public IZelSvcMainLoop {
public:
    TZelSvcMainLoopBase() : _mainId(std::this_thread::get_id()) {}
    void Queue(std::function<void()> proc) override;
    bool Sync(std::function<void()> proc) override;
    bool IsMainThread() const override { return std::this_thread::get_id() == _mainId; }

protected:
    // Runs what is queued now; on the main thread.
    void Drain();
    // Drops what is queued and refuses what comes later.
    void Close();
    // Called after something was queued, on the queuing thread.
    virtual void Wake() = 0;
    // Under _lock.
    bool PendingLocked() const { return !_queue.empty(); }
    std::mutex _lock;
    std::condition_variable _changed;

private:
    struct Item {
        std::function<void()> proc;
        std::shared_ptr<int> state;  // Sync's: 0 pending, 1 done, 2 dropped
    };
    std::deque<Item> _queue;
    bool _closed = false;
    std::thread::id _mainId;
};

// The loop without a window toolkit: waits on the queue.
class TZelSvcQueueLoop final : public TZelSvcMainLoopBase {
public:
    void Run() override;
    void Quit() override;

protected:
    void Wake() override { _changed.notify_all(); }

private:
    bool _quit = false;
};

}  // namespace ZelSvc::App
