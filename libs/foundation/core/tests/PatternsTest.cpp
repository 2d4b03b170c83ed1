/*
 * Exercises the building blocks for shared state and lifetime: atomic cells, object locks, owning
 * references, nullable values, disposable objects and events. The threaded tests race or block
 * real threads and then check a count, an order or a flag. The lifetime tests count destructor
 * calls, so each expected number builds on the steps before it in the same test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "libs/foundation/core/ZelXDK.Atomicity.h"
#include "libs/foundation/core/ZelXDK.Patterns.ARC.h"
#include "libs/foundation/core/ZelXDK.Patterns.Disposable.h"
#include "libs/foundation/core/ZelXDK.Patterns.Event.h"
#include "libs/foundation/core/ZelXDK.Patterns.Nullable.h"

using namespace ZelXDK;
using Atomicity::Volatile32;

TEST(AtomicCells, ReplaceAddAndCompare) {
    Volatile32 cell = 10;
    // AddAtomically returns the new value, 10 + 5 = 15, whereas the ReplaceAtomically calls below
    // return the value held before the call.
    EXPECT_EQ(cell.AddAtomically(5), 15);
    EXPECT_EQ(cell.ReplaceAtomically(99, 1), 15);  // wrong comparand: unchanged, current value back
    EXPECT_EQ(cell.GetAtomically(), 15);
    // The comparand comes first and the new value second. Getting the comparand back tells the
    // caller that the swap took place, so the cell now holds 1.
    EXPECT_EQ(cell.ReplaceAtomically(15, 1), 15);
    EXPECT_EQ(static_cast<int>(cell), 1);
    // Without a comparand the swap is unconditional: 7 goes in and the earlier 1 comes out.
    EXPECT_EQ(cell.ReplaceAtomically(7), 1);

    Atomicity::VolatileBoolean flag;
    EXPECT_FALSE(flag.ReplaceAtomically(true));
    EXPECT_TRUE(flag.GetAtomically());
}

TEST(AtomicCells, FreeAndNilDestroysOnceAcrossThreads) {
    // Static because a local struct's destructor cannot use the function's automatic variables. It
    // is reset below so that a repeated run in one process starts from zero.
    static std::atomic<int> destroyed;
    struct Obj {
        ~Obj() { ++destroyed; }
    };
    destroyed = 0;
    Atomicity::Volatile<Obj> cell(new Obj);
    // Both threads may find the pointer set, yet just one may take it and delete it. A second
    // delete would raise the count to 2.
    std::thread a([&] { cell.FreeAndNil(); });
    std::thread b([&] { cell.FreeAndNil(); });
    a.join();
    b.join();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_FALSE(cell.IsAssigned());
}

TEST(AtomicCells, InterfaceCellSurvivesConcurrentReplace) {
    Atomicity::IVolatile<int> cell(std::make_shared<int>(0));
    std::thread writer([&] {
        // Values are stored in rising order, so a reader that sees a smaller number than before
        // has read a stale cell.
        for (int i = 1; i <= 2000; ++i) cell.SetAtomically(std::make_shared<int>(i));
    });
    int last = 0;
    for (int i = 0; i < 2000; ++i) {
        // The local reference keeps this integer alive even if the writer replaces it before the
        // next line reads it.
        auto v = cell.GetAtomically();
        ASSERT_GE(*v, last);  // values only grow
        last = *v;
    }
    writer.join();
    // The writer has been joined, so the cell now stays at its last value, 2000, and the exchanges
    // below have a known starting point.
    auto expected = cell.GetAtomically();
    EXPECT_EQ(cell.ReplaceAtomically(std::make_shared<int>(1), nullptr), expected);  // wrong comparand
    EXPECT_TRUE(cell.IsAssigned());
    EXPECT_EQ(cell.ReplaceAtomically(expected, nullptr), expected);
    EXPECT_FALSE(cell.IsAssigned());
}

TEST(LockTest, NullInterfaceIsRefused) {
    try {
        Atomicity::Lock(std::shared_ptr<int>());
        FAIL();
    } catch (const SysUtils::EArgumentNilException& e) {
        EXPECT_STREQ(e.what(), "Lock() richiede un'istanza di interfaccia.");
    }
}

TEST(LockTest, ExcludesOtherThreadsAndReleasesOnce) {
    auto obj = std::make_shared<int>(0);
    auto lock = Atomicity::Lock(obj);
    // The owning thread may take the monitor again without blocking. The two releases below may
    // undo only this second entry, or the other thread would get in while lock is still held.
    auto again = Atomicity::Lock(obj);  // re-entrant on the owning thread
    again->ReleaseLock();
    again->Dispose();  // second release leaves nothing
    std::atomic<bool> entered{false};
    std::thread other([&] {
        auto l = Atomicity::Lock(obj);
        entered = true;
    });
    // Gives the other thread time to reach the lock. If it is slow to start the check still
    // passes, so the pause cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    lock.reset();  // dropping the last reference releases it
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(LockTest, SameObjectThroughDifferentInterfacesIsOneMonitor) {
    struct A {
        virtual ~A() = default;
        int a = 0;
    };
    struct B {
        virtual ~B() = default;
        int b = 0;
    };
    struct AB : A, B {};
    // The A and B parts of one object lie at different addresses, so asA and asB differ as raw
    // pointers. The lock has to recognise the whole object behind both.
    auto ab = std::make_shared<AB>();
    std::shared_ptr<A> asA = ab;
    std::shared_ptr<B> asB = ab;
    auto lock = Atomicity::Lock(asA);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        auto l = Atomicity::Lock(asB);
        entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    lock->ReleaseLock();
    // This join returns only if the release really freed the monitor.
    other.join();
}

TEST(ARCTest, OwnershipDecidesDestruction) {
    // Runs through the whole test: 1 after the shared copy goes, 2 after the manual delete, 3
    // after the counted object.
    static int destroyed;
    struct Plain {
        ~Plain() { ++destroyed; }
    };
    destroyed = 0;
    {
        Patterns::ARC::ARC<Plain> a(new Plain);
        auto copy = a;
        // Clearing a leaves copy as the remaining owner, so nothing is destroyed until the block
        // ends.
        a = {};
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);

    Plain* survivor = nullptr;
    {
        Patterns::ARC::ARC<Plain> a(new Plain);
        // DisOwn hands back the pointer and gives up the duty to destroy it. The count therefore
        // stays at 1, and the test must delete the object itself.
        survivor = a.DisOwn();
    }
    EXPECT_EQ(destroyed, 1);
    delete survivor;

    // A counted object lives as long as any reference, whatever the ownership.
    auto counted = std::make_shared<Plain>();
    {
        Patterns::ARC::ARC<Plain> a(counted);
        a.TakeOwnership(true);
        counted.reset();
        // Still 2 from the earlier delete: a holds the last reference even after counted is reset.
        EXPECT_EQ(destroyed, 2);
    }
    EXPECT_EQ(destroyed, 3);
}

TEST(NullableTest, ValuesFallbacksAndErrors) {
    using Patterns::Nullable::Nullable;
    Nullable<std::string> empty;
    Nullable<std::string> full = std::string("x");
    try {
        (void)empty.GetValue();
        FAIL();
    } catch (const SysUtils::EInvalidContainer& e) {
        // The message uses the short type name "string", and callers may see this exact text.
        EXPECT_STREQ(e.what(), "GetValue richiamato su contenitore Nullable<string> non assegnato.");
    }
    // A plain fallback yields a plain value, while a Nullable fallback yields another Nullable,
    // hence the GetValue call two lines down. Being an overloaded operator, it evaluates both
    // sides and does not short-circuit.
    EXPECT_EQ(empty || std::string("f"), "f");
    EXPECT_EQ(full || std::string("f"), "x");
    EXPECT_EQ((empty || full).GetValue(), "x");
    EXPECT_EQ(empty.AsPointer(), nullptr);
    EXPECT_NE(full.AsPointer(), nullptr);
    EXPECT_EQ(empty.Box(), nullptr);
    Nullable<std::string> back = full.Box();
    EXPECT_EQ(back.GetValue(), "x");
    std::string out = "y";
    EXPECT_FALSE(empty.TryGetValue(out));
    // A failed TryGetValue overwrites the caller's variable with the default, so the earlier "y"
    // is lost.
    EXPECT_EQ(out, "");
    long long n = 4;
    EXPECT_EQ(Nullable<long long>(&n).GetValue(), 4);
    // A null pointer makes an empty Nullable. The cast gives the null a pointer type.
    EXPECT_FALSE(Nullable<long long>(static_cast<const long long*>(nullptr)).HasValue());
    EXPECT_EQ(Nullable<long long>().GetValueOrDefault(7), 7);
}

TEST(DisposableTest, DisposeTwiceTellsCleanupItRanBefore) {
    struct Probe : Patterns::Disposable::TIDisposableObject {
        std::vector<bool> calls;
        // Runs on each Dispose call, so an override must check the flag before it releases
        // something a second time.
        void DisposeCleanup(bool alreadyDisposed) override { calls.push_back(alreadyDisposed); }
    } probe;
    probe.Dispose();
    probe.Dispose();
    EXPECT_EQ(probe.calls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(probe.IsDisposed());
}

TEST(EventTest, HandlersRunInOrderAndMayUnsubscribeWhileRunning) {
    using namespace Patterns::Event;
    struct Args : TIEventArgs {
        std::vector<int> seen;
    };
    auto ev = std::make_shared<TIEventController<Args>>();
    // Declared before h1 because that lambda captures it by reference; it is assigned before the
    // first Invoke.
    CEventHandler<Args> h2;
    auto h1 = MakeEventHandler<Args>([&](void*, const std::shared_ptr<Args>& a) {
        a->seen.push_back(1);
        ev->Unsubscribe(h2);
    });
    h2 = MakeEventHandler<Args>([](void*, const std::shared_ptr<Args>& a) { a->seen.push_back(2); });
    auto h3 = MakeEventHandler<Args>([](void*, const std::shared_ptr<Args>& a) { a->seen.push_back(3); });
    ev->Subscribe(h1);
    ev->Subscribe(h2);
    ev->Subscribe(h3);
    // A null handler is ignored, and the Invoke calls below must not trip over it.
    ev->Subscribe(nullptr);
    auto args = std::make_shared<Args>();
    ev->Invoke(nullptr, args);
    // h2 left while h1 ran: the next position holds h3.
    EXPECT_EQ(args->seen, (std::vector<int>{1, 3}));
    // Already removed by h1 during the first run, so there is nothing left to take out.
    EXPECT_FALSE(ev->Unsubscribe(h2));
    EXPECT_FALSE(ev->Unsubscribe(nullptr));
    args->seen.clear();
    // h1 again tries to remove the absent h2, which must not disturb h3.
    ev->Invoke(nullptr, args);
    EXPECT_EQ(args->seen, (std::vector<int>{1, 3}));
}
