#pragma once
// A private pool of exactly one worker thread: tasks run one at a time in the
// order they were started.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Zel::Logging::Internal {

class TZelTask {
public:
    void Wait();
    bool IsDone();
    // The exception that ended the task (empty when it succeeded or runs).
    std::exception_ptr Failure();

private:
    friend class TZelSerialWorker;
    void Finish(std::exception_ptr failure);
    std::mutex _mutex;
    std::condition_variable _cv;
    bool _done = false;
    std::exception_ptr _failure;
};

class TZelSerialWorker {
public:
    TZelSerialWorker();
    // Runs every task already started, then ends the thread.
    ~TZelSerialWorker();
    TZelSerialWorker(const TZelSerialWorker&) = delete;
    TZelSerialWorker& operator=(const TZelSerialWorker&) = delete;

    std::shared_ptr<TZelTask> Start(std::function<void()> work);

private:
    void Run();
    std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<std::pair<std::function<void()>, std::shared_ptr<TZelTask>>> _queue;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace Zel::Logging::Internal
