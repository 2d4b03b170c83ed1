/*
 * Runs work items on three kinds of thread: pool workers sharing one queue, a detached thread per
 * long-running item, and the main thread. Pool and long-running items pass through
 * RunUserWorkItem, which turns an escaping exception into a report. Items posted from elsewhere to
 * the main thread travel as shared entries in a second queue: RunOnMainThread blocks on its entry
 * until PumpMainThread has run it, and an exception goes back to the poster. A blocked poster
 * therefore depends on the main thread pumping.
 */
#include "libs/foundation/threading/internal/Scheduler.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ZelXDK::Threading::Internals::Scheduler {
namespace {

void RunSwallowing(const CWorkItem& item) noexcept { RunUserWorkItem(item); }

std::mutex reportLock;
CInternalErrorReport& ReportSlot() {
    static CInternalErrorReport report;
    return report;
}

// Called from catch blocks inside a noexcept function, so a report callback that throws, or a
// failed allocation, is dropped here instead of ending the process.
void ReportInternalError(const std::string& text, int line) noexcept {
    try {
        CInternalErrorReport report;
        {
            // The callback is copied under the lock and called after its release, so it may itself
            // call SetInternalErrorReport without deadlocking.
            std::lock_guard guard(reportLock);
            report = ReportSlot();
        }
        const std::string full = text + " (ZelXDK.Threading.Internals.Xe, riga " + std::to_string(line) + ")";
        if (report)
            report(full);
        else
            std::fprintf(stderr, "[F] %s\n", full.c_str());
    } catch (...) {
    }
}

}  // namespace

void SetInternalErrorReport(CInternalErrorReport report) {
    std::lock_guard guard(reportLock);
    ReportSlot() = std::move(report);
}

int RunUserWorkItem(const CWorkItem& item) noexcept {
    try {
        try {
            if (item) item();
        } catch (...) {
            // Task bodies capture their own failures: what escapes here is a defect.
            ReportInternalError("Eccezione non gestita in TWinThreadPool (inner code, workItem.Proc)", 65);
        }
    } catch (...) {
        ReportInternalError("Eccezione non gestita in TWinThreadPool (outer code)", 72);
    }
    return 0;
}

namespace {

class TThreadPool {
public:
    explicit TThreadPool(std::size_t size) {
        _workers.reserve(size);
        // Threads start in the constructor body, when the mutex, condition variable and queue they
        // use already exist.
        for (std::size_t i = 0; i < size; ++i)
            _workers.emplace_back([this] { Work(); });
    }
    // Never destroyed: workers may still run when the process exits, and
    // tearing the pool down under them would be worse than leaving it.
    ~TThreadPool() = delete;

    void Queue(CWorkItem item) {
        {
            std::lock_guard lock(_mutex);
            _queue.push_back(std::move(item));
        }
        _cv.notify_one();
    }

    std::size_t Size() const { return _workers.size(); }

private:
    void Work() {
        for (;;) {
            CWorkItem item;
            {
                std::unique_lock lock(_mutex);
                // The predicate covers spurious wake-ups and items queued before this worker began
                // to wait.
                _cv.wait(lock, [this] { return !_queue.empty(); });
                item = std::move(_queue.front());
                _queue.pop_front();
            }
            RunSwallowing(item);
        }
    }

    std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<CWorkItem> _queue;
    std::vector<std::thread> _workers;
};

TThreadPool& Pool() {
    // hardware_concurrency may return 0 when the count is unknown; the pool then gets 4 workers,
    // while a result of 16 gives 16.
    static TThreadPool* pool = new TThreadPool(std::max<std::size_t>(4, std::thread::hardware_concurrency()));
    return *pool;
}

// One hand-over to the main thread: the poster waits for `done`.
struct TMainItem {
    CWorkItem item;
    std::mutex mutex;
    std::condition_variable cv;
    // Guarded by `mutex`, as is `error`.
    bool done = false;
    std::exception_ptr error;
};

struct TMainQueue {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::shared_ptr<TMainItem>> items;
};

TMainQueue& MainQueue() {
    static TMainQueue* queue = new TMainQueue();
    return *queue;
}

std::atomic<std::thread::id> g_mainThread{std::this_thread::get_id()};

}  // namespace

void QueueOnPool(CWorkItem item) { Pool().Queue(std::move(item)); }

void QueueLongRunning(CWorkItem item) {
    std::thread([item = std::move(item)] { RunSwallowing(item); }).detach();
}

std::size_t PoolSize() { return Pool().Size(); }

bool IsMainThread() { return g_mainThread.load() == std::this_thread::get_id(); }

void SetMainThread() { g_mainThread.store(std::this_thread::get_id()); }

void RunOnMainThread(const CWorkItem& item) {
    // Queuing from the main thread would block it on an entry that only it can run.
    if (IsMainThread()) {
        item();
        return;
    }
    // Shared ownership keeps the entry alive for the pump's final notify, which may come after the
    // poster has already woken and returned.
    auto entry = std::make_shared<TMainItem>();
    entry->item = item;
    auto& queue = MainQueue();
    {
        std::lock_guard lock(queue.mutex);
        queue.items.push_back(entry);
    }
    queue.cv.notify_all();
    std::unique_lock lock(entry->mutex);
    entry->cv.wait(lock, [&] { return entry->done; });
    if (entry->error)
        std::rethrow_exception(entry->error);
}

std::size_t PumpMainThread(std::chrono::milliseconds timeout) {
    if (!IsMainThread())
        throw std::logic_error("PumpMainThread: solo il thread principale esegue la propria coda.");
    auto& queue = MainQueue();
    std::deque<std::shared_ptr<TMainItem>> batch;
    {
        std::unique_lock lock(queue.mutex);
        // With a timeout of 0 the pump takes what is queued and never sleeps.
        if (queue.items.empty() && timeout.count() > 0)
            queue.cv.wait_for(lock, timeout, [&] { return !queue.items.empty(); });
        // Taking the whole queue lets items run without the lock; whatever is posted meanwhile
        // waits for the next pump.
        batch.swap(queue.items);
    }
    for (auto& entry : batch) {
        std::exception_ptr error;
        try {
            entry->item();
        } catch (...) {
            // Kept for the poster, so one failing item does not stop the rest of the batch.
            error = std::current_exception();
        }
        {
            std::lock_guard lock(entry->mutex);
            entry->error = error;
            entry->done = true;
        }
        entry->cv.notify_all();
    }
    return batch.size();
}

}  // namespace ZelXDK::Threading::Internals::Scheduler
