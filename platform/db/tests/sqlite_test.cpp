/*
 * Exercises the SQLite layer by binding values into prepared statements and reading them back,
 * either step by step from the statement or through a Dataset filled by a query. Tests create
 * their own database and tables, in memory except where persistence or a failed open is the point,
 * so they do not depend on one another's order. Amounts are compared as Currency to the last of
 * their four decimals. Failures are expected as exceptions, with their category, codes and SQL
 * checked where callers can tell them apart.
 */
#include "platform/db/Sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

namespace zel::db {
namespace {

// Takes ten-thousandths: Cur(25000) is 2.5 and Cur(1) is 0.0001. The helper of the same name in
// reconcile_test.cpp takes whole units instead.
Currency Cur(std::int64_t raw) { return Currency::FromRaw(raw); }

TEST(Sqlite, EveryValueKindRoundTripsExactly) {
    SqliteDatabase db(SqliteDatabase::Memory);
    db.Exec(R"(create table t (k integer, i bigint, d double precision, c numeric(18,4), s varchar(30),
                                ts timestamp, dt date, b boolean, bl blob);)");
    // A NUMERIC column keeps fractions as REAL, and a double holds fifteen significant decimal
    // digits, which is the length of this number.
    const std::int64_t big = 999'999'999'999'999;  // 99,999,999,999.9999: the most a NUMERIC column keeps exactly
    struct Case { Value i, d, c, s, ts, dt, b, bl; };
    // -9007199254740993 is one past 2^53 in size, so a detour through a double would change its
    // last digit. Empty text and empty bytes stand in the second row and NULL in the third, so
    // both are tried.
    const Case cases[] = {
        {Value(std::int64_t{-9007199254740993}), 0.1, Cur(big), "€ àèéìòù «»", TDateTime{45356.75}, TDateTime{45356}, true,
         Bytes{0, 1, 255, 0}},
        {Value(0), -1e300, Cur(-big), "", TDateTime{-1.25}, TDateTime{1}, false, Bytes{}},
        {Value{}, Value{}, Value{}, Value{}, Value{}, Value{}, Value{}, Value{}},
        {Value(1), 2.5, Cur(1), "x", TDateTime{0}, TDateTime{2}, Value{}, Bytes{7}},
    };
    auto ins = db.Prepare("insert into t values (:K, :I, :D, :C, :S, :TS, :DT, :B, :BL)");
    int k = 0;
    for (const auto& c : cases) {
        // The key is given as "k" for the parameter :K. It counts up from 0, so ordering by k
        // later returns the rows in the order of cases.
        ins.Bind(Params{{"k", k++}, {"I", c.i}, {"D", c.d}, {"C", c.c}, {"S", c.s}, {"TS", c.ts}, {"DT", c.dt}, {"B", c.b}, {"BL", c.bl}});
        EXPECT_EQ(ins.Execute(), 1);
    }
    Dataset ds = db.Query("select * from t order by k");
    // Types follow the column declarations, listed here in the order of the create table. A column
    // declared integer is reported as BigInt, since SQLite integers may take 64 bits.
    const FieldType expected[] = {FieldType::BigInt, FieldType::BigInt, FieldType::Double, FieldType::Numeric, FieldType::String,
                                  FieldType::Timestamp, FieldType::Date, FieldType::Boolean, FieldType::Blob};
    for (int f = 0; f < ds.FieldCount(); ++f) EXPECT_EQ(ds.Fields(f).DataType(), expected[f]) << f;
    EXPECT_EQ(ds.FieldByName("S").Size(), 30);
    ASSERT_EQ(ds.RecordCount(), 4);
    for (const auto& c : cases) {
        const Value got[] = {ds.FieldByName("I").AsValue(), ds.FieldByName("D").AsValue(), ds.FieldByName("C").AsValue(),
                             ds.FieldByName("S").AsValue(), ds.FieldByName("TS").AsValue(), ds.FieldByName("DT").AsValue(),
                             ds.FieldByName("B").AsValue(), ds.FieldByName("BL").AsValue()};
        const Value want[] = {c.i, c.d, c.c, c.s, c.ts, c.dt, c.b, c.bl};
        // The arrays leave out k, which is column 0 of the dataset, hence f + 1 in the message.
        for (int f = 0; f < 8; ++f) EXPECT_EQ(got[f], want[f]) << "row " << ds.RecNo() << " column " << f + 1;
        ds.Next();
    }
}

TEST(Sqlite, CurrencyStaysExactInSqlAndReadsTextAndRealForms) {
    SqliteDatabase db(SqliteDatabase::Memory);
    db.Exec("create table m (amt numeric(18,4)); create table x (t text, r real);");
    {
        // One transaction around the loop makes the thousand inserts a single commit.
        SqliteTransaction tr(db);
        auto ins = db.Prepare("insert into m values (?)");
        for (int i = 0; i < 1000; ++i) {
            // Parameters are numbered from 1, while the column getters count from 0.
            ins.Bind(1, Cur(1000));  // 0.1
            ins.Execute();
        }
        tr.Commit();
    }
    // Decimal comma and decimal point are both read as amounts. The sum covers a thousand times
    // 0.1, a value with no exact binary form, and must still give raw 1000000.
    auto st = db.Prepare("select sum(amt) as total, '12,3456' as txt, '-7.5' as pt, 0.1 + 0.2 as r, 'abc' as bad from m");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.GetCurrency("TOTAL"), Cur(1000000));  // exactly 100
    EXPECT_EQ(st.GetCurrency("txt"), Cur(123456));
    EXPECT_EQ(st.GetCurrency("pt"), Cur(-75000));
    EXPECT_EQ(st.GetCurrency("r"), Cur(3000));          // REAL from SQL arithmetic, rounded to 4 decimals
    EXPECT_THROW(st.GetCurrency("bad"), DbError);
    EXPECT_THROW(st.GetInt64("bad"), DbError);
    EXPECT_EQ(st.GetString("txt"), "12,3456");
    // The select has five columns, 0 to 4, so 5 is the first index past the end.
    EXPECT_THROW(st.GetInt(5), DbError);                // no such column
    EXPECT_FALSE(st.Step());
    // Column 0 exists, but the Step() before has run past the single row of the aggregate.
    EXPECT_THROW(st.GetInt(0), DbError);                // no current row

    // A TEXT column keeps every amount to the last digit; a REAL column (as the
    // exchanged files declare amounts) holds the amount itself, not a scaled integer.
    db.Execute("insert into x values (:T, :R)", {{"T", Currency::Max()}, {"R", Cur(123400)}});
    db.Execute("insert into x values (:T, :R)", {{"T", Currency::Min()}, {"R", Cur(-1)}});
    // Descending order puts 12.34 before -0.0001, so the first step reads the Max() row and the
    // second the Min() row.
    auto rd = db.Prepare("select t, r, typeof(r) as k from x where r > 12.339 or r < 0 order by r desc");
    ASSERT_TRUE(rd.Step());
    EXPECT_EQ(rd.GetCurrency("T"), Currency::Max());
    EXPECT_EQ(rd.GetCurrency("R"), Cur(123400));
    EXPECT_EQ(rd.GetString("K"), "real");
    ASSERT_TRUE(rd.Step());
    EXPECT_EQ(rd.GetCurrency("T"), Currency::Min());
    EXPECT_EQ(rd.GetCurrency("R"), Cur(-1));
}

TEST(Sqlite, NamedParametersMatchWithoutCaseAndMustAllBeGiven) {
    SqliteDatabase db(SqliteDatabase::Memory);
    db.Exec("create table p (a integer, b text); insert into p values (1, 'uno'), (2, 'due'), (3, 'uno');");
    // One given value serves both spellings of the parameter. In the second condition SQLite
    // counts the text 'uno' as 0, giving a = 10, which matches nothing, so the two rows come from
    // the first condition.
    Dataset ds = db.Query("select a from p where b = :Des or a = :des + 10 order by a", {{"DES", "uno"}});
    EXPECT_EQ(ds.RecordCount(), 2);
    // A name may be given with its colon or without. Rows 2 and 3 have a above 1, hence 2.
    EXPECT_EQ(db.Execute("update p set b = :b where a > :A", {{":b", "x"}, {"a", 1}}), 2);
    // SQLite's own change counter would still hold the 2 of the update before, as a select does
    // not reset it.
    EXPECT_EQ(db.Execute("select * from p"), 0);

    auto positional = db.Prepare("select b from p where a = ?");
    positional.Bind(1, 2);
    ASSERT_TRUE(positional.Step());
    EXPECT_EQ(positional.GetString(0), "x");
    EXPECT_THROW(positional.Bind(2, 1), DbError);

    // The first set has a name the statement lacks, the second omits one it needs. SQLite itself
    // would treat an unbound parameter as NULL and run the statement.
    for (const Params& bad : {Params{{"A", 1}, {"NOPE", 2}}, Params{}}) {
        try {
            db.Execute("delete from p where a = :a", bad);
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_EQ(e.Category(), ErrorCategory::Usage);
            EXPECT_EQ(e.Sql(), "delete from p where a = :a");
        }
    }
    // All three rows are still there, so neither refused delete touched the table.
    EXPECT_EQ(db.Query("select count(*) as n from p").FieldByName("N").AsInteger(), 3);
}

TEST(Sqlite, ErrorsCarryCodeMessageAndSql) {
    SqliteDatabase db(SqliteDatabase::Memory);
    db.Exec("create table u (id integer primary key, code text unique not null)");
    db.Execute("insert into u values (1, 'a')");
    struct Case { const char* sql; int code; int ext; ErrorCategory cat; const char* text; };
    // Both constraint failures share the primary code, and the extended code tells them apart. The
    // other two have no finer code, so both values are SQLITE_ERROR, and a missing table is
    // classed as Syntax too.
    const Case cases[] = {
        {"insert into u values (2, 'a')", SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_UNIQUE, ErrorCategory::Constraint, "UNIQUE"},
        {"insert into u values (3, null)", SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_NOTNULL, ErrorCategory::Constraint, "NOT NULL"},
        {"selec 1", SQLITE_ERROR, SQLITE_ERROR, ErrorCategory::Syntax, "syntax error"},
        {"select * from missing", SQLITE_ERROR, SQLITE_ERROR, ErrorCategory::Syntax, "no such table"},
    };
    for (const auto& c : cases) {
        try {
            db.Execute(c.sql);
            ADD_FAILURE() << c.sql;
        } catch (const SqliteError& e) {
            EXPECT_EQ(e.Code(), c.code) << c.sql;
            EXPECT_EQ(e.ExtendedCode(), c.ext) << c.sql;
            EXPECT_EQ(e.Category(), c.cat) << c.sql;
            // A fragment is searched for because the full message also names columns or tables.
            EXPECT_NE(e.Message().find(c.text), std::string::npos) << e.Message();
            EXPECT_EQ(e.Sql(), c.sql);
        }
    }
    EXPECT_THROW(db.Exec("create table v (x); garbage;"), SqliteError);
    // SQLite compiles the first statement and hands back the rest of the text, so a second
    // statement has to be detected and refused.
    EXPECT_THROW(db.Prepare("select 1; select 2"), DbError);
    EXPECT_THROW(SqliteDatabase("/nonexistent-dir/x.db", SqliteOpen::ReadWrite), SqliteError);
}

TEST(Sqlite, TransactionGuardRollsBackUnlessCommittedAndFileDatabasesPersist) {
    // The process id keeps test processes running at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("zel-sqlite-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = (dir / "t.db").string();
    {
        SqliteDatabase db(path);
        db.Exec("create table t (x integer)");
        {
            // This guard goes out of scope without Commit(), so the 1 is rolled back.
            SqliteTransaction tr(db);
            db.Execute("insert into t values (1)");
        }
        {
            SqliteTransaction tr(db);
            db.Execute("insert into t values (2)");
            tr.Commit();
            // The first Commit() ended the transaction, and a second one is an error rather than a
            // silent no-op.
            EXPECT_THROW(tr.Commit(), DbError);
        }
        {
            SqliteTransaction tr(db);
            db.Execute("insert into t values (3)");
            tr.Rollback();
        }
        EXPECT_TRUE(db.TableExists("T"));
        EXPECT_FALSE(db.TableExists("nope"));
    }
    {
        // The first connection is closed by the end of its block, so what is read here comes from
        // the file. Of 1, 2 and 3 only the committed 2 remains.
        SqliteDatabase db(path, SqliteOpen::ReadOnly);
        Dataset ds = db.Query("select x from t");
        ASSERT_EQ(ds.RecordCount(), 1);
        EXPECT_EQ(ds.FieldByName("X").AsInteger(), 2);
        EXPECT_THROW(db.Execute("insert into t values (4)"), SqliteError);
    }
    std::filesystem::remove_all(dir);
}

TEST(Sqlite, QueryNamesDuplicateColumnsAndTypesExpressions) {
    SqliteDatabase db(SqliteDatabase::Memory);
    db.Exec(R"(create table a (id integer, des text); create table b (id integer, a_id integer, imp currency);
               insert into a values (1, 'Però'); insert into b values (10, 1, 2.5), (11, 1, '0.5');)");
    // Both tables have an id. The first keeps its name and the second becomes id_1, so that fields
    // can be found by name.
    Dataset ds = db.Query("select a.id, b.id, a.des, b.imp, b.imp * 2 as doppio, 1.5 as r, null as n "
                          "from a join b on b.a_id = a.id order by b.id");
    ASSERT_EQ(ds.FieldCount(), 7);
    EXPECT_EQ(ds.Fields(1).FieldName(), "id_1");
    EXPECT_EQ(ds.FieldByName("ID_1").AsInteger(), 10);
    EXPECT_EQ(ds.FieldByName("IMP").AsCurrency(), Cur(25000));
    EXPECT_EQ(ds.FieldByName("DOPPIO").DataType(), FieldType::Double);  // an expression: typed by its values
    EXPECT_EQ(ds.FieldByName("R").DataType(), FieldType::Double);
    // With neither a declared type nor a value to judge by, the column falls back to String.
    EXPECT_EQ(ds.FieldByName("N").DataType(), FieldType::String);
    // The sum takes in both rows: 2.5 plus the 0.5 inserted as text is 3, raw 30000.
    EXPECT_EQ(ds.SumCurrency("IMP"), Cur(30000));
    // Dataset with declared fields, filled by name; a local-SQL result joins back.
    Dataset into = Dataset::CreateInMemory({{"DES", FieldType::String}, {"IMP", FieldType::Numeric, 0, 2}, {"EXTRA", FieldType::Integer}});
    // Columns are matched to the declared fields by name without regard to case. EXTRA has no
    // column in the query and stays NULL.
    db.QueryInto(into, "select des, imp from a join b on b.a_id = a.id order by b.id");
    EXPECT_EQ(into.RecordCount(), 2);
    EXPECT_EQ(into.FieldByName("IMP").AsString(), "2,5");
    EXPECT_TRUE(into.FieldByName("EXTRA").IsNull());
    // The reverse is an error: id has no field to go to in the target dataset.
    EXPECT_THROW(db.QueryInto(into, "select id from a"), DbError);
}

}  // namespace
}  // namespace zel::db
