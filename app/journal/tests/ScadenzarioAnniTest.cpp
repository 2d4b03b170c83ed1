// The ledger's work across two fiscal years: the refresh of the copies of the
// subjects of carried due dates from the year they come from.
#include <gtest/gtest.h>

#include "app/journal/U_Scadenzario.h"
#include "app/journal/testing/FixtureAnni.h"

namespace zelvora::test {
namespace {

class ScadenzarioAnni : public DueAnniTest {
protected:
    void SetUp() override {
        DueAnniTest::SetUp();
        Esegui(anno1, {"insert into BAN (ID_BAN, AGE, ABI, CAB) values (31, 'Banca Uno', '01234', '05678')",
                       "insert into CCC (ID_CLI, RAG, CCON, ID_BAN) values (9001, 'Rossi Srl', '3000009001', 31)",
                       "insert into FORN (ID_FOR, RAG) values (9002, 'Bianchi Spa')"});
        Esegui(dati, {"insert into AGENTI (ID_AGE, RAG) values (5, 'Neri nuovo')",
                      "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, ID_AGE) values "
                      "(601, 77, 1, '2024-01-31', 0, 0, 100, 9001, 5)",
                      "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI) values "
                      "(602, 78, 1, '2024-02-29', 0, 1, 50, 9002)",
                      "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI) values "
                      "(603, 79, 2, '2023-02-28', 0, 0, 20, 9001)"});
    }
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
    Importa();
    EXPECT_EQ(stati, (std::vector<std::string>{"Recupero i dati da 1 Anno fa", "Recupero i dati da 2 Anni fa",
                                               "Recupero i dati da 1 Anno fa", "Recupero i dati da 2 Anni fa"}));
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(RAG) || '|' || max(ANNO) from CCC_OLD"), "1|Rossi Srl|1");
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(RAG) from FORN_OLD where ANNO = 1"), "1|Bianchi Spa");
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(AGE) || '|' || max(ABI) from BAN_OLD where ANNO = 1"),
              "1|Banca Uno|01234");
    // The agent takes the open year's name.
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(RAG) from AGENTI_OLD where ANNO = 1 and ID_AGE = 5"), "1|Neri nuovo");
}

}  // namespace
}  // namespace zelvora::test
