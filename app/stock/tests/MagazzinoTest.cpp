// Stock on a template copy: what the triggers move, goods receipts, the stock
// windows' operations, recompute, rebuild, opening stock, valuations, and a
// scripted sequence after which every stock figure agrees.
#include "app/stock/U_CaricoMerci.h"
#include "app/stock/U_Inventario.h"
#include "app/stock/U_Magazzino.h"
#include "app/stock/tests/Fixture.h"

namespace zelvora::test {
namespace {

class Magazzino : public StockTest {
protected:
    void Riga(int id, const char* cs, const char* q, int m, int cp = 0, const char* prezzo = "1") {
        Esegui({std::string("INSERT INTO CARICO_DET (ID_AAA, CS, QUAN, ID_M, CP, PREZZO) VALUES (") + std::to_string(id) +
                ", '" + cs + "', " + q + ", " + std::to_string(m) + ", " + std::to_string(cp) + ", " + prezzo + ")"});
    }
};

TEST_F(Magazzino, OnlyCountingRowsMoveStock) {
    Riga(10, "C", "5", 1, -1);
    for (const char* cs : {"RE", "SR", "SD"}) Riga(10, cs, "5", 1);
    EXPECT_EQ(Giacenza(10), C("0"));
    // A warehouse without a row gets one.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM GIACENZA WHERE ID_AAA = 10 AND ID_M = 2"), 0);
    Riga(10, "C", "4", 2);
    EXPECT_EQ(GiacenzaM(10, 2), C("4"));
    // Changing a row's warehouse moves its quantity; deleting takes it back.
    Esegui({"UPDATE CARICO_DET SET ID_M = 1 WHERE ID_AAA = 10 AND CS = 'C' AND CP = 0"});
    EXPECT_EQ(GiacenzaM(10, 1), C("4"));
    EXPECT_EQ(GiacenzaM(10, 2), C("0"));
    Esegui({"DELETE FROM CARICO_DET WHERE ID_AAA = 10 AND CS = 'C' AND CP = 0"});
    Coerente(10, "delete");
    EXPECT_EQ(Giacenza(10), C("0"));
}

TEST_F(Magazzino, ACustomerOrderLineDeletedLowersItemAndParent) {
    Esegui({"UPDATE AAA SET ID_PADRE = 0 WHERE ID_AAA = 10", "UPDATE AAA SET ID_PADRE = 10 WHERE ID_AAA = 11",
            "INSERT INTO DOCMAST (ID_DOC, CS) VALUES (500, 'OC')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA) VALUES (501, 500, 11, 'OC', 3)"});
    EXPECT_EQ(Valuta("SELECT ORD_CLI FROM AAA WHERE ID_AAA = 11"), C("3"));
    EXPECT_EQ(Valuta("SELECT ORD_CLI FROM AAA WHERE ID_AAA = 10"), C("3"));
    Esegui({"DELETE FROM DOCDET WHERE ID_DOCDET = 501"});
    EXPECT_EQ(Valuta("SELECT ORD_CLI FROM AAA WHERE ID_AAA = 11"), C("0"));
    EXPECT_EQ(Valuta("SELECT ORD_CLI FROM AAA WHERE ID_AAA = 10"), C("0"));
}

TEST_F(Magazzino, AReceiptStoresSignsByKindAndPricesItsRows) {
    Esegui({"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
            "UPDATE OR INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) VALUES (1, 'Ufficiale', -1) MATCHING (ID_LISTINO)",
            "INSERT INTO LISTINI_AAA (ID_AAA, ID_LISTINO, LISTINO) VALUES (10, 1, 10)",
            "INSERT INTO AAA_FOR (ID_AAA, ID_FOR, ACQ) VALUES (10, 7, 7.50)",
            "UPDATE AAA SET RICARICO = 1 WHERE ID_AAA = 10"});
    TCaricoMerci c(amb);
    c.Nuovo(zel::EncodeDate(2026, 3, 1));
    c.Testata().ID_FOR = 7;
    c.CambiaTipo("S");
    c.NuovaRiga(C("5"));
    c.ScegliArticolo(0, 10);
    EXPECT_EQ(c.Righe()[0].SCONTO, "25");
    EXPECT_EQ(c.Righe()[0].PREZZO, C("7.50"));
    EXPECT_EQ(c.Righe()[0].LISTINO, C("10"));
    EXPECT_EQ(c.Salva({}), TEsitoSalvaCarico::Salvato);
    EXPECT_EQ(c.Righe()[0].QUAN, C("-5"));
    EXPECT_EQ(Giacenza(10), C("-5"));
    // A row from a supplier order keeps its kind and sign when the header changes.
    c.NuovaRiga(C("1"));
    c.ScegliArticolo(1, 11);
    c.Righe()[1].ID_ORDFDET = 5;
    c.CambiaTipo("C");
    EXPECT_EQ(c.Salva({}), TEsitoSalvaCarico::Salvato);
    EXPECT_EQ(Giacenza(10), C("5"));
    EXPECT_EQ(Giacenza(11), C("-1"));
    c.CancellaRiga(1);
    EXPECT_EQ(c.Salva({}), TEsitoSalvaCarico::Salvato);
    EXPECT_EQ(Giacenza(11), C("0"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO_DET WHERE ID_CARICO = " + std::to_string(c.Testata().ID_CARICO)), 1);
    Coerente(10, "ricevuta");
    // Labels: NE rows each; a line with NE 0 prints nothing.
    {
        TTransazioneDati t(dati);
        EXPECT_EQ(PreparaEtichette(t.Tr(), {{10, 1, 3}, {11, 2, 0}}), 3);
        t.Commit();
    }
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM ET_A"), 3);
    // Deleting the receipt takes its stock back.
    c.Cancella();
    EXPECT_EQ(Giacenza(10), C("0"));
}

TEST_F(Magazzino, ANewLoadWithoutSupplierOrRowsIsRefusedOrDiscarded) {
    TCaricoMerci c(amb);
    c.Nuovo(zel::EncodeDate(2026, 3, 1));
    c.NuovaRiga(C("2"));
    c.ScegliArticolo(0, 10);
    std::vector<std::string> domande;
    EXPECT_EQ(c.Salva([&](const std::string& d) { domande.push_back(d); return false; }), TEsitoSalvaCarico::Annullato);
    EXPECT_EQ(c.Salva([](const std::string&) { return true; }), TEsitoSalvaCarico::Scartato);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO"), 0);
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(domande[0], "Non posso salvare un carico merci senza fornitore Cancellare carico?");
    // A manual load needs neither; a zero quantity is refused.
    c.Nuovo(zel::EncodeDate(2026, 3, 1));
    c.CambiaTipo("CM");
    c.NuovaRiga(C("0"));
    c.ScegliArticolo(0, 10);
    EXPECT_EQ(c.Salva({}), TEsitoSalvaCarico::Annullato);
    EXPECT_EQ(avvisi.back(), "Impossibile salvare con quantità a zero");
    c.Righe()[0].QUAN = C("2");
    EXPECT_EQ(c.Salva({}), TEsitoSalvaCarico::Salvato);
    EXPECT_EQ(Giacenza(10), C("2"));
}

TEST_F(Magazzino, TransferCorrectionAndAlarm) {
    TFunzioniMagazzino f(amb);
    Riga(10, "C", "10", 1);
    Esegui({"UPDATE GIACENZA SET UBICAZ = 'A' WHERE ID_AAA = 10 AND ID_M = 1"});
    const int ga = static_cast<int>(Intero("SELECT ID_GIA FROM GIACENZA WHERE ID_AAA = 10 AND ID_M = 1"));
    // Location A to B of the same warehouse: SP +3/-3, B created, stock unchanged.
    const int h = f.SpostaArticoli(10, zel::EncodeDate(2026, 3, 2), "", {{ga, C("3"), 1, "B"}});
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO_DET WHERE CS = 'SP' AND ID_CARICO = " + std::to_string(h)), 2);
    EXPECT_EQ(Valuta("SELECT GIACENZA FROM GIACENZA WHERE ID_AAA = 10 AND UBICAZ = 'A'"), C("7"));
    EXPECT_EQ(Valuta("SELECT GIACENZA FROM GIACENZA WHERE ID_AAA = 10 AND UBICAZ = 'B'"), C("3"));
    Coerente(10, "ubicazione");
    // To another warehouse: the triggers move it, the chosen rows follow.
    f.SpostaArticoli(10, zel::EncodeDate(2026, 3, 2), "", {{ga, C("2"), 2, ""}});
    EXPECT_EQ(GiacenzaM(10, 1), C("8"));
    EXPECT_EQ(GiacenzaM(10, 2), C("2"));
    EXPECT_EQ(Valuta("SELECT GIACENZA FROM GIACENZA WHERE ID_AAA = 10 AND UBICAZ = 'A'"), C("5"));
    Coerente(10, "magazzino");
    // "Trasferisci" with nothing entered writes a header only; too much is refused whole.
    f.SpostaArticoli(10, zel::EncodeDate(2026, 3, 2), "", {});
    EXPECT_THROW(f.SpostaArticoli(10, zel::EncodeDate(2026, 3, 2), "", {{ga, C("99"), 2, ""}}), std::runtime_error);
    Coerente(10, "rifiuto");
    // "Sistema giacenza": 8 -> 7 writes SM -1; 2 -> 2 nothing; 0 asks first.
    std::vector<std::string> domande;
    const int n = f.SistemaGiacenza(10, zel::EncodeDate(2026, 3, 3), {{1, C("7")}, {2, C("2")}},
                                    [&](const std::string& d) { domande.push_back(d); return false; });
    EXPECT_EQ(n, 1);
    EXPECT_EQ(Valuta("SELECT QUAN FROM CARICO_DET WHERE CS = 'SM'"), C("-1"));
    EXPECT_EQ(f.SistemaGiacenza(10, zel::EncodeDate(2026, 3, 3), {{2, C("0")}},
                                [&](const std::string& d) { domande.push_back(d); return false; }), 0);
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(domande[0], "Portare a zero la giacenza del: Negozio?");
    Coerente(10, "sistema");
    // Manual correction: missing values in order; SM typed either way stores minus.
    EXPECT_EQ(f.CaricoScaricoManuale(10, zel::EncodeDate(2026, 3, 3), "SM", 0, C("5"), "", {}), "Manca il magazzino");
    EXPECT_EQ(f.CaricoScaricoManuale(10, {}, "SM", 1, C("5"), "", {}), "Manca la data");
    EXPECT_EQ(f.CaricoScaricoManuale(10, zel::EncodeDate(2026, 3, 3), "SM", 1, C("-5"), "", {}), "");
    EXPECT_EQ(GiacenzaM(10, 1), C("2"));
    // History edit of a manual row: the trigger applies the difference.
    const int sm = static_cast<int>(Intero("SELECT MAX(ID_CARICO_DET) FROM CARICO_DET WHERE CS = 'SM'"));
    TModificaStoria quattro;
    quattro.QUAN = C("4");
    EXPECT_TRUE(f.ModificaRigaStoria(sm, quattro));
    EXPECT_EQ(GiacenzaM(10, 1), C("3"));
    Coerente(10, "storia");
    Esegui({"UPDATE AAA SET ORD_CLI = 2, SCORTA = NULL WHERE ID_AAA = 10"});
    const TDisponibilita d = f.Disponibilita(10);
    EXPECT_EQ(d.DISP, d.GIACENZA - C("2"));
}

TEST_F(Magazzino, RecomputeOpeningStockAndValuations) {
    TFunzioniMagazzino f(amb);
    // Two rows in one warehouse, one located: recompute keeps that one with the sum.
    Riga(10, "C", "5", 1);
    Riga(10, "RE", "1", 1);
    Esegui({"INSERT INTO GIACENZA (ID_AAA, ID_M, GIACENZA, UBICAZ) VALUES (10, 1, 99, 'S1')"});
    f.RicalcolaGiacenzaMagazzini(10);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM GIACENZA WHERE ID_AAA = 10 AND ID_M = 1"), 1);
    EXPECT_EQ(Testo("SELECT UBICAZ FROM GIACENZA WHERE ID_AAA = 10 AND ID_M = 1"), "S1");
    EXPECT_EQ(GiacenzaM(10, 1), C("6"));
    EXPECT_EQ(Giacenza(10), C("6"));
    // Opening stock: recorded 8, movements 5 -> one RM of 3; a re-run adds none.
    Esegui({"INSERT INTO CARICO_DET (ID_AAA, CS, QUAN, ID_M, CP) VALUES (11, 'C', 5, 1, 0)", "UPDATE AAA SET GIACENZA = 8 WHERE ID_AAA = 11"});
    const zel::Currency prima = Giacenza(11);
    EXPECT_GE(f.RimanenzeIniziali(zel::EncodeDate(2026, 1, 1)), 1);
    EXPECT_EQ(Valuta("SELECT QUAN FROM CARICO_DET WHERE ID_AAA = 11 AND CS = 'RM'"), C("3"));
    EXPECT_EQ(Giacenza(11), prima);  // the rows explain the stock, they do not move it
    EXPECT_EQ(f.RimanenzeIniziali(zel::EncodeDate(2026, 1, 1)), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO WHERE CS = 'RM'"), 1);
    // FIFO / LIFO / average over dated loads.
    Esegui({"DELETE FROM CARICO_DET WHERE ID_AAA = 10",
            "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (901, 'C', '2026-01-10')",
            "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (902, 'C', '2026-02-10')",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (901, 10, 'C', 10, 1, 1)",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (902, 10, 'C', 4, 2, 1)",
            "UPDATE AAA SET GIACENZA = 10 WHERE ID_AAA = 10"});
    EXPECT_EQ(f.FIFO(10), C("14"));
    EXPECT_EQ(f.LIFO(10), C("10"));
    EXPECT_EQ(Valuta("SELECT FIFO FROM AAA WHERE ID_AAA = 10"), C("14"));
    EXPECT_EQ(f.CostoMedio(10), C("12.857"));
}

// The inventory's run values every item from one read of all loads: each value
// is the one the single valuation gives that item, items without stock keep 0,
// removed items and items without movements are left out, and a walk that
// reaches the row limit is said for its item.
TEST_F(Magazzino, TheInventoryRunValuesEveryItemAsTheSingleValuationDoes) {
    Esegui({"INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (901, 'C', '2026-01-10')",
            "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (902, 'C', '2026-02-10')",
            "INSERT INTO CARICO (ID_CARICO, CS) VALUES (903, 'C')",
            "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (12, 12, 'Dado', 1, -1, 0)",
            "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (13, 13, 'Rondella', 1, -1, 0)",
            "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, FIFO) VALUES (14, 14, 'Tolto', 1, -1, 1, 7)",
            "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (15, 15, 'Limite', 1, -1, 0)",
            // 10: two dates and two loads of one date; 11: a load without date and a sale;
            // 12: stock but no loads; 13: no stock; 14: removed.
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (901, 10, 'C', 10, 1, 1)",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (902, 10, 'C', 4, 2, 1)",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (902, 10, 'RM', 3, 3, 1)",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (903, 11, 'CM', 5, 4, 1)",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (901, 11, 'C', 5, 2, 1)",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (902, 11, 'S', -3, 9, 1)",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (901, 13, 'C', 2, 1, 1)",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (901, 14, 'C', 2, 1, 1)",
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (902, 12, 'S', -1, 1, 1)",
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 10002) DO BEGIN "
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (901, 15, 'C', 1, 1, 1); "
            "I = I + 1; END END",
            "UPDATE AAA SET GIACENZA = 12 WHERE ID_AAA = 10", "UPDATE AAA SET GIACENZA = 8 WHERE ID_AAA = 11",
            "UPDATE AAA SET GIACENZA = 3 WHERE ID_AAA = 12", "UPDATE AAA SET GIACENZA = 0 WHERE ID_AAA = 13",
            "UPDATE AAA SET GIACENZA = 2 WHERE ID_AAA = 14", "UPDATE AAA SET GIACENZA = 20000 WHERE ID_AAA = 15"});
    TMetodiValore tutti;
    tutti.FIFO = tutti.LIFO = tutti.CostoMedio = true;
    std::vector<int> passi;
    std::vector<std::string> detti;
    CalcolaValori(dati, tutti, [&](int n, int totale) { passi.push_back(n * 100 + totale); },
                  [&](const std::string& t) { detti.push_back(t); });
    EXPECT_EQ(passi.size(), 5u) << "the items not removed that have movements";
    EXPECT_EQ(passi.back(), 505);
    EXPECT_EQ(detti, (std::vector<std::string>{"Calcolo Lifo in loop !\r\nArticolo ID=15",
                                               "Calcolo Fifo in loop !\r\nArticolo ID=15"}));
    auto memorizzati = [&](int id) {
        const std::string k = std::to_string(id);
        return std::vector<zel::Currency>{Valuta("SELECT FIFO FROM AAA WHERE ID_AAA = " + k),
                                          Valuta("SELECT LIFO FROM AAA WHERE ID_AAA = " + k),
                                          Valuta("SELECT CMEDIO FROM AAA WHERE ID_AAA = " + k)};
    };
    // 12 of 10 at 1.00, 4 at 2.00 and 3 at 3.00 of one date: newest first 3x3 + 4x2 + 5x1, oldest
    // first 10x1 + 2x2, at the average 27 / 17 (stored to the cent).
    EXPECT_EQ(memorizzati(10), (std::vector<zel::Currency>{C("22"), C("14"), C("19.06")}));
    EXPECT_EQ(memorizzati(13), (std::vector<zel::Currency>{C("0"), C("0"), C("0")})) << "no stock";
    EXPECT_EQ(memorizzati(14), (std::vector<zel::Currency>{C("0"), C("0"), C("0")})) << "zeroed, not valued";
    TFunzioniMagazzino f(amb);
    for (int id : {10, 11, 12, 15}) {
        const std::vector<zel::Currency> insieme = memorizzati(id);
        f.FIFO(id);
        f.LIFO(id);
        f.CostoMedio(id);
        EXPECT_EQ(insieme, memorizzati(id)) << "item " << id;
    }
}

// 250 items valued in blocks: each gets its own value, whatever block it falls in;
// a second run that finds the values stored writes no row (their change stamps stay,
// so the shop is not sent them again), and a changed stock rewrites only its item.
TEST_F(Magazzino, TheInventoryRunWritesOnlyTheItemsWhoseValueChanged) {
    Esegui({"INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (901, 'C', '2026-01-10')",
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 250) DO BEGIN "
            "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D, LIFO) VALUES (2000 + :I, 2000 + :I, 'Serie', 1, -1, 0, 5); "
            "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (901, 2000 + :I, 'C', 10, 1 + :I / 100.00, 1); "
            "I = I + 1; END END",
            // Stock i % 7 (none for every seventh item); one item with an old value and no stock.
            "UPDATE AAA SET GIACENZA = MOD(ID_AAA - 2000, 7) WHERE ID_AAA BETWEEN 2000 AND 2249",
            "UPDATE AAA SET FIFO = 9 WHERE ID_AAA = 2007"});
    TMetodiValore fifo;
    fifo.FIFO = true;
    CalcolaValori(dati, fifo, {}, {});
    // Item i: stock (i % 7) at 1 + i / 100.
    EXPECT_EQ(Valuta("SELECT SUM(FIFO) FROM AAA WHERE ID_AAA BETWEEN 2000 AND 2249"),
              Valuta("SELECT SUM(MOD(ID_AAA - 2000, 7) * (1 + (ID_AAA - 2000) / 100.00)) FROM AAA "
                     "WHERE ID_AAA BETWEEN 2000 AND 2249"));
    EXPECT_EQ(Valuta("SELECT FIFO FROM AAA WHERE ID_AAA = 2249"), C("13.96"));  // 4 x 3.49, in the last block
    EXPECT_EQ(Valuta("SELECT FIFO FROM AAA WHERE ID_AAA = 2007"), C("0"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM AAA WHERE ID_AAA BETWEEN 2000 AND 2249 AND LIFO = 5"), 250) << "not chosen";
    // Rows written after the newest version seen (the transaction that wrote each row).
    auto scritti = [&] {
        const std::string v = std::to_string(Intero("SELECT MAX(RDB$RECORD_VERSION) FROM AAA"));
        CalcolaValori(dati, fifo, {}, {});
        return Testo("SELECT COALESCE(LIST(ID_AAA), '') FROM AAA WHERE RDB$RECORD_VERSION > " + v);
    };
    EXPECT_EQ(scritti(), "");
    Esegui({"UPDATE AAA SET GIACENZA = 10 WHERE ID_AAA = 2100"});
    EXPECT_EQ(scritti(), "2100");
    EXPECT_EQ(Valuta("SELECT FIFO FROM AAA WHERE ID_AAA = 2100"), C("20"));
}

TEST_F(Magazzino, RebuildRewritesDocumentAndTransferRowsWithoutMovingStock) {
    Esegui({"INSERT INTO DOCMAST (ID_DOC, CS) VALUES (600, 'S')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, ID_M) VALUES (601, 600, 10, 'S', 2, 1)",
            "INSERT INTO DOCMAST (ID_DOC, CS) VALUES (700, 'SP')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, ID_M, ID_M2) VALUES (701, 700, 10, 'SP', 3, 1, 2)"});
    Coerente(10, "documenti");
    const zel::Currency m1 = GiacenzaM(10, 1), m2 = GiacenzaM(10, 2);
    Esegui({"DELETE FROM CARICO_DET WHERE ID_DOCDET = 701"});  // lost rows
    const zel::Currency dopoPerdita = Giacenza(10);
    TFunzioniMagazzino f(amb);
    f.RigeneraScarichi();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO_DET WHERE ID_DOCDET = 701 AND CS = 'SP'"), 2);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO_DET WHERE ID_DOCDET = 601"), 1);
    EXPECT_EQ(Giacenza(10), dopoPerdita);
    // Recompute then agrees with the rows again.
    f.RicalcolaGiacenzaMagazzini(10);
    EXPECT_EQ(GiacenzaM(10, 1), m1);
    EXPECT_EQ(GiacenzaM(10, 2), m2);
    Coerente(10, "ricostruzione");
    // Another transaction's rows still move stock: the switch was this transaction's only.
    Riga(10, "C", "1", 1);
    EXPECT_EQ(GiacenzaM(10, 1), m1 + C("1"));
}

TEST_F(Magazzino, StockStaysConsistentThroughAScriptedSequence) {
    Esegui({"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')"});
    TFunzioniMagazzino f(amb);
    TCaricoMerci c(amb);
    c.Nuovo(zel::EncodeDate(2026, 4, 1));
    c.Testata().ID_FOR = 7;
    c.Testata().NDOC = 12;
    c.NuovaRiga(C("10"));
    c.ScegliArticolo(0, 10);
    c.NuovaRiga(C("6"));
    c.ScegliArticolo(1, 10);
    c.Righe()[1].ID_M = 2;
    ASSERT_EQ(c.Salva({}), TEsitoSalvaCarico::Salvato);
    Coerente(10, "carico");
    Esegui({"INSERT INTO DOCMAST (ID_DOC, CS) VALUES (800, 'S')",
            "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, ID_M) VALUES (801, 800, 10, 'S', 4, 2)"});
    Coerente(10, "consegna");
    Esegui({"UPDATE DOCDET SET QUANTITA = 5, ID_M = 1 WHERE ID_DOCDET = 801"});
    Coerente(10, "modifica consegna");
    c.Righe()[0].QUAN = C("12");
    c.CancellaRiga(1);
    ASSERT_EQ(c.Salva({}), TEsitoSalvaCarico::Salvato);
    Coerente(10, "modifica carico");
    const int g1 = static_cast<int>(Intero("SELECT FIRST 1 ID_GIA FROM GIACENZA WHERE ID_AAA = 10 AND ID_M = 1 ORDER BY ID_GIA"));
    f.SpostaArticoli(10, zel::EncodeDate(2026, 4, 2), "", {{g1, C("3"), 2, ""}});
    Coerente(10, "trasferimento");
    Esegui({"DELETE FROM DOCMAST WHERE ID_DOC = 800"});
    Coerente(10, "cancella documento");
    f.SistemaGiacenza(10, zel::EncodeDate(2026, 4, 3), {{1, C("1")}}, {});
    Coerente(10, "sistema");
    EXPECT_EQ(GiacenzaM(10, 1), C("1"));
    EXPECT_EQ(GiacenzaM(10, 2), C("3"));
    EXPECT_EQ(Giacenza(10), C("4"));
    // A correction, then the stock detail's edits of its row: quantity, warehouse, date.
    ASSERT_EQ(f.CaricoScaricoManuale(10, zel::EncodeDate(2026, 4, 4), "CM", 1, C("5"), "", C("2")), "");
    Coerente(10, "carico manuale");
    const int cm = static_cast<int>(Intero("SELECT MAX(ID_CARICO_DET) FROM CARICO_DET WHERE ID_AAA = 10 AND CS = 'CM'"));
    TModificaStoria m;
    m.QUAN = C("7");
    ASSERT_TRUE(f.ModificaRigaStoria(cm, m));
    Coerente(10, "quantità in storia");
    m = {};
    m.ID_M = 2;
    m.DATDOC = zel::EncodeDate(2026, 4, 5);
    ASSERT_TRUE(f.ModificaRigaStoria(cm, m));
    Coerente(10, "magazzino e data in storia");
    EXPECT_EQ(GiacenzaM(10, 2), C("10"));
    // A rebuild of the movements followed by the all-items recompute changes no figure.
    f.RigeneraScarichi();
    f.RicalcolaTutteLeGiacenze();
    Coerente(10, "rigenera");
    EXPECT_EQ(Giacenza(10), C("11"));
}

// A movement finds its item's stock row by the item: the last of many items costs
// what the first costs, where walking the stock rows in key order read them all.
TEST_F(Magazzino, AMovementCostsTheSameForTheLastOfManyItemsAsForTheFirst) {
    MoltiArticoli(20000);
    auto movimento = [&](int id) {
        const std::int64_t prima = PagineLette();
        Esegui({"INSERT INTO CARICO_DET (ID_AAA, CS, QUAN, ID_M, PREZZO) VALUES (" + std::to_string(id) +
                ", 'C', 3, 1, 1)"});
        return PagineLette() - prima;
    };
    movimento(110000);  // the procedure and the tables' metadata loaded
    const std::int64_t primo = movimento(100000), ultimo = movimento(119999);
    EXPECT_LE(ultimo, primo + 3) << "first item " << primo << " pages, last " << ultimo;
    for (int id : {100000, 119999}) {
        EXPECT_EQ(GiacenzaM(id, 1), C("3")) << id;
        Coerente(id, std::to_string(id));
    }
}

}  // namespace
}  // namespace zelvora::test
