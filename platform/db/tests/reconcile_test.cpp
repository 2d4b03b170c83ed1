// ApplyUpdates with a reconcile handler: another connection changes the table
// between the load and the save, and each answer of the handler leaves the table
// and the dataset in its own exact state.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/db/Dataset.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Sqlite.h"
#include "testing/TempDir.h"
#include "testing/TestDatabase.h"

namespace {

using namespace zel::db;
using zel::Currency;
using Rows = std::vector<std::vector<Value>>;

Currency Cur(std::int64_t units) { return Currency::FromRaw(units * 10000); }

class ReconcileTest : public ::testing::Test {
protected:
    void SetUp() override {
        mine.Exec(R"(create table art (id integer primary key, des varchar(40), prezzo numeric(18,4), note text);
                     insert into art values (1, 'uno', 1, null), (2, 'due', 2, null), (3, 'tre', 3, null);)");
        ds = mine.Query("select id, des, prezzo, note from art order by id");
    }
    Rows Table() {
        auto t = mine.Query("select id, des, prezzo from art order by id");
        Rows rows;
        for (t.First(); !t.Eof(); t.Next()) rows.push_back({t.Fields(0).AsValue(), t.Fields(1).AsValue(), t.Fields(2).AsValue()});
        return rows;
    }
    Rows Data() {
        Rows rows;
        for (int r = 1; r <= ds.RecordCount(); ++r) rows.push_back({ds.RowValue(r, 0), ds.RowValue(r, 1), ds.RowValue(r, 2)});
        return rows;
    }
    void Edit(int id, const char* field, Value v) {
        ASSERT_TRUE(ds.Locate("ID", id));
        ds.Edit();
        ds.FieldByName(field).SetValue(std::move(v));
        ds.Post();
    }
    // Applies in one transaction, committed unless the apply raises.
    void Apply(const ReconcileHandler& handler) {
        SqliteTransaction tr(mine);
        ds.ApplyUpdates("art", "ID", mine.Executor(), mine.Fetcher(), handler);
        tr.Commit();
    }

    zel::testing::TempDir dir;
    SqliteDatabase mine{dir.File("a.db")};
    SqliteDatabase other{dir.File("a.db")};
    Dataset ds;
};

// Row 1 renamed, row 2's price changed here and by the other user, row 3 deleted,
// row 4 added: only row 2 fails, and the handler's answer decides it.
TEST_F(ReconcileTest, EachActionOnAConflictingUpdate) {
    struct Case {
        ReconcileAction action;
        Currency table2, data2;  // row 2's price afterwards in the table, in the dataset
        int changesLeft;
    };
    const Case cases[] = {
        {ReconcileAction::Skip, Cur(22), Cur(20), 1},   {ReconcileAction::Merge, Cur(20), Cur(20), 0},
        {ReconcileAction::Correct, Cur(25), Cur(25), 0}, {ReconcileAction::Cancel, Cur(22), Cur(2), 0},
        {ReconcileAction::Refresh, Cur(22), Cur(22), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        mine.Exec("delete from art; insert into art values (1, 'uno', 1, null), (2, 'due', 2, null), (3, 'tre', 3, null);");
        ds = mine.Query("select id, des, prezzo, note from art order by id");
        Edit(1, "DES", "mio uno");
        Edit(1, "PREZZO", Cur(10));  // the old values checked match: no conflict
        Edit(2, "PREZZO", Cur(20));
        ASSERT_TRUE(ds.Locate("ID", 3));
        ds.Delete();
        ds.AppendRecord({4, "quattro", Cur(4)});
        other.Execute("update art set prezzo = 22 where id = 2");

        int calls = 0;
        Apply([&](Dataset& d, ReconcileError& e) {
            ++calls;
            EXPECT_EQ(d.FieldByName("ID").AsInteger(), 2);  // the fields read the failed row
            EXPECT_EQ(e.kind, UpdateKind::Modified);
            EXPECT_EQ(e.error.Category(), ErrorCategory::Conflict);
            EXPECT_EQ(e.newValues[2], Value(Cur(20)));
            EXPECT_EQ(e.oldValues[2], Value(Cur(2)));
            EXPECT_EQ(e.curValues[2], Value(Cur(22)));
            EXPECT_FALSE(e.newValues[1]);  // not changed here
            EXPECT_FALSE(e.curValues[1]);  // nor there
            if (c.action == ReconcileAction::Correct) e.newValues[2] = Value("25");
            return c.action;
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(Table(), (Rows{{1, "mio uno", Cur(10)}, {2, "due", c.table2}, {4, "quattro", Cur(4)}}));
        EXPECT_EQ(Data(), (Rows{{1, "mio uno", Cur(10)}, {2, "due", c.data2}, {4, "quattro", Cur(4)}}));
        EXPECT_EQ(ds.ChangeCount(), c.changesLeft);
        if (c.changesLeft) {  // the skipped change is written by the next apply
            ASSERT_TRUE(ds.Locate("ID", 2));
            EXPECT_EQ(ds.GetUpdateStatus(), UpdateStatus::Modified);
        }
    }
}

TEST_F(ReconcileTest, AbortRaisesAndLeavesTheDatasetAsItWas) {
    Edit(1, "DES", "mio uno");
    Edit(2, "PREZZO", Cur(20));
    other.Execute("update art set prezzo = 22 where id = 2");
    EXPECT_THROW(Apply([](Dataset&, ReconcileError&) { return ReconcileAction::Abort; }), DbError);
    EXPECT_EQ(Table(), (Rows{{1, "uno", Cur(1)}, {2, "due", Cur(22)}, {3, "tre", Cur(3)}}));
    EXPECT_EQ(ds.ChangeCount(), 2);

    // A handler insisting on merging a row that is gone gives up with the error.
    other.Execute("delete from art where id = 2");
    int calls = 0;
    EXPECT_THROW(Apply([&](Dataset&, ReconcileError&) { return ++calls, ReconcileAction::Merge; }), DbError);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(ds.ChangeCount(), 2);
    EXPECT_EQ(Table().size(), 2u);
}

// Rows gone or already there: deletes, updates and inserts of each kind.
TEST_F(ReconcileTest, RowsGoneOrAlreadyThere) {
    Edit(1, "DES", "mio uno");                 // the other user deletes it: Refresh drops it
    ASSERT_TRUE(ds.Locate("ID", 3));
    ds.Delete();                               // already deleted there: Merge accepts
    ds.AppendRecord({5, "cinque", Cur(5)});    // the other user added 5: Merge writes over it
    ds.AppendRecord({6, "sei", Cur(6)});       // and 6: Cancel drops ours
    other.Exec("delete from art where id in (1, 3); insert into art values (5, 'loro', 50, null), (6, 'loro', 60, null);");

    std::vector<UpdateKind> kinds;
    Apply([&](Dataset& d, ReconcileError& e) {
        kinds.push_back(e.kind);
        const int id = d.FieldByName("ID").AsInteger();
        if (e.kind == UpdateKind::Inserted) {
            EXPECT_FALSE(e.oldValues[0]);
            EXPECT_EQ(e.curValues[1], Value("loro"));
            EXPECT_FALSE(e.curValues[0]);  // same key
        } else {
            for (const auto& v : e.curValues) EXPECT_FALSE(v);  // the row is gone
        }
        switch (id) {
            case 1: return ReconcileAction::Refresh;
            case 3: return ReconcileAction::Merge;
            case 5: return ReconcileAction::Merge;
            default: return ReconcileAction::Cancel;
        }
    });
    EXPECT_EQ(kinds, (std::vector<UpdateKind>{UpdateKind::Deleted, UpdateKind::Modified, UpdateKind::Inserted, UpdateKind::Inserted}));
    EXPECT_EQ(Table(), (Rows{{2, "due", Cur(2)}, {5, "cinque", Cur(5)}, {6, "loro", Cur(60)}}));
    EXPECT_EQ(Data(), (Rows{{2, "due", Cur(2)}, {5, "cinque", Cur(5)}}));
    EXPECT_EQ(ds.ChangeCount(), 0);
}

TEST_F(ReconcileTest, WhatIsNotTheRowsFaultIsNeverReconciled) {
    mine.Exec("create table dup (k integer, v text); insert into dup values (1, 'a'), (1, 'a');");
    ds = mine.Query("select k, v from dup");
    ds.First();
    ds.Edit();
    ds.FieldByName("V").SetValue("c");
    ds.Post();
    bool called = false;
    auto handler = [&](Dataset&, ReconcileError&) { return called = true, ReconcileAction::Skip; };
    SqliteTransaction tr(mine);
    EXPECT_THROW(ds.ApplyUpdates("dup", "K", mine.Executor(), mine.Fetcher(), handler), DbError);
    // Nor is a table the database does not know.
    EXPECT_THROW(ds.ApplyUpdates("nessuna", "K", mine.Executor(), mine.Fetcher(), handler), DbError);
    EXPECT_FALSE(called);
    EXPECT_EQ(ds.ChangeCount(), 1);
}

// The same on Firebird: two connections, the price changed on both sides.
TEST(ReconcileFirebirdTest, CorrectedAndRefreshedRowsAgainstAnotherConnection) {
    auto db = zel::testing::TestDatabase::Embedded(R"(
        create table DOC (ID integer not null primary key, CLIENTE varchar(30), TOTALE numeric(15,2), GIORNO date);
        insert into DOC values (1, 'Bianchi', 10.50, '2026-01-31');
        insert into DOC values (2, 'Verdi', 20.00, null);
    )");
    Connection second(db.Params());
    Dataset ds;
    {
        Transaction tr(db.Connection());
        ds = OpenDataset(tr, "select ID, CLIENTE, TOTALE, GIORNO from DOC order by ID");
    }
    for (int id : {1, 2}) {
        ASSERT_TRUE(ds.Locate("ID", id));
        ds.Edit();
        ds.FieldByName("TOTALE").SetValue(Currency::FromRaw(990000 + id));
        ds.FieldByName("CLIENTE").SetValue("nostro");
        ds.Post();
    }
    {
        Transaction tr(second);
        tr.Execute("update DOC set TOTALE = 77.70");  // both rows
        tr.Commit();
    }
    std::vector<Value> seen;
    {
        Transaction tr(db.Connection());
        ds.ApplyUpdates("DOC", "ID", MakeExecutor(tr), MakeFetcher(tr), [&](Dataset& d, ReconcileError& e) {
            seen.push_back(*e.curValues[2]);
            EXPECT_FALSE(e.curValues[3]);  // the date is as loaded
            if (d.FieldByName("ID").AsInteger() == 2) return ReconcileAction::Refresh;
            e.newValues[2] = Value("12,34");
            return ReconcileAction::Correct;
        });
        tr.Commit();
    }
    EXPECT_EQ(seen, (std::vector<Value>{Value(Currency::FromRaw(777000)), Value(Currency::FromRaw(777000))}));
    Transaction tr(second);
    auto t = OpenDataset(tr, "select CLIENTE, TOTALE from DOC order by ID");
    EXPECT_EQ(t.FieldByName("CLIENTE").AsString(), "nostro");
    EXPECT_EQ(t.FieldByName("TOTALE").AsCurrency(), Currency::FromRaw(123400));
    t.Next();
    EXPECT_EQ(t.FieldByName("CLIENTE").AsString(), "Verdi");
    EXPECT_EQ(t.FieldByName("TOTALE").AsCurrency(), Currency::FromRaw(777000));
    ASSERT_TRUE(ds.Locate("ID", 2));
    EXPECT_EQ(ds.FieldByName("CLIENTE").AsString(), "Verdi");
    EXPECT_EQ(ds.FieldByName("TOTALE").AsCurrency(), Currency::FromRaw(777000));
    EXPECT_EQ(ds.ChangeCount(), 0);
}

}  // namespace
