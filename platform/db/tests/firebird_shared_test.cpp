// The embedded engine shares a database with the other local processes that work
// on it (the program, the shop sync, the tools they start) while this one holds it.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/db/Statement.h"
#include "platform/os/Process.h"
#include "testing/TestDatabase.h"

namespace {

using zel::db::Statement;
using zel::db::Transaction;
using zel::testing::TestDatabase;

int Righe(zel::db::Connection& c) {
    Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    Statement st(tr, "select count(*) from T");
    st.Next();
    return st.GetInt(0);
}

TEST(EmbeddedCondiviso, AnotherProcessReadsAndWritesTheDatabaseThisProcessHolds) {
    auto db = TestDatabase::Embedded("create table T (N integer);");
    {
        Transaction tr(db.Connection());
        tr.Execute("insert into T values (1)");
        tr.Commit();
    }
    ASSERT_TRUE(db.Connection().IsOpen());
    zel::os::RunOptions o;
    o.input = "insert into T values (2);\ncommit;\nselect count(*) as QUANTE from T;\n";
    o.timeout = std::chrono::seconds(60);
    const zel::os::RunResult r = zel::os::Run({"isql-fb", "-q", "-user", "SYSDBA", db.Path()}, o);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.stderrText, "");
    EXPECT_NE(r.stdoutText.find("2"), std::string::npos) << r.stdoutText;
    // Its row is seen here on the attachment held all along.
    EXPECT_EQ(Righe(db.Connection()), 2);
}

}  // namespace
