// Transactions, named parameters, outputs and errors on the embedded engine.
#include <gtest/gtest.h>

#include <optional>

#include "platform/db/Statement.h"
#include "platform/db/internal/NamedParams.h"
#include "testing/TestDatabase.h"

namespace {

using zel::db::Connection;
using zel::db::DbError;
using zel::db::ErrorCategory;
using zel::db::Statement;
using zel::db::Transaction;
using zel::testing::TestDatabase;

// The set term lines are script syntax, needed because the procedure body holds semicolons. SOMMA
// ends with suspend, so the tests can both execute it and select from it.
constexpr const char* kDdl = R"(
create table CLI (ID integer not null primary key, NOME varchar(60) not null, SALDO numeric(18,4));
create generator GEN_CLI;
set term ^ ;
create procedure SOMMA (A integer, B integer) returns (TOTALE integer, TESTO varchar(20)) as
begin
  TOTALE = :A + :B;  -- ':A' here is a PSQL variable
  TESTO = 'tot: ' || :TOTALE;
  suspend;
end^
set term ; ^
)";

// Counts in a read-only transaction of its own, so a call on a second connection tells committed
// rows from pending ones. The condition is pasted into the SQL as text; the default 1=1 counts the
// whole table.
int Count(Connection& c, const char* where = "1=1") {
    Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    Statement st(tr, std::string("select count(*) from CLI where ") + where);
    st.Next();
    return st.GetInt(0);
}

// A second connection watches while three transactions end in different ways: by commit, by
// rollback and by going out of scope. One row must remain, from the first.
TEST(TransactionTest, OthersSeeOnlyWhatIsCommitted) {
    auto db = TestDatabase::Embedded(kDdl);
    Connection other(db.Params());
    {
        Transaction tr(db.Connection());
        tr.Execute("insert into CLI (ID, NOME) values (1, 'uno')");
        EXPECT_EQ(Count(other), 0);  // not yet committed
        tr.Commit();
        EXPECT_FALSE(tr.IsActive());
    }
    EXPECT_EQ(Count(other), 1);
    {
        Transaction tr(db.Connection());
        tr.Execute("insert into CLI (ID, NOME) values (2, 'due')");
        tr.Rollback();
    }
    {
        Transaction tr(db.Connection());
        tr.Execute("insert into CLI (ID, NOME) values (3, 'tre')");
    }  // never committed: the destructor rolls back
    // Both connections are asked, so the undone rows must be gone for the one that wrote them too.
    EXPECT_EQ(Count(other), 1);
    EXPECT_EQ(Count(db.Connection()), 1);
}

// A read-only transaction reaches the engine with its first statement: one that
// runs none (its reads answered from elsewhere) costs no round trip, and one that
// runs some sees what was committed before them.
TEST(TransactionTest, AReadOnlyTransactionStartsWithItsFirstStatement) {
    auto db = TestDatabase::Embedded(kDdl);
    Connection& c = db.Connection();
    // Asks the engine, not the wrapper, how many transactions this attachment has open. Each call
    // uses a new transaction because Firebird keeps the MON$ tables frozen within one.
    auto transazioniAperte = [&] {
        Transaction tr(c);
        Statement st(tr, "select count(*) from MON$TRANSACTIONS where MON$ATTACHMENT_ID = CURRENT_CONNECTION");
        st.Next();
        const int n = st.GetInt(0) - 1;  // this one aside
        tr.Commit();
        return n;
    };
    Transaction lettura(c, zel::db::TransactionAccess::ReadOnly);
    EXPECT_TRUE(lettura.IsActive());
    // The object already reports itself active, yet the engine has no transaction for it.
    EXPECT_EQ(transazioniAperte(), 0);
    {
        Transaction tr(c);
        tr.Execute("insert into CLI (ID, NOME) values (1, 'uno')");
        tr.Commit();
    }
    Statement st(lettura, "select count(*) from CLI");
    ASSERT_TRUE(st.Next());
    // The row was committed after lettura was constructed; a snapshot taken in the constructor
    // would have missed it and given 0.
    EXPECT_EQ(st.GetInt(0), 1);
    EXPECT_EQ(transazioniAperte(), 1);
    st.CloseCursor();
    lettura.Commit();
    EXPECT_FALSE(lettura.IsActive());
    // With no statement run there is nothing to end on the engine, but Commit must still close the
    // object, so that a second Commit throws as on any ended transaction.
    Transaction vuota(c, zel::db::TransactionAccess::ReadOnly);
    vuota.Commit();
    EXPECT_FALSE(vuota.IsActive());
    EXPECT_THROW(vuota.Commit(), DbError);
}

// Two databases are written together by two-phase commit: both sides prepare before either
// commits. Prepared work stays invisible and the transaction stays active, so rollback is still
// possible.
TEST(TransactionTest, PreparedWorkIsHiddenUntilCommittedAndCanStillRollBack) {
    auto db = TestDatabase::Embedded(kDdl);
    auto second = TestDatabase::Embedded(kDdl);
    auto params = db.Params();
    // The other connection may meet a row whose transaction is undecided; with one second of
    // patience it fails instead of hanging the test.
    params.lockTimeout = 1;
    Connection other(params);
    {
        Transaction a(db.Connection());
        Transaction b(second.Connection());
        a.Execute("insert into CLI (ID, NOME) values (1, 'uno')");
        b.Execute("insert into CLI (ID, NOME) values (1, 'uno')");
        a.Prepare();
        b.Prepare();
        EXPECT_TRUE(a.IsActive());
        EXPECT_EQ(Count(other), 0);
        a.Commit();
        b.Commit();
    }
    EXPECT_EQ(Count(other), 1);
    EXPECT_EQ(Count(second.Connection()), 1);
    {
        Transaction a(db.Connection());
        a.Execute("insert into CLI (ID, NOME) values (2, 'due')");
        a.Prepare();
        // One prepared transaction is rolled back by hand and the next is left to its destructor;
        // both paths must undo the work on the engine.
        a.Rollback();
        Transaction c(db.Connection());
        c.Execute("insert into CLI (ID, NOME) values (3, 'tre')");
        c.Prepare();
    }  // a prepared transaction never committed is rolled back, not left in limbo
    EXPECT_EQ(Count(other), 1);
    Transaction after(other);
    after.Execute("insert into CLI (ID, NOME) values (3, 'tre')");  // no limbo version of the key is in the way
    after.Commit();
}

TEST(TransactionTest, LockTimeoutEndsTheWaitAndRetainingCommitKeepsGoing) {
    auto db = TestDatabase::Embedded(kDdl);
    {
        // A connection's transactions wait for a lock only so long unless told otherwise (-1: for ever).
        Transaction tr(db.Connection());
        // The value is read back from the engine's own monitoring table, so it proves that the
        // default reached the transaction and was not just stored in the parameters.
        Statement st(tr, "select MON$LOCK_TIMEOUT from MON$TRANSACTIONS where MON$TRANSACTION_ID = CURRENT_TRANSACTION");
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.GetInt(0), zel::db::ConnectionParams{}.lockTimeout);
        EXPECT_GT(st.GetInt(0), 0);
    }
    Transaction seed(db.Connection());
    seed.Execute("insert into CLI (ID, NOME) values (1, 'uno')");
    seed.Commit();
    auto params = db.Params();
    params.lockTimeout = 1;
    Connection other(params);
    // Holder and waiter run on the same thread, so holder cannot commit while waiter is blocked.
    // The timeout of one second is what ends the wait.
    Transaction holder(db.Connection());
    holder.Execute("update CLI set NOME = 'a' where ID = 1");
    Transaction waiter(other);
    try {
        waiter.Execute("update CLI set NOME = 'b' where ID = 1");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.Category(), ErrorCategory::Conflict) << e.what();
        // The message must quote the statement that waited, so that a log shows which update met
        // the lock.
        EXPECT_NE(std::string(e.what()).find("update CLI set NOME = 'b'"), std::string::npos) << e.what();
    }
    holder.Execute("insert into CLI (ID, NOME) values (2, 'due')");
    // Makes the update and the new row visible to others while holder stays open; the count of 2
    // below is the seeded row plus this one.
    holder.CommitRetaining();
    EXPECT_TRUE(holder.IsActive());
    // The failed update leaves waiter's transaction open, so it is ended explicitly before the
    // same connection is used to count.
    waiter.Rollback();
    EXPECT_EQ(Count(other), 2);
}

// Statements of transactions that reuse them are prepared once per connection:
// a later statement of the same text starts clean (no row, no parameter), and
// another connection (an upgrade) still alters and drops the objects they name.
TEST(TransactionTest, ReusedStatementsStartCleanAndGiveWayToDataDefinition) {
    auto db = TestDatabase::Embedded(kDdl);
    // Each call repeats the same three texts. una(1) gets 1 + 1 = 2, finds no row 0 and inserts
    // row 1; una(2) gets 2 + 1 = 3, finds row 1 and inserts row 2. A value or row left over from
    // the first call would change the second. With 0 the parameter A is left unset.
    auto una = [&](int a) {
        Transaction tr(db.Connection());
        tr.ReusePrepared();
        Statement proc(tr, "execute procedure SOMMA(:A, 1)");
        if (a > 0) proc.Set("A", a);
        EXPECT_TRUE(proc.Next());  // the outputs of this execution, not of the last one
        const int v = proc.GetInt(0);
        Statement sel(tr, "select NOME from CLI where ID = :I");
        sel.Set("I", a - 1);
        EXPECT_EQ(sel.Next(), a == 2);  // the row the first call wrote
        tr.Execute("insert into CLI (ID, NOME) values (:I, 'x')", {{"I", a}});
        tr.Commit();
        return v;
    };
    EXPECT_EQ(una(1), 2);
    EXPECT_EQ(una(2), 3);
    try {
        una(0);  // a parameter the last statement of that text set is not carried over
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.Category(), ErrorCategory::Usage) << e.what();
    }
    Connection altra(db.Params());
    Transaction ddl(altra);
    ddl.Execute("create or alter procedure SOMMA (A integer, B integer) returns (TOTALE integer, TESTO varchar(20)) "
                "as begin TOTALE = 0; TESTO = ''; suspend; end");
    // Firebird carries out data definition at commit, so a procedure still held by the first
    // connection's prepared statements would be reported here.
    ddl.Commit();
    Transaction ddl2(altra);
    ddl2.Execute("drop procedure SOMMA");
    ddl2.Commit();
    // The first connection still works after the procedure is dropped. Two rows remain, since
    // una(0) threw before its insert.
    EXPECT_EQ(Count(db.Connection()), 2);
}

// The second insert breaks the key, and the exception leaves the block before Commit; destroying
// the transaction then undoes the first insert as well, although that one had succeeded.
TEST(TransactionTest, FailingStatementLeavesNothingWritten) {
    auto db = TestDatabase::Embedded(kDdl);
    Transaction seed(db.Connection());
    seed.Execute("insert into CLI (ID, NOME) values (1, 'uno')");
    seed.Commit();
    try {
        Transaction tr(db.Connection());
        tr.Execute("insert into CLI (ID, NOME) values (2, 'due')");
        tr.Execute("insert into CLI (ID, NOME) values (1, 'doppione')");
        tr.Commit();
        FAIL() << "duplicate key accepted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.Category(), ErrorCategory::Constraint);
        EXPECT_EQ(e.GdsCode(), 335544665L);  // isc_unique_key_violation
        EXPECT_EQ(e.SqlState(), "23000");
        EXPECT_EQ(e.Sql(), "insert into CLI (ID, NOME) values (1, 'doppione')");
    }
    Connection other(db.Params());
    EXPECT_EQ(Count(other), 1);
    // The total of 1 could hide a swap of rows; this shows that the valid insert of the failed
    // transaction is gone.
    EXPECT_EQ(Count(other, "ID = 2"), 0);
}

TEST(StatementTest, NamedParametersRepeatAndIgnoreQuotesAndComments) {
    auto db = TestDatabase::Embedded(kDdl);
    Transaction tr(db.Connection());
    // Names match whatever their case and with or without the colon: ID, Nome and :saldo fill :id,
    // :nome and :saldo. The text bound to Nome contains :NOME and quotes, which must pass as data
    // and not be parsed.
    tr.Execute("insert into CLI (ID, NOME, SALDO) values (:id, :nome, :saldo)",
               {{"ID", 7}, {"Nome", "Rossi :NOME 'x'"}, {":saldo", zel::Currency::FromRaw(15000)}});
    Statement st(tr, "select NOME, ':NOME' as LIT, \"ID\" /* :ID */ from CLI -- :SALDO\n"
                     "where ID = :ID and (:NOME is null or NOME = :NOME) and ID between :id and :ID");
    // Five placeholders give two names, in upper case and in order of first use. Those inside the
    // literal, the block comment and the line comment do not count, so SALDO is absent.
    EXPECT_EQ(st.ParamNames(), (std::vector<std::string>{"ID", "NOME"}));
    // The null makes ":NOME is null" true and switches the name filter off, so ID 7 alone decides.
    st.Set("id", 7).SetNull("nome");
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.GetString("lit"), ":NOME");
    EXPECT_EQ(st.GetString("NOME"), "Rossi :NOME 'x'");
    EXPECT_FALSE(st.Next());
    // Setting a parameter after the rows have run out makes the following Next execute the query
    // again, now with a name that matches nothing.
    st.Set("NOME", "altro");
    EXPECT_FALSE(st.Next());
    // Text goes into a number column; text longer than the column is refused by the engine.
    st.Set("ID", "7");
    EXPECT_FALSE(st.Next());
    // NOME allows 60 characters; 200 must raise a Data error and not be cut to fit.
    st.Set("NOME", std::string(200, 'z'));
    try {
        st.Next();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.Category(), ErrorCategory::Data);
    }

    EXPECT_THROW(st.Set("NOPE", 1), DbError);
    // A parameter never set is caught as a Usage error that names it, rather than being sent as
    // null and quietly finding no rows.
    Statement unset(tr, "select * from CLI where ID = :ID");
    try {
        unset.Execute();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.Category(), ErrorCategory::Usage);
        EXPECT_NE(std::string(e.what()).find(":ID"), std::string::npos);
    }
}

TEST(StatementTest, ParameterParserTable) {
    // Each case gives the text to parse, the SQL expected for the engine, and one name for each
    // question mark in order, repeats included. A question mark already in the text has an empty
    // name.
    struct Case {
        const char* in;
        const char* out;
        std::vector<std::string> names;
    };
    // Colons that are not parameters must survive: in quotes, including a doubled quote inside a
    // literal, in comments, in an array slice such as [1:2], and in the bodies of create procedure
    // and execute block, where they mark PSQL variables.
    const Case cases[] = {
        {"select :a, :A, :b_1$ from t", "select ?, ?, ? from t", {"A", "A", "B_1$"}},
        {"select ':a', \":b\" from t where x = :c", "select ':a', \":b\" from t where x = ?", {"C"}},
        {"select 'it''s :a' from t", "select 'it''s :a' from t", {}},
        {"select 1 -- :a\n, /* :b */ :c from t", "select 1 -- :a\n, /* :b */ ? from t", {"C"}},
        {"select x[1:2], ? from t", "select x[1:2], ? from t", {""}},
        {"  /* c */ create procedure P as declare x int; begin x = :x; end",
         "  /* c */ create procedure P as declare x int; begin x = :x; end", {}},
        {"execute block (p int = ?) as begin :p = 1; end", "execute block (p int = ?) as begin :p = 1; end", {""}},
    };
    for (const auto& c : cases) {
        auto parsed = zel::db::internal::ParseNamedParams(c.in);
        EXPECT_EQ(parsed.sql, c.out);
        EXPECT_EQ(parsed.positions, c.names) << c.in;
    }
}

TEST(StatementTest, ProcedureOutputsReturningAndRowsAffected) {
    auto db = TestDatabase::Embedded(kDdl);
    Transaction tr(db.Connection());
    Statement proc(tr, "execute procedure SOMMA(:A, :B)");
    proc.Bind({{"A", 2}, {"B", 40}});
    // The outputs of execute procedure are not a result set: they are read straight after Execute,
    // with no call to Next.
    EXPECT_FALSE(proc.HasResultSet());
    proc.Execute();
    EXPECT_EQ(proc.GetInt("TOTALE"), 42);
    EXPECT_EQ(proc.GetString("testo"), "tot: 42");

    Statement sel(tr, "select TOTALE from SOMMA(:A, :A)");
    // One Set fills both places where :A stands, so the sum is 5 + 5 = 10.
    sel.Set("A", 5);
    ASSERT_TRUE(sel.Next());
    EXPECT_EQ(sel.GetInt(0), 10);

    Statement ins(tr, "insert into CLI (ID, NOME) values (next value for GEN_CLI, :N) returning ID");
    for (const char* n : {"a", "b", "c"}) {
        ins.Set("N", n);
        ins.Execute();
        EXPECT_EQ(ins.RowsAffected(), 1u);
    }
    // A new generator starts at 0, so the three inserts get 1, 2 and 3, and the getter returns the
    // value of the last execution.
    EXPECT_EQ(ins.GetInt64("ID"), 3);
    // IDs 2 and 3 meet the condition, hence two rows.
    EXPECT_EQ(tr.Execute("update CLI set SALDO = 1 where ID >= :X", {{"X", 2}}), 2u);
}

TEST(ErrorTest, ErrorsCarryCodeCategoryAndSql) {
    auto db = TestDatabase::Embedded(kDdl);
    Transaction tr(db.Connection());
    struct Case {
        const char* sql;
        ErrorCategory category;
    };
    const Case cases[] = {
        {"select * from NESSUNA", ErrorCategory::Syntax},
        {"selec 1 from rdb$database", ErrorCategory::Syntax},
        {"insert into CLI (ID) values (1)", ErrorCategory::Constraint},  // NOME is NOT NULL
        {"select 1/0 from rdb$database", ErrorCategory::Data},
        {"select cast('abc' as integer) from rdb$database", ErrorCategory::Data},
    };
    for (const auto& c : cases) {
        try {
            // A bad statement may be refused when it is prepared, and a bad value not until it
            // runs, so construction and Next share one try block.
            Statement st(tr, c.sql);
            st.Next();
            ADD_FAILURE() << c.sql;
        } catch (const DbError& e) {
            EXPECT_EQ(e.Category(), c.category) << c.sql << ": " << e.what();
            EXPECT_EQ(e.Sql(), c.sql);
            EXPECT_NE(e.GdsCode(), 0);
            EXPECT_NE(e.SqlCode(), 0);
            EXPECT_FALSE(e.Message().empty());
        }
    }
    EXPECT_TRUE(tr.IsActive());  // a failed statement does not end the transaction

    zel::db::ConnectionParams missing;
    // The directory exists but the file does not: opening must fail and not create a database.
    missing.database = db.Dir().File("missing.fdb");
    try {
        Connection c(missing);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_EQ(e.Category(), ErrorCategory::Connection) << e.what();
    }
    Statement st(tr, "select ID from CLI");
    // The statement has not been run, so there is no row to read; the getter must throw rather
    // than return a default.
    EXPECT_THROW(st.GetInt(0), DbError);  // no current row
    EXPECT_THROW(st.FieldIndex("NOPE"), DbError);
}

// What comes before the colon decides: a host, with or without a port after a slash, means a
// server, while a single letter as in C: is a drive and stays local. A name without a colon is
// local too.
TEST(ConnectionTest, DatabaseStringsChooseTheRole) {
    using zel::db::IsServerDatabase;
    EXPECT_FALSE(IsServerDatabase("/var/lib/az.fdb"));
    EXPECT_FALSE(IsServerDatabase("./az.fdb"));
    EXPECT_FALSE(IsServerDatabase("az.fdb"));
    EXPECT_FALSE(IsServerDatabase("C:\\dati\\az.fdb"));
    EXPECT_TRUE(IsServerDatabase("server:/var/lib/az.fdb"));
    EXPECT_TRUE(IsServerDatabase("server/3051:az"));
    EXPECT_TRUE(IsServerDatabase("127.0.0.1/3050:/tmp/x.fdb"));
}

TEST(ConnectionTest, ObjectsOutlivingTheirOwnersFailCleanly) {
    auto db = TestDatabase::Embedded(kDdl);
    // Both optionals are declared outside the block so that they outlive the connection and the
    // transaction they are built on.
    std::optional<Statement> st;
    std::optional<Transaction> open;
    {
        Connection c(db.Params());
        Transaction tr(c);
        st.emplace(tr, "select ID from CLI where ID = :ID");
        st->Set("ID", 1);
        tr.Commit();
        EXPECT_THROW(st->Next(), DbError);  // its transaction has ended
        EXPECT_THROW(tr.Commit(), DbError);
        open.emplace(c);
        EXPECT_THROW(c.Close(), DbError);   // a transaction is still active
    }
    // The connection object is gone, but the open transaction must keep the attachment usable
    // until it ends.
    EXPECT_NO_THROW(open->Execute("insert into CLI (ID, NOME) values (9, 'x')"));
    // The rollback goes through that same attachment, which is why the final count finds no row 9.
    open->Rollback();
    open.reset();
    st.reset();
    EXPECT_EQ(Count(db.Connection()), 0);
}

TEST(ConnectionTest, CountsAttachments) {
    auto db = TestDatabase::Embedded();
    EXPECT_EQ(db.Connection().AttachmentCount(), 1);
    Connection second(db.Params());
    // Attachments are counted per database and not per process: the second one comes from this
    // same program and still counts.
    EXPECT_EQ(db.Connection().AttachmentCount(), 2);
}

}  // namespace
