/*
 * Checks how configuration text is stored, converted, announced and cached. Most tests create a
 * pool, write to it directly, through a selected section or through the JSON serializer, and
 * compare the values read back or the list of announced changes. Sections are views on the pool
 * under a key prefix, so several tests write on one side and read on the other. The last two tests
 * run readers and writers on several threads to show that handlers and section caches neither
 * block each other nor drift apart.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <tuple>
#include <vector>

#include "libs/svcframework/app/Zel.Conf.Impl.h"

using namespace Zel::Conf;
using Zel::Conf::Impl::TIZelConfJsonSerializer;
using Zel::Conf::Impl::TIZelConfPool;
using Zel::Conf::Impl::TIZelConfSubSection;

namespace {

using Change = std::tuple<std::string, std::string, std::string>;

// Records every change the pool announces.
std::shared_ptr<std::vector<Change>> Record(const std::shared_ptr<IZelConfPool>& pool) {
    // The handler holds its own reference to the vector, so the record stays valid for as long as
    // the subscription exists, even if the test drops its copy.
    auto changes = std::make_shared<std::vector<Change>>();
    pool->GetOnUpdate()->Subscribe([changes](const std::string& k, const std::string& o, const std::string& n) {
        changes->emplace_back(k, o, n);
    });
    return changes;
}

}  // namespace

TEST(ConfPool, IntegerAndBooleanReadingsFollowTheTextRules) {
    auto pool = TIZelConfPool::Create();
    struct Row {
        const char* text;
        std::int64_t asInt;  // default 7
        bool asBool;         // default true
    };
    // A 7 in the second column means the text was not accepted as an integer: trailing characters,
    // a lone sign or prefix, and values beyond 64 bits all fall back to the default. For booleans
    // only the empty text, "0" and the word false in either spelling give false; "no" stays true.
    // Hexadecimal is accepted after $, 0x or X, so " $1F" is 1 * 16 + 15 = 31.
    const Row rows[] = {
        {" $1F", 31, true},   {"12abc", 7, true},   {"", 7, false},   {"-5", -5, true},     {"0x10", 16, true},
        {"X1f", 31, true},    {"+42", 42, true},    {"0", 0, false},  {"FALSE", 7, false},  {"False", 7, false},
        {"no", 7, true},      {"1", 1, true},       {"yes", 7, true}, {"-", 7, true},       {"$", 7, true},
        {"12 ", 7, true},     {"9223372036854775807", INT64_MAX, true},
        {"9223372036854775808", 7, true},           {"-9223372036854775808", INT64_MIN, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        pool->SetValue("k", row.text);
        EXPECT_EQ(pool->GetValue("k", 7), row.asInt);
        EXPECT_EQ(pool->GetValue("k", true), row.asBool);
    }
    EXPECT_EQ(pool->GetValue("missing", 7), 7);
    EXPECT_TRUE(pool->GetValue("missing", true));
    EXPECT_FALSE(pool->GetValue("missing", false));
}

TEST(ConfPool, TextReadingsTellMissingFromEmpty) {
    auto pool = TIZelConfPool::Create();
    pool->SetValue("empty", "");
    EXPECT_EQ(pool->GetValue("empty", "def"), "");
    EXPECT_EQ(pool->GetValue("missing", "def"), "def");
    // Starts with a value to show that a failed read empties the output instead of leaving it
    // alone.
    std::string out = "stale";
    EXPECT_FALSE(pool->TryGetValue("missing", out));
    EXPECT_EQ(out, "");
    try {
        pool->GetValue("a.b");
        FAIL() << "missing key read";
    } catch (const EZelConfException& e) {
        EXPECT_STREQ(e.what(), "Impossibile risolvere il nodo di configurazione: a.b");
    }
}

TEST(ConfPool, SetWithoutOverwriteAndVetoes) {
    auto pool = TIZelConfPool::Create();
    auto changes = Record(pool);
    // The first write succeeds because the key is absent, the second is refused because it is
    // present. The refused write must not be announced, so the record holds two changes for three
    // calls.
    EXPECT_TRUE(pool->SetValue("k", "1", false));
    EXPECT_FALSE(pool->SetValue("k", "2", false));
    EXPECT_TRUE(pool->SetValue("k", "1"));  // same value fires again
    EXPECT_EQ(*changes, (std::vector<Change>{{"k", "", "1"}, {"k", "1", "1"}}));

    // The two exceptions end differently: EZelAbort is a veto that turns into a false result,
    // while another exception reaches the caller of SetValue. In both cases the stored value stays
    // "1", since handlers run before the store.
    auto id = pool->GetOnUpdate()->Subscribe([](auto&, auto&, auto& n) {
        if (n == "veto") throw Zel::Core::EZelAbort();
        if (n == "boom") throw std::runtime_error("boom");
    });
    EXPECT_FALSE(pool->SetValue("k", "veto"));
    EXPECT_THROW(pool->SetValue("k", "boom"), std::runtime_error);
    EXPECT_EQ(pool->GetValue("k"), "1");
    pool->GetOnUpdate()->Unsubscribe(id);
}

TEST(ConfSubSection, PrefixesCachesAndPoolChanges) {
    auto pool = TIZelConfPool::Create();
    // Leading and trailing dots make no difference: all three spellings become the filter "log.".
    for (const char* prefix : {"log", ".log.", "log."}) {
        auto section = std::dynamic_pointer_cast<TIZelConfSubSection>(pool->Select(prefix));
        EXPECT_EQ(section->GetPrefixFilter(), "log.");
    }
    // An empty prefix still puts a dot in front of the key, so this section's "x" is the pool's
    // ".x" and not its "x".
    auto root = pool->Select("");
    pool->SetValue("x", "plain");
    pool->SetValue(".x", "dotted");
    EXPECT_EQ(root->GetValue("x"), "dotted");

    // Sections nest by joining prefixes: "b" selected from "a" turns its key "c" into the pool's
    // "a.b.c". The write below goes in through the innermost section, and the next one through the
    // pool must replace what the sections have cached.
    auto a = pool->Select("a");
    auto ab = a->Select("b");
    ab->SetValue("c", "1");
    EXPECT_EQ(pool->GetValue("a.b.c"), "1");
    pool->SetValue("a.b.c", "2");
    EXPECT_EQ(a->GetValue("b.c"), "2");
    EXPECT_EQ(ab->GetValue("c"), "2");

    // A cached key refuses a non-overwriting write without asking the pool.
    auto changes = Record(pool);
    EXPECT_FALSE(ab->SetValue("c", "3", false));
    EXPECT_TRUE(changes->empty());
    EXPECT_TRUE(ab->SetValue("d", "4", false));
    EXPECT_EQ(pool->GetValue("a.b.d"), "4");

    // A missing key is asked again later.
    EXPECT_EQ(a->GetValue("late", "none"), "none");
    // A change that merely ends in the same name must not count as a.late; only the write after it
    // does.
    pool->SetValue("other.late", "x");
    pool->SetValue("a.late", "here");
    EXPECT_EQ(a->GetValue("late", "none"), "here");

    EXPECT_THROW(TIZelConfSubSection::Create(nullptr, "a"), Zel::Core::EZelArgumentException);
}

TEST(ConfSubSection, ReleasedSectionLeavesThePoolEvent) {
    auto pool = TIZelConfPool::Create();
    std::weak_ptr<IZelConfSection> weak;
    {
        auto section = pool->Select("s");
        weak = section;
        pool->SetValue("s.k", "1");
    }
    // The section subscribes to the pool's event, yet that subscription must not keep it alive
    // once the last outside reference is gone.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(pool->SetValue("s.k", "2"));  // no handler of the dead section runs
}

TEST(ConfJsonSerializer, WalkOrderOfObjectsAndArrays) {
    auto pool = TIZelConfPool::Create();
    auto changes = Record(pool);
    auto ser = TIZelConfJsonSerializer::Create();
    ser->Deserialize(pool, TJObject::parse(R"({"log": {"emitter": {"file": {"enabled": 1}}},
                                              "x": [1, [2], {"y": "z"}], "e": [], "o": {},
                                              "b": true, "s": "t"})"));
    // Members are visited in document order, not by name. In the array x the nested [2] is written
    // at once as "2\n", the object member goes to x.y, and the outer array's own scalars follow as
    // "1\n", replacing the nested result. The empty array and the empty object announce nothing.
    EXPECT_EQ(*changes, (std::vector<Change>{{"log.emitter.file.enabled", "", "1"},
                                             {"x", "", "2\n"},
                                             {"x.y", "", "z"},
                                             {"x", "2\n", "1\n"},
                                             {"b", "", "true"},
                                             {"s", "", "t"}}));

    // Into a sub-section, keys relative to it; arrays always overwrite.
    auto section = pool->Select("sub");
    ser->SetOverwrite(false);
    // The glue follows each element, the last included, so ["a", "b"] becomes "a;b;".
    ser->SetGlueString(";");
    pool->SetValue("sub.k", "old");
    pool->SetValue("sub.arr", "old");
    ser->Deserialize(section, TJObject::parse(R"({"k": "new", "arr": ["a", "b"]})"));
    EXPECT_EQ(pool->GetValue("sub.k"), "old");
    EXPECT_EQ(pool->GetValue("sub.arr"), "a;b;");
}

TEST(ConfJsonSerializer, NullNonObjectAndSerializeFail) {
    auto pool = TIZelConfPool::Create();
    auto ser = TIZelConfJsonSerializer::Create();
    // Loading is not a transaction: "a" is stored, the null throws, and "b" is never reached.
    EXPECT_THROW(ser->Deserialize(pool, TJObject::parse(R"({"a": "1", "n": null, "b": "2"})")), nlohmann::json::exception);
    EXPECT_EQ(pool->GetValue("a"), "1");  // written before the null stays
    EXPECT_FALSE(pool->GetValue("b", false));
    EXPECT_THROW(ser->Deserialize(pool, TJObject::parse("[1]")), nlohmann::json::exception);
    TJObject out;
    try {
        ser->Serialize(pool, out);
        FAIL();
    } catch (const Zel::SysUtils::ENotImplemented& e) {
        EXPECT_STREQ(e.what(), "TIZelConfJsonSerializer.Serialize");
    }
}

// A handler that waits for another thread reading the pool: with the handlers
// under the readers' lock, the reader would wait for the handler forever.
TEST(ConfPoolConcurrency, HandlerWaitingForAReaderThreadDoesNotDeadlock) {
    auto pool = TIZelConfPool::Create();
    auto section = pool->Select("log");
    pool->SetValue("log.k", "old");
    std::string seenByReader;
    pool->GetOnUpdate()->Subscribe([&](const std::string&, const std::string&, const std::string&) {
        // The async policy forces a real second thread; a deferred call would run on the handler's
        // own thread and prove nothing. The bounded wait turns a deadlock into a failed check.
        auto reader = std::async(std::launch::async, [&] { return pool->GetValue("log.k", "missing"); });
        ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "deadlock";
        seenByReader = reader.get();
    });
    EXPECT_TRUE(section->SetValue("k", "new"));
    EXPECT_EQ(seenByReader, "old");  // handlers run before the value is stored
    EXPECT_EQ(pool->GetValue("log.k"), "new");
}

// Writers through sub-sections and the pool, readers through both, at once:
// no lock-order inversion, and every cache ends with the pool's value.
TEST(ConfPoolConcurrency, ConcurrentWritersKeepCachesInStepWithThePool) {
    auto pool = TIZelConfPool::Create();
    auto a = pool->Select("a");
    auto ab = pool->Select("a.b");
    std::atomic<bool> stop = false;
    std::vector<std::thread> threads;
    // Three writers reach the same pool key a.b.c by different routes, the nested section, the
    // pool itself and the outer section, with 300 writes each.
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                auto value = std::to_string(t) + "-" + std::to_string(i);
                if (t == 0) ab->SetValue("c", value);
                if (t == 1) pool->SetValue("a.b.c", value);
                if (t == 2) a->SetValue("b.c", value);
            }
        });
    }
    std::thread reader([&] {
        while (!stop) {
            (void)a->GetValue("b.c", "");
            (void)ab->GetValue("c", "");
            (void)pool->Select("a")->GetValue("b.c", "");
        }
    });
    for (auto& th : threads) th.join();
    // Set only after the writers are joined, so the reader overlaps with all their writes.
    stop = true;
    reader.join();
    // Which thread writes last is not fixed, so the caches are compared with whatever the pool
    // ends with rather than with a known value.
    const auto final = pool->GetValue("a.b.c");
    EXPECT_EQ(a->GetValue("b.c"), final);
    EXPECT_EQ(ab->GetValue("c"), final);
}
