/*
 * Exercises the database helpers for counters, purchase prices, the category filter, account
 * lookup and year connections against a real company schema. Tests insert rows with Esegui, run a
 * helper inside a transaction of their own, commit, and then check the tables through Int and
 * Soldi. Those two open a separate transaction for every query, so the commit has to come before
 * them. Warnings raised by the helpers gather in one vector on the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "SchemaAzienda.h"
#include "app/core/U_FunzioniDatabase.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

using namespace zelvora;
using zel::Currency;
using zelvora::test::SchemaAziendaTest;

namespace {

// Amounts are parsed from text so that expected values such as 13.2 do not pass through binary
// floating point.
Currency Cur(const char* s) { return Currency::Parse(s); }

class FunzioniDbTest : public SchemaAziendaTest {
protected:
    // Returns -999 both for no row and for NULL, a value that no test expects, so either case
    // shows up as a failed comparison.
    std::int64_t Int(const std::string& sql) {
        zel::db::Transaction tr(Db());
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetInt64(0) : -999;
    }
    Currency Soldi(const std::string& sql) {
        zel::db::Transaction tr(Db());
        zel::db::Statement st(tr, sql);
        // A missing row is recorded as a failure but does not stop the helper, which still goes on
        // to read the column.
        EXPECT_TRUE(st.Next());
        return st.GetCurrency(0);
    }
    std::vector<std::string> avvisi;
    CAvviso Avviso() {
        // The callback captures the fixture, so it must not be kept beyond the test that asked for
        // it.
        return [this](const std::string& t) { avvisi.push_back(t); };
    }
};

}  // namespace

TEST_F(FunzioniDbTest, NumeratoriLeggiProssimoRipristina) {
    Esegui("INSERT INTO NUMERATORI (ID_NUMERATORE, TABELLA, NUMERO) VALUES (1, 'ORDINI', 42)");
    zel::db::Transaction tr(Db());
    EXPECT_EQ(LeggiNumeratore(tr, "ordini"), 42);
    // The counter stores the next number to hand out: 42 is returned and 43 is stored. Table names
    // match whatever their case.
    EXPECT_EQ(ProssimoNumeratore(tr, "Ordini"), 42);
    EXPECT_EQ(LeggiNumeratore(tr, "ORDINI"), 43);
    // A table without a counter: 0 and nothing stored.
    EXPECT_EQ(ProssimoNumeratore(tr, "NESSUNA"), 0);
    EXPECT_EQ(LeggiNumeratore(tr, "NESSUNA"), 0);
    // 43 stands at 42 + 1: given back. At 43 for 41: left alone.
    EXPECT_TRUE(RipristinaNumeratore(tr, 42, "ORDINI"));
    EXPECT_EQ(LeggiNumeratore(tr, "ORDINI"), 42);
    // The counter is back at 42, which is 41 + 1, so 41 can be given back too.
    EXPECT_TRUE(RipristinaNumeratore(tr, 41, "ORDINI"));
    EXPECT_EQ(LeggiNumeratore(tr, "ORDINI"), 41);
    tr.Execute("UPDATE NUMERATORI SET NUMERO = 43 WHERE TABELLA = 'ORDINI'");
    // At 43 the number 42 has gone out as well; stepping back to 41 would hand out 42 a second
    // time.
    EXPECT_FALSE(RipristinaNumeratore(tr, 41, "ORDINI"));
    EXPECT_EQ(LeggiNumeratore(tr, "ORDINI"), 43);
}

TEST_F(FunzioniDbTest, DueConnessioniNonRicevonoMaiLoStessoNumero) {
    Esegui("INSERT INTO NUMERATORI (ID_NUMERATORE, TABELLA, NUMERO) VALUES (1, 'DDT', 1)");
    constexpr int PerConnessione = 40;
    std::vector<int> numeri[2];
    std::exception_ptr errori[2];
    // Each thread opens its own connection and writes only to its own slot of numeri and errori,
    // so no lock is needed. An exception leaving a thread function would end the process, so it is
    // kept here and thrown again after both joins.
    auto lavora = [&](int k) {
        try {
            zel::db::Connection c(Params());
            for (int i = 0; i < PerConnessione; ++i) {
                // One transaction for each number makes the two connections compete on every step
                // instead of once for the whole run.
                zel::db::Transaction tr(c);
                numeri[k].push_back(ProssimoNumeratore(tr, "DDT"));
                tr.Commit();
            }
        } catch (...) {
            errori[k] = std::current_exception();
        }
    };
    std::thread a(lavora, 0), b(lavora, 1);
    a.join();
    b.join();
    for (auto& e : errori)
        if (e)
            std::rethrow_exception(e);
    std::set<int> tutti(numeri[0].begin(), numeri[0].end());
    tutti.insert(numeri[1].begin(), numeri[1].end());
    // 80 different numbers with a lowest of 1 and a highest of 80 leave room for neither
    // duplicates nor gaps. The counter then stands at 81.
    EXPECT_EQ(tutti.size(), 2u * PerConnessione);
    EXPECT_EQ(*tutti.begin(), 1);
    EXPECT_EQ(*tutti.rbegin(), 2 * PerConnessione);
    EXPECT_EQ(Int("SELECT NUMERO FROM NUMERATORI WHERE TABELLA = 'DDT'"), 2 * PerConnessione + 1);
}

TEST_F(FunzioniDbTest, PrezzoAcquistoConRicaricoSulCosto) {
    Esegui(
        "INSERT INTO AAA (ID_AAA, RICARICO, ACQ) VALUES (1, 0, 10);"
        "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 1, 1, 12.5);"
        "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (2, 2, 1, 11);");
    zel::db::Transaction tr(Db());
    // With RICARICO 0 the list prices follow the purchase price. It goes from 10 to 12, so 12.5
    // becomes 12.5 / 10 * 12 = 15 and 11 becomes 13.2.
    const auto esito = AggiornaPrezzoAcquisto(tr, 1, 0, Cur("12"), Currency{}, zel::EncodeDate(2024, 5, 2), Avviso());
    // Without this commit the queries below, each in a transaction of its own, would not see the
    // new prices.
    tr.Commit();
    EXPECT_EQ(esito.Acquisto, Cur("12"));
    EXPECT_EQ(Soldi("SELECT ACQ FROM AAA WHERE ID_AAA = 1"), Cur("12"));
    EXPECT_EQ(Soldi("SELECT LISTINO FROM LISTINI_AAA WHERE ID_LAAA = 1"), Cur("15"));
    EXPECT_EQ(Soldi("SELECT LISTINO FROM LISTINI_AAA WHERE ID_LAAA = 2"), Cur("13.2"));
    // No supplier: no supplier price.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM AAA_FOR"), 0);
    EXPECT_TRUE(avvisi.empty());
}

TEST_F(FunzioniDbTest, PrezzoAcquistoConRapportiAlPrimoListinoEFornitore) {
    Esegui(
        "INSERT INTO AAA (ID_AAA, RICARICO, ACQ) VALUES (1, 1, 8);"
        "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 1, 1, 10);"
        "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (2, 2, 1, 9);");
    zel::db::Transaction tr(Db());
    // With RICARICO 1 the new price is that of the first list and the rest keeps its ratio to it:
    // purchase 8 / 10 * 20 = 16, second list 9 / 10 * 20 = 18. The repeated call starts from 16,
    // 20 and 18 and so changes no price.
    AggiornaPrezzoAcquisto(tr, 1, 3, Currency{}, Cur("20"), zel::EncodeDate(2024, 5, 2), Avviso());
    // A second receipt from the same supplier updates its row instead of adding one.
    AggiornaPrezzoAcquisto(tr, 1, 3, Currency{}, Cur("20"), zel::EncodeDate(2024, 6, 3), Avviso());
    tr.Commit();
    EXPECT_EQ(Soldi("SELECT ACQ FROM AAA WHERE ID_AAA = 1"), Cur("16"));
    EXPECT_EQ(Soldi("SELECT LISTINO FROM LISTINI_AAA WHERE ID_LAAA = 1"), Cur("20"));
    EXPECT_EQ(Soldi("SELECT LISTINO FROM LISTINI_AAA WHERE ID_LAAA = 2"), Cur("18"));
    EXPECT_EQ(Int("SELECT COUNT(*) FROM AAA_FOR WHERE ID_AAA = 1 AND ID_FOR = 3"), 1);
    EXPECT_EQ(Soldi("SELECT ACQ FROM AAA_FOR WHERE ID_AAA = 1"), Cur("16"));
    // The single supplier row carries the date of the second call, in June.
    EXPECT_EQ(Int("SELECT EXTRACT(MONTH FROM DATACQ) FROM AAA_FOR WHERE ID_AAA = 1"), 6);
}

TEST_F(FunzioniDbTest, PrezzoPrecedenteAZeroSaltaIRapportiELoSegnala) {
    Esegui(
        "INSERT INTO AAA (ID_AAA, RICARICO, ACQ) VALUES (1, 0, 0);"
        "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 1, 1, 12.5);"
        "INSERT INTO AAA (ID_AAA, RICARICO, ACQ) VALUES (2, 1, 8);"
        "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (2, 1, 2, 0);"
        "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (3, 2, 2, 9);");
    zel::db::Transaction tr(Db());
    // Article 1 had a purchase price of 0, so there is no ratio from which to move its list price.
    const auto a = AggiornaPrezzoAcquisto(tr, 1, 0, Cur("12"), Currency{}, zel::EncodeDate(2024, 5, 2), Avviso());
    EXPECT_EQ(a.ListiniSaltati, std::vector<int>{1});
    const auto b = AggiornaPrezzoAcquisto(tr, 2, 0, Currency{}, Cur("20"), zel::EncodeDate(2024, 5, 2), Avviso());
    // The entries are ID_LAAA row keys, not list numbers: row 3 belongs to list 2.
    EXPECT_EQ(b.ListiniSaltati, std::vector<int>{3});
    tr.Commit();
    // The purchase price is stored, the list price that had no base is left alone.
    EXPECT_EQ(Soldi("SELECT ACQ FROM AAA WHERE ID_AAA = 1"), Cur("12"));
    EXPECT_EQ(Soldi("SELECT LISTINO FROM LISTINI_AAA WHERE ID_LAAA = 1"), Cur("12.5"));
    // No first list price: the purchase price is not turned into 0, the other lists stay.
    EXPECT_EQ(Soldi("SELECT ACQ FROM AAA WHERE ID_AAA = 2"), Cur("8"));
    EXPECT_EQ(Soldi("SELECT LISTINO FROM LISTINI_AAA WHERE ID_LAAA = 2"), Cur("20"));
    EXPECT_EQ(Soldi("SELECT LISTINO FROM LISTINI_AAA WHERE ID_LAAA = 3"), Cur("9"));
    // Counts the warnings of both calls, since nothing empties the vector between them.
    EXPECT_EQ(avvisi.size(), 3u);
}

TEST_F(FunzioniDbTest, FiltroCategorieAntenatiECicli) {
    // 1 <- 2 <- 3 <- 4 (three levels under the top); 5 names a missing parent;
    // 6 and 7 point at each other; 8 has parent 0.
    Esegui(
        "INSERT INTO CAT (ID_CAT, PADRE) VALUES (1, -1);"
        "INSERT INTO CAT (ID_CAT, PADRE) VALUES (2, 1);"
        "INSERT INTO CAT (ID_CAT, PADRE) VALUES (3, 2);"
        "INSERT INTO CAT (ID_CAT, PADRE) VALUES (4, 3);"
        "INSERT INTO CAT (ID_CAT, PADRE) VALUES (5, 99);"
        "INSERT INTO CAT (ID_CAT, PADRE) VALUES (6, 7);"
        "INSERT INTO CAT (ID_CAT, PADRE) VALUES (7, 6);"
        "INSERT INTO CAT (ID_CAT, PADRE) VALUES (8, 0);"
        "INSERT INTO FILTRO_CAT (FCAT, ID_CAT) VALUES (42, 42);");
    zel::db::Transaction tr(Db());
    // Rebuilds FILTRO_CAT as pairs in which FCAT is the category itself or one of its ancestors.
    // Category 4 gets the rows 4, 3, 2 and 1, so a filter on 1 finds the whole branch.
    const auto esito = RicostruisciFiltroCategorie(tr, Avviso());
    tr.Commit();
    EXPECT_EQ(Int("SELECT COUNT(*) FROM FILTRO_CAT WHERE ID_CAT = 4"), 4);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM FILTRO_CAT WHERE ID_CAT = 4 AND FCAT IN (1, 2, 3, 4)"), 4);
    EXPECT_EQ(Int("SELECT COUNT(*) FROM FILTRO_CAT WHERE FCAT = 1"), 4);
    // The row for category 42, which is not in CAT, shows that old contents are cleared before the
    // rebuild.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM FILTRO_CAT WHERE FCAT = 42"), 0);
    // A parent that does not exist and a parent of 0 are both rewritten in CAT as -1, the value
    // that marks a top category.
    EXPECT_EQ(Int("SELECT PADRE FROM CAT WHERE ID_CAT = 5"), -1);
    EXPECT_EQ(Int("SELECT PADRE FROM CAT WHERE ID_CAT = 8"), -1);
    // The climb from 6 reaches 7 and stops when it would come back to 6, which leaves two rows.
    // Both members of the loop are reported as interrupted.
    EXPECT_EQ(Int("SELECT COUNT(*) FROM FILTRO_CAT WHERE ID_CAT = 6"), 2);
    EXPECT_EQ(esito.CategorieInterrotte, (std::vector<int>{6, 7}));
    EXPECT_EQ(avvisi.size(), 2u);
}

TEST_F(FunzioniDbTest, SegnaFatturaEContoPdc) {
    zel::db::Transaction tr(Db());
    EXPECT_TRUE(EsisteContoPdcIt(tr, "910000"));  // the template's "Merci c/acquisti"
    // Differs from the existing account only in its last digit, so a match on the leading digits
    // would be caught here.
    EXPECT_FALSE(EsisteContoPdcIt(tr, "910009"));
}

TEST_F(FunzioniDbTest, ConnettiAnnoMancanteRestituisceFalsoConAvviso) {
    std::vector<std::string> messaggi;
    CMessaggio msg = [&](const std::string& t, const std::string& s) { messaggi.push_back(t + "|" + s); };
    zel::db::Connection anno;
    // The file for year 3 is never created. The fourth argument decides whether the failure is
    // shown: with false, below, the result is the same but no message is added.
    EXPECT_FALSE(ConnettiAnno(anno, Params(), FileDb(3), true, msg));
    EXPECT_FALSE(anno.IsOpen());
    ASSERT_EQ(messaggi.size(), 1u);
    EXPECT_EQ(messaggi[0], "Attenzione !|impossibile passare all'anno selezionato");
    EXPECT_FALSE(ConnettiAnno(anno, Params(), FileDb(3), false, msg));
    EXPECT_EQ(messaggi.size(), 1u);

    const auto p = Copia(1);
    // The same connection object is used again after two failed attempts, so a failure must leave
    // it closed and ready to open.
    EXPECT_TRUE(ConnettiAnno(anno, Params(), p.database, true, msg));
    EXPECT_TRUE(anno.IsOpen());
    anno.Close();

    const auto sys = CreaConnessioneSysdba(Params(), "segreta");
    EXPECT_EQ(sys.user, "SYSDBA");
    EXPECT_EQ(sys.password, "segreta");
    // Only the user and the password are replaced; the database stays the one passed in.
    EXPECT_EQ(sys.database, Params().database);
}
