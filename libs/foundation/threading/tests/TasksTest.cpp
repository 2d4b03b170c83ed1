/*
 * Pins down how tasks finish, fail, continue and cancel. Many tests drive a completion source by
 * hand, so that they choose the moment a task ends, and then look at status, result or error text;
 * others run real bodies on other threads or on the main thread's queue. Latches and barriers line
 * threads up where the order matters. Sync is used to wait for a final status without raising,
 * Wait when the result or the exception itself is under test. MessageOf and LeavesOfWait turn
 * raised errors into strings for comparison.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>

#include "libs/foundation/threading/ZelXDK.Threading.h"

using namespace ZelXDK::Threading;
using ZelXDK::Exceptions::EAggregate;
using ZelXDK::Exceptions::EZelException;
using ZelXDK::Exceptions::TRException;
namespace Internals = ZelXDK::Threading::Internals;
namespace SysUtils = ZelXDK::SysUtils;

namespace {

TRException Error(const std::string& message) { return TRException::Create(EZelException(message)); }

// Runs `f`, expecting an exception of type E; returns its message.
template <class E, class F>
std::string MessageOf(F&& f) {
    // An exception of another type comes back with the prefix "unexpected: ", so the caller's
    // comparison fails and shows what was raised.
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("unexpected: ") + e.what();
    }
    return "no exception";
}

// Leaves of the aggregate that waiting on `task` raises.
std::vector<std::string> LeavesOfWait(const Task<>& task) {
    try {
        task.Wait();
    } catch (const EAggregate& aggregate) {
        std::vector<std::string> leaves;
        for (const auto& leaf : aggregate.Inner()) {
            // Checks that the tree has been flattened: a leaf that is itself an aggregate fails
            // the test but is still listed.
            EXPECT_FALSE(leaf.Is<EAggregate>()) << "nested aggregate";
            leaves.push_back(leaf.Object() ? leaf.Object()->what() : "?");
        }
        return leaves;
    }
    // Reached only when Wait returns normally; an exception of a type other than EAggregate passes
    // on to the caller.
    ADD_FAILURE() << "Wait did not raise an aggregate";
    return {};
}

}  // namespace

// --- completion sources ---

TEST(CompletionSource, RacingCompletionsHaveExactlyOneWinner) {
    // One round may happen to go one way, so the race is repeated; the barrier releases both
    // threads together to make them collide.
    for (int round = 0; round < 200; ++round) {
        auto source = Task<>::CreateCompletionSource();
        std::barrier sync(2);
        std::atomic<int> wins{0};
        // A plain bool is enough because only thread `a` writes it and it is read after the join.
        // `wins` may be written by both threads if the rule under test is broken, hence the
        // atomic.
        bool completedWon = false;
        std::thread a([&] {
            sync.arrive_and_wait();
            if (source->TrySetCompleted()) {
                completedWon = true;
                ++wins;
            }
        });
        std::thread b([&] {
            sync.arrive_and_wait();
            if (source->TrySetException(Error("x")))
                ++wins;
        });
        a.join();
        b.join();
        ASSERT_EQ(wins.load(), 1);
        // The status must belong to the call that returned true, not merely be some final status.
        EXPECT_EQ(source->GetStatus(), completedWon ? TETaskStatus::RanToCompletion : TETaskStatus::Faulted);
    }
}

// Every waiter wakes with the result, whether it came before the completion
// (asleep on the event) or after it (the flag already set).
TEST(CompletionSource, EveryWaiterSeesTheResultWhetherItWaitedBeforeOrAfterTheCompletion) {
    constexpr int kWaiters = 8;
    for (int round = 0; round < 50; ++round) {
        auto source = Task<int>::CreateCompletionSource();
        // Counts the 8 waiters plus the test thread, 9 in all. They are let go together, so in a
        // given round some waits may begin before TrySetResult and others after it.
        std::latch started(kWaiters + 1);
        std::vector<std::future<int>> waiters;
        for (int i = 0; i < kWaiters; ++i)
            waiters.push_back(std::async(std::launch::async, [&] {
                started.arrive_and_wait();
                return source->WaitResult();
            }));
        started.arrive_and_wait();
        // The round number is the result, so a value left over from another round would show up as
        // a mismatch.
        source->TrySetResult(round);
        for (auto& w : waiters) {
            ASSERT_EQ(w.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            EXPECT_EQ(w.get(), round);
        }
    }
}

TEST(CompletionSource, OutcomeTable) {
    struct Case {
        const char* name;
        std::function<bool(ITaskCompletionSource<>&)> finish;
        TETaskStatus status;
        // What TryWait returns, compared only when `raises` is false. A canceled task gives false
        // here, whereas Wait on the same task raises ETaskCanceled.
        bool tryWait;
        bool raises;
    };
    const Case cases[] = {
        {"completed", [](auto& s) { return s.TrySetCompleted(); }, TETaskStatus::RanToCompletion, true, false},
        {"canceled", [](auto& s) { return s.TrySetCanceled(); }, TETaskStatus::Canceled, false, false},
        {"ETaskCanceled as exception cancels",
         [](auto& s) { return s.TrySetException(TRException::Create(ETaskCanceled())); }, TETaskStatus::Canceled,
         false, false},
        {"faulted", [](auto& s) { return s.TrySetException(Error("boom")); }, TETaskStatus::Faulted, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = Task<>::CreateCompletionSource();
        EXPECT_TRUE(c.finish(*source));
        // The first outcome is final: a later completion is refused, and the status read next must
        // still be that of `finish`.
        EXPECT_FALSE(source->TrySetCompleted()) << "final status changed";
        EXPECT_EQ(source->GetStatus(), c.status);
        if (c.raises) {
            EXPECT_THROW(source->TryWait(), EAggregate);
        } else {
            EXPECT_EQ(source->TryWait(), c.tryWait);
        }
        if (c.status == TETaskStatus::Canceled) {
            EXPECT_EQ(MessageOf<ETaskCanceled>([&] { source->Wait(); }), "Un'attività è stata annullata.");
        }
    }
}

TEST(CompletionSource, FaultedWaitRaisesOneFlattenedAggregate) {
    auto source = Task<>::CreateCompletionSource();
    // The fault is itself an aggregate of "a" and "b". Waiting must give one aggregate with those
    // two leaves, not an aggregate wrapped in another.
    source->TrySetException(TRException::Create(EAggregate({Error("a"), Error("b")})));
    EXPECT_EQ(LeavesOfWait(Task<>(source)), (std::vector<std::string>{"a", "b"}));
}

TEST(CompletionSource, ErrorsOfMisuse) {
    auto source = Task<>::CreateCompletionSource();
    EXPECT_EQ(MessageOf<SysUtils::EArgumentNilException>([&] { source->TrySetException({}); }),
              "Valore nullo per il parametro `ex`.");
    // A source is finished through its TrySet methods, so an attempt to start it raises instead of
    // returning false.
    EXPECT_EQ(MessageOf<SysUtils::EInvalidOperation>([&] { source->TryStart(); }),
              "Impossibile avviare un'istanza TITaskCompletionSource.");
    EXPECT_EQ(MessageOf<SysUtils::EArgumentNilException>([&] { source->LinkToTask(nullptr); }), "task");
}

TEST(CompletionSource, ContinuationAddedAfterCompletionRunsInlineInCaller) {
    auto source = Task<>::CreateCompletionSource();
    source->TrySetCompleted();
    std::thread::id ranOn;
    // The call runs the continuation before it returns, which is why `ranOn` can be read on the
    // next line without synchronisation.
    source->AddContinuation([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(CompletionSource, ContinuationThatWaitsOnItsOwnTaskDoesNotDeadlock) {
    auto source = Task<>::CreateCompletionSource();
    std::atomic<bool> ran{false};
    source->AddContinuation([&] {
        source->Wait();                        // the event is already set
        source->AddContinuation([&] { ran = true; });  // and the list no longer locked
    });
    // The completion runs on a second thread, and `ran` is checked right after the join: both the
    // continuation and the one it adds must have run before TrySetCompleted returns.
    std::thread completer([&] { source->TrySetCompleted(); });
    completer.join();
    EXPECT_TRUE(ran);
}

// The waiter does the work that finishes the task instead of sleeping until
// someone else has done it; a continuation's waiter helps its antecedent.
TEST(CompletionSource, AWaiterRunsTheHelpItsTaskCarriesAndContinuationsInheritIt) {
    struct THelp final : Internals::ITaskWaitHelp {
        // A strong pointer would close a cycle from source to help and back, and neither would
        // ever be freed.
        std::weak_ptr<Internals::TITaskCompletionSource<int>> source;  // the task holds its help
        std::atomic<int> calls{0};
        std::thread::id ranOn;
        void Help(Internals::ITask<>&) override {
            ++calls;
            ranOn = std::this_thread::get_id();
            // Finishes the task from inside the wait, which is what lets the waiting thread return
            // without sleeping.
            source.lock()->TrySetResult(42);
        }
    };
    auto source = Internals::TITaskCompletionSource<int>::Create();
    auto help = std::make_shared<THelp>();
    help->source = source;
    source->SetWaitHelp(help);
    // A broken help must fail the test, not hang it.
    std::promise<void> finished;
    // If the help is not called, the source gets -1 after 10 seconds and the wait below returns 0
    // instead of 43. In the normal case set_value ends this thread first, and the source is left
    // alone.
    std::thread fallback([&, done = finished.get_future()] {
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) source->TrySetResult(-1);
    });
    // Only the source was given a help, so a wait on `next` has to find it through the antecedent.
    // The help sets 42 and the continuation makes it 43.
    Task<int> next = Task<int>(std::shared_ptr<ITask<int>>(source)).Await(kSynchronousOptions, [](int v) { return v + 1; });
    EXPECT_EQ(next.Wait(), 43);
    finished.set_value();
    fallback.join();
    EXPECT_EQ(help->calls.load(), 1);
    // The help must run on the thread that waits, not on the pool or on the fallback thread.
    EXPECT_EQ(help->ranOn, std::this_thread::get_id());
    // A finished task needs no help.
    EXPECT_EQ(Task<int>(std::shared_ptr<ITask<int>>(source)).Wait(), 42);
    EXPECT_EQ(help->calls.load(), 1);
}

TEST(CompletionSource, ContinuationThatRaisesReachesTheCompleterAsAssertion) {
    auto source = Task<>::CreateCompletionSource();
    bool secondRan = false;
    // The raising continuation is added first, so that `secondRan` shows the failure does not cut
    // off those added after it.
    source->AddContinuation([] { throw std::runtime_error("oops"); });
    source->AddContinuation([&] { secondRan = true; });
    // The error reaches whoever completes the source, but only as a report: the task itself keeps
    // its successful status, as checked below.
    const auto message = MessageOf<Internals::EAssertionFailed>([&] { source->TrySetCompleted(); });
    EXPECT_EQ(message.rfind("Eccezione non gestita durante la continuazione interna: [std\\runtime_error] oops", 0), 0u)
        << message;
    EXPECT_TRUE(secondRan);
    EXPECT_EQ(source->GetStatus(), TETaskStatus::RanToCompletion);
}

TEST(CompletionSource, TaskIdsWrapAfter4294967294) {
    // The next id is the counter plus one, so 4294967293 gives 4294967294. After that comes 0, not
    // 4294967295, and then 1. A task created in between would shift these numbers.
    Internals::SetTaskIdCounter(4294967293ull);
    EXPECT_EQ(Task<>::CreateCompletionSource()->GetId(), 4294967294u);
    EXPECT_EQ(Task<>::CreateCompletionSource()->GetId(), 0u);
    EXPECT_EQ(Task<>::CreateCompletionSource()->GetId(), 1u);
}

TEST(CompletionSource, SharedFinishedTasks) {
    EXPECT_TRUE(CompletedTask().IsCompletedSuccessfully());
    EXPECT_TRUE(CanceledTask().IsCanceled());
    // The shared tasks are expected to have ids 1 and 2 even after the test above has moved the
    // counter.
    EXPECT_EQ(CompletedTask().GetId(), 1u);
    EXPECT_EQ(CanceledTask().GetId(), 2u);
}

// --- tasks ---

TEST(TaskRun, BodyFailuresFaultTheTaskAndNeverEscape) {
    struct Case {
        const char* name;
        std::function<void()> body;
    };
    const Case cases[] = {
        {"foundation exception", [] { throw EZelException("zel"); }},
        {"std exception", [] { throw std::runtime_error("std"); }},
        {"not an exception at all", [] { throw 42; }},
    };
    for (const auto& c : cases) {
        // Each body runs under three option sets, nine runs in all. With the synchronous options
        // the body runs on the test thread, so an escaping exception would come straight out of
        // Run.
        for (auto options : {TETaskContinuationOptions{}, kSynchronousOptions,
                             TETaskContinuationOptions{TETaskOption::LongRunning}}) {
            SCOPED_TRACE(std::string(c.name) + " options " + std::to_string(options.Bits()));
            Task<> task = Task<>::Run(options, c.body);
            // Waits without raising, so that the status can be checked before Wait throws the
            // aggregate.
            task.Sync();
            EXPECT_TRUE(task.IsFaulted());
            EXPECT_THROW(task.Wait(), EAggregate);
            // Even the thrown int, which is no exception object, has to end up inside an
            // aggregate.
            EXPECT_TRUE(task.GetExceptions().Is<EAggregate>());
        }
    }
}

TEST(TaskRun, SecondStartRefuses) {
    Task<> task = Task<>::Create([] {});
    task.Start();
    EXPECT_EQ(MessageOf<SysUtils::EInvalidOperation>([&] { task.Start(); }), "Il task è già stato avviato.");
    task.Wait();
    // On an unassigned task Wait raises, while reading the status is allowed and gives Unassigned.
    EXPECT_EQ(MessageOf<SysUtils::EInvalidContainer>([] { Task<>().Wait(); }), "Task non assegnato.");
    EXPECT_EQ(Task<>().GetStatus(), TETaskStatus::Unassigned);
}

TEST(TaskRun, BodilessTasksCompleteWhenStarted) {
    Task<> plain = Task<>::Create(std::function<void()>());
    EXPECT_EQ(plain.GetStatus(), TETaskStatus::Created);
    EXPECT_TRUE(plain.TryStart());
    // Checked without a wait: with no body to run, the task is already finished when TryStart
    // returns.
    EXPECT_TRUE(plain.IsCompletedSuccessfully());
    Task<int> typed = Task<int>::Run(std::function<int()>());
    // A typed task without a body finishes with the default value of its type, 0 for int.
    EXPECT_EQ(typed.Wait(), 0);
}

TEST(TaskRun, CurrentIdIsTheRunningTasksOwn) {
    // Outside a running task the current id is 0.
    EXPECT_EQ(Task<>::GetCurrentId(), 0u);
    Task<std::uint32_t> task = Task<std::uint32_t>::Run([] { return Task<>::GetCurrentId(); });
    EXPECT_EQ(task.Wait(), task.GetId());
}

TEST(TaskRun, MainThreadBodiesRunWhenTheMainThreadPumps) {
    const auto mainId = std::this_thread::get_id();
    ASSERT_TRUE(IsMainThread());
    std::thread::id ranOn;
    // Started from a pool thread, the body waits for the main thread's pump.
    Task<> outer = Task<>::Run([&] {
        Task<>::Run(TETaskContinuationOptions{TETaskOption::RunOnMainThread},
                    [&] { ranOn = std::this_thread::get_id(); });
    });
    // Each pass waits up to 10 ms for a queued item, runs what is there and looks again at
    // `outer`. The check on `ranOn` relies on `outer` not finishing before the nested body has
    // run.
    while (!outer.IsCompleted())
        PumpMainThread(std::chrono::milliseconds(10));
    outer.Wait();
    EXPECT_EQ(ranOn, mainId);
}

TEST(TaskRun, TaskReturningBodyFollowsTheReturnedTask) {
    auto inner = Task<int>::CreateCompletionSource();
    // The synchronous options make the body return before Run does, so the Running status below
    // can only mean that `outer` is now following `inner`.
    Task<int> outer = Task<int>::Run(kSynchronousOptions, [&] { return Task<int>(inner); });
    EXPECT_EQ(outer.GetStatus(), TETaskStatus::Running);
    inner->TrySetResult(7);
    EXPECT_EQ(outer.Wait(), 7);

    auto innerFault = Task<>::CreateCompletionSource();
    // This body runs on another thread, so the latch makes sure it has been entered before the
    // status is read. From then on the task is Running until `innerFault` finishes.
    std::latch bodyRan(1);
    Task<> plain = Task<>::Run([&] {
        bodyRan.count_down();
        return Task<>(innerFault);
    });
    bodyRan.wait();
    EXPECT_EQ(plain.GetStatus(), TETaskStatus::Running);
    innerFault->TrySetException(Error("inner"));
    // The inner error arrives as a single leaf: following a task adds no further level of
    // aggregate.
    EXPECT_EQ(LeavesOfWait(plain), std::vector<std::string>{"inner"});
}

TEST(TaskRun, ContinuationStatusFollowsTheAntecedent) {
    // Holds the antecedent's body back, so that both intermediate statuses can be read without
    // racing against its end.
    std::latch release(1);
    Task<> ante = Task<>::Create([&] { release.wait(); });
    Task<> cont = ante.ContinueWith([](const Task<>&) {});
    EXPECT_EQ(cont.GetStatus(), TETaskStatus::Created);
    // Starting the continuation starts its antecedent instead.
    EXPECT_TRUE(cont.TryStart());
    EXPECT_EQ(ante.GetStatus(), TETaskStatus::Running);
    EXPECT_EQ(cont.GetStatus(), TETaskStatus::WaitingForAntecedent);
    release.count_down();
    cont.Wait();
    EXPECT_EQ(cont.GetStatus(), TETaskStatus::RanToCompletion);
}

// --- continuations ---

TEST(Continuations, ContinueWithOnFinishedTaskRunsBeforeReturning) {
    bool ran = false;
    CompletedTask().ContinueWith([&](const Task<>& ante) { ran = ante.IsCompletedSuccessfully(); });
    EXPECT_TRUE(ran);
}

TEST(Continuations, GateTable) {
    // An option names the outcome for which the routine is skipped, and a skipped continuation
    // takes over the antecedent's status. In the first row the routine runs, so the continuation
    // succeeds although its antecedent has faulted.
    const auto faulted = Task<>::FromException(Error("first"));
    struct Case {
        const char* name;
        Task<> antecedent;
        TETaskContinuationOptions options;
        bool routineRuns;
        TETaskStatus status;
    };
    const Case cases[] = {
        {"any outcome after fault", faulted, {}, true, TETaskStatus::RanToCompletion},
        {"NotOnFaulted after fault", faulted, {TETaskOption::NotOnFaulted}, false, TETaskStatus::Faulted},
        {"NotOnCanceled after cancel", CanceledTask(), {TETaskOption::NotOnCanceled}, false, TETaskStatus::Canceled},
        {"NotOnRanToCompletion after success", CompletedTask(), {TETaskOption::NotOnRanToCompletion}, false,
         TETaskStatus::RanToCompletion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        Task<> cont = c.antecedent.ContinueWith(c.options, [&](const Task<>&) { ran = true; });
        cont.Sync();
        EXPECT_EQ(ran, c.routineRuns);
        EXPECT_EQ(cont.GetStatus(), c.status);
    }
}

TEST(Continuations, AwaitCarriesTheFirstFaultAndCancellationForward) {
    auto source = Task<>::CreateCompletionSource();
    bool called = false;
    // Unlike ContinueWith without options, Await runs its routine only after success. The fault
    // passes through both links untouched, and waiting on the last one still shows the single leaf
    // "first".
    Task<> last = Task<>(source).Await([&] { called = true; }).Await([&] { called = true; });
    source->TrySetException(Error("first"));
    last.Sync();
    EXPECT_FALSE(called);
    EXPECT_EQ(LeavesOfWait(last), std::vector<std::string>{"first"});

    Task<> canceled = CanceledTask().Await([&] { called = true; });
    EXPECT_TRUE(canceled.Sync().IsCanceled());
    EXPECT_FALSE(called);
    // Awaiting an unassigned task is treated as a failed assertion, not as a faulted task.
    EXPECT_EQ(MessageOf<Internals::EAssertionFailed>([] { Task<>().Await([] {}); }), "Task.Await su task nullo");
}

TEST(Continuations, RunningAntecedentContinuesOnThePool) {
    auto source = Task<>::CreateCompletionSource();
    std::atomic<bool> onOtherThread{false};
    const auto me = std::this_thread::get_id();
    // The antecedent is still open when the continuation is attached, so the routine must go to
    // another thread, although it is this one that completes the source.
    Task<> cont = Task<>(source).ContinueWith([&](const Task<>&) { onOtherThread = std::this_thread::get_id() != me; });
    source->TrySetCompleted();
    cont.Wait();
    EXPECT_TRUE(onOtherThread);
}

TEST(Continuations, TaskReturningContinuationTakesTheReturnedOutcome) {
    auto inner = Task<>::CreateCompletionSource();
    // The antecedent has already finished, so the routine runs within this call. The continuation
    // is then Running because it follows `inner`, not because its routine is still at work.
    Task<> cont = CompletedTask().ContinueWith([&](const Task<>&) { return Task<>(inner); });
    EXPECT_EQ(cont.GetStatus(), TETaskStatus::Running);
    inner->TrySetCanceled();
    EXPECT_TRUE(cont.Sync().IsCanceled());
}

TEST(Continuations, TypedChains) {
    Task<int> start = Task<int>::Run([] { return 20; });
    // 20 plus 1 becomes the text "21". The same `start` is awaited again below, as a task may have
    // several continuations.
    Task<std::string> text = start.Await([](int v) { return std::to_string(v + 1); });
    EXPECT_EQ(text.Wait(), "21");

    // The routine returns a task, yet the result is a Task<int> and not a task of a task: its
    // value is 20 times 2, or 40.
    Task<int> fromTask = start.Await([](int v) { return Task<int>::FromResult(v * 2); });
    EXPECT_EQ(fromTask.Wait(), 40);

    Task<int> fromPlain = Task<int>::AwaitFrom(CompletedTask(), [] { return 5; });
    EXPECT_EQ(fromPlain.Wait(), 5);

    Task<int> skipped = Task<int>::ContinueFrom(CompletedTask(), TETaskContinuationOptions{TETaskOption::NotOnRanToCompletion},
                                                [](const Task<>&) { return 9; });
    // The routine that returns 9 is skipped. The continuation ends like its successful antecedent
    // but has no value of its own, so it yields 0.
    EXPECT_EQ(skipped.Wait(), 0);

    Task<int> faulted = Task<int>::FromException(Error("typed"));
    Task<int> after = Task<int>::AwaitFrom(faulted, [](int v) { return v; });
    EXPECT_EQ(LeavesOfWait(after), std::vector<std::string>{"typed"});

    int seen = 0;
    // The wait inside the routine returns at once because the antecedent has finished; the outer
    // Wait guarantees that `seen` has been written.
    Task<int>::FromResult(3).ContinueWith([&](const Task<int>& ante) { seen = ante.Wait(); }).Wait();
    EXPECT_EQ(seen, 3);

    // Dropping the result type keeps the typed task underneath: it converts back to Task<int> with
    // its value 4, while asking for a string raises.
    Task<> plain = Task<int>::FromResult(4);
    EXPECT_EQ(Task<int>(plain).Wait(), 4);
    EXPECT_THROW((void)Task<std::string>{plain}, SysUtils::EInvalidOperation);
}

namespace {
struct TRecorder : ITaskResponder<int> {
    std::string seen;
    void PrepareContinuation(const Task<int>&, TETaskContinuationOptions& options) override {
        // Replaces whatever options the caller passed, so that the responder chooses how its own
        // callbacks are run.
        options = kSynchronousOptions;
    }
    void OnCompleted(const Task<int>&, const int& value) override { seen = "ok " + std::to_string(value); }
    void OnFailed(const Task<int>&, const TRException& error) override {
        seen = error.Is<ETaskCanceled>() ? "canceled" : std::string("failed ") + error.Object()->what();
        // Marks an error handed over unsimplified; the expected text "failed bad" would then no
        // longer match.
        if (error.Is<EAggregate>())
            seen += " (aggregate)";
    }
};
}  // namespace

TEST(Continuations, ResponderHearsTheSimplifiedOutcome) {
    auto recorder = std::make_shared<TRecorder>();
    // Waiting on the continuation makes sure the callback has written `seen`. In the failing and
    // canceled cases below it does not raise either, because the responder has dealt with the
    // outcome.
    Task<int>::FromResult(1).ContinueWith(recorder).Wait();
    EXPECT_EQ(recorder->seen, "ok 1");
    Task<int>::FromException(Error("bad")).ContinueWith(recorder).Wait();
    EXPECT_EQ(recorder->seen, "failed bad");
    auto canceled = Task<int>::CreateCompletionSource();
    canceled->TrySetCanceled();
    Task<int>(canceled).ContinueWith(recorder).Wait();
    EXPECT_EQ(recorder->seen, "canceled");
}

// --- pipelines and cancellation ---

TEST(Pipelines, WhenAllCountsOnlyAssignedTasksAndIgnoresOutcomes) {
    auto a = Task<>::CreateCompletionSource();
    auto b = Task<>::CreateCompletionSource();
    // Three of the four entries count: `a`, `b` and a task that has already faulted. After `a`
    // completes `b` is still open, and once `b` is canceled the whole succeeds despite the fault
    // and the cancellation.
    Task<> all = Pipeline::WhenAll({Task<>(a), Task<>(), Task<>(b), Task<>::FromException(Error("x"))});
    a->TrySetCompleted();
    EXPECT_FALSE(all.IsCompleted());
    b->TrySetCanceled();
    EXPECT_TRUE(all.Sync().IsCompletedSuccessfully());

    // With nothing to wait for, the result is finished on return; a list holding only unassigned
    // tasks is treated the same way.
    EXPECT_TRUE(Pipeline::WhenAll({}).IsCompletedSuccessfully());
    EXPECT_TRUE(Pipeline::WhenAll({Task<>()}).IsCompletedSuccessfully());
}

TEST(Pipelines, WhenAllCanceledByTokenWhileTasksRun) {
    auto pending = Task<>::CreateCompletionSource();
    auto cts = CancellationTokenSource::Create();
    Task<> all = Pipeline::WhenAll({Task<>(pending)}, cts.GetCancellationToken());
    // `pending` is still open, so only the token can end `all`.
    cts.Cancel();
    EXPECT_TRUE(all.Sync().IsCanceled());
    // Lets the awaited task finish after `all` has been canceled, a late completion that must not
    // cause an error.
    pending->TrySetCompleted();
}

TEST(Pipelines, WhenAnyHandsOverTheTaskThatFinished) {
    auto pending = Task<>::CreateCompletionSource();
    auto first = Task<>::CreateCompletionSource();
    Task<Task<>> any = Pipeline::WhenAny({Task<>(first), Task<>(pending)});
    first->TrySetException(Error("first"));
    // The result is the very task that finished, not its outcome: `first` has faulted, but waiting
    // on `any` does not raise.
    EXPECT_TRUE(any.Wait() == Task<>(first));
    pending->TrySetCompleted();

    const std::string expected = "Pipeline.WhenAny\\tasks: L'array deve contenere almeno un elemento.";
    EXPECT_EQ(MessageOf<SysUtils::EArgumentException>([] { Pipeline::WhenAny({}); }), expected);
    // Unassigned tasks do not count here either, but WhenAny refuses what is left, since no task
    // could ever finish first.
    EXPECT_EQ(MessageOf<SysUtils::EArgumentException>([] { Pipeline::WhenAny({Task<>()}); }), expected);
}

TEST(Cancellation, TokensAndLinkedSources) {
    bool ran = false;
    // The default token is not canceled by anyone, so its continuation is not run.
    CancellationToken::Default().AddContinuation([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(CancellationToken::Default().IsCanceled());
    EXPECT_TRUE(CancellationToken::Canceled().IsCanceled());
    EXPECT_THROW(CancellationToken::Canceled().RaiseIfCanceled(), ETaskCanceled);
    // A default-constructed source is unassigned; a usable one comes from Create or CreateLinked.
    EXPECT_THROW(CancellationTokenSource().Cancel(), SysUtils::EInvalidContainer);

    auto one = CancellationTokenSource::Create();
    auto two = CancellationTokenSource::Create();
    // The empty token in the middle is skipped. Either of the other two would cancel the linked
    // source.
    auto linked = CancellationTokenSource::CreateLinked({one.GetCancellationToken(), CancellationToken(),
                                                         two.GetCancellationToken()});
    EXPECT_FALSE(linked.GetCancellationToken().IsCanceled());
    two.Cancel();
    EXPECT_TRUE(linked.GetCancellationToken().IsCanceled());
    // Cancellation flows from a parent to the linked source only, so canceling `two` leaves its
    // sibling `one` alone.
    EXPECT_FALSE(one.GetCancellationToken().IsCanceled());
}
