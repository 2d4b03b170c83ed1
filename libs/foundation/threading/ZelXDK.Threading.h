#pragma once
// Task records over the task objects of ZelXDK.Threading.Internals: create,
// start, wait on and chain tasks; combine them (Pipeline); cancel them
// (CancellationToken, CancellationTokenSource).
//
// Task<> is the plain task, Task<T> the task with a result of type T.
//
// Continuations:
//  - ContinueWith runs after the antecedent whatever its outcome, filtered by
//    the NotOn... options;
//  - Await runs only after success and passes a fault (as an aggregate of the
//    antecedent's) or a cancellation on;
//  - a routine that returns a task makes the continuation take that task's
//    outcome. Without options such a routine runs in the completing thread
//    (RunSynchronously); a procedure runs on the pool, or at once when the
//    antecedent has already finished.
//
// Bodies run on the fixed pool unless told to run inline (RunSynchronously),
// on the main thread (RunOnMainThread: the program pumps PumpMainThread) or on
// a thread of their own (LongRunning). Whatever a body raises faults its task.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "libs/foundation/threading/ZelXDK.Threading.Internals.h"

namespace ZelXDK::Threading {

using Internals::CZelProc;
using Internals::ETaskCanceled;
using Internals::ICancellationToken;
using Internals::ICancellationTokenSource;
using Internals::ITask;
using Internals::ITaskCompletionSource;
using Internals::TETaskContinuationOptions;
using Internals::TETaskOption;
using Internals::TETaskStatus;
using Internals::TRException;

// {NotOnFaulted, NotOnCanceled}: the gate every Await adds.
inline constexpr TETaskContinuationOptions kAwaitOptions{TETaskOption::NotOnFaulted, TETaskOption::NotOnCanceled};
inline constexpr TETaskContinuationOptions kSynchronousOptions{TETaskOption::RunSynchronously};

template <typename T = void>
class Task;
template <typename T = void>
class ITaskResponder;

// --- main thread ---

// Runs what was handed to the main thread (RunOnMainThread bodies); waits up to
// `timeout` for work when none is queued. Returns how many items ran. Only the
// main thread may pump.
std::size_t PumpMainThread(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
bool IsMainThread();
// Makes the calling thread the main thread (default: the thread that started
// the program).
void SetMainThread();

namespace Detail {

template <class X>
struct IsTaskRecord : std::false_type {};
template <class U>
struct IsTaskRecord<Task<U>> : std::true_type {};
template <class X>
inline constexpr bool kIsTaskRecord = IsTaskRecord<std::remove_cvref_t<X>>::value;

template <class X>
struct TaskResult {};
template <class U>
struct TaskResult<Task<U>> {
    using type = U;
};

template <class X>
struct IsStdFunction : std::false_type {};
template <class S>
struct IsStdFunction<std::function<S>> : std::true_type {};

// An empty std::function or a null function pointer counts as no routine.
template <class F>
bool IsEmptyRoutine(const F& f) {
    if constexpr (std::is_pointer_v<F>)
        return f == nullptr;
    else if constexpr (IsStdFunction<F>::value)
        return !f;
    else
        return false;
}

[[noreturn]] void RaiseUnassigned();
[[noreturn]] void RaiseAwaitOnEmpty();
// The continuation gate: false skips the routine; a faulted or canceled
// antecedent raises (when the options say so) to pass its outcome on.
bool CheckAntecedent(ITask<>& antecedent, TETaskContinuationOptions options);
TETaskContinuationOptions AdjustContinuationOptions(const ITask<>& antecedent, TETaskContinuationOptions options);
std::shared_ptr<ITask<>> Completed();

template <class R>
std::shared_ptr<ITask<R>> CompletedWithDefault() {
    if constexpr (std::is_void_v<R>)
        return Completed();
    else
        return Internals::TITaskCompletionSource<R>::FromResult(R{});
}

// A continuation over `ante` whose routine yields R (or nothing); the gate
// decides whether the routine runs (skipped: default value).
template <class R>
std::shared_ptr<ITask<R>> ContinueCore(const std::shared_ptr<ITask<>>& ante, TETaskContinuationOptions options,
                                       std::function<R()> routine) {
    using TCont = Internals::TITaskContinuation<R>;
    typename Internals::TITask<R>::CRoutine body = [ante, options, routine = std::move(routine)](auto& self) {
        if constexpr (std::is_void_v<R>) {
            if (CheckAntecedent(*ante, options) && routine)
                routine();
            self.TrySetCompleted();
        } else {
            R result{};
            if (CheckAntecedent(*ante, options) && routine)
                result = routine();
            self.TrySetResult(std::move(result));
        }
    };
    auto cont = TCont::Create(ante, std::move(body), AdjustContinuationOptions(*ante, options));
    // Whoever waits for the continuation may help its antecedent along.
    cont->SetWaitHelp(ante->GetWaitHelp());
    ante->AddContinuation([cont]() mutable {
        cont->TryStart();
        cont.reset();
    });
    return cont;
}

// A continuation whose routine returns a task: it takes that task's outcome
// (skipped by the gate: completed, with the default value). Ungated, the
// routine runs whatever the outcome.
template <class R>
std::shared_ptr<ITask<R>> ContinueTaskCore(const std::shared_ptr<ITask<>>& ante, TETaskContinuationOptions options,
                                           std::function<std::shared_ptr<ITask<R>>()> routine, bool gated = true) {
    std::function<std::shared_ptr<ITask<R>>()> body = [ante, options, gated,
                                                       routine = std::move(routine)]() -> std::shared_ptr<ITask<R>> {
        if ((!gated || CheckAntecedent(*ante, options)) && routine)
            return routine();
        return CompletedWithDefault<R>();
    };
    auto task = Internals::TITask<R>::Create(options, std::move(body));
    task->SetWaitHelp(ante->GetWaitHelp());
    ante->AddContinuation([task]() mutable {
        task->TryStart();
        task.reset();
    });
    return task;
}

}  // namespace Detail

// --- Task<> ---

template <>
class Task<void> {
public:
    Task() noexcept = default;
    Task(std::nullptr_t) noexcept {}  // NOLINT
    Task(std::shared_ptr<ITask<>> task) noexcept : _task(std::move(task)) {}  // NOLINT
    // An exception converts to an already faulted task.
    Task(const TRException& ex) : Task(FromException(ex)) {}  // NOLINT

    // An unstarted task. The routine is a procedure (the task completes when it
    // returns) or a function returning Task<> (the task takes that task's outcome).
    template <class F>
    static Task Create(TETaskContinuationOptions options, F&& routine) {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            CZelProc body;
            if (!Detail::IsEmptyRoutine(routine))
                body = std::forward<F>(routine);
            return Task(Internals::TITask<>::Create(options, std::move(body)));
        } else {
            static_assert(std::is_same_v<std::remove_cvref_t<R>, Task<>>, "the routine returns nothing or a Task<>");
            std::function<std::shared_ptr<ITask<>>()> body;
            if (!Detail::IsEmptyRoutine(routine))
                body = [f = std::forward<F>(routine)]() mutable { return f().Intf(); };
            return Task(Internals::TITask<>::Create(options, std::move(body)));
        }
    }
    template <class F>
    static Task Create(F&& routine) {
        return Create(TETaskContinuationOptions{}, std::forward<F>(routine));
    }
    // Create, then TryStart (its result ignored).
    template <class F>
    static Task Run(TETaskContinuationOptions options, F&& routine) {
        Task task = Create(options, std::forward<F>(routine));
        task._task->TryStart();
        return task;
    }
    template <class F>
    static Task Run(F&& routine) {
        return Run(TETaskContinuationOptions{}, std::forward<F>(routine));
    }
    static Task FromException(const TRException& ex);
    static std::shared_ptr<ITaskCompletionSource<>> CreateCompletionSource();

    std::uint32_t GetId() const { return Get().GetId(); }
    bool TryStart() const { return Get().TryStart(); }
    bool TryWait() const { return Get().TryWait(); }
    void Wait() const { Get().Wait(); }
    // -1 (Unassigned) for the empty record.
    TETaskStatus GetStatus() const { return _task ? _task->GetStatus() : TETaskStatus::Unassigned; }
    // TryStart; a task already started raises "Il task è già stato avviato.".
    void Start() const;
    const Task& Sync() const {
        Get().Sync();
        return *this;
    }
    // Waits; the aggregate of a faulted task, otherwise an empty record.
    TRException GetExceptions() const;

    bool IsCompleted() const { return static_cast<int>(GetStatus()) > 2; }
    bool IsCompletedSuccessfully() const { return GetStatus() == TETaskStatus::RanToCompletion; }
    bool IsFaulted() const { return GetStatus() == TETaskStatus::Faulted; }
    bool IsCanceled() const { return GetStatus() == TETaskStatus::Canceled; }
    static std::uint32_t GetCurrentId() { return Internals::GetCurrentTaskId(); }

    const std::shared_ptr<ITask<>>& Intf() const noexcept { return _task; }
    operator std::shared_ptr<ITask<>>() const noexcept { return _task; }  // NOLINT
    explicit operator bool() const noexcept { return static_cast<bool>(_task); }
    friend bool operator==(const Task& a, const Task& b) noexcept { return a._task == b._task; }

    // ContinueWith: the routine gets the antecedent; it is a procedure or returns Task<>.
    template <class F>
        requires std::is_invocable_v<F&, const Task&>
    Task ContinueWith(TETaskContinuationOptions options, F&& routine) const {
        Get();
        using R = std::invoke_result_t<F&, const Task&>;
        if constexpr (std::is_void_v<R>) {
            std::function<void()> body;
            if (!Detail::IsEmptyRoutine(routine))
                body = [f = std::forward<F>(routine), weak = std::weak_ptr<ITask<>>(_task)]() mutable {
                    f(Task(weak.lock()));
                };
            return Task(Detail::ContinueCore<void>(_task, options, std::move(body)));
        } else {
            static_assert(std::is_same_v<std::remove_cvref_t<R>, Task<>>, "the routine returns nothing or a Task<>");
            std::function<std::shared_ptr<ITask<>>()> body;
            if (!Detail::IsEmptyRoutine(routine))
                body = [f = std::forward<F>(routine), weak = std::weak_ptr<ITask<>>(_task)]() mutable {
                    return f(Task(weak.lock())).Intf();
                };
            return Task(Detail::ContinueTaskCore<void>(_task, options, std::move(body)));
        }
    }
    template <class F>
        requires std::is_invocable_v<F&, const Task&>
    Task ContinueWith(F&& routine) const {
        using R = std::invoke_result_t<F&, const Task&>;
        return ContinueWith(std::is_void_v<R> ? TETaskContinuationOptions{} : kSynchronousOptions,
                            std::forward<F>(routine));
    }
    // The responder chooses the options and hears the outcome.
    Task ContinueWith(std::shared_ptr<ITaskResponder<>> responder) const;

    // Await: runs only after success; the routine is a procedure or returns Task<>.
    template <class F>
    Task Await(TETaskContinuationOptions options, F&& routine) const {
        if (!_task)
            Detail::RaiseAwaitOnEmpty();
        if (Detail::IsEmptyRoutine(routine))
            return Await();
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            return Task(Detail::ContinueCore<void>(_task, options + kAwaitOptions,
                                                   std::function<void()>(std::forward<F>(routine))));
        } else {
            static_assert(std::is_same_v<std::remove_cvref_t<R>, Task<>>, "the routine returns nothing or a Task<>");
            return Task(Detail::ContinueTaskCore<void>(
                _task, options + kAwaitOptions,
                [f = std::forward<F>(routine)]() mutable { return f().Intf(); }));
        }
    }
    template <class F>
    Task Await(F&& routine) const {
        using R = std::invoke_result_t<F&>;
        return Await(std::is_void_v<R> ? TETaskContinuationOptions{} : kSynchronousOptions, std::forward<F>(routine));
    }
    // No routine: a plain continuation gated by the await set alone.
    Task Await() const {
        if (!_task)
            Detail::RaiseAwaitOnEmpty();
        return Task(Detail::ContinueCore<void>(_task, kAwaitOptions, {}));
    }

private:
    ITask<>& Get() const {
        if (!_task)
            Detail::RaiseUnassigned();
        return *_task;
    }

    std::shared_ptr<ITask<>> _task;
};

// The library's shared finished tasks.
Task<> CompletedTask();
Task<> CanceledTask();

// --- Task<T> ---

template <typename T>
class Task {
    static_assert(std::is_default_constructible_v<T>, "task results need a default value");

public:
    Task() noexcept = default;
    Task(std::nullptr_t) noexcept {}                                              // NOLINT
    Task(std::shared_ptr<ITask<T>> task) noexcept : _task(std::move(task)) {}     // NOLINT
    Task(const TRException& ex) : Task(FromException(ex)) {}                      // NOLINT
    // The plain task must be a typed task of this T (the caller guarantees it).
    // (A template, so that nothing converts to it implicitly.)
    template <class P>
        requires std::is_same_v<P, Task<>> || std::is_same_v<P, std::shared_ptr<ITask<>>>
    explicit Task(const P& plain) {
        if (!plain)
            Detail::RaiseUnassigned();
        if constexpr (std::is_same_v<P, Task<>>)
            _task = std::dynamic_pointer_cast<ITask<T>>(plain.Intf());
        else
            _task = std::dynamic_pointer_cast<ITask<T>>(plain);
        if (!_task)
            throw SysUtils::EInvalidOperation("Il task non ha un risultato del tipo richiesto.");
    }

    // The routine returns T, or Task<T> (the task takes that task's outcome).
    template <class F>
    static Task Create(TETaskContinuationOptions options, F&& routine) {
        using R = std::remove_cvref_t<std::invoke_result_t<F&>>;
        if constexpr (std::is_same_v<R, Task<T>>) {
            std::function<std::shared_ptr<ITask<T>>()> body;
            if (!Detail::IsEmptyRoutine(routine))
                body = [f = std::forward<F>(routine)]() mutable { return f().Intf(); };
            return Task(Internals::TITask<T>::Create(options, std::move(body)));
        } else {
            static_assert(std::is_convertible_v<R, T>, "the routine returns T or Task<T>");
            std::function<T()> body;
            if (!Detail::IsEmptyRoutine(routine))
                body = std::forward<F>(routine);
            return Task(Internals::TITask<T>::Create(options, std::move(body)));
        }
    }
    template <class F>
    static Task Create(F&& routine) {
        return Create(TETaskContinuationOptions{}, std::forward<F>(routine));
    }
    template <class F>
    static Task Run(TETaskContinuationOptions options, F&& routine) {
        Task task = Create(options, std::forward<F>(routine));
        task._task->TryStart();
        return task;
    }
    template <class F>
    static Task Run(F&& routine) {
        return Run(TETaskContinuationOptions{}, std::forward<F>(routine));
    }
    static Task FromResult(T value) { return Task(Internals::TITaskCompletionSource<T>::FromResult(std::move(value))); }
    static Task FromException(const TRException& ex) {
        return Task(Internals::TITaskCompletionSource<T>::FromException(ex));
    }
    static std::shared_ptr<ITaskCompletionSource<T>> CreateCompletionSource() {
        return Internals::TITaskCompletionSource<T>::Create();
    }

    std::uint32_t GetId() const { return Get().GetId(); }
    bool TryStart() const { return Get().TryStart(); }
    bool TryWait(T& value) const { return Get().TryWait(value); }
    bool TryWait() const { return Get().TryWait(); }
    T Wait() const { return Get().WaitResult(); }
    TETaskStatus GetStatus() const { return _task ? _task->GetStatus() : TETaskStatus::Unassigned; }
    void Start() const { Plain().Start(); }
    const Task& Sync() const {
        Get().Sync();
        return *this;
    }
    TRException GetExceptions() const { return Plain().GetExceptions(); }
    bool IsCompleted() const { return static_cast<int>(GetStatus()) > 2; }
    bool IsCompletedSuccessfully() const { return GetStatus() == TETaskStatus::RanToCompletion; }
    bool IsFaulted() const { return GetStatus() == TETaskStatus::Faulted; }
    bool IsCanceled() const { return GetStatus() == TETaskStatus::Canceled; }
    static std::uint32_t GetCurrentId() { return Internals::GetCurrentTaskId(); }

    const std::shared_ptr<ITask<T>>& Intf() const noexcept { return _task; }
    operator std::shared_ptr<ITask<T>>() const noexcept { return _task; }  // NOLINT
    operator Task<>() const noexcept { return Task<>(std::shared_ptr<ITask<>>(_task)); }  // NOLINT
    explicit operator bool() const noexcept { return static_cast<bool>(_task); }
    friend bool operator==(const Task& a, const Task& b) noexcept { return a._task == b._task; }
    friend bool operator==(const Task& a, const Task<>& b) noexcept {
        return std::shared_ptr<ITask<>>(a._task) == b.Intf();
    }

    // ContinueWith: the routine gets the antecedent; it is a procedure or returns Task<>.
    template <class F>
        requires std::is_invocable_v<F&, const Task&>
    Task<> ContinueWith(TETaskContinuationOptions options, F&& routine) const {
        Get();
        using R = std::invoke_result_t<F&, const Task&>;
        std::weak_ptr<ITask<T>> weak = _task;
        if constexpr (std::is_void_v<R>) {
            std::function<void()> body;
            if (!Detail::IsEmptyRoutine(routine))
                body = [f = std::forward<F>(routine), weak]() mutable { f(Task(weak.lock())); };
            return Task<>(Detail::ContinueCore<void>(_task, options, std::move(body)));
        } else {
            static_assert(std::is_same_v<std::remove_cvref_t<R>, Task<>>, "the routine returns nothing or a Task<>");
            std::function<std::shared_ptr<ITask<>>()> body;
            if (!Detail::IsEmptyRoutine(routine))
                body = [f = std::forward<F>(routine), weak]() mutable { return f(Task(weak.lock())).Intf(); };
            return Task<>(Detail::ContinueTaskCore<void>(_task, options, std::move(body)));
        }
    }
    template <class F>
        requires std::is_invocable_v<F&, const Task&>
    Task<> ContinueWith(F&& routine) const {
        using R = std::invoke_result_t<F&, const Task&>;
        return ContinueWith(std::is_void_v<R> ? TETaskContinuationOptions{} : kSynchronousOptions,
                            std::forward<F>(routine));
    }
    Task<> ContinueWith(std::shared_ptr<ITaskResponder<T>> responder) const;

    // Await: the routine gets the value after success. It returns nothing,
    // Task<>, a value of another type R (giving Task<R>) or Task<R>.
    template <class F>
    auto Await(TETaskContinuationOptions options, F&& routine) const {
        if (!_task)
            Detail::RaiseAwaitOnEmpty();
        using R = std::remove_cvref_t<std::invoke_result_t<F&, T>>;
        std::weak_ptr<ITask<T>> weak = _task;
        const auto gate = options + kAwaitOptions;
        if constexpr (std::is_void_v<R>) {
            if (Detail::IsEmptyRoutine(routine))
                return Task<>(Detail::ContinueCore<void>(_task, kAwaitOptions, {}));
            return Task<>(Detail::ContinueCore<void>(
                _task, gate, [f = std::forward<F>(routine), weak]() mutable { f(weak.lock()->WaitResult()); }));
        } else if constexpr (Detail::kIsTaskRecord<R>) {
            using U = typename Detail::TaskResult<R>::type;
            return Task<U>(Detail::ContinueTaskCore<U>(
                _task, gate, [f = std::forward<F>(routine), weak]() mutable {
                    return f(weak.lock()->WaitResult()).Intf();
                }));
        } else {
            return Task<R>(Detail::ContinueCore<R>(
                _task, gate, [f = std::forward<F>(routine), weak]() mutable { return f(weak.lock()->WaitResult()); }));
        }
    }
    template <class F>
    auto Await(F&& routine) const {
        using R = std::remove_cvref_t<std::invoke_result_t<F&, T>>;
        return Await(Detail::kIsTaskRecord<R> ? kSynchronousOptions : TETaskContinuationOptions{},
                     std::forward<F>(routine));
    }
    Task<> Await() const {
        if (!_task)
            Detail::RaiseAwaitOnEmpty();
        return Plain().Await();
    }

    // A typed continuation of any antecedent: the routine gets the antecedent
    // record and returns T or Task<T>; skipped by the gate it gives the default value.
    template <class U, class F>
    static Task ContinueFrom(const Task<U>& antecedent, TETaskContinuationOptions options, F&& routine) {
        if (!antecedent)
            Detail::RaiseUnassigned();
        using R = std::remove_cvref_t<std::invoke_result_t<F&, const Task<U>&>>;
        std::weak_ptr<ITask<U>> weak = antecedent.Intf();
        if constexpr (std::is_same_v<R, Task<T>>) {
            return Task(Detail::ContinueTaskCore<T>(
                antecedent.Intf(), options,
                [f = std::forward<F>(routine), weak]() mutable { return f(Task<U>(weak.lock())).Intf(); }));
        } else {
            static_assert(std::is_convertible_v<R, T>, "the routine returns T or Task<T>");
            return Task(Detail::ContinueCore<T>(antecedent.Intf(), options,
                                                [f = std::forward<F>(routine), weak]() mutable -> T {
                                                    return f(Task<U>(weak.lock()));
                                                }));
        }
    }
    template <class U, class F>
    static Task ContinueFrom(const Task<U>& antecedent, F&& routine) {
        using R = std::remove_cvref_t<std::invoke_result_t<F&, const Task<U>&>>;
        return ContinueFrom(antecedent,
                            std::is_same_v<R, Task<T>> ? kSynchronousOptions : TETaskContinuationOptions{},
                            std::forward<F>(routine));
    }

    // A typed continuation run after the antecedent's success: the routine gets
    // the antecedent's value (nothing for a plain antecedent) and returns T or Task<T>.
    template <class U, class F>
    static Task AwaitFrom(const Task<U>& antecedent, TETaskContinuationOptions options, F&& routine) {
        if (!antecedent)
            Detail::RaiseAwaitOnEmpty();
        const auto gate = options + kAwaitOptions;
        std::weak_ptr<ITask<U>> weak = antecedent.Intf();
        auto call = [f = std::forward<F>(routine), weak]() mutable -> decltype(auto) {
            if constexpr (std::is_void_v<U>)
                return f();
            else
                return f(weak.lock()->WaitResult());
        };
        using R = std::remove_cvref_t<decltype(call())>;
        if constexpr (std::is_same_v<R, Task<T>>) {
            return Task(Detail::ContinueTaskCore<T>(antecedent.Intf(), gate,
                                                    [call = std::move(call)]() mutable { return call().Intf(); }));
        } else {
            static_assert(std::is_convertible_v<R, T>, "the routine returns T or Task<T>");
            return Task(Detail::ContinueCore<T>(antecedent.Intf(), gate, std::function<T()>(std::move(call))));
        }
    }
    template <class U, class F>
    static Task AwaitFrom(const Task<U>& antecedent, F&& routine) {
        return AwaitFrom(antecedent, AwaitFromDefault<U, F>(), std::forward<F>(routine));
    }

private:
    template <class U, class F>
    static constexpr TETaskContinuationOptions AwaitFromDefault() {
        if constexpr (std::is_void_v<U>)
            return std::is_same_v<std::remove_cvref_t<std::invoke_result_t<F&>>, Task<T>> ? kSynchronousOptions
                                                                                           : TETaskContinuationOptions{};
        else
            return std::is_same_v<std::remove_cvref_t<std::invoke_result_t<F&, U>>, Task<T>>
                       ? kSynchronousOptions
                       : TETaskContinuationOptions{};
    }
    ITask<T>& Get() const {
        if (!_task)
            Detail::RaiseUnassigned();
        return *_task;
    }
    Task<> Plain() const {
        Get();
        return Task<>(std::shared_ptr<ITask<>>(_task));
    }

    std::shared_ptr<ITask<T>> _task;
};

// --- responders ---

// Hears the outcome of an antecedent: PrepareContinuation sets the
// continuation's options; then OnCompleted after success, OnFailed with the
// simplified fault or an ETaskCanceled otherwise.
template <>
class ITaskResponder<void> {
public:
    virtual ~ITaskResponder() = default;
    virtual void PrepareContinuation(const Task<>& antecedent, TETaskContinuationOptions& options) = 0;
    virtual void OnCompleted(const Task<>& antecedent) = 0;
    virtual void OnFailed(const Task<>& antecedent, const TRException& error) = 0;
};

template <typename T>
class ITaskResponder {
public:
    virtual ~ITaskResponder() = default;
    virtual void PrepareContinuation(const Task<T>& antecedent, TETaskContinuationOptions& options) = 0;
    virtual void OnCompleted(const Task<T>& antecedent, const T& value) = 0;
    virtual void OnFailed(const Task<T>& antecedent, const TRException& error) = 0;
};

namespace Detail {
// The body shared by the responder continuations: the outcome to the
// responder; what the responder raises faults the continuation.
std::shared_ptr<ITask<>> RespondTo(const Task<>& antecedent, const std::function<void()>& onCompleted,
                                   const std::function<void(const TRException&)>& onFailed);
}  // namespace Detail

template <typename T>
Task<> Task<T>::ContinueWith(std::shared_ptr<ITaskResponder<T>> responder) const {
    Get();
    if (!responder)
        throw SysUtils::EArgumentNilException("responder");
    TETaskContinuationOptions options;
    responder->PrepareContinuation(*this, options);
    std::weak_ptr<ITask<T>> weak = _task;
    return Task<>(Detail::ContinueTaskCore<void>(_task, options, [responder, weak]() {
        Task<T> ante(weak.lock());
        return Detail::RespondTo(
            ante, [&] { responder->OnCompleted(ante, ante.Wait()); },
            [&](const TRException& error) { responder->OnFailed(ante, error); });
    }, false));
}

// --- cancellation ---

class CancellationToken {
public:
    CancellationToken() noexcept = default;
    CancellationToken(std::shared_ptr<ICancellationToken> token) noexcept : _intf(std::move(token)) {}  // NOLINT
    CancellationToken(const std::shared_ptr<ICancellationTokenSource>& source)  // NOLINT
        : _intf(source ? source->GetCancellationToken() : nullptr) {}

    // The empty token: never canceled.
    static CancellationToken Default() { return {}; }
    // The token of a source canceled when the library started.
    static CancellationToken Canceled();

    bool IsCanceled() const { return _intf && _intf->IsCanceled(); }
    void RaiseIfCanceled() const {
        if (IsCanceled())
            throw ETaskCanceled();
    }
    // Runs when the source finishes; the empty token never runs it.
    void AddContinuation(CZelProc proc) const {
        if (_intf)
            _intf->AddContinuation(std::move(proc));
    }
    const std::shared_ptr<ICancellationToken>& Intf() const noexcept { return _intf; }
    operator std::shared_ptr<ICancellationToken>() const noexcept { return _intf; }  // NOLINT

private:
    std::shared_ptr<ICancellationToken> _intf;
};

class CancellationTokenSource {
public:
    CancellationTokenSource() noexcept = default;
    CancellationTokenSource(std::shared_ptr<ICancellationTokenSource> source)  // NOLINT
        : _intf(std::move(source)), _ct(_intf) {}

    static CancellationTokenSource Create();
    // Canceled as soon as any of the tokens' sources finishes.
    static CancellationTokenSource CreateLinked(const std::vector<CancellationToken>& tokens);

    // The empty record gives the default token.
    CancellationToken GetCancellationToken() const { return _ct; }
    // Its token's state, without a copy of the token.
    bool IsCanceled() const { return _ct.IsCanceled(); }
    // Raises on the empty record: a cancel that reaches nothing must not pass unnoticed.
    void Cancel() const;
    const std::shared_ptr<ICancellationTokenSource>& Intf() const noexcept { return _intf; }

private:
    std::shared_ptr<ICancellationTokenSource> _intf;
    CancellationToken _ct;
};

// --- pipelines ---

struct TRPipelineCounter {
    explicit TRPipelineCounter(std::int32_t count) noexcept : _element(count) {}
    // True for the call that brings the count to zero (or below).
    bool TrySetComplete() noexcept { return _element.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0; }

private:
    std::atomic<std::int32_t> _element;
};

class Pipeline {
public:
    // Completes when every assigned task has finished, whatever its outcome
    // (empty elements are not waited for); canceled when the token's source
    // finishes first. Never faults.
    static Task<> WhenAll(const std::vector<Task<>>& tasks, const CancellationToken& token = {});
    // Completes with the first task to finish; canceled when the token's source
    // finishes first. Needs at least one assigned task.
    static Task<Task<>> WhenAny(const std::vector<Task<>>& tasks, const CancellationToken& token = {});
};

}  // namespace ZelXDK::Threading
