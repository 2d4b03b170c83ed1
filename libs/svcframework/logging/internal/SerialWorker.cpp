/*
 * Runs queued work on one thread and lets callers wait for each piece. Start pairs the work with a
 * task and queues both; Run takes them out in order, keeps any exception and finishes the task,
 * which wakes its waiters. Work must not wait for its own task or a later one on the same worker,
 * as that would block the only thread.
 */
#include "libs/svcframework/logging/internal/SerialWorker.h"

namespace Zel::Logging::Internal {

void TZelTask::Wait() {
    std::unique_lock lock(_mutex);
    _cv.wait(lock, [&] { return _done; });
}

bool TZelTask::IsDone() {
    std::lock_guard lock(_mutex);
    return _done;
}

std::exception_ptr TZelTask::Failure() {
    std::lock_guard lock(_mutex);
    return _failure;
}

void TZelTask::Finish(std::exception_ptr failure) {
    {
        std::lock_guard lock(_mutex);
        _done = true;
        _failure = std::move(failure);
    }
    _cv.notify_all();
}

TZelSerialWorker::TZelSerialWorker() : _thread([this] { Run(); }) {}

TZelSerialWorker::~TZelSerialWorker() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _cv.notify_all();
    _thread.join();
}

std::shared_ptr<TZelTask> TZelSerialWorker::Start(std::function<void()> work) {
    auto task = std::make_shared<TZelTask>();
    {
        std::lock_guard lock(_mutex);
        _queue.emplace_back(std::move(work), task);
    }
    _cv.notify_one();
    return task;
}

void TZelSerialWorker::Run() {
    for (;;) {
        std::pair<std::function<void()>, std::shared_ptr<TZelTask>> item;
        {
            std::unique_lock lock(_mutex);
            _cv.wait(lock, [&] { return _stopping || !_queue.empty(); });
            // Stopping alone does not end the loop: it returns once the queue is empty, so pending
            // tasks still run.
            if (_queue.empty()) return;
            item = std::move(_queue.front());
            _queue.pop_front();
        }
        std::exception_ptr failure;
        try {
            item.first();
        } catch (...) {
            // Kept for Failure, since an exception leaving the thread function would terminate the
            // process.
            failure = std::current_exception();
        }
        item.first = nullptr;  // drop captures before waiters resume
        item.second->Finish(failure);
    }
}

}  // namespace Zel::Logging::Internal
