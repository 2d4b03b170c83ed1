/*
 * Pins down what callers may expect of the framework's events, owning wrapper, lists and
 * dictionaries, and of their passage through interop records. The event tests let handlers append
 * to a log string, so one comparison shows which handlers ran and in what order. The dictionary
 * tests compare the keys as a sequence, since insertion order is part of the contract.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "libs/svcframework/core/Zel.Core.Interop.h"

using namespace Zel::Core;
using Impl::TIZelDict;
using Impl::TIZelEvent;
using Impl::TIZelList;

namespace {

using Handler = CZelProc<std::string&>;

bool FireAll(IZelEvent<Handler>& ev, std::string& log) {
    // The callback receives each handler in turn and makes the call itself, so an exception from a
    // handler passes through Fire.
    return ev.Fire([&](const Handler& h) { h(log); });
}

}  // namespace

TEST(Event, FiresInSubscriptionOrderAndNeverReusesIds) {
    auto ev = TIZelEvent<Handler>::Create();
    EXPECT_EQ(ev->Subscribe([](std::string& s) { s += "A"; }), 1u);
    EXPECT_EQ(ev->Subscribe([](std::string& s) { s += "B"; }), 2u);
    EXPECT_EQ(ev->Subscribe([](std::string& s) { s += "C"; }), 3u);
    ev->Unsubscribe(1);
    ev->Unsubscribe(42);  // unknown: ignored
    std::string log;
    EXPECT_TRUE(FireAll(*ev, log));
    EXPECT_EQ(log, "BC");
    ev->Unsubscribe(3);
    // Id 3 is free again but must not return, or a holder of the old id could remove the new
    // handler.
    EXPECT_EQ(ev->Subscribe([](std::string& s) { s += "D"; }), 4u);
}

TEST(Event, AbortStopsAndReportsFalseOtherErrorsPropagate) {
    auto ev = TIZelEvent<Handler>::Create();
    std::string log;
    EXPECT_TRUE(FireAll(*ev, log));  // no handlers

    ev->Subscribe([](std::string& s) { s += "A"; });
    // EZelAbort ends the round quietly: Fire returns false and the third handler does not add its
    // C.
    auto abortId = ev->Subscribe([](std::string&) { throw EZelAbort(); });
    ev->Subscribe([](std::string& s) { s += "C"; });
    EXPECT_FALSE(FireAll(*ev, log));
    EXPECT_EQ(log, "A");

    ev->Unsubscribe(abortId);
    // The handlers are now A, C, the throwing one and Z, so "AC" shows that the round stopped at
    // the error.
    ev->Subscribe([](std::string&) { throw std::runtime_error("x"); });
    ev->Subscribe([](std::string& s) { s += "Z"; });
    log.clear();
    EXPECT_THROW(FireAll(*ev, log), std::runtime_error);
    EXPECT_EQ(log, "AC");
}

TEST(Event, HandlerMayUnsubscribeItselfDuringFire) {
    auto ev = TIZelEvent<Handler>::Create();
    std::uint32_t id = 0;
    // id is captured by reference because Subscribe returns it only after the handler is made; it
    // is set by the time Fire runs. The second Fire finds no handler.
    id = ev->Subscribe([&](std::string& s) {
        s += "once";
        ev->Unsubscribe(id);
    });
    std::string log;
    FireAll(*ev, log);
    FireAll(*ev, log);
    EXPECT_EQ(log, "once");
}

namespace {
struct Counted {
    explicit Counted(int& d) : deaths(d) {}
    ~Counted() { ++deaths; }
    int& deaths;
};
}  // namespace

TEST(OwnerWrapper, FreesOnlyWhenOwning) {
    int deaths = 0;
    // On the stack, so the wrapper must not delete it; it is still alive at both checks and adds
    // nothing to deaths.
    Counted kept(deaths);
    { auto rc = Impl::TIZelRC<Counted>::Create(&kept, false); }
    EXPECT_EQ(deaths, 0);
    {
        auto rc = Impl::TIZelRC<Counted>::Create(std::make_unique<Counted>(deaths));
        // A second reference to the same wrapper: the object must die once, when both are gone.
        auto copy = rc;
    }
    EXPECT_EQ(deaths, 1);
}

TEST(List, ReadOnlyViewIsTheSameObject) {
    auto list = TIZelList<std::string>::Create();
    auto ro = list->AsReadOnly();
    list->Add("a");
    list->Add("b");
    EXPECT_EQ(ro->Count(), 2u);
    EXPECT_EQ(ro->Get(1), "b");
    EXPECT_THROW(ro->Get(2), Zel::SysUtils::EListError);
    // Remove gives the index where the item was, and the view taken earlier sees the change.
    EXPECT_EQ(list->Remove("a"), 0);
    EXPECT_EQ(ro->ToArray(), std::vector<std::string>{"b"});
}

TEST(Dict, KeepsInsertionOrderAndRejectsDuplicates) {
    auto dict = TIZelDict<std::string, int>::Create();
    dict->Add("z", 1);
    dict->Add("a", 2);
    dict->AddOrSetValue("m", 3);
    dict->Remove("a");
    // Setting a key that exists keeps its place, so z stays ahead of m.
    dict->AddOrSetValue("z", 9);
    EXPECT_EQ(dict->Keys(), (std::vector<std::string>{"z", "m"}));
    EXPECT_EQ(dict->Get("z"), 9);
    EXPECT_THROW(dict->Add("m", 0), Zel::SysUtils::EListError);
    EXPECT_THROW(dict->Get("nope"), Zel::SysUtils::EListError);
    EXPECT_EQ(dict->GetValueOrDefault("nope", 7), 7);
}

// Past a few keys the dictionary keeps an index: lookups, removals and order
// hold the same on either side of it, and while it grows and shrinks through it.
TEST(Dict, FindsEveryKeyWhateverItsSize) {
    auto dict = TIZelDict<std::string, int>::Create();
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        dict->Add("k" + std::to_string(i), i);
        expected.push_back("k" + std::to_string(i));
        // Looking up every key after every Add catches a key lost at the very step where the index
        // comes into use.
        for (int j = 0; j <= i; ++j) ASSERT_EQ(dict->Get("k" + std::to_string(j)), j) << i;
        EXPECT_FALSE(dict->ContainsKey("k" + std::to_string(i + 1)));
        EXPECT_THROW(dict->Add("k0", 0), Zel::SysUtils::EListError);
    }
    // The first and last keys go first, then others in mixed order, so the positions of the
    // remaining keys shift in different ways. Keys k13 to k18 are left.
    for (int i : {0, 19, 7, 8, 3, 12, 1, 2, 4, 5, 6, 9, 10, 11}) {
        EXPECT_EQ(dict->Extract("k" + std::to_string(i)), std::optional<int>(i));
        expected.erase(std::find(expected.begin(), expected.end(), "k" + std::to_string(i)));
        EXPECT_EQ(dict->Keys(), expected);
        for (std::size_t j = 0; j < expected.size(); ++j) ASSERT_EQ(dict->Get(expected[j]), std::stoi(expected[j].substr(1)));
        EXPECT_FALSE(dict->ContainsKey("k" + std::to_string(i)));
    }
    for (int i = 20; i < 30; ++i) dict->AddOrSetValue("k" + std::to_string(i), i);
    dict->AddOrSetValue("k13", -13);
    EXPECT_EQ(dict->Get("k13"), -13);
    EXPECT_EQ(dict->Get("k29"), 29);
    // Six keys left plus ten new ones; k13 was overwritten, not added.
    EXPECT_EQ(dict->Count(), 16u);
    dict->Clear();
    EXPECT_FALSE(dict->ContainsKey("k29"));
    // Would fail as a duplicate if Clear left the old key in the index.
    dict->Add("k29", 1);
    EXPECT_EQ(dict->Get("k29"), 1);
}

// Each event slot gives one event, the same at every call, until it is set;
// what is set (also none) is what it gives from then on.
TEST(Dict, EventSlotsGiveOneEventUntilSet) {
    auto dict = TIZelDict<std::string, int>::Create();
    auto first = dict->GetOnKeyAttach();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dict->GetOnKeyAttach(), first);
    EXPECT_NE(dict->GetOnValAttach(), nullptr);
    // Compared as bare addresses: attach and detach must be separate events.
    EXPECT_NE(std::static_pointer_cast<void>(dict->GetOnKeyDetach()), std::static_pointer_cast<void>(first));
    dict->SetOnKeyAttach(nullptr);
    EXPECT_EQ(dict->GetOnKeyAttach(), nullptr);
    auto other = Zel::Core::Impl::TIZelEvent<Zel::Core::CZelProc<int>>::Create();
    dict->SetOnValDetach(other);
    EXPECT_EQ(dict->GetOnValDetach(), other);
}

TEST(Interop, ListRoundTripsAndDictUnmarshalsInOrder) {
    auto list = TIZelList<int>::Create({3, 1, 2});
    auto rec = Interop::MarshalList<int>(*list);
    EXPECT_EQ(rec.Get().ArrayCount, 3u);
    EXPECT_EQ(Interop::UnmarshalList(rec.Get())->ToArray(), (std::vector<int>{3, 1, 2}));
    // A null array is accepted with a count of 0 and gives an empty list.
    EXPECT_EQ(Interop::UnmarshalList(Interop::TRZelListInterop<int>{nullptr, nullptr, 0})->Count(), 0u);

    const char16_t* keys[] = {u"b", u"a"};
    const char16_t* vals[] = {u"1", u"2"};
    Interop::TRZelDictInterop<const char16_t*, const char16_t*> drec{nullptr, keys, vals, 2};
    auto toUtf8 = [](const char16_t* s) { return std::string(s, s + std::char_traits<char16_t>::length(s)); };
    std::string calls;
    auto dict = Interop::UnmarshalDict<std::string, std::string, const char16_t*, const char16_t*>(
        drec,
        [&](const char16_t* k) {
            calls += "k";
            return toUtf8(k);
        },
        [&](const char16_t* v) {
            calls += "v";
            return toUtf8(v);
        });
    EXPECT_EQ(calls, "vkvk");  // value first, then key
    EXPECT_EQ(dict->ToArray(), (std::vector<std::pair<std::string, std::string>>{{"b", "1"}, {"a", "2"}}));

    // Two equal keys fail as they do with Add, rather than the later value winning.
    int dupKeys[] = {1, 1};
    int dupVals[] = {5, 6};
    EXPECT_THROW((Interop::UnmarshalDict(Interop::TRZelDictInterop<int, int>{nullptr, dupKeys, dupVals, 2})),
                 Zel::SysUtils::EListError);
}
