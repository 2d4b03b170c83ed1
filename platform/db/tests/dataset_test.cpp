/*
 * Exercises Dataset first on rows held in memory, then against a SQLite table. Many tests start
 * from a fresh copy of the same five items, move or edit through the public calls, and compare the
 * visible IDs, the field values or the events heard. Failures are checked by the category of the
 * error, so Usage (a wrong call) and Data (a wrong value) stay distinct. The last group shares a
 * fixture that loads a table, records each statement sent by ApplyUpdates and reads the table
 * back. Within a test the steps build on each other, so their order matters.
 */
#include "platform/db/Dataset.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/Sqlite.h"
#include "platform/db/internal/dataset_convert.h"

namespace zel::db {
namespace {

// The raw number counts ten-thousandths, so Cur(12500) is 1,25.
Currency Cur(std::int64_t raw) { return Currency::FromRaw(raw); }

// After name and type come size, scale and the required flag: NAME holds 20 characters, PRICE has
// 2 decimals and ID must have a value before Post.
FieldDefs ItemDefs() {
    return {{"ID", FieldType::Integer, 0, 0, true},
            {"NAME", FieldType::String, 20},
            {"PRICE", FieldType::Numeric, 0, 2},
            {"QTY", FieldType::Double},
            {"DAY", FieldType::Date},
            {"ACTIVE", FieldType::Boolean}};
}

// Five items; DAY 45356 is 2024-03-05.
Dataset Items() {
    // Rows brought in with LoadRow count as unmodified, so CancelUpdates can return to these five.
    // The nulls, the mixed case and the accented names are there for the conversion, filter and
    // Locate tests.
    Dataset ds = Dataset::CreateInMemory(ItemDefs());
    ds.LoadRow({1, "Rosa", Cur(12500), 1.5, TDateTime{45356}, true});
    ds.LoadRow({2, "ROSSO", Cur(100), 2.0, Value{}, false});
    ds.LoadRow({3, "Però", Cur(0), Value{}, TDateTime{45357}, true});
    ds.LoadRow({4, "verde", Value{}, 4.0, Value{}, true});
    ds.LoadRow({5, "PERÒ blu", Cur(-2500), 0.5, TDateTime{45358}, false});
    return ds;
}

// Walks with the real cursor, so it leaves the dataset at Eof on the last visible row. A test that
// needs a given record afterwards must move there again.
std::vector<int> VisibleIds(Dataset& ds) {
    std::vector<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.FieldByName("id").AsInteger());
    return ids;
}

// Only DbError is caught: another exception type escapes and fails the calling test. A call that
// does not throw is reported too, and the test goes on.
void ExpectCategory(ErrorCategory cat, const std::function<void()>& f) {
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const DbError& e) {
        EXPECT_EQ(e.Category(), cat) << e.what();
    }
}

TEST(Dataset, NavigatesVisibleRowsWithDelphiEofBofRules) {
    Dataset ds = Items();
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(VisibleIds(ds), (std::vector<int>{1, 2, 3, 4, 5}));
    // Next at the last row sets Eof and stays there.
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 5);
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    // Eof was set while row 5 stayed current, so Prior clears it and lands on row 4, not on row 5.
    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 4);
    ds.First();
    EXPECT_TRUE(ds.Bof());
    // Moving back from the first row is no error: the row stays current and Bof stays set.
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    ds.SetRecNo(3);
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "Però");
    // Record numbers run from 1 to RecordCount, so 6 is one past the five rows.
    ExpectCategory(ErrorCategory::Usage, [&] { ds.SetRecNo(6); });

    // With no rows both ends are true at once and RecNo is 0. Fields can still be read, as null or
    // as zero, but Delete has no record to act on and raises.
    Dataset empty = Dataset::CreateInMemory(ItemDefs());
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.Bof());
    EXPECT_EQ(empty.RecNo(), 0);
    EXPECT_TRUE(empty.FieldByName("ID").IsNull());
    EXPECT_EQ(empty.FieldByName("ID").AsInteger(), 0);
    ExpectCategory(ErrorCategory::Usage, [&] { empty.Delete(); });
}

TEST(Dataset, FieldsConvertOrRaiseClearly) {
    Dataset ds = Items();
    ds.First();
    // Text uses the decimal comma and drops trailing zeros: raw 12500 reads as 1,25. Field names
    // are found whatever their case.
    EXPECT_EQ(ds.FieldByName("price").AsString(), "1,25");
    EXPECT_EQ(ds.FieldByName("PRICE").AsCurrency(), Cur(12500));
    EXPECT_DOUBLE_EQ(ds.FieldByName("PRICE").AsFloat(), 1.25);
    EXPECT_EQ(ds.FieldByName("QTY").AsString(), "1,5");
    EXPECT_EQ(ds.FieldByName("DAY").AsString(), "05/03/2024");
    EXPECT_EQ(ds.FieldByName("ACTIVE").AsString(), "True");
    EXPECT_EQ(ds.FieldByName("ID").AsString(), "1");
    ExpectCategory(ErrorCategory::Usage, [&] { ds.FieldByName("NOPE"); });
    // Two ways to fail as Data: a text that is no number, and a date, a kind that has no boolean
    // reading at all.
    ExpectCategory(ErrorCategory::Data, [&] { ds.FieldByName("NAME").AsInteger(); });
    ExpectCategory(ErrorCategory::Data, [&] { ds.FieldByName("DAY").AsBoolean(); });
    ExpectCategory(ErrorCategory::Usage, [&] { ds.FieldByName("NAME").SetValue("x"); });  // browse state

    ds.Edit();
    struct Case { const char* field; Value in; Value stored; };
    // The cases write to one open record, one after another, and compare what the field keeps
    // after conversion to its type. For -1.005 the raw -10050 rounds to -101 hundredths, which is
    // stored as -10100.
    const Case cases[] = {
        {"ID", "42", Value(42)},
        {"ID", 7.5, Value(8)},                         // half away from zero
        {"PRICE", "1,005", Value(Cur(10100))},         // rounded to the field's 2 decimals
        {"PRICE", "-1.005", Value(Cur(-10100))},
        {"PRICE", 0.29, Value(Cur(2900))},             // from the double's decimal text, not 0.28999..
        {"PRICE", 3, Value(Cur(30000))},
        {"QTY", "2,25", Value(2.25)},
        {"DAY", "31/12/2023", Value(TDateTime{45291})},
        {"DAY", "2023-12-31 18:00", Value(TDateTime{45291})},  // a DATE drops the time
        {"ACTIVE", "false", Value(false)},
        {"NAME", 12, Value("12")},
    };
    for (const auto& c : cases) {
        ds.FieldByName(c.field).SetValue(c.in);
        EXPECT_EQ(ds.FieldByName(c.field).AsValue(), c.stored) << c.field << " <- " << internal::ToText(c.in);
    }
    // 3000000000 is a valid int64 but lies above the Integer limit of 2147483647; 31/02/2023 has
    // the right form but no such day; the last text is one character over NAME's size of 20.
    const std::pair<const char*, Value> bad[] = {
        {"ID", "abc"}, {"ID", "3000000000"}, {"PRICE", "1,2,3"}, {"DAY", "31/02/2023"}, {"ACTIVE", "forse"},
        {"NAME", std::string(21, 'x')},
    };
    for (const auto& [field, in] : bad)
        ExpectCategory(ErrorCategory::Data, [&] { ds.FieldByName(field).SetValue(in); });
    ds.FieldByName("NAME").SetValue("àèìòùàèìòùàèìòùàèìòù");  // 20 characters, 40 bytes: fits
    ds.FieldByName("NAME").Clear();
    EXPECT_TRUE(ds.FieldByName("NAME").IsNull());
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "");
    // OldValue still gives the loaded value after several writes and a Clear, and Cancel goes back
    // to it.
    EXPECT_EQ(ds.FieldByName("NAME").OldValue(), Value("Rosa"));
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Rosa");
}

TEST(Dataset, LocateMatchesExactCaseInsensitiveAndPartialKeys) {
    Dataset ds = Items();
    // An id of 0 means that no row should be found. Keys are listed in the order of the field
    // names, which are separated by semicolons.
    struct Case { const char* fields; std::vector<Value> values; LocateOptions opt; int id; };
    const Case cases[] = {
        {"NAME", {"ROSSO"}, {}, 2},
        {"NAME", {"rosso"}, {}, 0},
        {"NAME", {"rosso"}, {.caseInsensitive = true}, 2},
        {"NAME", {"Ros"}, {.partialKey = true}, 1},
        {"NAME", {"ros"}, {.caseInsensitive = true, .partialKey = true}, 1},
        {"NAME", {"però"}, {.caseInsensitive = true}, 3},                         // ò folds to Ò
        {"NAME", {"PERÒ B"}, {.caseInsensitive = true, .partialKey = true}, 5},
        {"ID", {"4"}, {}, 4},                                                      // key converted to the field type
        {"ID;ACTIVE", {5, false}, {}, 5},
        {"ID;ACTIVE", {5, true}, {}, 0},
        {"PRICE", {Value{}}, {}, 4},                                               // NULL finds NULL
        {"price", {Cur(100)}, {}, 2},
    };
    for (const auto& c : cases) {
        // Each search starts from row 3. A hit on row 1 or 2 shows that the search does not begin
        // at the current row, and a miss must leave the cursor on 3.
        ds.SetRecNo(3);
        bool found = ds.Locate(c.fields, c.values, c.opt);
        EXPECT_EQ(found, c.id != 0) << c.fields << " " << internal::ToText(c.values[0]);
        EXPECT_EQ(ds.FieldByName("ID").AsInteger(), found ? c.id : 3) << "not found keeps the position";
    }
    // A key that cannot become the field's type raises instead of counting as not found.
    ExpectCategory(ErrorCategory::Data, [&] { ds.Locate("ID", Value("x")); });
    // Two fields need two values; a single value for both is a wrong call.
    ExpectCategory(ErrorCategory::Usage, [&] { ds.Locate("ID;NAME", std::vector<Value>{1}); });
}

TEST(Dataset, FilterHidesRowsAndFollowsPostedChanges) {
    Dataset ds = Items();
    ds.SetFilter([](const Dataset& d) { return d.FieldByName("ACTIVE").AsBoolean(); });
    EXPECT_TRUE(ds.Filtered());
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(VisibleIds(ds), (std::vector<int>{1, 3, 4}));
    // Row 2 exists but is filtered out, so Locate must not land on it; Count leaves it out as
    // well.
    EXPECT_FALSE(ds.Locate("ID", 2));
    EXPECT_EQ(ds.Count("ID"), 3);

    ds.First();
    ds.Edit();
    ds.FieldByName("ACTIVE").SetValue(false);
    ds.Post();  // no longer passes: hidden
    EXPECT_EQ(VisibleIds(ds), (std::vector<int>{3, 4}));
    ds.Append();
    ds.FieldByName("ID").SetValue(6);
    // Set before Post so that the new row passes the filter and is still the current one
    // afterwards.
    ds.FieldByName("ACTIVE").SetValue(true);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 6);
    EXPECT_EQ(VisibleIds(ds), (std::vector<int>{3, 4, 6}));

    // Rows 1, 2 and 5 come back: the filter had hidden them, not removed them.
    ds.ClearFilter();
    EXPECT_EQ(VisibleIds(ds), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(Dataset, EditPostCancelFireEventsAndKeepStateOnFailure) {
    Dataset ds = Items();
    std::vector<std::string> log;
    // The handler fills a default while the new record is being set up, so the record already has
    // a price of 1,00 when Append returns.
    ds.OnNewRecord = [&](Dataset& d) { log.push_back("new"); d.FieldByName("PRICE").SetValue(Cur(10000)); };
    ds.BeforePost = [&](Dataset& d) {
        log.push_back("beforePost");
        if (d.FieldByName("NAME").AsString() == "vietato") throw std::runtime_error("no");
    };
    ds.AfterPost = [&](Dataset&) { log.push_back("afterPost"); };
    ds.AfterScroll = [&](Dataset&) { log.push_back("scroll"); };
    // Set on the field, not on the dataset, so the entry is logged for changes of NAME alone.
    ds.FieldByName("NAME").SetOnChange([&](Field f) { log.push_back("change " + f.AsString()); });

    ds.First();
    ds.Edit();
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    ds.FieldByName("NAME").SetValue("Giallo");
    EXPECT_TRUE(ds.Modified());
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Rosa");
    // A cancelled edit leaves no trace: the row does not count as modified.
    EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Unmodified);

    ds.Edit();
    ds.FieldByName("NAME").SetValue("vietato");
    // The handler's own exception reaches the caller unchanged and the record stays in Edit, so
    // the value can be corrected and posted again.
    EXPECT_THROW(ds.Post(), std::runtime_error);
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    ds.FieldByName("NAME").SetValue("Giallo");
    ds.Next();  // navigation posts the pending edit
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    ds.First();
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Giallo");
    EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Modified);
    // Post does not move the old value forward: it stays the loaded one, beside the new current
    // value.
    EXPECT_EQ(ds.FieldByName("NAME").OldValue(), Value("Rosa"));

    // Drops the entries of the edits above, so that the exact comparison below covers the insert
    // alone.
    log.clear();
    ds.Append();
    EXPECT_EQ(ds.FieldByName("PRICE").AsCurrency(), Cur(10000));
    ExpectCategory(ErrorCategory::Usage, [&] { ds.Post(); });  // ID is required
    EXPECT_EQ(ds.State(), DataSetState::Insert);
    ds.FieldByName("ID").SetValue(9);
    ds.Post();
    // BeforePost appears twice because it runs before the check for required fields: the first
    // Post called it and then failed for want of an ID. The failed Post logs no afterPost.
    EXPECT_EQ((std::vector<std::string>{"new", "scroll", "beforePost", "beforePost", "afterPost"}), log);
    EXPECT_EQ(ds.RecNo(), 6);
}

TEST(Dataset, InsertGoesBeforeCurrentAndDeleteLoopEndsAtEof) {
    Dataset ds = Items();
    ds.SetRecNo(2);
    // Opens the new record ahead of the current one, so ID 10 takes position 2 and ID 2 moves to
    // 3.
    ds.Insert();
    ds.FieldByName("ID").SetValue(10);
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(VisibleIds(ds), (std::vector<int>{1, 10, 2, 3, 4, 5}));
    ds.Append();
    ds.Delete();  // in Insert state: a cancel
    EXPECT_EQ(ds.RecordCount(), 6);
    // Adds and posts a row in one call; the list may stop short of the six fields.
    ds.AppendRecord({11, "ultimo"});
    EXPECT_EQ(VisibleIds(ds), (std::vector<int>{1, 10, 2, 3, 4, 5, 11}));

    // The old idiom: walk to Eof, deleting some rows, including the last one.
    ds.First();
    // Delete brings the following row under the cursor, so Next is called just for rows that are
    // kept; calling it after Delete too would skip one. IDs 1, 3, 5 and 11 go, and deleting 11,
    // the last row, must set Eof or the loop would not end.
    while (!ds.Eof()) {
        if (ds.FieldByName("ID").AsInteger() % 2 != 0) ds.Delete();
        else ds.Next();
    }
    EXPECT_EQ(VisibleIds(ds), (std::vector<int>{10, 2, 4}));
    // The deleted rows are 1, 3 and 5, and the new one is 10. Row 11 was added and deleted again
    // before any apply, so it counts for nothing.
    EXPECT_EQ(ds.ChangeCount(), 4);  // three loaded rows deleted, one inserted row still new
    ds.CancelUpdates();
    EXPECT_EQ(ds.RecordCount(), 5);
    EXPECT_EQ(ds.ChangeCount(), 0);
}

TEST(Dataset, DetailFollowsMasterAndNewRowsTakeItsKey) {
    Dataset master = Dataset::CreateInMemory({{"ID", FieldType::Integer}, {"DES", FieldType::String}});
    master.LoadRow({1, "uno"});
    master.LoadRow({2, "due"});
    master.LoadRow({3, "tre"});
    // ID_M is a BigInt while the master's ID is an Integer, so the link also has to work across
    // the two field types.
    Dataset detail = Dataset::CreateInMemory({{"ID", FieldType::Integer}, {"ID_M", FieldType::BigInt}, {"IMPORTO", FieldType::Numeric, 0, 2}});
    detail.LoadRow({10, 1, Cur(1000)});
    detail.LoadRow({11, 2, Cur(2000)});
    detail.LoadRow({12, 1, Cur(3000)});
    // A detail with no key must not appear under any of the three masters.
    detail.LoadRow({13, Value{}, Cur(9000)});
    int scrolls = 0;
    detail.AfterScroll = [&](Dataset&) { ++scrolls; };
    detail.SetMasterSource(&master, "ID", "ID_M");

    struct Step { int masterId; std::vector<int> ids; std::int64_t total; };
    // Master 3 has no details: the list is empty and the sum is zero, not an error.
    const Step steps[] = {{1, {10, 12}, 4000}, {2, {11}, 2000}, {3, {}, 0}};
    for (const auto& s : steps) {
        ASSERT_TRUE(master.Locate("ID", s.masterId));
        EXPECT_EQ(VisibleIds(detail), s.ids) << "master " << s.masterId;
        EXPECT_EQ(detail.SumCurrency("IMPORTO"), Cur(s.total));
    }
    EXPECT_GT(scrolls, 0);

    // A new detail row takes the master's key and stays visible under it.
    detail.Append();
    // The test has not written ID_M; Append took the 3 from the master's current record. Without
    // it the posted row would drop out of the linked view.
    EXPECT_EQ(detail.FieldByName("ID_M").AsInteger(), 3);
    detail.FieldByName("ID").SetValue(14);
    detail.Post();
    EXPECT_EQ(VisibleIds(detail), (std::vector<int>{14}));

    // Following through a move of the master.
    Dataset moved = std::move(master);
    moved.First();
    EXPECT_EQ(VisibleIds(detail), (std::vector<int>{10, 12}));
    // A master being inserted has no rows yet.
    moved.Append();
    EXPECT_EQ(detail.RecordCount(), 0);
    // Typing a key into the unposted master record is enough to switch the details to those of
    // master 2.
    moved.FieldByName("ID").SetValue(2);
    EXPECT_EQ(VisibleIds(detail), (std::vector<int>{11}));
    moved.Cancel();
    Dataset movedDetail;
    // The same check for the other side of the link, this time by move assignment into an existing
    // dataset.
    movedDetail = std::move(detail);
    moved.Last();
    EXPECT_EQ(VisibleIds(movedDetail), (std::vector<int>{14}));
    // A null master ends the link, so the four loaded details and the added row 14 are all
    // visible.
    movedDetail.SetMasterSource(nullptr, "", "");
    EXPECT_EQ(movedDetail.RecordCount(), 5);
}

// Writes down what a listener hears: "scroll", "state", "data" (-1) or "data NAME", "update".
struct Recorder : IDatasetListener {
    std::vector<std::string> log;
    bool destroyed = false;
    // Runs after the entry is logged, so a test can change the listener list or throw in the
    // middle of a notification and still see that this listener was called.
    std::function<void()> onScroll;
    void DatasetScrolled(Dataset&) override {
        log.push_back("scroll");
        if (onScroll) onScroll();
    }
    void DatasetStateChanged(Dataset&) override { log.push_back("state"); }
    void DatasetDataChanged(Dataset& ds, int field) override {
        // A negative index means the record or the rows as a whole; otherwise it is the position
        // of the changed field.
        log.push_back(field < 0 ? "data" : "data " + ds.Fields(field).FieldName());
    }
    void DatasetUpdatingRecord(Dataset&) override { log.push_back("update"); }
    // Only sets a flag: this call must not throw, and adding to the log could.
    void DatasetDestroyed(Dataset&) noexcept override { destroyed = true; }
    // Hands over the log and leaves it empty, so each check sees just the events since the one
    // before.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

TEST(Dataset, ListenersHearEveryChangeBesideTheFormsHandlers) {
    Recorder grid, edit;  // declared first: a listener outlives its dataset
    Dataset ds = Items();
    ds.AddListener(&grid);
    ds.AddListener(&edit);
    ds.AddListener(&grid);  // once only
    // The form sets its own handlers after the listeners came: both still hear.
    int formScrolls = 0;
    ds.AfterScroll = [&](Dataset&) { ++formScrolls; };
    ds.Next();
    EXPECT_EQ(formScrolls, 1);
    // A single entry proves that the second AddListener of grid had no effect.
    EXPECT_EQ(grid.Take(), Log{"scroll"});
    EXPECT_EQ(edit.Take(), Log{"scroll"});

    struct Case { const char* what; std::function<void()> act; Log heard; };
    // These run in order and each relies on the state left by the one before: the post needs the
    // edit and the changed name, and the cancel needs the open insert. In the lists, update comes
    // before the state change of a Post, and data follows it. Deleting during an edit first ends
    // the edit, hence the two state entries.
    const Case cases[] = {
        {"edit", [&] { ds.Edit(); }, {"state"}},
        {"field", [&] { ds.FieldByName("name").SetValue("Blu"); }, {"data NAME"}},
        {"post", [&] { ds.Post(); }, {"update", "state", "data"}},
        {"insert", [&] { ds.Insert(); }, {"state", "scroll"}},
        {"cancel insert", [&] { ds.Cancel(); }, {"state", "scroll", "data"}},
        {"edit and delete", [&] { ds.Edit(); ds.Delete(); }, {"state", "state", "scroll", "data"}},
        {"filter", [&] { ds.SetFilter([](const Dataset& d) { return d.FieldByName("ACTIVE").AsBoolean(); }); },
         {"scroll", "data"}},
        {"load", [&] { ds.LoadRow({7, "Nuovo", Cur(1), 1.0, Value{}, true}); }, {"data"}},
        {"empty", [&] { ds.EmptyDataSet(); }, {"scroll", "data"}},
        {"first row loaded", [&] { ds.LoadRow({8, "Primo", Cur(1), 1.0, Value{}, true}); }, {"data", "scroll"}},
        {"query run again", [&] { ds = Items(); }, {"state", "scroll", "data"}},
        {"navigation posts", [&] { ds.Edit(); ds.Last(); }, {"state", "update", "state", "data", "scroll"}},
    };
    for (const auto& c : cases) {
        c.act();
        EXPECT_EQ(grid.Take(), c.heard) << c.what;
    }
    // The assignment replaced the rows and the filter set earlier, so all five items are visible,
    // yet grid was still notified.
    EXPECT_EQ(ds.RecordCount(), 5) << "listeners stay with the object, not its contents";

    ds.RemoveListener(&edit);
    // Removing a listener that is no longer there is harmless.
    ds.RemoveListener(&edit);
    // Edit was listening during all the cases above but its log was not read, so it is emptied
    // before checking for silence.
    edit.Take();
    ds.First();
    EXPECT_TRUE(edit.log.empty());
    EXPECT_EQ(grid.Take(), Log{"scroll"});

    // A BeforePost that cancels the record leaves nothing to post.
    ds.BeforePost = [](Dataset& d) { d.Cancel(); };
    ds.Edit();
    ds.FieldByName("NAME").SetValue("Annullato");
    ds.Post();
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), "Rosa");
    EXPECT_EQ(ds.RecordCount(), 5);

    // A listener that dies after the dataset hears that it went.
    {
        // The inner block destroys this dataset while edit is still alive, which is the order a
        // listener needs.
        Dataset local = Items();
        local.AddListener(&edit);
    }
    EXPECT_TRUE(edit.destroyed);
}

TEST(Dataset, ListenersMayBeRemovedOrAddedWhileNotified) {
    Recorder a, b, c, late;
    Dataset ds = Items();
    ds.AddListener(&a);
    ds.AddListener(&b);
    ds.AddListener(&c);
    // a removes itself and b, which has not heard yet, and adds late.
    a.onScroll = [&] {
        // The list changes while it is being walked, so the walk must cope with entries that
        // vanish or appear. Listeners are called in the order they were added: a, b, c.
        ds.RemoveListener(&a);
        ds.RemoveListener(&b);
        ds.AddListener(&late);
    };
    ds.Next();
    EXPECT_EQ(a.Take(), Log{"scroll"});
    EXPECT_TRUE(b.log.empty()) << "removed before its turn";
    EXPECT_EQ(c.Take(), Log{"scroll"});
    EXPECT_TRUE(late.log.empty()) << "added meanwhile: hears from the next change";
    // By now the list is c and then late, which this second move confirms.
    ds.Next();
    EXPECT_TRUE(a.log.empty());
    EXPECT_TRUE(b.log.empty());
    EXPECT_EQ(c.Take(), Log{"scroll"});
    EXPECT_EQ(late.Take(), Log{"scroll"});

    // A listener that throws stops that notification, not the later ones.
    c.onScroll = [] { throw std::runtime_error("boom"); };
    EXPECT_THROW(ds.Next(), std::runtime_error);
    // Late comes after c in the list, so the exception cut the round short before its turn.
    EXPECT_TRUE(late.Take().empty());
    // C logged its entry before throwing, so that entry is cleared here to keep the next check
    // exact.
    c.Take();
    // Without this the hook would throw again on the next move.
    c.onScroll = nullptr;
    ds.Prior();
    EXPECT_EQ(c.Take(), Log{"scroll"});
    EXPECT_EQ(late.Take(), Log{"scroll"});
    // A null listener is refused when added, rather than failing at the first notification.
    EXPECT_THROW(ds.AddListener(nullptr), DbError);
}

TEST(Dataset, RowsAreReadWithoutMovingTheCursor) {
    Dataset master = Items();
    master.SetFilter([](const Dataset& d) { return d.FieldByName("ACTIVE").AsBoolean(); });  // 1, 3, 4
    Dataset detail = Dataset::CreateInMemory({{"ID", FieldType::Integer}, {"ID_M", FieldType::Integer}});
    // The rows 100 to 105 belong to masters 1, 2, 3, 1, 2, 3, so master 3 has 102 and 105.
    for (int i = 0; i < 6; ++i) detail.LoadRow({100 + i, 1 + i % 3});
    detail.SetMasterSource(&master, "ID", "ID_M");
    // With row 2 filtered out, the second visible record is ID 3.
    master.SetRecNo(2);  // ID 3
    // Moves the detail off its first row, so that a reset of its position would show below.
    detail.Next();
    ASSERT_EQ(detail.FieldByName("ID").AsInteger(), 105);

    int scrolls = 0, detailScrolls = 0;
    // The counters and the listener are attached after the positioning above, so anything they
    // record comes from the reads.
    master.BeforeScroll = master.AfterScroll = [&](Dataset&) { ++scrolls; };
    detail.AfterScroll = [&](Dataset&) { ++detailScrolls; };
    Recorder heard;
    master.AddListener(&heard);

    std::vector<std::string> seen;
    for (int r = 1; r <= master.RecordCount(); ++r) {
        // During the call the fields show row r, while RecNo and the detail stay as they were.
        // RowValue reaches the same row by number, without the callback.
        master.ReadRow(r, [&](const Dataset& d) {
            seen.push_back(std::to_string(*master.RowValue(r, "id").GetIf<std::int64_t>()) + " " + d.FieldByName("NAME").AsString() + " " +
                           d.FieldByName("DAY").AsString());
            // Comparing addresses shows that a column found by index and by name gives the same
            // stored value, not two copies. Columns count from 0, so 1 is NAME.
            EXPECT_EQ(&d.RowValue(r, 1), &d.RowValue(r, "NAME"));
        });
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1 Rosa 05/03/2024", "3 Però 06/03/2024", "4 verde "}));
    EXPECT_EQ(master.RecNo(), 2);
    EXPECT_EQ(master.FieldByName("ID").AsInteger(), 3) << "the fields read the current record again";
    EXPECT_EQ(detail.FieldByName("ID").AsInteger(), 105) << "the detail keeps its place";
    EXPECT_EQ(scrolls + detailScrolls, 0);
    EXPECT_TRUE(heard.log.empty());

    // Nested reads come back to the outer row; nothing may change the dataset meanwhile.
    master.ReadRow(1, [&](const Dataset&) {
        // Visible row 3 is ID 4. When the inner read ends, the fields must show row 1 again, not
        // the cursor's row.
        master.ReadRow(3, [&](const Dataset& d) { EXPECT_EQ(d.FieldByName("ID").AsInteger(), 4); });
        EXPECT_EQ(master.FieldByName("ID").AsInteger(), 1);
        // Moving, editing and writing are each refused as long as a read is in progress.
        ExpectCategory(ErrorCategory::Usage, [&] { master.Next(); });
        ExpectCategory(ErrorCategory::Usage, [&] { master.Edit(); });
        ExpectCategory(ErrorCategory::Usage, [&] { master.FieldByName("ID").SetValue(9); });
    });
    EXPECT_EQ(master.RecNo(), 2);

    // An edited record reads as last posted through RowValue; its field shows the edit.
    master.Edit();
    master.FieldByName("NAME").SetValue("Nuovo");
    EXPECT_EQ(master.RowValue(2, "NAME"), Value("Però"));
    EXPECT_EQ(master.FieldByName("NAME").AsString(), "Nuovo");
    master.Cancel();

    // Rows count from 1 and three are visible, so 0 and 4 are out of range; columns count from 0
    // and there are six, so 6 is out of range.
    const std::function<void()> bad[] = {
        [&] { (void)master.RowValue(0, 0); },
        [&] { (void)master.RowValue(4, 0); },
        [&] { (void)master.RowValue(1, 6); },
        [&] { (void)master.RowValue(1, "NOPE"); },
        [&] { master.ReadRow(4, [](const Dataset&) {}); },
    };
    for (const auto& f : bad) ExpectCategory(ErrorCategory::Usage, f);
    // The listener was declared after the dataset and so is destroyed first; it must be taken off
    // the list before that, or the dataset would notify a dead object.
    master.RemoveListener(&heard);
}

TEST(Dataset, AggregatesAreExactOverVisibleRows) {
    Dataset ds = Dataset::CreateInMemory({{"K", FieldType::Integer}, {"AMT", FieldType::Numeric, 0, 4}, {"F", FieldType::Double}, {"S", FieldType::String}});
    // K alternates between 0 and 1, giving 500 rows of each, and 1000 times 0.0001 must add up to
    // 0.1000 with no rounding drift.
    for (int i = 0; i < 1000; ++i) ds.LoadRow({i % 2, Cur(1), 0.1, "x"});  // 0.0001 each
    // The nulls are left out: Count of AMT stays at 1000 although there are 1001 rows.
    ds.LoadRow({0, Value{}, Value{}, Value{}});
    EXPECT_EQ(ds.Sum("AMT"), Value(Cur(1000)));  // exactly 0.1000
    EXPECT_EQ(ds.Sum("K"), Value(std::int64_t{500}));
    EXPECT_EQ(ds.Count("AMT"), 1000);
    EXPECT_EQ(ds.Min("K"), Value(std::int64_t{0}));
    EXPECT_EQ(ds.Max("K"), Value(std::int64_t{1}));
    ds.SetFilter([](const Dataset& d) { return d.FieldByName("K").AsInteger() == 1; });
    EXPECT_EQ(ds.SumCurrency("AMT"), Cur(500));
    ds.SetFilter([](const Dataset&) { return false; });
    // Over no rows Sum gives null, which tells an empty set from a total of zero; SumCurrency
    // turns that into zero.
    EXPECT_TRUE(ds.Sum("AMT").IsNull());
    EXPECT_EQ(ds.SumCurrency("AMT"), Cur(0));
    ExpectCategory(ErrorCategory::Usage, [&] { ds.Sum("S"); });

    Dataset big = Dataset::CreateInMemory({{"AMT", FieldType::Numeric, 0, 4}});
    big.LoadRow({Cur(std::numeric_limits<std::int64_t>::max())});
    // One ten-thousandth above the largest amount: the total must raise, not wrap to a negative
    // number.
    big.LoadRow({Cur(1)});
    ExpectCategory(ErrorCategory::Data, [&] { big.Sum("AMT"); });
}

// ApplyUpdates against a real SQLite table, recording what it sends.
class ApplyUpdatesTest : public ::testing::Test {
protected:
    // Loads the table in two steps. A first query finds the field definitions, the dataset is
    // rebuilt from them with the last one excluded from updates, and a second query fills it.
    // PREZZO has a default of 7 so that a test can tell an omitted column from one written as
    // null.
    void SetUp() override {
        db.Exec(R"(create table art (id integer primary key, des varchar(40), prezzo numeric(18,4) default 7, note text);
                   insert into art values (1, 'uno', 1, null), (2, 'due', 2, 'x'), (3, 'tre', 3, null);)");
        ds = db.Query("select a.id, a.des, a.prezzo, a.note, 'calc' as extra from art a order by a.id");
        // A computed column is not written back.
        ds = Dataset(WithExtraNotUpdated(ds.GetFieldDefs()));
        db.QueryInto(ds, "select a.id, a.des, a.prezzo, a.note, 'calc' as extra from art a order by a.id");
        ds.First();
    }
    static FieldDefs WithExtraNotUpdated(FieldDefs defs) {
        // EXTRA has to stay the last column of the query: the flag is cleared by position, not by
        // name.
        defs.back().inUpdate = false;
        return defs;
    }
    Dataset::Executor Recorder() {
        // Notes the statement before running it, so one that fails is recorded too. The lambda
        // holds this, so it must not outlive the fixture.
        return [this](const std::string& sql, const Params& params) {
            sent.emplace_back(sql, params);
            return db.Execute(sql, params);
        };
    }
    std::vector<std::vector<Value>> Table() {
        // Reads through a new query, so the comparison is with what the database holds, not with
        // the dataset's own copy.
        auto t = db.Query("select id, des, prezzo, note from art order by id");
        std::vector<std::vector<Value>> rows;
        for (t.First(); !t.Eof(); t.Next())
            rows.push_back({t.Fields(0).AsValue(), t.Fields(1).AsValue(), t.Fields(2).AsValue(), t.Fields(3).AsValue()});
        return rows;
    }

    SqliteDatabase db{SqliteDatabase::Memory};
    Dataset ds;
    std::vector<std::pair<std::string, Params>> sent;
};

TEST_F(ApplyUpdatesTest, WritesDeletesUpdatesInsertsByKeyAndMerges) {
    ds.Locate("ID", 2);
    ds.Delete();
    ds.Locate("ID", 3);
    ds.Edit();
    ds.FieldByName("DES").SetValue("tré €");
    ds.FieldByName("ID").SetValue(30);  // key change: WHERE uses the old key
    ds.Post();
    ds.Locate("ID", 1);
    ds.Edit();
    ds.Post();  // no change: no statement
    ds.Append();
    ds.FieldByName("ID").SetValue(4);
    ds.FieldByName("DES").SetValue("quattro");
    ds.Post();  // PREZZO left NULL: the column default applies
    // The three are the deleted 2, the changed 3 and the new 4; posting row 1 without a change
    // adds nothing.
    EXPECT_EQ(ds.ChangeCount(), 3);

    ds.ApplyUpdates("art", "ID", Recorder());

    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, R"(DELETE FROM "ART" WHERE "ID"=:OLD_ID)");
    EXPECT_EQ(sent[0].second, (Params{{"OLD_ID", Value(2)}}));
    // SET lists just the changed columns. The new key travels as ID and the one to look for as
    // OLD_ID, so changing 3 to 30 still finds the row.
    EXPECT_EQ(sent[1].first, R"(UPDATE "ART" SET "ID"=:ID,"DES"=:DES WHERE "ID"=:OLD_ID)");
    EXPECT_EQ(sent[1].second, (Params{{"ID", Value(30)}, {"DES", Value("tré €")}, {"OLD_ID", Value(3)}}));
    // Null columns are left out of the insert, so the database fills PREZZO with 7, raw 70000 in
    // the table below.
    EXPECT_EQ(sent[2].first, R"(INSERT INTO "ART" ("ID","DES") VALUES (:ID,:DES))");
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(Table(), (std::vector<std::vector<Value>>{
                           {Value(1), Value("uno"), Value(Cur(10000)), Value{}},
                           {Value(4), Value("quattro"), Value(Cur(70000)), Value{}},
                           {Value(30), Value("tré €"), Value(Cur(30000)), Value{}},
                       }));
    // After a successful apply the changes are merged, so a second call has nothing to send.
    sent.clear();
    ds.ApplyUpdates("art", "ID", Recorder());
    EXPECT_TRUE(sent.empty());
}

TEST_F(ApplyUpdatesTest, RowChangedByAnotherUserRaisesAndNothingIsMerged) {
    ds.Locate("ID", 1);
    ds.Delete();
    ds.Locate("ID", 2);
    ds.Edit();
    ds.FieldByName("NOTE").SetValue("mia");
    ds.Post();
    // Run directly on the database, so the dataset still believes that row 2 exists and its UPDATE
    // will match no row.
    db.Execute("delete from art where id = 2");  // someone else

    {
        // Never committed, so leaving the block undoes the delete of row 1 that was sent before
        // the conflict.
        SqliteTransaction tr(db);
        try {
            ds.ApplyUpdates("ART", "ID", db.Executor());
            FAIL() << "no conflict raised";
        } catch (const DbError& e) {
            EXPECT_EQ(e.Category(), ErrorCategory::Conflict);
            EXPECT_EQ(e.Sql(), R"(UPDATE "ART" SET "NOTE"=:NOTE WHERE "ID"=:OLD_ID)");
        }
    }  // rolled back: row 1 is there again
    EXPECT_EQ(Table().size(), 2u);
    // Both changes are still pending after the failure, so the same apply can be tried again.
    EXPECT_EQ(ds.ChangeCount(), 2);
    EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Modified);

    // With row 2 back, the retry deletes 1 and updates 2, leaving rows 2 and 3.
    db.Execute("insert into art (id, des) values (2, 'due')");
    ds.ApplyUpdates("ART", "ID", db.Executor());
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(Table().size(), 2u);
}

TEST_F(ApplyUpdatesTest, RefusesNamesThatAreNotPlainIdentifiers) {
    ds.First();
    // A pending change is needed: with nothing to write, an empty log would prove nothing about
    // the refused names.
    ds.Delete();
    for (const char* table : {"art; drop table art", "\"art\"", "", "1art"})
        ExpectCategory(ErrorCategory::Usage, [&] { ds.ApplyUpdates(table, "ID", Recorder()); });
    ExpectCategory(ErrorCategory::Usage, [&] { ds.ApplyUpdates("art", "NOPE", Recorder()); });
    // The names are checked before the executor is called, so not even a first statement goes out.
    EXPECT_TRUE(sent.empty());
    // A quote inside a name is doubled, which keeps it part of the quoted identifier.
    EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
}

}  // namespace
}  // namespace zel::db
