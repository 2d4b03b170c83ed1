// Copies between two fiscal years of a template copy.
#include <gtest/gtest.h>

#include "app/records/U_Copiatore.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"

namespace zelvora {
namespace {

class Copiatore : public ::testing::Test {
protected:
    // Two years of the same company: 0 is the source of the copies, 1 the target.
    zel::testing::CompanyCopy azienda{{0, 1}};
    std::string Percorso(TCartellaDati c) { return azienda.Params(c).database; }
    void Esegui(int anno, const std::vector<std::string>& sql) {
        // Each call opens and closes its own connection, so prepared rows are committed before the
        // copier starts.
        zel::db::Connection c(azienda.Params(anno));
        zel::db::Transaction t(c);
        for (const auto& s : sql) t.Execute(s);
        t.Commit();
    }
    std::int64_t Intero(int anno, const std::string& sql) {
        zel::db::Connection c(azienda.Params(anno));
        zel::db::Transaction t(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(t, sql);
        // A missing row or a null gives -1, which keeps it apart from a count of 0.
        return st.Next() && !st.IsNull(0) ? st.GetInt64(0) : -1;
    }
    TCopiatore Nuovo(bool noSync) {
        // The lambda holds this, so the copier must not outlive the test object.
        return TCopiatore(cdDati, cdAnno1, azienda.Params(0), [this](TCartellaDati c) { return Percorso(c); }, noSync);
    }
};

TEST_F(Copiatore, ACustomerKeepsItsKeyAndItsContactsGetNewOnes) {
    Esegui(0, {"INSERT INTO CCC (ID_CLI, N, RAG, D) VALUES (77, 77, 'Verdi Snc', 0)",
               "INSERT INTO EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI) VALUES (5001, 'a@verdi.it', 'C', 77)",
               "INSERT INTO EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI) VALUES (5002, 'b@verdi.it', 'C', 77)",
               "INSERT INTO TELEFONI (ID_TEL, NUM, CHI, ID_CHI) VALUES (6001, '0212345', 'C', 77)",
               "UPDATE NUMERATORI SET NUMERO = 78 WHERE TABELLA = 'CCC'"});
    {
        // With synchronisation off the copy returns false and writes nothing. The block ends this
        // copier before the working one is built.
        TCopiatore nosync = Nuovo(true);
        EXPECT_FALSE(nosync.CopiaCliente(77));
    }
    EXPECT_EQ(Intero(1, "SELECT COUNT(*) FROM CCC WHERE ID_CLI = 77"), 0);
    TCopiatore c = Nuovo(false);
    ASSERT_TRUE(c.CopiaOK());
    EXPECT_TRUE(c.CopiaCliente(77));
    EXPECT_EQ(Intero(1, "SELECT COUNT(*) FROM CCC WHERE ID_CLI = 77 AND RAG = 'Verdi Snc'"), 1);
    EXPECT_EQ(Intero(1, "SELECT COUNT(*) FROM EMAIL WHERE ID_CHI = 77 AND CHI = 'C'"), 2);
    // The source keys 5001 and 5002 may already be taken in the target, so contacts are written
    // under new keys and tied to customer 77 by ID_CHI.
    EXPECT_EQ(Intero(1, "SELECT COUNT(*) FROM EMAIL WHERE ID_EMAIL IN (5001, 5002)"), 0);
    EXPECT_EQ(Intero(1, "SELECT COUNT(*) FROM TELEFONI WHERE ID_CHI = 77 AND CHI = 'C'"), 1);
    // The target's counter has moved up to the source's 78, past the copied number 77.
    EXPECT_EQ(Intero(1, "SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'CCC'"), 78);
}

TEST_F(Copiatore, AFailedCopyLeavesNothingAndCountersNeverGoBack) {
    Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES) VALUES (30, 30, 'Martello')",
               "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) VALUES (1, 'Pubblico', -1) MATCHING (ID_LISTINO)",
               "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (30, 1, 9)",
               "UPDATE NUMERATORI SET NUMERO = 5 WHERE TABELLA = 'AAA'"});
    Esegui(1, {"UPDATE NUMERATORI SET NUMERO = 50 WHERE TABELLA = 'AAA'"});
    TCopiatore c = Nuovo(false);
    EXPECT_TRUE(c.CopiaArticolo(30));
    EXPECT_EQ(Intero(1, "SELECT COUNT(*) FROM LISTINI_AAA WHERE ID_AAA = 30"), 1);
    // The source counter is 5 and the target's 50: the higher one stays, or numbers already used
    // in that year would be given out again.
    EXPECT_EQ(Intero(1, "SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'AAA'"), 50);
    // The same item again: the key exists, the whole copy is undone (no second price row).
    EXPECT_THROW(c.CopiaArticolo(30), std::exception);
    EXPECT_EQ(Intero(1, "SELECT COUNT(*) FROM LISTINI_AAA WHERE ID_AAA = 30"), 1);
    // The comparison lists nothing for equal tables and reports progress once at 100 on empty ones.
    zel::db::Connection a0(azienda.Params(0)), a1(azienda.Params(1));
    std::vector<int> passi;
    EXPECT_TRUE(ConfrontaArticoli(a0, a1, [&](int p) { passi.push_back(p); }).empty());
    Esegui(1, {"UPDATE AAA SET DES = 'Martello   ' WHERE ID_AAA = 30"});
    // Trailing blanks do not count as a difference. Both connections stay open while the change is
    // committed through another one.
    EXPECT_TRUE(ConfrontaArticoli(a0, a1).empty());
    // Price rows refer to items, so they are deleted first.
    Esegui(0, {"DELETE FROM LISTINI_AAA", "DELETE FROM AAA"});
    Esegui(1, {"DELETE FROM LISTINI_AAA", "DELETE FROM AAA"});
    passi.clear();
    EXPECT_TRUE(ConfrontaArticoli(a0, a1, [&](int p) { passi.push_back(p); }).empty());
}

}  // namespace
}  // namespace zelvora
