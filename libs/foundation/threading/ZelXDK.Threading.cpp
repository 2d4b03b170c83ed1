/*
 * Holds the non-template half of the task records: the outcome gate and responder body that the
 * header's continuation templates run, plus cancellation sources and task combinators. A
 * continuation body first passes CheckAntecedent, which lets the routine run, skips it, or throws
 * so that the antecedent's outcome carries over. Linked sources and pipelines follow one pattern:
 * create a completion source, attach callbacks to tokens or tasks that finish it, and return a
 * record wrapping that same source.
 */
#include "libs/foundation/threading/ZelXDK.Threading.h"

#include "libs/foundation/threading/internal/Scheduler.h"

namespace ZelXDK::Threading {

using Internals::TITaskCompletionSource;

namespace {
constexpr const char* kUnit = "ZelXDK.Threading";
}

std::size_t PumpMainThread(std::chrono::milliseconds timeout) {
    return Internals::Scheduler::PumpMainThread(timeout);
}
bool IsMainThread() { return Internals::Scheduler::IsMainThread(); }
void SetMainThread() { Internals::Scheduler::SetMainThread(); }

namespace Detail {

void RaiseUnassigned() { throw SysUtils::EInvalidContainer("Task non assegnato."); }

void RaiseAwaitOnEmpty() { throw Internals::EAssertionFailed("Task.Await su task nullo", kUnit, 0); }

bool CheckAntecedent(ITask<>& antecedent, TETaskContinuationOptions options) {
    const auto status = antecedent.GetStatus();
    // The antecedent must be finished here. A status still in progress matches none of the filters
    // below, so without this check the routine would run early.
    if (!Internals::IsFinished(status))
        throw Internals::EAssertionFailed("Continuazione eseguita prima del completamento del precursore", kUnit, 0);
    if (options.Contains(TETaskOption::NotOnFaulted) && status == TETaskStatus::Faulted)
        antecedent.GetException().TryRaise();
    if (options.Contains(TETaskOption::NotOnCanceled) && status == TETaskStatus::Canceled)
        throw ETaskCanceled();
    // Returns instead of throwing, so a skipped routine still ends in success: ContinueCore<int>
    // then completes with 0.
    if (options.Contains(TETaskOption::NotOnRanToCompletion) && status == TETaskStatus::RanToCompletion)
        return false;
    return true;
}

// Used by ContinueCore only; ContinueTaskCore keeps the options it was given. The status is a
// snapshot: an antecedent that finishes just after the check leaves the options unchanged, and its
// continuation is still started through AddContinuation.
TETaskContinuationOptions AdjustContinuationOptions(const ITask<>& antecedent, TETaskContinuationOptions options) {
    if (Internals::IsFinished(antecedent.GetStatus()))
        return options + kSynchronousOptions;
    return options;
}

std::shared_ptr<ITask<>> Completed() { return Internals::CompletedTaskIntf(); }

std::shared_ptr<ITask<>> RespondTo(const Task<>& antecedent, const std::function<void()>& onCompleted,
                                   const std::function<void(const TRException&)>& onFailed) {
    try {
        // Must come before the status is read. GetExceptions waits for the task to end, whereas an
        // unfinished status would fall into the default branch and be reported as a cancellation.
        const TRException aggregate = antecedent.GetExceptions();
        switch (antecedent.GetStatus()) {
        case TETaskStatus::RanToCompletion:
            onCompleted();
            break;
        case TETaskStatus::Faulted:
            onFailed(aggregate.As<Exceptions::EAggregate>()->Simplify());
            break;
        default:
            onFailed(TRException::Create(ETaskCanceled()));
            break;
        }
        // Also reached when onFailed returns normally, so a fault or cancellation the responder
        // has heard does not spread further. Only a throw inside the try block faults the
        // continuation.
        return Completed();
    } catch (...) {
        return TITaskCompletionSource<>::FromException(TRException::Current());
    }
}

}  // namespace Detail

// --- Task<> ---

Task<> Task<>::FromException(const TRException& ex) { return Task(TITaskCompletionSource<>::FromException(ex)); }

std::shared_ptr<ITaskCompletionSource<>> Task<>::CreateCompletionSource() { return TITaskCompletionSource<>::Create(); }

void Task<>::Start() const {
    if (!Get().TryStart())
        throw SysUtils::EInvalidOperation("Il task è già stato avviato.");
}

TRException Task<>::GetExceptions() const {
    TRException ex = Get().GetException();
    if (ex.Is<Exceptions::EAggregate>())
        return ex;
    return {};
}

Task<> Task<>::ContinueWith(std::shared_ptr<ITaskResponder<>> responder) const {
    // Called for its check alone: an empty record raises before the responder is touched.
    Get();
    if (!responder)
        throw SysUtils::EArgumentNilException("responder");
    TETaskContinuationOptions options;
    // Runs in the calling thread before the continuation exists, so an exception from the
    // responder reaches the caller and nothing is attached.
    responder->PrepareContinuation(*this, options);
    std::weak_ptr<ITask<>> weak = _task;
    // The final false turns the gate off. NotOn... options set by the responder therefore filter
    // nothing here, and it hears success, fault and cancellation alike.
    return Task(Detail::ContinueTaskCore<void>(
        _task, options,
        [responder, weak]() {
            Task ante(weak.lock());
            return Detail::RespondTo(
                ante, [&] { responder->OnCompleted(ante); },
                [&](const TRException& error) { responder->OnFailed(ante, error); });
        },
        false));
}

Task<> CompletedTask() { return Task<>(Internals::CompletedTaskIntf()); }
Task<> CanceledTask() { return Task<>(Internals::CanceledTaskIntf()); }

// --- cancellation ---

CancellationToken CancellationToken::Canceled() {
    return CancellationToken(std::dynamic_pointer_cast<ICancellationToken>(Internals::CanceledTaskIntf()));
}

CancellationTokenSource CancellationTokenSource::Create() {
    return CancellationTokenSource(std::shared_ptr<ICancellationTokenSource>(TITaskCompletionSource<>::Create()));
}

CancellationTokenSource CancellationTokenSource::CreateLinked(const std::vector<CancellationToken>& tokens) {
    auto source = TITaskCompletionSource<>::Create();
    // Weak, so a long-lived token does not keep an abandoned linked source alive. The link runs
    // one way: canceling the linked source leaves the tokens' own sources alone.
    std::weak_ptr<TITaskCompletionSource<>> weak = source;
    for (const auto& token : tokens)
        token.AddContinuation([weak] {
            if (auto s = weak.lock())
                s->Cancel();
        });
    return CancellationTokenSource(std::shared_ptr<ICancellationTokenSource>(source));
}

void CancellationTokenSource::Cancel() const {
    if (!_intf)
        throw SysUtils::EInvalidContainer("CancellationTokenSource non assegnato.");
    _intf->Cancel();
}

// --- pipelines ---

Task<> Pipeline::WhenAll(const std::vector<Task<>>& tasks, const CancellationToken& token) {
    auto source = TITaskCompletionSource<>::Create();
    std::weak_ptr<TITaskCompletionSource<>> weak = source;
    token.AddContinuation([weak] {
        if (auto s = weak.lock())
            s->TrySetCanceled();
    });
    // Only assigned tasks count: an empty element would otherwise hold the
    // count above zero for ever.
    std::int32_t assigned = 0;
    for (const auto& task : tasks)
        if (task)
            ++assigned;
    if (assigned == 0) {
        source->TrySetCompleted();
        return Task<>(std::shared_ptr<ITask<>>(source));
    }
    // The count is complete before the first continuation is attached, because a finished task may
    // run its continuation at once. For {A, empty, B} it starts at 2: the first finish leaves 1,
    // the second reaches 0 and completes the source.
    auto counter = std::make_shared<TRPipelineCounter>(assigned);
    for (const auto& task : tasks)
        if (task)
            task.ContinueWith([source, counter](const Task<>&) {
                if (counter->TrySetComplete())
                    source->TrySetCompleted();
            });
    return Task<>(std::shared_ptr<ITask<>>(source));
}

Task<Task<>> Pipeline::WhenAny(const std::vector<Task<>>& tasks, const CancellationToken& token) {
    bool anyAssigned = false;
    for (const auto& task : tasks)
        anyAssigned = anyAssigned || static_cast<bool>(task);
    // No assigned task would never finish: refuse it like an empty array.
    if (!anyAssigned)
        throw SysUtils::EArgumentException("Pipeline.WhenAny\\tasks: L'array deve contenere almeno un elemento.");
    auto source = TITaskCompletionSource<Task<>>::Create();
    std::weak_ptr<TITaskCompletionSource<Task<>>> weak = source;
    token.AddContinuation([weak] {
        if (auto s = weak.lock())
            s->TrySetCanceled();
    });
    // The first TrySetResult decides and later ones change nothing. The outer task completes
    // successfully even if the winner faulted or was canceled, so the caller must check the inner
    // task.
    for (const auto& task : tasks)
        if (task)
            // The antecedent that finished, not whichever the loop saw last.
            task.ContinueWith([source](const Task<>& finished) { source->TrySetResult(finished); });
    return Task<Task<>>(std::shared_ptr<ITask<Task<>>>(source));
}

}  // namespace ZelXDK::Threading
