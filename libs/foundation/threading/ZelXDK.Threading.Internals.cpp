#include "libs/foundation/threading/ZelXDK.Threading.Internals.h"

#include "libs/foundation/threading/internal/Scheduler.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace ZelXDK::Threading::Internals {
namespace {

constexpr std::uint64_t kIdModulus = 4294967295ull;

std::atomic<std::uint64_t> g_idCounter{0};
thread_local std::uint32_t t_currentId = 0;

constexpr const char* kUnit = "ZelXDK.Threading.Internals";

// The completion event sleeps on the kernel's futex directly. std::atomic::wait
// (libstdc++ 12) first spins with sched_yield, and on a busy machine a yield
// hands the core to another process for the rest of its slice: a task run and
// waited for took 1-2 ms instead of 15-45 us with two busy processes on its cores.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

// Returns when `word` no longer holds `value`, or spuriously (callers look again).
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t value) noexcept {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void FutexWakeAll(std::atomic<std::uint32_t>& word) noexcept {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// A continuation that raises is an internal fault: it reaches whoever
// completed the task (or added the continuation) as an assertion failure.
[[noreturn]] void RaiseContinuationFault(const std::exception_ptr& ex) {
    throw EAssertionFailed(
        "Eccezione non gestita durante la continuazione interna: " + Exceptions::ExceptionToString(ex, true), kUnit,
        800, ex);
}

void RunContinuationSafely(const CZelProc& proc) {
    if (!proc)
        return;
    try {
        proc();
    } catch (...) {
        RaiseContinuationFault(std::current_exception());
    }
}

}  // namespace

std::uint32_t NextTaskId() noexcept {
    const std::uint64_t value = g_idCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return static_cast<std::uint32_t>(value % kIdModulus);
}

void SetTaskIdCounter(std::uint64_t value) noexcept { g_idCounter.store(value, std::memory_order_relaxed); }

std::uint32_t GetCurrentTaskId() noexcept { return t_currentId; }

std::uint32_t SwapCurrentId(std::uint32_t id) noexcept { return std::exchange(t_currentId, id); }

// --- TITaskCompletionSource ---

TITaskCompletionSource<void>::TITaskCompletionSource() : _id(NextTaskId()) {}

std::shared_ptr<TITaskCompletionSource<void>> TITaskCompletionSource<void>::Create() {
    return std::make_shared<TITaskCompletionSource<void>>();
}

std::shared_ptr<TITaskCompletionSource<void>> TITaskCompletionSource<void>::FromException(TRException ex) {
    auto source = Create();
    source->TrySetException(std::move(ex));
    return source;
}

TETaskStatus TITaskCompletionSource<void>::GetStatus() const { return OwnStatus(); }

bool TITaskCompletionSource<void>::TryMarkRunning() noexcept {
    std::int32_t expected = static_cast<std::int32_t>(TETaskStatus::Created);
    return _status.compare_exchange_strong(expected, static_cast<std::int32_t>(TETaskStatus::Running),
                                           std::memory_order_acq_rel);
}

bool TITaskCompletionSource<void>::TryComplete(TRException ex, const std::function<void()>& hook) {
    TETaskStatus target = TETaskStatus::RanToCompletion;
    if (ex.IsAssigned())
        target = ex.Is<ETaskCanceled>() ? TETaskStatus::Canceled : TETaskStatus::Faulted;

    std::int32_t expected = static_cast<std::int32_t>(TETaskStatus::Running);
    if (!_status.compare_exchange_strong(expected, static_cast<std::int32_t>(target), std::memory_order_acq_rel)) {
        expected = static_cast<std::int32_t>(TETaskStatus::Created);
        if (!_status.compare_exchange_strong(expected, static_cast<std::int32_t>(target), std::memory_order_acq_rel))
            return false;
    }
    if (ex.IsAssigned())
        _ex = std::move(ex);
    if (hook)
        hook();

    std::vector<CZelProc> next;
    {
        std::lock_guard lock(_lock);
        _signaled.store(1, std::memory_order_seq_cst);
        _drained = true;
        next.swap(_next);
    }
    // Nobody asleep on this task: no wake to ask the kernel for.
    if (_waiters.load(std::memory_order_seq_cst) != 0)
        FutexWakeAll(_signaled);

    // Outside the lock, in the order added. All of them run even when one
    // raises: other waiters depend on theirs.
    std::exception_ptr firstFault;
    for (auto& proc : next) {
        try {
            RunContinuationSafely(proc);
        } catch (...) {
            if (!firstFault)
                firstFault = std::current_exception();
        }
        proc = nullptr;  // drop what the closure holds as soon as it has run
    }
    if (firstFault)
        std::rethrow_exception(firstFault);
    return true;
}

void TITaskCompletionSource<void>::AddContinuation(CZelProc proc) {
    {
        std::lock_guard lock(_lock);
        if (!_drained) {
            _next.push_back(std::move(proc));
            return;
        }
    }
    RunContinuationSafely(proc);
}

void TITaskCompletionSource<void>::Sync() {
    if (_signaled.load(std::memory_order_seq_cst))
        return;
    if (_help) {
        _help->Help(*this);
        if (_signaled.load(std::memory_order_seq_cst))
            return;
    }
    // Counted before the flag is read again: the completer reads the count
    // after setting the flag, so one of the two always sees the other.
    _waiters.fetch_add(1, std::memory_order_seq_cst);
    while (!_signaled.load(std::memory_order_seq_cst))
        FutexWait(_signaled, 0);
    _waiters.fetch_sub(1, std::memory_order_relaxed);
}

TRException TITaskCompletionSource<void>::GetException() {
    Sync();
    switch (OwnStatus()) {
    case TETaskStatus::Faulted:
        return TRException::Create(Exceptions::EAggregate(_ex));
    case TETaskStatus::Canceled:
        return TRException::Create(ETaskCanceled());
    default:
        return {};
    }
}

bool TITaskCompletionSource<void>::TryStart() {
    throw SysUtils::EInvalidOperation("Impossibile avviare un'istanza TITaskCompletionSource.");
}

bool TITaskCompletionSource<void>::TryWait() {
    Sync();
    if (OwnStatus() == TETaskStatus::Canceled)
        return false;
    TRException ex = GetException();
    if (const auto* aggregate = ex.As<Exceptions::EAggregate>())
        ex = aggregate->Flatten();
    ex.TryRaise();
    return true;
}

void TITaskCompletionSource<void>::Wait() {
    if (!TryWait())
        throw ETaskCanceled();
}

bool TITaskCompletionSource<void>::TrySetCanceled() { return TryComplete(TRException::Create(ETaskCanceled())); }

bool TITaskCompletionSource<void>::TrySetCompleted() { return TryComplete({}); }

bool TITaskCompletionSource<void>::TrySetException(TRException ex) {
    if (!ex.IsAssigned())
        throw SysUtils::EArgumentNilException("Valore nullo per il parametro `ex`.");
    return TryComplete(std::move(ex));
}

void TITaskCompletionSource<void>::LinkToTask(std::shared_ptr<ITask<void>> task) {
    if (!task)
        throw SysUtils::EArgumentNilException("task");
    auto self = shared_from_this();
    // The antecedent runs this itself, so it is alive then; holding it weakly
    // keeps an antecedent that never finishes from living on through its own list.
    std::weak_ptr<ITask<void>> weakAnte = task;
    task->AddContinuation([self, weakAnte] {
        auto ante = weakAnte.lock();
        if (!ante) {
            self->TrySetCanceled();
            return;
        }
        switch (ante->GetStatus()) {
        case TETaskStatus::RanToCompletion:
            self->TrySetCompleted();
            break;
        case TETaskStatus::Faulted:
            self->TrySetException(ante->GetException());
            break;
        default:
            self->TrySetCanceled();
            break;
        }
    });
}

bool TITaskCompletionSource<void>::IsCanceled() const { return GetStatus() == TETaskStatus::Canceled; }

void TITaskCompletionSource<void>::RaiseIfCancelled() const {
    if (IsCanceled())
        throw ETaskCanceled();
}

std::shared_ptr<ICancellationToken> TITaskCompletionSource<void>::GetCancellationToken() {
    return std::static_pointer_cast<ICancellationToken>(shared_from_this());
}

void TITaskCompletionSource<void>::Cancel() { TrySetCanceled(); }

void TITaskCompletionSource<void>::Schedule(TETaskContinuationOptions options) {
    if (options.Contains(TETaskOption::RunSynchronously)) {
        Execute();
        return;
    }
    auto self = shared_from_this();
    if (options.Contains(TETaskOption::RunOnMainThread))
        Scheduler::RunOnMainThread([self] { self->Execute(); });
    else if (options.Contains(TETaskOption::LongRunning))
        Scheduler::QueueLongRunning([self] { self->Execute(); });
    else
        Scheduler::QueueOnPool([self] { self->Execute(); });
}

// --- shared finished tasks ---

namespace {

std::shared_ptr<TITaskCompletionSource<void>> MakeFinished(bool canceled) {
    auto source = TITaskCompletionSource<void>::Create();
    if (canceled)
        source->TrySetCanceled();
    else
        source->TrySetCompleted();
    return source;
}

}  // namespace

std::shared_ptr<ITask<void>> CompletedTaskIntf() {
    // Never destroyed: worker threads may still hand it out at exit.
    static const auto* task = new std::shared_ptr<ITask<void>>(MakeFinished(false));
    return *task;
}

std::shared_ptr<ITask<void>> CanceledTaskIntf() {
    static const auto* task = new std::shared_ptr<ITask<void>>(MakeFinished(true));
    return *task;
}

namespace {
// Created when the library starts, so they take ids 1 and 2.
const bool g_sharedTasksReady = [] {
    CompletedTaskIntf();
    CanceledTaskIntf();
    return true;
}();
}  // namespace

// --- TITask ---

std::shared_ptr<TITask<void>> TITask<void>::Create(TETaskContinuationOptions options, CZelProc body) {
    CRoutine routine;
    if (body)
        routine = [body = std::move(body)](TITask<void>& self) {
            body();
            self.TrySetCompleted();
        };
    return std::make_shared<TITask<void>>(options, std::move(routine));
}

std::shared_ptr<TITask<void>> TITask<void>::Create(TETaskContinuationOptions options,
                                                  std::function<std::shared_ptr<ITask<void>>()> body) {
    CRoutine routine;
    if (body)
        routine = [body = std::move(body)](TITask<void>& self) {
            auto task = body();
            if (!task)
                task = CompletedTaskIntf();
            self.LinkToTask(std::move(task));
        };
    return std::make_shared<TITask<void>>(options, std::move(routine));
}

bool TITask<void>::TryStart() {
    if (!TryMarkRunning())
        return false;
    if (!_routine) {
        TrySetCompleted();
        return true;
    }
    Schedule(_runOptions);
    return true;
}

TETaskStatus ContinuationStatus(TETaskStatus own, const ITask<void>& antecedent) {
    if (static_cast<int>(own) >= static_cast<int>(TETaskStatus::Running))
        return own;
    return static_cast<int>(antecedent.GetStatus()) > 0 ? TETaskStatus::WaitingForAntecedent : TETaskStatus::Created;
}

}  // namespace ZelXDK::Threading::Internals
