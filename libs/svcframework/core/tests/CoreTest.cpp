/*
 * Checks the framework's core helpers against exact results: exception texts and aggregation, date
 * and hex formatting, the static class guard, and the primitives for waiting, locking and cleanup.
 * Expected messages are compared whole, with their Italian wording and line breaks, so a changed
 * text in the library fails here. The tests share no state, and where threads are involved they
 * join or wait before reading a result.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "libs/svcframework/core/Zel.Core.Impl.h"

using namespace Zel::Core;
using namespace std::chrono_literals;

namespace {

// Hands back the thrown exception as a pointer, so that a test can compare object identity and not
// just type or text. A raise that returns normally gives nullptr.
std::exception_ptr Catch(const auto& raise) {
    try {
        raise();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

TEST(DescribeException, ShowsClassAndMessageForEveryKindOfException) {
    EXPECT_EQ(DescribeException(std::runtime_error("boom"), false), "[ $runtime_error ] boom");
    EXPECT_EQ(DescribeException(EZelException("msg"), false), "[ EZelException ] msg");
    // A platform exception shows its inner chain only with the deep flag.
    Zel::SysUtils::Exception outer("outer", std::make_exception_ptr(Zel::SysUtils::Exception("inner")));
    EXPECT_EQ(DescribeException(outer, false), "[ $Exception ] outer");
    EXPECT_EQ(DescribeException(outer, true), "[ $Exception ] outer\nCausata da: [ $Exception ] inner");
}

TEST(DescribeException, FrameworkChainJoinsCauseWithBlankLine) {
    // ToString joins the cause with "\r\n\r\n", while DescribeException with the deep flag above
    // uses a single "\n".
    EZelException ex("esterna", std::make_exception_ptr(EZelArgumentException::CreateBecauseNull("pool")));
    EXPECT_EQ(ex.ToString(),
              "[ EZelException ] esterna\r\n\r\nCausata da: [ EZelArgumentException ] Argomento \"pool\": Previsto "
              "valore non nullo");
}

TEST(RaiseIfAny, NothingOneOrAggregate) {
    EXPECT_NO_THROW(EZelAggregatedException::RaiseIfAny({}));
    // A list of nothing but null pointers counts as no failure, the same as an empty list.
    EXPECT_NO_THROW(EZelAggregatedException::RaiseIfAny({nullptr, nullptr}));

    auto one = std::make_exception_ptr(EZelTimeoutException("t"));
    auto raised = Catch([&] { EZelAggregatedException::RaiseIfAny({nullptr, one}); });
    EXPECT_EQ(raised, one);  // the very same object, class unchanged

    auto two = std::make_exception_ptr(std::runtime_error("r"));
    try {
        EZelAggregatedException::RaiseIfAny({one, two});
        FAIL();
    } catch (const EZelAggregatedException& ex) {
        auto inner = ex.GetInnerExceptions();
        ASSERT_EQ(inner->Count(), 2u);
        // The aggregate keeps the order of the list it was given; the numbering in its text starts
        // at #1 and follows that order.
        EXPECT_EQ(inner->Get(0), one);
        EXPECT_EQ(ex.ToString(),
                  "[ EZelAggregatedException ] Si sono verificate eccezioni multiple.\n"
                  "#1 [ EZelTimeoutException ] t\n#2 [ $runtime_error ] r\n");
    }
}

TEST(CoreHelpers, SeparatedTextAndHex) {
    // The three-digit year shows that years are padded to four digits.
    auto dt = zel::EncodeDateTime(987, 3, 4, 5, 6, 7, 0);
    EXPECT_EQ(DateTimeToSeparatedText(dt, '-', ':', ' '), "0987-03-04 05:06:07");
    EXPECT_EQ(DateTimeToSeparatedText(dt, '-', '-', '-'), "0987-03-04-05-06-07");
    const std::uint8_t bytes[] = {10, 255};
    EXPECT_EQ(BytesToHex(bytes), "0aff");
    EXPECT_EQ(BytesToHex({}), "");
}

namespace SvcCoreTest {
// Sits in a named namespace because the expected message contains the qualified name, with a dot
// in place of the double colon.
struct TTHolder : TTZelStaticBase<TTHolder> {};
}  // namespace SvcCoreTest

TEST(CoreHelpers, StaticHolderCannotBeMade) {
    try {
        SvcCoreTest::TTHolder h;
        FAIL();
    } catch (const EZelException& ex) {
        EXPECT_EQ(ex.Message(), "Tentativo di istanziamento della classe statica \"SvcCoreTest.TTHolder\"");
    }
    EXPECT_EQ(EZelAbort().Message(), "Pervenuta richiesta di annullamento");
    EXPECT_TRUE(Zel::SysUtils::IsAbort(std::make_exception_ptr(EZelAbort())));
    EXPECT_FALSE(Zel::SysUtils::IsAbort(std::make_exception_ptr(EZelException("x"))));
}

TEST(Semaphore, TimedWaitFailsWithoutCountAndVReleasesSeveral) {
    auto sem = Impl::TIZelSemaphore::Create(0);
    EXPECT_FALSE(sem->P(20ms));
    // Raises the count from 0 to 2, so exactly two waits with zero timeout succeed and the third
    // fails at once.
    sem->V(2);
    EXPECT_TRUE(sem->P(0ms));
    EXPECT_TRUE(sem->P(0ms));
    EXPECT_FALSE(sem->P(0ms));
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
    auto cs = Impl::TIZelCriticalSection::Create();
    cs->Acquire();
    // The owning thread may enter again, which makes two entries in total and calls for the two
    // releases below.
    EXPECT_TRUE(cs->TryEnter());
    // Starts as true so that a false afterwards can only come from the failed TryEnter; the join
    // makes the read free of races.
    bool other = true;
    std::thread([&] { other = cs->TryEnter(); }).join();
    EXPECT_FALSE(other);
    cs->Release();
    cs->Release();
}

TEST(Async, WaitsPassAgainAndTimeoutAsksToStop) {
    auto done = TRZelAsync::Run([](std::stop_token) {});
    done.Wait();
    done.Wait();  // a completed wait leaves the signal for the next

    std::atomic<bool> stopped{false};
    // Loops until a stop is requested. If the timeout below did not request it, the second Wait on
    // this run would never return.
    auto slow = TRZelAsync::Run([&](std::stop_token st) {
        while (!st.stop_requested()) std::this_thread::sleep_for(1ms);
        stopped = true;
    });
    try {
        slow.Wait(10ms);
        FAIL();
    } catch (const EZelTimeoutException& ex) {
        EXPECT_EQ(ex.Message(), "Timeout raggiunto durante l'attesa del completamento dell'operazione.");
    }
    slow.Wait();
    EXPECT_TRUE(stopped);

    auto failing = TRZelAsync::Run([](std::stop_token) { throw EZelException("fallito"); });
    // An exception thrown in the body is kept and comes out of Wait on the caller's thread.
    EXPECT_THROW(failing.Wait(), EZelException);
}

TEST(DestructBehavior, RunsCallbackOnceWhenLastReferenceGoes) {
    int calls = 0;
    {
        auto hook = Impl::TIZelDestructBehavior::Create([&] { ++calls; });
        auto copy = hook;
        // Dropping the first reference must not fire the callback, since copy still holds the
        // object until the block ends.
        hook.reset();
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 1);
}
