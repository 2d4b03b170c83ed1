// A dataset filled from a query, edited, and written back by key.
#include <gtest/gtest.h>

#include "platform/db/OpenDataset.h"
#include "platform/db/SqlScript.h"
#include "testing/TestDatabase.h"

namespace {

using zel::Currency;
using zel::db::FieldType;
using zel::db::Transaction;
using zel::testing::TestDatabase;

// Edits stay in the dataset until ApplyUpdates sends them through an executor bound to the same
// transaction. The second half therefore reads DOC again in a fresh transaction, so it checks what
// reached the table and not what the dataset remembers.
TEST(OpenDatasetTest, LoadsRowsWithTypedFieldsAndAppliesChangesByKey) {
    auto db = TestDatabase::Embedded(R"(
        create table DOC (ID integer not null primary key, CLIENTE varchar(30) not null, TOTALE numeric(15,2));
        insert into DOC values (1, 'Bianchi', 10.50);
        insert into DOC values (2, 'Verdi', 20.00);
        insert into DOC values (3, 'Neri', null);
    )");
    {
        Transaction tr(db.Connection());
        auto ds = zel::db::OpenDataset(tr, "select ID, CLIENTE, TOTALE, TOTALE * 2 as DOPPIO from DOC where ID <= :MAX order by ID",
                                       {{"MAX", 3}});
        ASSERT_EQ(ds.RecordCount(), 3);
        EXPECT_EQ(ds.FieldByName("totale").DataType(), FieldType::Numeric);
        EXPECT_EQ(ds.FieldByName("cliente").Size(), 30);
        EXPECT_TRUE(ds.FieldByName("cliente").Required());
        // FromRaw counts ten-thousandths, so 10.50 is 105000 and the 99.99 written below is
        // 999900.
        EXPECT_EQ(ds.FieldByName("TOTALE").AsCurrency(), Currency::FromRaw(105000));
        ASSERT_TRUE(ds.Locate("ID", 2));
        ds.Edit();
        ds.FieldByName("TOTALE").SetValue(Currency::FromRaw(999900));
        ds.Post();
        ASSERT_TRUE(ds.Locate("ID", 3));
        // Delete acts on the row Locate has just made current, ID 3, whose TOTALE is null.
        ds.Delete();
        // The query also selects DOPPIO, a computed column that DOC does not have; an update
        // naming it would be refused by the engine.
        ds.ApplyUpdates("DOC", "ID", zel::db::MakeExecutor(tr));
        tr.Commit();
    }
    Transaction tr(db.Connection());
    auto ds = zel::db::OpenDataset(tr, "select ID, TOTALE from DOC order by ID");
    ASSERT_EQ(ds.RecordCount(), 2);
    // Rows come back by ID and 3 is gone, so the last row is the edited one, ID 2.
    ds.Last();
    EXPECT_EQ(ds.FieldByName("TOTALE").AsCurrency(), Currency::FromRaw(999900));
}

TEST(SqlScriptTest, SplitsOnTheCurrentTerminatorOutsideQuotesAndComments) {
    const auto parts = zel::db::SplitSqlScript(R"(
        SET SQL DIALECT 3;
        create table A (X varchar(10) default ';');  -- a comment; with semicolons
        /* block; comment */
        SET TERM ^ ;
        create trigger T for A before insert as begin new.X = 'a;b'; end^
        SET TERM ; ^
        commit work;
        insert into A values ('x');
        select 1 from rdb$database)");
    // SET SQL DIALECT, both SET TERM lines and commit work give no part of their own, which leaves
    // the table, the trigger, the insert and the final select, the last without a terminator.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0], "create table A (X varchar(10) default ';')");
    EXPECT_EQ(parts[1], "create trigger T for A before insert as begin new.X = 'a;b'; end");
    EXPECT_EQ(parts[2], "insert into A values ('x')");
    EXPECT_EQ(parts[3], "select 1 from rdb$database");
}

TEST(SqlScriptTest, EachStatementKnowsTheLineItStartsOn) {
    const auto parts = zel::db::SplitSqlScriptLines("\n  create table A (X integer);\n\nSET TERM ^ ;\n"
                                                    "create procedure P as\nbegin\nend^\nSET TERM ; ^\n"
                                                    "insert into A values (1);");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].line, 2);
    EXPECT_EQ(parts[1].line, 5);
    EXPECT_EQ(parts[1].text, "create procedure P as\nbegin\nend");
    EXPECT_EQ(parts[2].line, 9);
}

}  // namespace
