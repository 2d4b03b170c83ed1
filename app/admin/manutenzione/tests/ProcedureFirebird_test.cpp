// The script runner on a company database copied from the template.
#include <gtest/gtest.h>

#include "app/admin/manutenzione/U_ProcedureFirebird.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/Installazione.h"

namespace zelvora {
namespace {

using zelvora::test::Installazione;

// Expects a query whose first column is a count. It opens a connection of its own, so it sees only
// what the script runner committed, not what is pending in the runner's transaction.
bool Esiste(const zel::db::ConnectionParams& p, const std::string& sql) {
    zel::db::Connection c(p);
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement st(tr, sql);
    return st.Next() && st.GetInt64(0) > 0;
}

TEST(FileScriptTest, OnlyTheRunnersExtensionsInAnyCase) {
    for (const char* f : {"a.zelSQL", "a.zelSql", "b.ZELSP", "/x/y.zelsp"}) EXPECT_TRUE(FileScript(f)) << f;
    // The extension must be the last one and needs its dot: `zelSQL` alone is a bare file name,
    // and `a.zelSQL.bak` ends in another extension.
    for (const char* f : {"a.txt", "a.sql", "zelSQL", "a.zelSQL.bak"}) EXPECT_FALSE(FileScript(f)) << f;
}

TEST(EseguiScriptTest, ThirdStatementFailsNothingOfTheFirstTwoIsLeft) {
    Installazione ins;
    zel::db::Connection c(ins.Params(1));
    std::vector<std::string> righe;
    int aggiornamenti = 0;
    const bool ok = EseguiScript(c,
                                 "insert into APP (ID, VARIE) values (99101, 'uno');\n"
                                 "update APP set VARIE = 'due' where ID = 99101;\n"
                                 "insert into TABELLA_CHE_NON_ESISTE (X)\n  values (1);\n"
                                 "insert into APP (ID, VARIE) values (99102, 'quattro');\n",
                                 righe, [&](const std::vector<std::string>&) { ++aggiornamenti; });
    EXPECT_FALSE(ok);
    // Guards the fixed positions read below, up to index 11.
    ASSERT_GE(righe.size(), 12u);
    EXPECT_EQ(righe[0], "---------------------- INIZIO SCRIPT ---------------");
    // The start and end lines are single slots rewritten for each statement, not one pair per
    // statement. Statement 3 was started but only 2 finished, hence the differing numbers.
    EXPECT_EQ(righe[1], "---------------------- inizio comando 3 ---------------");
    EXPECT_EQ(righe[2], "---------------------- fine comando 2 ---------------");
    // Seven lines describe the failed statement. "Line: 3" is where it begins in the script, after
    // two statements of one line each, and its own line break is kept in the text.
    const std::vector<std::string> blocco(righe.begin() + 3, righe.begin() + 10);
    EXPECT_EQ(blocco, (std::vector<std::string>{"----------------------ScriptExecuteError---------------", "StatementNo: 3",
                                                "Line: 3", "Statement:", "insert into TABELLA_CHE_NON_ESISTE (X)",
                                                "  values (1)", ""}));
    EXPECT_EQ(righe[10], "SQLCode: -204");
    EXPECT_EQ(righe[11].rfind("Msg: ", 0), 0u);
    EXPECT_NE(righe[11].find("TABELLA_CHE_NON_ESISTE"), std::string::npos);
    EXPECT_EQ(righe.back(), "---------------------- FINE SCRIPT ---------------");
    EXPECT_GT(aggiornamenti, 5);
    c.Close();
    // Row 99101 was inserted and updated before the failure, 99102 comes after it; a count of zero
    // covers both the rollback and the stop.
    EXPECT_FALSE(Esiste(ins.Params(1), "select count(*) from APP where ID in (99101, 99102)"));
}

TEST(EseguiScriptTest, ProceduresBetweenSetTermAreCommittedTogether) {
    Installazione ins;
    zel::db::Connection c(ins.Params(1));
    std::vector<std::string> righe;
    EXPECT_TRUE(EseguiScript(c,
                             "SET TERM ^ ;\n"
                             "create or alter procedure P_PROVA_SCRIPT returns (X integer) as\n"
                             "begin\n  X = 1;\n  suspend;\nend^\n"
                             "SET TERM ; ^\n"
                             "insert into APP (ID, VARIE) values (99103, 'tre');\n",
                             righe));
    // The SET TERM lines are not counted, so the procedure and the insert are commands 1 and 2.
    // The semicolons inside the body do not split it, because the terminator is `^` by then.
    EXPECT_EQ(righe[1], "---------------------- inizio comando 2 ---------------");
    EXPECT_EQ(righe[2], "---------------------- fine comando 2 ---------------");
    // Opening line, the two rewritten slots and closing line: a successful run leaves four lines
    // however many statements it has.
    EXPECT_EQ(righe.size(), 4u);
    c.Close();
    EXPECT_TRUE(Esiste(ins.Params(1), "select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = 'P_PROVA_SCRIPT'"));
    EXPECT_TRUE(Esiste(ins.Params(1), "select count(*) from APP where ID = 99103"));
}

// Support's usual script: a column added, committed, then filled. The COMMIT ends
// the transaction (the update sees the new column), and a later failure keeps
// what was committed before it. The script works on a table of its own.
TEST(EseguiScriptTest, CommitLinesEndTheTransaction) {
    Installazione ins;
    zel::db::Connection c(ins.Params(1));
    {
        // The table must be committed before the script runs, as the ALTER needs to find it
        // already there.
        zel::db::Transaction tr(c);
        tr.Execute("CREATE TABLE PROVA_SCRIPT (ID INTEGER, NOME VARCHAR(10))");
        tr.Commit();
    }
    std::vector<std::string> righe;
    EXPECT_TRUE(EseguiScript(c,
                             "ALTER TABLE PROVA_SCRIPT ADD ESITO VARCHAR(10);\n"
                             "COMMIT;\n"
                             "insert into PROVA_SCRIPT (ID, NOME, ESITO) values (4, 'cinque', 'x');\n"
                             "UPDATE PROVA_SCRIPT SET ESITO = 'fatto' WHERE ID = 4;\n",
                             righe));
    EXPECT_EQ(righe.size(), 4u) << righe.back();
    // Unlike SET TERM, a COMMIT counts as a command: alter, commit, insert and update make four.
    EXPECT_EQ(righe[2], "---------------------- fine comando 4 ---------------");

    // The commit is written as `commit work` in lower case this time. Row 5 stands before it and
    // row 6 after it, so the failing last statement may undo only row 6.
    EXPECT_FALSE(EseguiScript(c,
                              "insert into PROVA_SCRIPT (ID, NOME) values (5, 'sei');\n"
                              "commit work;\n"
                              "insert into PROVA_SCRIPT (ID, NOME) values (6, 'sette');\n"
                              "insert into TABELLA_CHE_NON_ESISTE (X) values (1);\n",
                              righe));
    c.Close();
    // This row comes from the first script; finding it filled also shows that the second script's
    // failure did not reach back to it.
    EXPECT_TRUE(Esiste(ins.Params(1), "select count(*) from PROVA_SCRIPT where ID = 4 and ESITO = 'fatto'"));
    EXPECT_TRUE(Esiste(ins.Params(1), "select count(*) from PROVA_SCRIPT where ID = 5"));
    EXPECT_FALSE(Esiste(ins.Params(1), "select count(*) from PROVA_SCRIPT where ID = 6"));
}

}  // namespace
}  // namespace zelvora
