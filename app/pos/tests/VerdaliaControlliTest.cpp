// The retail network's receipt checks on a copy of the template company.
#include <gtest/gtest.h>

#include "app/pos/U_VerdaliaControlli.h"
#include "app/records/testing/Fixture.h"
#include "platform/db/Transaction.h"

namespace zelvora {
namespace {

using test::C;

// Puts receipts straight into DOCMAST and runs the search on them, with two registers available:
// the template's own and 9001.
class VerdaliaTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // Looked up rather than written as a number, so the tests do not depend on the template's
        // numbering.
        cassa1 = static_cast<int>(Intero("SELECT MIN(ID_NOMEDOC) FROM NOMEDOC WHERE ID_TIPODOC = 11"));
        // The firm's own second till.
        Esegui({"INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC) VALUES (9001, 'Cassa 2', 11)"});
    }
    // A receipt of 10 March 2026 (`giorno` 0) or the day after.
    void Scontrino(int id, int cassa, const char* totale, int giorno = 0) {
        // The total goes into the SQL as an unquoted decimal literal, so no floating-point value
        // is involved. The id doubles as NUMDOC, and the hour is the same for all, so neither hour
        // nor number marks a receipt as a double.
        Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, NUMDOC, DATDOC, TOTALEFATTURA, ORACONS) VALUES (" +
                std::to_string(id) + ", 11, " + std::to_string(cassa) + ", " + std::to_string(id) + ", '2026-03-" +
                std::to_string(10 + giorno) + "', " + totale + ", '09.00')"});
    }
    // Opens a new transaction at each call to see the rows inserted so far, and keeps in
    // passiFatti how often the search reported a step.
    std::vector<TDoppioVerdalia> Doppi() {
        zel::db::Transaction tr(RecordTest::amb.Connessione().Connessione());
        int passi = 0;
        auto v = CercaDoppi(ScontriniDelGiorno(tr, zel::EncodeDate(2026, 3, 10)), [&] { ++passi; });
        passiFatti = passi;
        return v;
    }
    static std::vector<std::pair<int, int>> Coppie(const std::vector<TDoppioVerdalia>& v) {
        std::vector<std::pair<int, int>> c;
        for (const auto& d : v) c.emplace_back(d.S.ID_DOC, d.GR);
        return c;
    }
    int cassa1 = 0, passiFatti = 0;
};

TEST_F(VerdaliaTest, EqualNeighboursOfOneRegisterMakePairs) {
    // 101-103 equal on register 1; 104 on register 2 with the same total; 105 and 107
    // equal but 106 (another register) between them; 108 the next day.
    Scontrino(101, cassa1, "12.20");
    Scontrino(102, cassa1, "12.20");
    Scontrino(103, cassa1, "12.20");
    Scontrino(104, 9001, "12.20");
    Scontrino(105, cassa1, "5");
    Scontrino(106, 9001, "5.5");
    Scontrino(107, cassa1, "5");
    Scontrino(108, cassa1, "5", 1);
    const auto v = Doppi();
    // 102 equals both neighbours and is listed once per pair, so a run of three gives two pairs
    // and four rows. 105 and 107 stay out because neighbours are taken over all registers, not
    // within one.
    EXPECT_EQ(Coppie(v), (std::vector<std::pair<int, int>>{{101, 1}, {102, 1}, {102, 2}, {103, 2}}));
    // Seven receipts on the day make six comparisons of neighbours; 108 is not read.
    EXPECT_EQ(passiFatti, 6);
    EXPECT_EQ(v[0].S.NOMEDOC, Testo("SELECT NOMEDOC FROM NOMEDOC WHERE ID_NOMEDOC = " + std::to_string(cassa1)));
    EXPECT_EQ(v[0].S.TOTALEFATTURA, C("12.20"));
    EXPECT_FALSE(v[0].DEL);
}

TEST_F(VerdaliaTest, ADayOfOneReceiptOrNoneHasNoPairs) {
    EXPECT_TRUE(Doppi().empty());
    EXPECT_EQ(passiFatti, 0);
    Scontrino(101, cassa1, "1");
    EXPECT_TRUE(Doppi().empty());
}

TEST_F(VerdaliaTest, OneReceiptOfAPairIsMarkedAndDeleted) {
    for (int id : {101, 102, 103}) Scontrino(id, cassa1, "7");
    auto v = Doppi();
    // The rows are 101 and 102 for pair 1, then 102 and 103 for pair 2; the indexes below refer to
    // this order.
    ASSERT_EQ(v.size(), 4u);
    TSceltaDoppi s;
    EXPECT_EQ(s.Segna(v, 1, true), "");  // 102 in pair 1
    // Tried twice, because a refused mark must not leave a trace that lets the second attempt
    // through.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s.Segna(v, 0, true), TSceltaDoppi::Rifiuto);  // 101, the same pair
        EXPECT_FALSE(v[0].DEL);
    }
    // Pair 1 is still held by 102, so it must stay in the list.
    EXPECT_EQ(s.Segna(v, 0, false), "");  // clearing a refused mark releases nothing
    EXPECT_EQ(s.ListaScelti(), std::vector<std::string>{"1"});
    EXPECT_EQ(s.Segna(v, 3, true), "");  // 103 in pair 2
    EXPECT_EQ(s.ListaScelti(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(s.Segna(v, 1, false), "");
    EXPECT_EQ(s.Segna(v, 0, true), "");  // pair 1 free again
    // The list follows the order of choice: pair 1 was released and comes back after 2.
    EXPECT_EQ(s.ListaScelti(), (std::vector<std::string>{"2", "1"}));
    {
        TTransazioneDati t(*RecordTest::amb.Dati);
        CancellaDoppi(t.Tr(), v);
        t.Commit();
    }
    // The rows of 101 and 103 leave the vector too, while 102 keeps both of its rows although its
    // partners are gone.
    EXPECT_EQ(Coppie(v), (std::vector<std::pair<int, int>>{{102, 1}, {102, 2}}));
    // LIST joins the ids with commas, so the result is 102 only if no other receipt is left.
    EXPECT_EQ(Intero("SELECT LIST(ID_DOC) FROM DOCMAST WHERE ID_TIPODOC = 11"), 102);
}

TEST_F(VerdaliaTest, TheDaysTotalsFaceTheRegistersClosures) {
    Scontrino(101, cassa1, "12.20");
    Scontrino(102, cassa1, "7.80");
    Esegui({"INSERT INTO CASSA_CHIUSURA_FISCALE (ID_CASSA_CHIUSURA_FISCALE, ID_NOMEDOC, DATA, ORA, CORRISPETTIVI_GIORNO, "
            "SCO_FIS_NUMERO, SCONTI) VALUES (1, " + std::to_string(cassa1) + ", '2026-03-10', '20:00', 19.50, 2, 0.5)",
            "INSERT INTO CASSA_CHIUSURA_FISCALE (ID_CASSA_CHIUSURA_FISCALE, ID_NOMEDOC, DATA, ORA, CORRISPETTIVI_GIORNO) "
            "VALUES (2, NULL, '2026-03-11', '20:00', 3)"});
    zel::db::Transaction tr(RecordTest::amb.Connessione().Connessione());
    const auto c = CtrlImporti(tr, zel::EncodeDate(2026, 3, 10));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].ID_NOMEDOC, cassa1);
    EXPECT_EQ(c[0].NUMERO_SC, 2);
    // 12.20 + 7.80 = 20 from the receipts, against 19.50 from the closure: both are returned as
    // they stand, and the difference does not drop the row.
    EXPECT_EQ(c[0].TOTALE_DOC, C("20"));
    EXPECT_EQ(c[0].TOTALE_CASSA, C("19.50"));
    EXPECT_EQ(c[0].SCONTRINI_CASSA, 2);
    EXPECT_EQ(c[0].SCONTI_CASSA, C("0.5"));
    const auto f = ChiusureFiscali(tr);
    ASSERT_EQ(f.size(), 2u);
    // A closure whose ID_NOMEDOC is NULL is still listed, with an empty name.
    EXPECT_EQ(f[0].ID_CASSA_CHIUSURA_FISCALE, 2);  // newest first, no register
    EXPECT_TRUE(f[0].NOMEDOC.empty());
    EXPECT_EQ(f[1].CORRISPETTIVI_GIORNO, C("19.50"));
}

}  // namespace
}  // namespace zelvora
