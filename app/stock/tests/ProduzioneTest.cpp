// Production on a template copy: order rows and their mirrored movements, numbers
// taken once across connections, the oldest-batch allocation, producing an item
// from its bill, and the older PR documents with their summed leaves.
#include "app/stock/U_Produzione.h"

#include <thread>

#include "app/stock/tests/Fixture.h"
#include "platform/db/Connection.h"

namespace zelvora::test {
namespace {

// 100 "Scaffale" (industrial) = 2 x 102 "Kit A" + 1 x 103 "Kit B" (both commercial),
// each kit = 3 x 10 "Vite"; plus 4 x 11 "Bullone" directly. Orders are numbered on
// the template's production series.
constexpr int kSerie = 12;
// Each test builds its orders on the bill set up here. One shelf needs 2 x 3 + 1 x 3 = 9 screws,
// reached through two kits, and 4 bolts reached directly, and the expected figures below all
// derive from these.
class Produzione : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        Esegui({"INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D, DISTBASE) VALUES (100, 100, 'Scaffale', 2, -1, 0, 0, 1)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D, DISTBASE) VALUES (102, 102, 'Kit A', 1, -1, 0, 0, 0)",
                "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D, DISTBASE) VALUES (103, 103, 'Kit B', 1, -1, 0, 0, 0)",
                "INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (100, 102, 2, 1)",
                "INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (100, 103, 1, 1)",
                "INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (100, 11, 4, 1)",
                "INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (102, 10, 3, 1)",
                "INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (103, 10, 3, 1)",
                "UPDATE NUMERAZIONE SET NUM = 7 WHERE ID_NUM = 12"});  // the template's series: the firm's orders reached 7
    }
    // Saves a new header and returns the ID that the save fills in. Each call takes one number
    // from the series, so a test that checks numbers must count its calls. The commit makes the
    // order visible to the later transactions.
    int Ordine() {
        TTestaProduzione t;
        t.DATA = zel::EncodeDate(2026, 5, 4);
        TTransazioneDati tr(dati);
        SalvaTestaProduzione(tr.Tr(), t, kSerie);
        tr.Commit();
        return t.ID_PRO;
    }
    // Runs one step in its own transaction and commits it. If the step throws, the commit is not
    // reached. The result is kept in a variable before the commit, so the step has to return a
    // value, which is why steps with nothing to report end in return 0.
    template <class F>
    auto Scrivi(F f) {
        TTransazioneDati t(dati);
        auto r = f(t.Tr());
        t.Commit();
        return r;
    }
    // Gives the matching movements as one string, in the order of their IDs: item, cause and
    // quantity, with /L when the row has a batch. Two screws consumed from a batch read
    // 10:PS:-2/L. No rows give an empty string. Quantities are printed without decimals, so use it
    // with whole numbers.
    std::string Movimenti(const std::string& dove) {
        std::string s;
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_AAA, Trim(CS), QUAN, Coalesce(ID_LOTTO, 0) From CARICO_DET Where " + dove +
                                          " Order By ID_CARICO_DET");
            while (st.Next())
                s += (s.empty() ? "" : " ") + std::to_string(st.GetInt(0)) + ":" + st.GetString(1) + ":" +
                     st.GetCurrency(2).ToFixed(0) + (st.GetInt(3) ? "/L" : "");
        });
        return s;
    }
};

TEST_F(Produzione, AComponentTypedPositiveIsStoredNegativeAndMovesStockAtOnce) {
    const int ordine = Ordine();
    // The returned ID is that of the produced row. Consumed rows are attached to it, which is what
    // lets its deletion take them along.
    const int prodotto = Scrivi([&](auto& tr) { return AggiungiProdotto(tr, ordine, 100, C("1"), C("5")); });
    // Both signs must end as -2. The sign is forced rather than flipped, otherwise the second row
    // would add stock.
    for (const char* q : {"2", "-2"})
        Scrivi([&](auto& tr) { return AggiungiScaricato(tr, ordine, prodotto, 11, C(q), C("1")); });
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PRODUZIONE_SCARICO WHERE QUAN = -2"), 2);
    EXPECT_EQ(Giacenza(100), C("1"));
    EXPECT_EQ(GiacenzaM(100, 2), C("1")) << "the item's own warehouse";
    // Two rows of -2 with nothing loaded: consuming more than the stock is allowed and leaves the
    // figure negative.
    EXPECT_EQ(Giacenza(11), C("-4"));
    Coerente(11, "consumed");

    // Deleting the produced row takes its consumed rows and all their movements.
    Scrivi([&](auto& tr) { CancellaProdotto(tr, prodotto); return 0; });
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PRODUZIONE_SCARICO WHERE ID_PRO = " + std::to_string(ordine)), 0);
    // Movements point to a produced row through ID_PRO_CA and to a consumed row through
    // ID_PRO_SCA. An empty result means that neither kind is left.
    EXPECT_EQ(Movimenti("ID_PRO_CA > 0 OR ID_PRO_SCA > 0"), "");
    EXPECT_EQ(Giacenza(100), C("0"));
    EXPECT_EQ(Giacenza(11), C("0"));
    EXPECT_NE(DomandaCancellaProdotto("Scaffale").find("Verranno cancellati anche tutti gli articoli scaricati"),
              std::string::npos);
}

TEST_F(Produzione, NumbersAreTakenOnceAndNeverSharedByTwoConnections) {
    // The preview reads the series without advancing it, so the order saved next still gets 7.
    Lettura(dati, [](zel::db::Transaction& tr) { EXPECT_EQ(AnteprimaNumeroProduzione(tr, kSerie), 7); });
    const int a = Ordine();
    EXPECT_EQ(Intero("SELECT N FROM PRODUZIONE_TESTA WHERE ID_PRO = " + std::to_string(a)), 7);
    // Saved again: the number stays and the series does not move.
    Scrivi([&](auto& tr) {
        // The header read back already has its ID and number, and that is what makes this save an
        // update instead of a new order.
        auto t = LeggiTestaProduzione(tr, a);
        t->DESCRIZIONE = "Seconda";
        SalvaTestaProduzione(tr, *t, kSerie);
        return 0;
    });
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 12"), 8);

    // Two connections save at once: whenever the second comes, it gets the next number.
    zel::db::Connection c1(Company().Params(0)), c2(Company().Params(0));
    zel::db::Transaction t1(c1);
    // This number is taken before the thread starts, so the first connection surely gets 8. Its
    // transaction stays open while the other one asks.
    const int n1 = NumeroProduzione(t1, kSerie);
    int n2 = 0;
    std::thread altro([&] {
        zel::db::Transaction t2(c2);
        n2 = NumeroProduzione(t2, kSerie);
        t2.Commit();
    });
    // Commit before the join. The other thread may be waiting for this transaction to release the
    // series, and joining first would then block both for good. n2 is read after the join, when
    // the thread has finished writing it.
    t1.Commit();
    altro.join();
    EXPECT_EQ(n1, 8);
    EXPECT_EQ(n2, 9);
    // No such series: number 0, nothing advanced.
    EXPECT_EQ(Scrivi([](auto& tr) { return NumeroProduzione(tr, 999); }), 0);
}

TEST_F(Produzione, BatchesThreeAndTwoForTenGiveThreeTwoAndFiveWithoutBatch) {
    // The IDs run against the dates: 501 is newer than 502, so an allocation sorted by ID would
    // fail here. Batch 503 is the oldest of all but has no movement, hence no stock.
    Esegui({"INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, DATA) VALUES (501, 10, 'B', '2026-02-01')",
            "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, DATA) VALUES (502, 10, 'A', '2026-01-01')",
            "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, DATA) VALUES (503, 10, 'Vuoto', '2025-01-01')",
            "INSERT INTO CARICO_DET (ID_AAA, CS, QUAN, ID_M, ID_LOTTO, PREZZO) VALUES (10, 'C', 2, 1, 501, 1)",
            "INSERT INTO CARICO_DET (ID_AAA, CS, QUAN, ID_M, ID_LOTTO, PREZZO) VALUES (10, 'C', 3, 1, 502, 1)"});
    // 10 wanted: 3 from batch 502 leaves 7, 2 from batch 501 leaves 5, and the remainder becomes a
    // last share with ID_LOTTO 0.
    const auto quote = Scrivi([](auto& tr) { return AllocaLotti(tr, 10, C("10")); });
    ASSERT_EQ(quote.size(), 3u);
    EXPECT_EQ(quote[0].ID_LOTTO, 502) << "the oldest first; an empty batch is never proposed";
    EXPECT_EQ(quote[0].QUAN, C("3"));
    EXPECT_EQ(quote[1].ID_LOTTO, 501);
    EXPECT_EQ(quote[1].QUAN, C("2"));
    EXPECT_EQ(quote[2].ID_LOTTO, 0);
    EXPECT_EQ(quote[2].QUAN, C("5"));
    // Nothing wanted gives no share at all, not one of quantity 0.
    EXPECT_TRUE(Scrivi([](auto& tr) { return AllocaLotti(tr, 10, C("0")); }).empty());

    // Producing one shelf with allocation: kits recorded as SD, screws from the batches.
    const int ordine = Ordine();
    // LOTTO names the batch of the produced shelf, which shows as /L on its movement, and
    // ScaricaLotti turns on the allocation for the components.
    TRichiestaProduzione r;
    r.ID_AAA = 100;
    r.Q = C("1");
    r.PREZZO = C("12");
    r.LOTTO = "P1";
    r.ScaricaLotti = true;
    const int prodotto = Scrivi([&](auto& tr) { return ProduciArticolo(tr, ordine, r); });
    EXPECT_EQ(Movimenti("ID_PRO_CA = " + std::to_string(prodotto)), "100:PR:1/L");
    // Each kit comes before its own screws. Kit A needs 2 x 3 = 6 screws: 3 and 2 from the
    // batches, 1 without. Kit B's 3 find both batches already emptied by the rows just written, so
    // they go in one row without batch, as do the 4 bolts, which have none.
    EXPECT_EQ(Movimenti("ID_PRO_SCA > 0"), "102:SD:-2 10:PS:-3/L 10:PS:-2/L 10:PS:-1 103:SD:-1 10:PS:-3 11:PS:-4");
    EXPECT_EQ(Giacenza(10), C("-4")) << "5 loaded, 9 consumed";
}

TEST_F(Produzione, AScannedSerialGoesToTheFirstRowOfItsItemWithoutBatch) {
    // One serial for each outcome: SN1 has stock, SN2 was loaded and sold so its movements sum to
    // 0, and SN3 has stock but belongs to item 11, which the order does not consume.
    Esegui({"INSERT INTO LOTTO (ID_LOTTO, ID_AAA, NSERIE) VALUES (601, 10, 'SN1')",
            "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, NSERIE) VALUES (602, 10, 'SN2')",
            "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, NSERIE) VALUES (603, 11, 'SN3')",
            "INSERT INTO CARICO_DET (ID_AAA, CS, QUAN, ID_M, ID_LOTTO, PREZZO) VALUES (10, 'C', 2, 1, 601, 1)",
            "INSERT INTO CARICO_DET (ID_AAA, CS, QUAN, ID_M, ID_LOTTO, PREZZO) VALUES (10, 'C', 1, 1, 602, 1)",
            "INSERT INTO CARICO_DET (ID_AAA, CS, QUAN, ID_M, ID_LOTTO, PREZZO) VALUES (10, 'S', -1, 1, 602, 1)",
            "INSERT INTO CARICO_DET (ID_AAA, CS, QUAN, ID_M, ID_LOTTO, PREZZO) VALUES (11, 'C', 1, 1, 603, 1)"});
    const int ordine = Ordine();
    const int prodotto = Scrivi([&](auto& tr) { return AggiungiProdotto(tr, ordine, 100, C("1"), C("0")); });
    Scrivi([&](auto& tr) { return AggiungiScaricato(tr, ordine, prodotto, 10, C("1"), C("1")); });
    // Each scan commits, so the next one sees its effect and the order of the scans below matters.
    // The answer is the refusal text, empty when the serial was accepted.
    auto scan = [&](const char* s) { return Scrivi([&](auto& tr) { return ScansioneSeriale(tr, ordine, s); }); };
    EXPECT_EQ(scan("sn1"), "") << "taken, in upper case";
    EXPECT_EQ(Intero("SELECT ID_LOTTO FROM PRODUZIONE_SCARICO WHERE ID_PRO = " + std::to_string(ordine)), 601);
    EXPECT_EQ(Intero("SELECT ID_LOTTO FROM CARICO_DET WHERE ID_PRO_SCA > 0"), 601) << "the movement follows";
    EXPECT_EQ(scan("SN1"), "lotto già inserito");
    // The order's one screw row already has its batch by now, yet the answer is that the serial
    // was sold: that check comes before the search for a free row.
    EXPECT_EQ(scan("SN2"), "N° di serie: SN2 già venduto !");
    EXPECT_EQ(scan("SN9"), "Il n° di serie: SN9 non esiste !");
    EXPECT_EQ(scan("SN3"), "Nessun articolo  tra quelli in vendita può essere associato al n° di serie: SN3");
}

TEST_F(Produzione, WithSerialsThreeUnitsGiveThreeRowsEachWithItsBatch) {
    // Prefix SC and number 17 padded with zeros to 6 characters in all give SC0017. Batch 700
    // occupies the second of the three serials that will be proposed.
    Esegui({"INSERT INTO NSERIE (ID_NSERIE, FISSA, LUNG, RIEMP, N, DES) VALUES (5, 'SC', 6, '0', 17, 'Scaffali')",
            "UPDATE AAA SET ID_NSERIE = 5 WHERE ID_AAA = 100",
            "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, NSERIE) VALUES (700, 100, 'SC0018')"});
    // The proposal counts on from the series, 17, 18 and 19, and does not skip the serial already
    // in use. Finding the clash is left to the validation.
    auto seriali = Scrivi([](auto& tr) { return SerialiProduzione(tr, 100, C("3")); });
    ASSERT_EQ(seriali.size(), 3u);
    EXPECT_EQ(seriali[0].NSERIE, "SC0017");
    EXPECT_EQ(seriali[2].N, 19);
    TRichiestaProduzione r;
    r.ID_AAA = 100;
    r.Q = C("3");
    r.LOTTO = "L1";
    // SC0018 is taken: the pass fails, the others keep their new batch.
    EXPECT_FALSE(Scrivi([&](auto& tr) { return ValidaSeriali(tr, r, seriali); }));
    EXPECT_TRUE(seriali[0].OK);
    EXPECT_FALSE(seriali[1].OK);
    seriali[1].NSERIE = "SC0099";
    // N 0 marks a serial typed by hand, outside the series. The series is therefore set from the
    // highest proposed number, 19 + 1 = 20, and not from the 99 in the text.
    seriali[1].N = 0;
    // The first pass was committed although it returned false, so the first and third serials
    // already have their batch. This pass must accept them as their own and not report them as
    // taken.
    EXPECT_TRUE(Scrivi([&](auto& tr) { return ValidaSeriali(tr, r, seriali); }));
    EXPECT_EQ(Intero("SELECT N FROM NSERIE WHERE ID_NSERIE = 5"), 20) << "past the last serial used";
    const int ordine = Ordine();
    // One produced row is written per serial and the ID of the last one is returned. The consumed
    // rows of all three units hang from that row.
    const int ultimo = Scrivi([&](auto& tr) { return ProduciArticoloSeriali(tr, ordine, r, seriali); });
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PRODUZIONE_CARICO WHERE QUAN = 1 AND ID_LOTTO > 0"), 3);
    // Each node's need as rows of 1 under the last produced row: 6 kits A, 3 kits B, 18 + 9 screws, 12 bolts.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PRODUZIONE_SCARICO WHERE QUAN = -1 AND ID_PRO_CA = " + std::to_string(ultimo)),
              6 + 18 + 3 + 9 + 12);
}

TEST_F(Produzione, ProducingAnItemProposesItsCostAndMarksShortNodes) {
    Esegui({"UPDATE AAA SET ACQ = 1 WHERE ID_AAA = 10", "UPDATE AAA SET GIACENZA = 20, ORD_CLI = 15 WHERE ID_AAA = 10"});
    // The nodes come parent first: index 0 is kit A with a need of 4, index 1 its screws with a
    // need of 12.
    const auto albero = Scrivi([](auto& tr) { return EsplodiDistinta(tr, 100, C("2")); });
    // The kits cost 3 each (their screws' price climbed): 4 kits A and their 12 screws,
    // 2 kits B and their 6 screws, 8 bolts at 1, every node counted.
    const auto costo = CostoUnitarioProduzione(albero, C("2"), 2);
    // The result may be empty, so the test has to stop here before the value is read.
    ASSERT_TRUE(costo);
    EXPECT_EQ(*costo, C("22")) << "(4 x 3 + 12 + 2 x 3 + 6 + 8) / 2";
    // With a quantity of 0 there is no unit to divide by, so no cost is proposed.
    EXPECT_FALSE(CostoUnitarioProduzione(albero, C("0"), 2));
    // What counts is the stock less what customers have on order: 20 - 15 = 5, less than the 12
    // needed, though 20 alone would be enough.
    EXPECT_TRUE(NodoCortoProduzione(albero[1])) << "20 in stock, 15 promised, 12 needed";
    EXPECT_FALSE(NodoCortoProduzione(albero[0])) << "a commercial kit is never short itself";
}

TEST_F(Produzione, TheOlderFormSumsALeafReachedTwiceAndListsOnlyPRHeaders) {
    Esegui({"UPDATE AAA SET ACQ = 1, GIACENZA = 100 WHERE ID_AAA IN (10, 11)",
            "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'CM', '2026-01-10')"});
    // The kits are passed through and do not appear themselves. Two shelves need 4 kits A and 2
    // kits B, hence 4 x 3 + 2 x 3 = 18 screws, and 2 x 4 = 8 bolts.
    const auto foglie = Scrivi([](auto& tr) { return FoglieProduzione(tr, 100, C("2")); });
    ASSERT_EQ(foglie.size(), 2u);
    EXPECT_EQ(foglie[0].ID_AAA, 10);
    EXPECT_EQ(foglie[0].Q, C("18")) << "12 through one kit and 6 through the other, one line";
    EXPECT_EQ(foglie[1].Q, C("8"));
    EXPECT_TRUE(MancanzeProduzione(foglie).empty());
    const int pr = Scrivi([&](auto& tr) {
        // The leaves carry positive needs and are stored as negative PS movements, next to one
        // positive PR movement for the item produced, all under the header whose ID is returned.
        return RegistraProduzionePR(tr, zel::EncodeDate(2026, 5, 4), 100, C("2"), foglie, "Produzione di 2 Scaffale");
    });
    EXPECT_EQ(Movimenti("ID_CARICO = " + std::to_string(pr)), "100:PR:2 10:PS:-18 11:PS:-8");
    // These documents take no number from a series: the header's own ID serves as its document
    // number.
    EXPECT_EQ(Intero("SELECT NDOC FROM CARICO WHERE ID_CARICO = " + std::to_string(pr)), pr);
    const auto elenco = Scrivi([](auto& tr) { return ProduzioniPR(tr); });
    EXPECT_EQ(elenco, std::vector<int>{pr}) << "the CM header is not a production";
    Esegui({"UPDATE AAA SET GIACENZA = 1 WHERE ID_AAA = 11"});
    // The leaves are read again because the shortage check gets nothing else to work from, so they
    // carry the stock as it was when they were read. Bolts need 8 and have 1, while the screws
    // still cover their 18 and give no message.
    EXPECT_EQ(MancanzeProduzione(Scrivi([](auto& tr) { return FoglieProduzione(tr, 100, C("2")); })),
              std::vector<std::string>{"Non ci sono abbastanza Bullone per produrre la quantità desiderata"});
    // Deleting the document must remove its movements as well as its header, so both the list and
    // the movements are checked afterwards.
    Scrivi([&](auto& tr) { CancellaProduzionePR(tr, pr); return 0; });
    EXPECT_TRUE(Scrivi([](auto& tr) { return ProduzioniPR(tr); }).empty());
    EXPECT_EQ(Movimenti("ID_CARICO = " + std::to_string(pr)), "");
}

}  // namespace
}  // namespace zelvora::test
