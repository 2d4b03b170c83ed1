// Serial numbers on a template copy: a generated range and the serials of an
// order line written with their movement lines in one transaction, never twice
// for the same item.
#include <stdexcept>

#include "app/stock/U_ImportaOrdiniFornitori.h"
#include "app/stock/U_Seriali.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

// Generates serial numbers, stores them as batches with one movement of quantity 1 each, and
// receives a supplier order line serial by serial. GeneraSerie only builds texts; InserisciSerie
// writes them for a production document. For an order, CaricaOrdineSeriali hands the line's data
// to a callback, which collects serials in a TCaricoSerie and returns the id of the receipt
// written, or 0 when nothing was. The tests then read stock, movements and the order back from the
// database.
TEST(Seriali, ARangeIsFormattedAndRefusedWhenItDoesNotFit) {
    // The range includes both ends: five numbers from 98 end at 98 + 5 - 1 = 102.
    EXPECT_EQ(AlNumero(98, 5), 102);
    // The length of 5 counts the prefix, so SN leaves three places and 98 is filled to 098.
    EXPECT_EQ(GeneraSerie({"SN", 98, AlNumero(98, 5), 5, "0"}),
              (std::vector<std::string>{"SN098", "SN099", "SN100", "SN101", "SN102"}));
    // A last number below the first gives an empty list, not an error.
    EXPECT_TRUE(GeneraSerie({"SN", 5, 4, 5, "0"}).empty());
    EXPECT_EQ(GeneraSerie({"SN", 7, 8, 0, "0"}), (std::vector<std::string>{"SN7", "SN8"}));  // no length: no filler
    struct Caso {
        TIntervalloSerie s;
        const char* errore;
    };
    // A length of 4 leaves two digits after SN. 100 as first number is already too long; from 98
    // to 100 the first fits and the last does not, hence the two messages.
    for (const Caso& c : {Caso{{"SN", 100, 100, 4, "0"}, "Il primo n° di serire è troppo lungo"},
                          Caso{{"SN", 98, 100, 4, "0"}, "I'ultimo n° di serire è troppo lungo"}}) {
        try {
            GeneraSerie(c.s);
            // Reached only when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.errore;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.errore);
        }
    }
    EXPECT_EQ(ProvaSerie(42, "SN", 8, "0", 2), (std::vector<std::string>{"SN000042", "SN000043"}));
    EXPECT_EQ(ProvaSerie(1, "A", 0, "0", 0), (std::vector<std::string>{"A1"}));  // at least one
}

// Supplies production document 800, to which the generated movements are attached.
class SerieProduzione : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        Esegui({"INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (800, 'PR', '2026-04-02')"});
    }
};

TEST_F(SerieProduzione, ASecondInsertOfTheSameRangeWritesNothing) {
    const TSerieProduzione p{10, 1, 800, C("2.5"), "L1", "", std::nullopt};
    const auto serie = GeneraSerie({"SN", 98, 99, 5, "0"});
    InserisciSerie(dati, p, serie);
    // Each serial adds one piece, so two serials make a stock of 2.
    EXPECT_EQ(Giacenza(10), C("2"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LOTTO WHERE ID_AAA = 10 AND LOTTO = 'L1' AND NSERIE IN ('SN098','SN099')"), 2);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO_DET WHERE ID_CARICO = 800 AND CS = 'PR' AND QUAN = 1 AND ID_LOTTO > 0"), 2);
    try {
        // The free serial comes first on purpose: SN097 passes before SN098 is refused, and only a
        // rollback of the whole call keeps it out of the archive.
        InserisciSerie(dati, p, GeneraSerie({"SN", 97, 99, 5, "0"}));  // SN097 new, the others not
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "N° di serie già presente nell'archivio: SN098");
    }
    EXPECT_EQ(Giacenza(10), C("2"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM LOTTO WHERE NSERIE = 'SN097'"), 0);  // one transaction
    // another item may carry the same serial
    InserisciSerie(dati, {11, 1, 800, C("1"), "", "", std::nullopt}, {"SN098"});
    // The duplicate check is per item: SN098 already belongs to item 10 and is still accepted for
    // item 11.
    EXPECT_EQ(Giacenza(11), C("1"));
}

// Prepares an order line for 10 pieces with nothing received and no warehouse, plus two serials
// already loaded. The LOTTO rows name no item; the movement lines tie SN1 to item 10 and SN9 to
// item 11.
class CaricoSerieTest : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        Esegui({"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
                "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (900, 7, 1, '2026-04-01', 1, 0)",
                "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP, PREZZO, STOP_ORDINE) "
                "VALUES (901, 900, 10, 10, 0, 0, 1.5, 0)",
                // SN1 already loaded for item 10, SN9 for item 11
                "INSERT INTO CARICO (ID_CARICO, ID_FOR, CS, DATDOC) VALUES (800, 7, 'C', '2026-04-02')",
                "INSERT INTO LOTTO (ID_LOTTO, NSERIE) VALUES (501, 'SN1')",
                "INSERT INTO LOTTO (ID_LOTTO, NSERIE) VALUES (502, 'SN9')",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, QUAN, PREZZO, ID_M, CS) VALUES (800, 10, 501, 1, 2, 1, 'C')",
                "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, QUAN, PREZZO, ID_M, CS) VALUES (800, 11, 502, 1, 2, 1, 'C')"});
    }
};

TEST_F(CaricoSerieTest, EntryRefusesKnownSerialsAndTheLineIsReceivedByWhatWasWritten) {
    std::vector<TOrdineDaRicevere> ordini;
    std::vector<TRigaDaRicevere> righe;
    Lettura(dati, [&](zel::db::Transaction& tr) {
        ordini = OrdiniDaRicevere(tr, 0);
        righe = RigheDaRicevere(tr, 900, 0);
    });
    ASSERT_EQ(righe.size(), 1u);
    righe[0].RICEVO_ORA = C("2.5");
    std::vector<std::string> domande;
    TConsegnaCaricoSerie vista;
    const int id = CaricaOrdineSeriali(dati, ordini[0], righe, zel::EncodeDate(2026, 4, 5), [&](const TConsegnaCaricoSerie& c) {
        vista = c;
        TCaricoSerie s(c);
        std::optional<std::string> r;
        // Tries one serial in its own read transaction; ok is the answer given if a question is
        // asked. No value means nothing to report, a text is the refusal to show, and an empty
        // text means that the user declined.
        const auto aggiungi = [&](const std::string& t, bool ok) {
            Lettura(dati, [&](zel::db::Transaction& tr) {
                r = s.Aggiungi(tr, t, [&](const std::string& d) { domande.push_back(d); return ok; });
            });
            return r;
        };
        // Typed in lower case, yet found as SN1: case makes no difference.
        EXPECT_EQ(aggiungi("sn1", true), "N° di serie già presente nell'archivio");
        // Blank input is ignored and not counted, as the one serial still missing further down
        // confirms.
        EXPECT_EQ(aggiungi("  ", true), std::nullopt);
        EXPECT_EQ(aggiungi("sn2", true), std::nullopt);
        EXPECT_EQ(aggiungi("SN2", true), "N° di serie già inserito nella lista !");
        EXPECT_EQ(aggiungi("sn9", false), "");  // another item's, not confirmed
        try {
            // Writing is refused until the list is complete: 2 requested, only SN2 accepted so
            // far. The entry stays usable afterwards.
            s.Scrivi(dati);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Mancano ancora: 1 N° di serie");
        }
        EXPECT_EQ(aggiungi("sn9", true), std::nullopt);
        EXPECT_EQ(s.Stato(), "Seriali da Caricare: 0");
        // Once the requested number is reached, even a new serial is turned away.
        EXPECT_EQ(aggiungi("SN3", true), "Sono già stati inseriti tutti i seriali richiesti !");
        return s.Scrivi(dati);
    });
    ASSERT_GT(id, 0);
    EXPECT_EQ(vista.QUANTITA, 2);  // 2.5 as a whole number
    EXPECT_EQ(vista.ID_M, 1);      // no warehouse on the line: the item's
    EXPECT_EQ(vista.PREZZO, C("1.5"));
    // Only the two attempts with SN9 asked; a serial known for the same item is refused without a
    // question.
    ASSERT_EQ(domande.size(), 2u);
    EXPECT_EQ(domande[0], " il N° di serie: SN9 è già stato associato all'articolo: Bullone\n Inserire lo stesso?");
    const std::string k = std::to_string(id);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO_DET D JOIN LOTTO L ON L.ID_LOTTO = D.ID_LOTTO WHERE D.ID_CARICO = " + k +
                     " AND D.QUAN = 1 AND D.CS = 'C' AND D.ID_ORDFDET = 901 AND L.NSERIE IN ('SN2','SN9')"),
              2);
    // The received quantity follows the two serials written, not the 2.5 entered on the line.
    EXPECT_EQ(Valuta("SELECT RICEVUTA FROM ORDFDET WHERE ID_ORDFDET = 901"), C("2"));  // not 2.5
    // FLAG was 1 before; after this receipt, with 8 of 10 pieces still open, it is 0.
    EXPECT_EQ(Intero("SELECT FLAG FROM ORDF WHERE ID_ORD = 900"), 0);

    // the entry closed without writing: the line is not received and no empty receipt stays
    // (the line read again, as the window shows it after the first receipt)
    Lettura(dati, [&](zel::db::Transaction& tr) { righe = RigheDaRicevere(tr, 900, 0); });
    ASSERT_EQ(righe.size(), 1u);
    righe[0].RICEVO_ORA = C("2.5");
    // Taken before the call, so that a leftover receipt header would show as a difference.
    const int carichi = Intero("SELECT COUNT(*) FROM CARICO");
    // A callback that returns 0 reports that nothing was written, and the same 0 comes back to the
    // caller.
    EXPECT_EQ(CaricaOrdineSeriali(dati, ordini[0], righe, zel::EncodeDate(2026, 4, 6),
                                  [](const TConsegnaCaricoSerie&) { return 0; }),
              0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO"), carichi);
    EXPECT_EQ(Valuta("SELECT RICEVUTA FROM ORDFDET WHERE ID_ORDFDET = 901"), C("2"));
}

}  // namespace
}  // namespace zelvora::test
