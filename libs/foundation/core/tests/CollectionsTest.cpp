/*
 * Pins the observable behaviour of the list, dictionary and lazy types: element order, the
 * exceptions raised for bad indexes and keys, how long views and enumerators keep their owner
 * alive, and how often a factory runs. Each test builds its own objects, so the tests share no
 * state and can run in any order. Ownership is probed with weak_ptr, and the threaded tests join
 * their threads before reading any result.
 */
#include <gtest/gtest.h>

#include <thread>

#include "libs/foundation/core/ZelXDK.Collections.h"
#include "libs/foundation/core/ZelXDK.Patterns.Lazy.h"

using namespace ZelXDK;
using namespace ZelXDK::Collections;
using Patterns::Lazy::Lazy;
using Patterns::Lazy::TELazyThreadSafetyMode;

namespace {
std::vector<std::string> Of(const std::shared_ptr<IList<std::string>>& l) { return l->ToArray(); }
}  // namespace

TEST(ListTest, InsertRangeKeepsOrder) {
    struct Case {
        int index;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {"a", "b", "x", "y"}},
        {1, {"x", "a", "b", "y"}},
        {2, {"x", "y", "a", "b"}},
    };
    for (const auto& c : cases) {
        // Built anew for each row because InsertRange changes the list. The rows cover front,
        // middle and end; index 2 equals the count and therefore appends.
        auto list = std::make_shared<TIList<std::string>>(std::vector<std::string>{"x", "y"});
        auto range = std::make_shared<TIList<std::string>>(std::vector<std::string>{"a", "b"});
        list->InsertRange(c.index, std::shared_ptr<const IEnumerable<std::string>>(range));
        EXPECT_EQ(Of(list), c.expected) << c.index;
    }
}

TEST(ListTest, IndexErrorsAreArgumentOutOfRange) {
    auto list = std::make_shared<TIList<int>>(std::vector<int>{1, 2});
    auto empty = std::make_shared<TIList<int>>();
    // With two elements, 2 is the first index past the end for GetItem, and 3 lies beyond the end
    // position for Insert. DeleteRange(1, 2) starts at a valid index but would need an element at
    // 2.
    EXPECT_THROW(list->GetItem(2), SysUtils::EArgumentOutOfRangeException);
    EXPECT_THROW(list->GetItem(-1), SysUtils::EArgumentOutOfRangeException);
    EXPECT_THROW(list->Insert(3, 0), SysUtils::EArgumentOutOfRangeException);
    EXPECT_THROW(list->DeleteRange(1, 2), SysUtils::EArgumentOutOfRangeException);
    EXPECT_THROW(empty->First(), SysUtils::EArgumentOutOfRangeException);
    EXPECT_THROW(empty->Last(), SysUtils::EArgumentOutOfRangeException);
    // Rejected calls must leave the list as it was.
    EXPECT_EQ(list->GetCount(), 2);
}

TEST(ListTest, CopyIsIndependentAndSelfAppendIsSafe) {
    auto a = std::make_shared<TIList<std::string>>(std::vector<std::string>{"1"});
    auto b = std::make_shared<TIList<std::string>>(std::shared_ptr<const IReadOnlyList<std::string>>(a));
    b->Add("2");
    EXPECT_EQ(a->GetCount(), 1);
    // The list is its own source here. Reading it live while appending could go on without end or
    // use invalidated storage, so exactly one extra "1" is expected.
    a->AddRange(std::shared_ptr<const IEnumerable<std::string>>(a));
    EXPECT_EQ(Of(a), (std::vector<std::string>{"1", "1"}));
    // A null source counts as an empty one and does not raise.
    auto fromNull = TIList<std::string>(std::shared_ptr<const IReadOnlyList<std::string>>());
    EXPECT_EQ(fromNull.GetCount(), 0);
}

TEST(ListTest, SearchRemoveSortReverseAndRangeFor) {
    auto list = std::make_shared<TIList<int>>(std::vector<int>{3, 1, 2, 1});
    EXPECT_EQ(list->IndexOf(1), 1);
    EXPECT_EQ(list->LastIndexOf(1), 3);
    EXPECT_EQ(list->IndexOf(9), -1);
    // Remove takes out the first match only and returns the index it had: from {3, 1, 2, 1} the 1
    // at index 1 goes and the last one stays.
    EXPECT_EQ(list->Remove(1), 1);
    EXPECT_EQ(list->ToArray(), (std::vector<int>{3, 2, 1}));
    list->Sort();
    EXPECT_EQ(list->ToArray(), (std::vector<int>{1, 2, 3}));
    // The comparator sorts in descending order, giving {3, 2, 1}, so the ascending result below
    // depends on Reverse as well.
    list->Sort([](const int& x, const int& y) { return x > y; });
    list->Reverse();
    std::vector<int> seen;
    for (int v : *list) seen.push_back(v);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    auto procs = std::make_shared<TIList<std::function<void()>>>();
    procs->Add([] {});
    // Two std::function objects cannot be compared for equality, so searching such a list raises
    // instead of giving an answer.
    EXPECT_THROW(procs->Contains(nullptr), SysUtils::ENotSupportedException);
}

TEST(ListTest, LastReferenceDestroysList) {
    std::weak_ptr<IList<int>> weak;
    {
        std::shared_ptr<IList<int>> list = std::make_shared<TIList<int>>();
        weak = list;
        auto e = list->GetEnumerator();  // an enumerator keeps its list alive
        list.reset();
        EXPECT_FALSE(weak.expired());
    }
    // The enumerator ended with the block, so no owner is left; a reference cycle between list and
    // enumerator would show up here.
    EXPECT_TRUE(weak.expired());
}

TEST(DictionaryTest, MissingDuplicateAndViews) {
    auto dict = std::make_shared<TIDictionary<std::string, std::string>>();
    dict->Add("k", "v");
    EXPECT_THROW(dict->Add("k", "w"), SysUtils::EListError);
    EXPECT_THROW(dict->GetItem("x"), SysUtils::EListError);
    // Starts with a marker so that the check below proves a miss overwrites the output with an
    // empty string.
    std::string out = "?";
    EXPECT_FALSE(dict->TryGetValue("x", out));
    EXPECT_EQ(out, "");
    dict->AddOrSetValue("k", "w");
    EXPECT_EQ(dict->GetItem("k"), "w");
    EXPECT_TRUE(dict->ContainsValue("w"));

    auto keys = dict->GetKeysEnumerable();
    dict->Add("k2", "v2");  // the view is live
    auto keyList = keys->ToArray();
    // Sorting keeps the comparison independent of the order in which the dictionary enumerates its
    // keys.
    std::sort(keyList.begin(), keyList.end());
    EXPECT_EQ(keyList, (std::vector<std::string>{"k", "k2"}));
    std::weak_ptr<TIDictionary<std::string, std::string>> weak = dict;
    dict.reset();
    EXPECT_EQ(keys->ToArray().size(), 2u);  // and keeps the dictionary alive
    // The view is the last owner at this point, so releasing it must destroy the dictionary.
    keys.reset();
    EXPECT_TRUE(weak.expired());

    TIDictionary<std::string, int> local;  // not shared: the view is a snapshot
    local.Add("a", 1);
    auto vals = local.GetValuesEnumerable();
    // Clearing after the view was taken tells a snapshot from a live view, which would now be
    // empty.
    local.Clear();
    EXPECT_EQ(vals->ToArray(), (std::vector<int>{1}));
}

TEST(DictionaryTest, CopyFromAnotherDictionary) {
    auto a = std::make_shared<TIDictionary<std::string, std::string>>();
    a->Add("PATH", "/bin");
    auto b = std::make_shared<TIDictionary<std::string, std::string>>(
        std::shared_ptr<const IReadOnlyDictionary<std::string, std::string>>(a));
    // Removing from the copy while the source keeps its entry shows that the two do not share
    // storage.
    b->Remove("PATH");
    EXPECT_TRUE(a->ContainsKey("PATH"));
    EXPECT_FALSE(b->ContainsKey("PATH"));
}

TEST(LazyTest, ThrowingFactoryIsRetried) {
    // Create builds the same class for PublicationOnly as for None, so these two modes cover both
    // implementations.
    for (auto mode : {TELazyThreadSafetyMode::None, TELazyThreadSafetyMode::ExecutionAndPublication}) {
        int calls = 0;
        auto lazy = Lazy<int>::Create(mode, [&] {
            // The first call throws and must leave the value uncreated. The second returns 42, and
            // the third GetValue reuses it, which is why calls ends at 2 and not 3.
            if (++calls == 1) throw std::runtime_error("first");
            return 42;
        });
        EXPECT_THROW(lazy.GetValue(), std::runtime_error);
        EXPECT_FALSE(lazy.IsValueCreated());
        EXPECT_EQ(lazy.GetValue(), 42);
        EXPECT_EQ(lazy.GetValue(), 42);
        EXPECT_EQ(calls, 2);
    }
}

TEST(LazyTest, TryGetValueWithoutCreationDoesNotRunFactory) {
    int calls = 0;
    auto lazy = Lazy<int>::Create(TELazyThreadSafetyMode::None, [&] { return ++calls; });
    int out = -1;
    EXPECT_FALSE(lazy.TryGetValue(out, false));
    // The output is reset from -1 to 0 although the factory has not run.
    EXPECT_EQ(out, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(lazy.TryGetValue(out, true));
    EXPECT_EQ(out, 1);
    Lazy<int> ready(5);
    EXPECT_TRUE(ready.IsValueCreated());
}

TEST(LazyTest, EmptyRecordNamesTheType) {
    struct ITask {
        virtual ~ITask() = default;
    };
    Lazy<std::shared_ptr<ITask>> empty;
    EXPECT_FALSE(empty.IsValueCreated());
    std::shared_ptr<ITask> out;
    // Even with creation allowed the answer is false, because an empty record has no factory to
    // run.
    EXPECT_FALSE(empty.TryGetValue(out, true));
    try {
        (void)empty.GetValue();
        FAIL();
    } catch (const SysUtils::EInvalidContainer& e) {
        // T is a shared_ptr, yet the message shows only its element type, as TypeNameOf unwraps
        // shared pointers.
        EXPECT_STREQ(e.what(), "Tentativo di accesso ad un'istanza Lazy<ITask> non assegnata.");
    }
}

TEST(LazyTest, ExecutionAndPublicationRunsFactoryOnceAcrossThreads) {
    std::atomic<int> calls{0};
    auto lazy = Lazy<std::shared_ptr<int>>::Create(TELazyThreadSafetyMode::ExecutionAndPublication, [&] {
        ++calls;
        // The delay makes it likely that the second thread arrives while the factory is still
        // running, which is the case under test.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::make_shared<int>(7);
    });
    std::shared_ptr<int> r1, r2;
    std::thread t1([&] { r1 = lazy.GetValue(); });
    std::thread t2([&] { r2 = lazy.GetValue(); });
    t1.join();
    t2.join();
    EXPECT_EQ(calls.load(), 1);
    // Compares pointers, not the number 7, so two separately made objects would fail.
    EXPECT_EQ(r1, r2);
}

TEST(LazyTest, PublicationOnlyRacersAgreeOnOneValue) {
    auto lazy = Lazy<std::shared_ptr<int>>::Create(TELazyThreadSafetyMode::PublicationOnly,
                                                   [] { return std::make_shared<int>(1); });
    std::shared_ptr<int> r[4];
    std::vector<std::thread> threads;
    // Each thread writes its own array element, so no lock is needed. Capturing slot by reference
    // binds to that element, which outlives the loop step.
    for (auto& slot : r) threads.emplace_back([&] { slot = lazy.GetValue(); });
    for (auto& t : threads) t.join();
    // The factory may run up to four times and makes a new object each time; equal pointers prove
    // that every caller received the one that was published.
    for (auto& v : r) EXPECT_EQ(v, r[0]);
}
