/*
 * Checks the balance sheet layout script and ControllaBil, the routine that restores table BIL.
 * The script loads BIL and its descriptions in BIL_DES, and queries compare the result with known
 * counts and texts. ControllaBil is then run on a full, an incomplete and an empty table, its
 * return value telling whether it rebuilt. The last case makes a rebuild fail halfway and expects
 * the earlier rows back.
 */
#include <gtest/gtest.h>

#include "app/admin/U_AggBIL.h"
#include "platform/db/SqlScript.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/TestDatabase.h"

namespace zelvora {
namespace {

using zel::db::Statement;
using zel::db::Transaction;

class BilTest : public zel::testing::DatabaseTest {
protected:
    // Neither table has a key or unique constraint, so the schema would accept a repeated line;
    // the tests have to look for duplicates themselves.
    std::string Ddl() const override {
        return "CREATE DOMAIN CONTATORE AS INTEGER;\n"
               "CREATE DOMAIN CP AS SMALLINT DEFAULT 0;\n"
               "CREATE DOMAIN EURO2 AS NUMERIC(18,2) DEFAULT 0;\n"
               "CREATE DOMAIN LOGIC AS SMALLINT DEFAULT 0;\n"
               "CREATE TABLE BIL (ID_BIL CONTATORE, CONTO VARCHAR(3), DESCR2 VARCHAR(7), CODICE VARCHAR(10), CP CP,"
               " SALDO EURO2, SALDOP EURO2, STYLE CHAR(1), INDENT SMALLINT, PARZ LOGIC, GRUPPO INTEGER, GRUPPO2 INTEGER,"
               " DETTAGLIO LOGIC, ORDINAMENTO INTEGER);\n"
               "CREATE TABLE BIL_DES (DESCR VARCHAR(100), ORDINAMENTO CONTATORE, ID_LING CONTATORE, CP CP);\n";
    }
    void CaricaLayout() { zel::db::RunSqlScript(Db(), BilLayoutSql()); }
    // Returns the first column of the first row as text. No row and a NULL both give "<null>", so
    // a joined expression also fails its check when one of its fields is NULL.
    std::string Uno(const std::string& sql) {
        Transaction tr(Db());
        Statement st(tr, sql);
        std::string v = st.Next() && !st.IsNull(0) ? st.GetString(0) : "<null>";
        st.CloseCursor();
        tr.Commit();
        return v;
    }
    // Commits at once, so the change is already in place when ControllaBil or Uno looks at the
    // table.
    void Esegui(const std::string& sql) {
        Transaction tr(Db());
        tr.Execute(sql);
        tr.Commit();
    }
};

TEST_F(BilTest, LayoutScriptLoadsEveryLineWithItsDescriptions) {
    CaricaLayout();
    EXPECT_EQ(Uno("SELECT COUNT(*) FROM BIL"), "198");
    // The total fits 199 Italian texts (198 lines plus heading 299) and 196 English ones, three
    // fewer because 124 to 126 have none.
    EXPECT_EQ(Uno("SELECT COUNT(*) FROM BIL_DES"), "395");
    // Equal to the row count, so no ORDINAMENTO is repeated or NULL.
    EXPECT_EQ(Uno("SELECT COUNT(DISTINCT ORDINAMENTO) FROM BIL"), "198");
    // every line exactly one Italian description; 299 is a heading without a line
    EXPECT_EQ(Uno("SELECT COUNT(*) FROM BIL B WHERE (SELECT COUNT(*) FROM BIL_DES D"
                  " WHERE D.ORDINAMENTO = B.ORDINAMENTO AND D.ID_LING = 0) <> 1"), "0");
    EXPECT_EQ(Uno("SELECT DESCR FROM BIL_DES WHERE ORDINAMENTO = 299 AND ID_LING = 0"), "CONTO ECONOMICO");
    EXPECT_EQ(Uno("SELECT COUNT(*) FROM BIL WHERE ORDINAMENTO = 299"), "0");
    // nine lines cannot be reclassification targets
    EXPECT_EQ(Uno("SELECT LIST(ORDINAMENTO, ',') FROM (SELECT ORDINAMENTO FROM BIL WHERE ID_BIL = -1 ORDER BY ORDINAMENTO)"),
              "20,24,36,61,66,70,85,86,125");
    // the fixed-asset sub-accounts' reclassifications
    EXPECT_EQ(Uno("SELECT D.DESCR FROM BIL B JOIN BIL_DES D ON D.ORDINAMENTO = B.ORDINAMENTO AND D.ID_LING = 0 WHERE B.ID_BIL = 10"),
              "Concessioni, licenze, marchi e diritti simili");
    EXPECT_EQ(Uno("SELECT B.CODICE FROM BIL B WHERE B.ID_BIL = 13"), "B.I.7");
    // English: absent for 124 to 126, quoted texts as given
    EXPECT_EQ(Uno("SELECT COUNT(*) FROM BIL_DES WHERE ID_LING = 1 AND ORDINAMENTO IN (124, 125, 126)"), "0");
    EXPECT_EQ(Uno("SELECT DESCR FROM BIL_DES WHERE ID_LING = 1 AND ORDINAMENTO = 1"), "Share capital issued and not yet paid");
    EXPECT_EQ(Uno("SELECT DESCR FROM BIL_DES WHERE ID_LING = 1 AND ORDINAMENTO = 300"), "VALUE OF PRODUCTION");
    EXPECT_EQ(Uno("SELECT DESCR FROM BIL_DES WHERE ID_LING = 1 AND ORDINAMENTO = 415"), "NET PROFIT/(LOSS) FOR THE PERIOD");
    EXPECT_EQ(Uno("SELECT DESCR FROM BIL_DES WHERE ID_LING = 1 AND ORDINAMENTO = 69"), "-");
    // a split receivable: the part due within the year first, same label
    EXPECT_EQ(Uno("SELECT LIST(CODICE || DESCR2, ' ') FROM (SELECT CODICE, DESCR2 FROM BIL WHERE ORDINAMENTO IN (45, 46) ORDER BY ORDINAMENTO)"),
              "C.II.1-1) C.II.1+1)");
    // blanks and special rows kept as written
    EXPECT_EQ(Uno("SELECT '[' || STYLE || '][' || DESCR2 || '][' || CODICE || ']' FROM BIL WHERE ORDINAMENTO = 66"), "[ ][][]");
    // The fields are joined without separators, so the digits of GRUPPO and GRUPPO2 run together.
    EXPECT_EQ(Uno("SELECT STYLE || INDENT || PARZ || GRUPPO || GRUPPO2 || DETTAGLIO FROM BIL WHERE ORDINAMENTO = 126"), "G001321");
    EXPECT_EQ(Uno("SELECT DESCR2 FROM BIL WHERE ORDINAMENTO = 365"), "17-bis)");
    // The CP domain defaults to 0, so the -1 has to be written explicitly by the script.
    EXPECT_EQ(Uno("SELECT COUNT(*) FROM BIL WHERE CP <> -1 OR SALDO <> 0 OR SALDOP <> 0"), "0");
}

TEST_F(BilTest, FullTableIsLeftAloneWhateverItsContent) {
    CaricaLayout();
    Esegui("UPDATE BIL SET CONTO = 'X' WHERE ORDINAMENTO = 1");
    EXPECT_FALSE(ControllaBil(Db()));
    EXPECT_EQ(Uno("SELECT CONTO FROM BIL WHERE ORDINAMENTO = 1"), "X");
}

TEST_F(BilTest, MissingRowRebuildsTheWholeTableButNotTheDescriptions) {
    CaricaLayout();
    Esegui("UPDATE BIL SET CONTO = 'X', SALDO = 5 WHERE ORDINAMENTO = 1");
    Esegui("DELETE FROM BIL WHERE ORDINAMENTO = 415");
    Esegui("DELETE FROM BIL_DES WHERE ORDINAMENTO = 1");
    ASSERT_EQ(Uno("SELECT COUNT(*) FROM BIL"), "197");
    EXPECT_TRUE(ControllaBil(Db()));
    EXPECT_EQ(Uno("SELECT COUNT(*) FROM BIL"), "198");
    EXPECT_EQ(Uno("SELECT CONTO || ':' || SALDO FROM BIL WHERE ORDINAMENTO = 1"), "0:0.00");
    EXPECT_EQ(Uno("SELECT ID_BIL FROM BIL WHERE ORDINAMENTO = 415"), "211");
    EXPECT_EQ(Uno("SELECT COUNT(*) FROM BIL WHERE ID_BIL = -1"), "9");
    EXPECT_EQ(Uno("SELECT COUNT(*) FROM BIL_DES"), "393");
    // A rebuilt table counts as full, so a second call does nothing.
    EXPECT_FALSE(ControllaBil(Db()));
}

TEST_F(BilTest, EmptyTableIsFilledAndAFailedRebuildLeavesTheTableAsItWas) {
    EXPECT_TRUE(ControllaBil(Db()));
    EXPECT_EQ(Uno("SELECT COUNT(*) FROM BIL"), "198");

    Esegui("DELETE FROM BIL WHERE ORDINAMENTO = 1");
    zel::db::RunSqlScript(Db(),
                          "SET TERM ^;\n"
                          "CREATE EXCEPTION E_BIL 'rifiutata'^\n"
                          "CREATE TRIGGER BIL_RIFIUTA FOR BIL BEFORE INSERT AS BEGIN"
                          " IF (NEW.ORDINAMENTO = 415) THEN EXCEPTION E_BIL; END^\n"
                          "SET TERM ;^\n");
    EXPECT_THROW(ControllaBil(Db()), zel::db::DbError);
    EXPECT_EQ(Uno("SELECT COUNT(*) FROM BIL"), "197");
    EXPECT_EQ(Uno("SELECT COUNT(*) FROM BIL WHERE ORDINAMENTO = 1"), "0");
}

}  // namespace
}  // namespace zelvora
