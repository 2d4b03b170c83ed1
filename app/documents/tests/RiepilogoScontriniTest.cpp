// Receipts summaries on a copy of the template company: definitive numbers from
// the type-12 series, a trial that frees only its own receipts, taking a receipt
// back out of a summary.
#include <gtest/gtest.h>

#include "app/documents/U_RiepilogoScontrini.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora {
namespace {

using test::C;

class RiepilogoScontriniTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            // The template's "Riepilogo scontrini" (42) on its series 1, which the firm's
            // earlier summaries have brought to 20.
            "UPDATE NUMERAZIONE SET NUM = 20 WHERE ID_NUM = 1",
            "INSERT INTO CCC (ID_CLI, RAG, URAG, CCON) VALUES (7, 'Rossi', 'ROSSI', '3000000007')",
            "INSERT INTO CCC (ID_CLI, RAG, URAG, CCON) VALUES (8, 'Bianchi', 'BIANCHI', '3000000008')",
        });
        for (int id : {1, 2, 3}) {
            const std::string s = std::to_string(id);
            Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, CS, FLAG, TOTALEFATTURA) VALUES (" + s +
                        ", 1, " + (id == 3 ? "8" : "7") + ", " + s + ", '2026-03-0" + s + "', 'S', 0, 12.20)",
                    "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, IMPORTO) VALUES (" + s + "0, " + s +
                        ", -1, 'r', 1, 12.20)"});
        }
        // Another workstation's trial deferred invoice: never touched here.
        Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, PROVA) VALUES (50, 10, 7, 1, 1)"});
    }
};

TEST_F(RiepilogoScontriniTest, TwoCustomersDefinitiveTakeConsecutiveNumbersAndTheSeriesMovesByTwo) {
    const auto lista = ScontriniDaRiepilogare(amb, zel::EncodeDate(2026, 3, 31));
    ASSERT_EQ(lista.size(), 3u);
    EXPECT_EQ(lista.front().Cliente, "Bianchi");
    const auto r = GeneraRiepiloghi(amb, {{8, {3}}, {7, {1, 2}}}, false);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].Numero, 20);
    EXPECT_EQ(r[1].Numero, 21);
    EXPECT_EQ(r[1].Totale, C("24.40"));
    EXPECT_EQ(r[1].Cliente, "Rossi");
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 1"), 22);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 1 AND FLAG = 21 AND PROVA = 0"), 2);
    EXPECT_TRUE(ScontriniDaRiepilogare(amb, zel::EncodeDate(2026, 3, 31)).empty());

    // One receipt back out: the summary keeps the other and its number.
    RecuperaScontrino(amb, 1);
    EXPECT_EQ(Intero("SELECT FLAG FROM DOCMAST WHERE ID_DOC = 2"), 21);
    EXPECT_EQ(Intero("SELECT FLAG FROM DOCMAST WHERE ID_DOC = 1"), 0);
    const auto emessi = ScontriniEmessi(amb);
    ASSERT_EQ(emessi.size(), 2u);
    EXPECT_EQ(emessi[0].FLAG, 21);
    EXPECT_EQ(emessi[0].Scontrino, "n° 2 Del: 02/03/2026");
}

TEST_F(RiepilogoScontriniTest, ATrialFreesOnlyItsOwnReceiptsAndLeavesTheSeries) {
    const auto r = GeneraRiepiloghi(amb, {{7, {1, 2}}, {8, {3}}}, true);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].Numero, 20);
    EXPECT_EQ(r[1].Numero, 21);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 1 AND PROVA = 1"), 3);
    LiberaRiepiloghiProva(amb, r);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 1 AND (PROVA = 1 OR FLAG <> 0)"), 0);
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 1"), 20);
    EXPECT_EQ(Intero("SELECT PROVA FROM DOCMAST WHERE ID_DOC = 50"), 1);
}

}  // namespace
}  // namespace zelvora
