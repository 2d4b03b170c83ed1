// The ledger's work across two fiscal years: the refresh of the copies of the
// subjects of carried due dates from the year they come from.
#include <gtest/gtest.h>

#include "app/journal/U_RecuperoScadenze.h"
#include "app/journal/U_Scadenzario.h"
#include "app/journal/testing/FixtureAnni.h"

namespace zelvora::test {
namespace {

// The open year's database (dati) holds the due dates, while the previous year's (anno1) holds the
// customer, supplier and bank they refer to, so those copies can be right only if both databases
// are read.
class ScadenzarioAnni : public DueAnniTest {
protected:
    void SetUp() override {
        DueAnniTest::SetUp();
        Esegui(anno1, {"insert into BAN (ID_BAN, AGE, ABI, CAB) values (31, 'Banca Uno', '01234', '05678')",
                       "insert into CCC (ID_CLI, RAG, CCON, ID_BAN) values (9001, 'Rossi Srl', '3000009001', 31)",
                       "insert into FORN (ID_FOR, RAG) values (9002, 'Bianchi Spa')"});
        // 601 and 603 share customer 9001 but come from one and two years back, 602 belongs to a
        // supplier (CF 1), and agent 5 is inserted in this database alone.
        Esegui(dati, {"insert into AGENTI (ID_AGE, RAG) values (5, 'Neri nuovo')",
                      "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, ID_AGE) values "
                      "(601, 77, 1, '2024-01-31', 0, 0, 100, 9001, 5)",
                      "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI) values "
                      "(602, 78, 1, '2024-02-29', 0, 1, 50, 9002)",
                      "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI) values "
                      "(603, 79, 2, '2023-02-28', 0, 0, 20, 9001)"});
    }
    // The reader callback gets the number of years to go back and answers whether it could serve
    // that year. A false answer makes the import go on without that year instead of failing.
    void Importa() {
        zel::db::Transaction tr(dati.Connessione());
        ImportaDati(
            tr, 0,
            [this](int n, const std::function<void(zel::db::Transaction&)>& leggi) {
                if (n != 1) return false;  // two years back is not on this machine
                Lettura(anno1, leggi);
                return true;
            },
            [this](const std::string& t) { stati.push_back(t); });
        tr.Commit();
    }
    std::vector<std::string> stati;
};

TEST_F(ScadenzarioAnni, TheRefreshCopiesEachSubjectOncePerYearAndSkipsAYearOutOfReach) {
    Importa();
    // The second run works on tables that are already filled, so the counts of 1 below also prove
    // that repeating the refresh adds no duplicates.
    Importa();
    EXPECT_EQ(stati, (std::vector<std::string>{"Recupero i dati da 1 Anno fa", "Recupero i dati da 2 Anni fa",
                                               "Recupero i dati da 1 Anno fa", "Recupero i dati da 2 Anni fa"}));
    // There is no filter on ANNO here, so a copy made for year 2 on behalf of 603 would raise the
    // count to 2.
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(RAG) || '|' || max(ANNO) from CCC_OLD"), "1|Rossi Srl|1");
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(RAG) from FORN_OLD where ANNO = 1"), "1|Bianchi Spa");
    // No due date names the bank: it is reached through ID_BAN 31 of customer 9001.
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(AGE) || '|' || max(ABI) from BAN_OLD where ANNO = 1"),
              "1|Banca Uno|01234");
    // The agent takes the open year's name.
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(RAG) from AGENTI_OLD where ANNO = 1 and ID_AGE = 5"), "1|Neri nuovo");
}

// Due dates of the previous year (anno1) against the open year's (dati): every
// list from one seeded pair of years, then the repairs.
TEST_F(ScadenzarioAnni, TheRecoverySortsEveryDifferenceAndRepairsTheTickedRows) {
    // Builds one insert for customer 9001. A non-empty extra adds the ID_SCADFA_OLD column and its
    // value together, so the column list and the values stay the same length.
    const auto scad = [](int id, int pagato, const char* impor, const char* rif, const char* extra = "") {
        return "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, RIF, NDOC" +
               std::string(*extra ? ", ID_SCADFA_OLD" : "") + ") values (" + std::to_string(id) + ", 77, 0, '2023-12-31', " +
               std::to_string(pagato) + ", 0, " + impor + ", 9001, '" + rif + "', 'F" + std::to_string(id) + "'" +
               (*extra ? std::string(", ") + extra : "") + ")";
    };
    Esegui(anno1, {scad(501, 0, "100", "rif"), scad(502, 0, "100", "a"), scad(503, 0, "100", "a"), scad(504, 1, "100", "a"),
                   scad(505, 1, "100", "a"), scad(506, 0, "100", "a"), scad(508, 0, "100", "a")});
    // Turns the plain insert into a carried copy by editing its text: ANNO goes from 0 to 1, and
    // the document number becomes the source's, so copia(702, 502, ...) carries 'F502' and not
    // 'F702'. Both replacements depend on the exact spacing that scad produces.
    const auto copia = [&](int id, int old, int pagato, const char* impor, const char* rif) {
        std::string s = scad(id, pagato, impor, rif, std::to_string(old).c_str());
        s.replace(s.find("77, 0,"), 6, "77, 1,");
        s.replace(s.find("'F" + std::to_string(id) + "'"), 2 + std::to_string(id).size() + 1,
                  "'F" + std::to_string(old) + "'");
        return s;
    };
    // Each copy sets up one outcome: 702 differs in amount, 703 in RIF, 704 in the paid flag, and
    // 706 with 716 split 100 into 40 and 60. Row 709 already carries F999, so it has to be
    // inserted before the constraint that refuses that number.
    Esegui(dati, {copia(702, 502, 0, "90", "a"), copia(703, 503, 0, "100", "altro riferimento"),
                  copia(704, 504, 0, "100", "a"), copia(705, 505, 1, "100", "a"), copia(706, 506, 0, "40", "a"),
                  copia(716, 506, 0, "60", "a"), copia(709, 999, 0, "10", "a"), copia(708, 508, 0, "100", "a"),
                  "update SCADFA set ID_SCADFA_OLD = null where ID_SCADFA = 708",
                  "ALTER TABLE SCADFA ADD CONSTRAINT CK_PROVA CHECK (NDOC IS DISTINCT FROM 'F999')"});
    const auto chiavi = [](const std::vector<TRigaRecupero>& v) {
        std::vector<int> k;
        for (const TRigaRecupero& r : v) k.push_back(r.R.ID_SCADFA());
        return k;
    };
    TListeRecupero l;
    {
        // The search also writes: it fills in missing links in the open year. Its transaction is
        // therefore committed, while the one on the previous year is left without a commit.
        zel::db::Transaction a(dati.Connessione()), p(anno1.Connessione());
        l = RicercaScadenze(a, p);
        a.Commit();
    }
    // 501 has no copy at all, and 508 counts as missing because the link of its copy 708 was set
    // to null.
    EXPECT_EQ(chiavi(l.NonPresente), (std::vector<int>{501, 508}));
    EXPECT_EQ(chiavi(l.Diversi), std::vector<int>{502});  // 503 differs only in RIF
    EXPECT_EQ(chiavi(l.PagatoPrecedente), std::vector<int>{504});
    EXPECT_EQ(chiavi(l.PagatoEntrambi), std::vector<int>{505});
    // The two part payments give one row for the source 506, and the two copies appear in the
    // detail list.
    EXPECT_EQ(chiavi(l.Acconti), std::vector<int>{506});
    EXPECT_EQ(l.AccontiDettaglio.size(), 2u);
    // Carried rows without a link keep their own key as link; none of these is a key of the previous year.
    EXPECT_EQ(chiavi(l.Cancellato), (std::vector<int>{601, 602, 603, 709, 708}));
    EXPECT_EQ(Testo(dati, "select ID_SCADFA_OLD from SCADFA where ID_SCADFA = 708"), "708");

    // Ticks every row of the list and runs one action on it. The list is passed by reference
    // because rows that succeed are taken out of it, and what remains is what failed.
    const auto esegui = [&](TAzioneRecupero az, std::vector<TRigaRecupero>& v) {
        for (TRigaRecupero& r : v) r.Seleziona = true;
        zel::db::Transaction a(dati.Connessione()), p(anno1.Connessione());
        TAnnoSeguente anni(p, &a);
        auto errori = EseguiRecupero(az, v, a, anni);
        a.Commit();
        return errori;
    };
    EXPECT_TRUE(esegui(TAzioneRecupero::Importa, l.NonPresente).empty());
    EXPECT_TRUE(l.NonPresente.empty());
    // Copy 708 is now linked to its own key, so the single row found here is the one just
    // imported.
    EXPECT_EQ(Testo(dati, "select count(*) from SCADFA where ID_SCADFA_OLD = 508"), "1");
    EXPECT_EQ(Testo(dati, "select ANNO || '|' || RIF || '|' || IMPOR from SCADFA where ID_SCADFA_OLD = 501"),
              "1|<i> rif|100.00");
    EXPECT_EQ(Testo(dati, "select count(*) from CCC_OLD where ID_CLI = 9001 and ANNO = 1"), "1");
    esegui(TAzioneRecupero::Riconcilia, l.Diversi);
    EXPECT_EQ(Testo(dati, "select IMPOR || '|' || PAGATO from SCADFA where ID_SCADFA = 702"), "100.00|0");
    // The keys in this list belong to the previous year, so the copy 704 is found through its link
    // to 504. The Cancellato list holds keys of the open year, which is why it needs the other
    // delete action.
    esegui(TAzioneRecupero::CancellaCollegate, l.PagatoPrecedente);
    EXPECT_EQ(Testo(dati, "select count(*) from SCADFA where ID_SCADFA = 704"), "0");
    esegui(TAzioneRecupero::CancellaPerChiave, l.Cancellato);
    EXPECT_EQ(Testo(dati, "select count(*) from SCADFA where ID_SCADFA in (601, 602, 603, 708, 709)"), "0");
    // A row whose statement fails stays in its list, and is told; the others go on.
    std::vector<TRigaRecupero> righe(2);
    // F999 breaks the check constraint added above, so the first row fails on insert and the
    // second can show that the loop continues.
    righe[0].R.SetID_SCADFA(601);
    righe[0].R.SetNDOC("F999");
    righe[1].R.SetID_SCADFA(602);
    righe[1].R.SetNDOC("F602");
    const std::vector<std::string> e = esegui(TAzioneRecupero::Importa, righe);
    ASSERT_EQ(e.size(), 1u);
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0].R.NDOC(), "F999");
    // The earlier row 602 was linked to its own key; had it not been deleted above, this count
    // would be 2.
    EXPECT_EQ(Testo(dati, "select count(*) from SCADFA where ID_SCADFA_OLD = 602"), "1");
}

}  // namespace
}  // namespace zelvora::test
