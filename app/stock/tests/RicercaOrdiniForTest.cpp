// The supplier order search on a template copy: each filter, and the receipt state
// that lists an order received in part both as to be received and as received.
#include "app/stock/U_RicercaOrdiniFor.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

// Searches supplier orders through the filters and compares the order keys found, including their
// sequence. Before each test three orders are inserted that differ in supplier, date, items and
// received quantities, so the filters select different sets. All three have the same FLAG, hence
// the receipt state expected here follows from the received quantities. Cerca runs one search in a
// read transaction and hands back just the keys.
class RicercaOrdiniFor : public StockTest {
protected:
    // The base setup must run first: the order lines refer to items 10 and 11, which are not
    // inserted here.
    void SetUp() override {
        StockTest::SetUp();
        Esegui({"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
                "INSERT INTO FORN (ID_FOR, RAG) VALUES (8, 'Altro Srl')",
                // 900: one line received, one not; 910: nothing received; 920: all received
                "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (900, 7, 1, '2026-04-01', 0, 0)",
                "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (901, 900, 10, 5, 5, 0)",
                "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (902, 900, 11, 4, 1, 0)",
                "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (910, 8, 2, '2026-04-02', 0, 0)",
                "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (911, 910, 11, 3, 0, 0)",
                "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (920, 7, 3, '2026-04-03', 0, 0)",
                "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (921, 920, 10, 2, 2, 0)"});
    }
    std::vector<int> Cerca(const TFiltriOrdiniFor& f) {
        std::vector<int> v;
        Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
            for (const TOrdineForTrovato& o : CercaOrdiniFor(tr, f)) v.push_back(o.ID_ORD);
        });
        return v;
    }
};

TEST_F(RicercaOrdiniFor, EachFilterNarrowsAndAnOrderReceivedInPartIsUnderBothStates) {
    struct Caso {
        const char* nome;
        // Fields left out of the initialiser keep their defaults, which filter nothing; the first
        // case therefore finds every order.
        TFiltriOrdiniFor f;
        std::vector<int> attesi;
    } casi[] = {
        {"tutti", {}, {920, 910, 900}},  // latest first
        {"da ricevere", {.Tipo = TTipoOrdineFor::DaRicevere}, {910, 900}},
        {"ricevuti", {.Tipo = TTipoOrdineFor::Ricevuti}, {920, 900}},
        {"numero", {.NUMORD = 2}, {910}},
        {"data", {.DAT = zel::EncodeDate(2026, 4, 1)}, {900}},
        {"fornitore", {.ID_FOR = 7}, {920, 900}},
        {"articolo", {.ID_AAA = 11}, {910, 900}},
        {"articolo da ricevere di un fornitore", {.ID_FOR = 7, .ID_AAA = 10, .Tipo = TTipoOrdineFor::DaRicevere}, {900}},
        {"cliente", {.ID_CLI = 1}, {}},
    };
    // Order 900 has one line complete and one at 1 of 4, so both states list it. The state belongs
    // to the whole order: the search for item 10 still to be received finds 900 although its line
    // for that item is complete, while 920 drops out.
    for (const Caso& c : casi) EXPECT_EQ(Cerca(c.f), c.attesi) << c.nome;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // Numbers and dates for the choosers also come latest first. The exact list holds only
        // while the copy contains no other supplier orders.
        EXPECT_EQ(NumeriOrdiniFor(tr), (std::vector<int>{3, 2, 1}));
        EXPECT_EQ(DateOrdiniFor(tr).front(), zel::EncodeDate(2026, 4, 3));
    });
}

}  // namespace
}  // namespace zelvora::test
