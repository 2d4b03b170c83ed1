#pragma once
// Where task bodies run: a fixed pool of worker threads, dedicated threads for
// long-running work (so a blocking listener never takes a pool slot), and the
// main-thread queue that the program pumps.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace ZelXDK::Threading::Internals::Scheduler {

using CWorkItem = std::function<void()>;

// Queues work on the pool. Whatever a work item raises is swallowed: the task
// layer turns failures into task faults before they get here.
void QueueOnPool(CWorkItem item);

// Runs the work item on a thread of its own.
void QueueLongRunning(CWorkItem item);

std::size_t PoolSize();

// What a pool thread runs for one work item: the item (an empty one does
// nothing); an exception that escapes it is reported as an internal error,
// never raised. Returns 0.
int RunUserWorkItem(const CWorkItem& item) noexcept;
// Where internal errors go (empty: standard error).
using CInternalErrorReport = std::function<void(const std::string&)>;
void SetInternalErrorReport(CInternalErrorReport report);

// Runs the work item on the main thread and blocks until it has run. On the
// main thread itself it runs at once.
void RunOnMainThread(const CWorkItem& item);

bool IsMainThread();

// Makes the calling thread the main thread (by default the thread that loaded
// the library).
void SetMainThread();

// Runs the work items queued for the main thread; waits up to `timeout` for the
// first one when none is queued. Returns how many ran. Only the main thread pumps.
std::size_t PumpMainThread(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

}  // namespace ZelXDK::Threading::Internals::Scheduler
