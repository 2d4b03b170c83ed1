// The document model: its rules on their own (tables) and saving, numbering and
// deleting on a copy of the template company.
#include <gtest/gtest.h>

#include <thread>

#include "app/documents/U_Documento.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"
#include "platform/core/Errors.h"

namespace zelvora {
namespace {

zel::Currency C(const char* s) { return zel::Currency::Parse(s); }

TEST(RegoleDocumento, EditRefusals) {
    struct Caso {
        int stampato, stamiva, statosdi, tipo, flag;
        bool beta;
        int righe;  // reasons expected
    } casi[] = {
        {0, 0, 0, 3, 0, false, 0}, {1, 0, 0, 3, 0, false, 1}, {0, 1, 0, 3, 0, false, 1}, {1, 1, 0, 3, 0, false, 2},
        {0, 0, 3, 3, 0, false, 0}, {0, 0, 6, 3, 0, false, 0}, {0, 0, 10, 3, 0, false, 0}, {0, 0, 13, 3, 0, false, 0},
        {0, 0, 0, 0, 5, false, 1},  // invoiced delivery note
        {0, 0, 0, 0, 5, true, 0},   // ... unless Beta
        {0, 0, 0, 3, 5, false, 0},  // FLAG means "invoiced" only on a delivery note
    };
    for (const Caso& c : casi) {
        const std::string m = MotiviBlocco(c.stampato, c.stamiva, c.statosdi, c.tipo, 1, c.flag, c.beta);
        const int n = m.empty() ? 0 : 1 + static_cast<int>(std::count(m.begin(), m.end(), '\n'));
        EXPECT_EQ(n, c.righe) << c.stampato << c.stamiva << c.statosdi << c.tipo << c.flag;
    }
    for (int s : {1, 2, 4, 5, 7, 8, 9, 11, 12}) EXPECT_FALSE(MotiviBlocco(0, 0, s, 3, 1, 0, false).empty()) << s;
}

// Only transport documents lock, and only when no invoice will take them.
TEST(RegoleDocumento, ATransportDocumentNoInvoiceWillTakeIsLocked) {
    struct Caso {
        int tipo, flag;
        std::optional<int> sf;
        bool bloccato;
    } casi[] = {
        {0, 0, 1, false}, {13, 0, 1, false},
        {0, 7, 1, true}, {13, 7, 1, true},             // already invoiced
        {0, 0, 0, true}, {13, 0, 0, true},             // no invoice follows
        {0, 0, std::nullopt, true},                    // no reason: never invoiced either
        {3, 7, 0, false}, {2, 0, std::nullopt, false}, // not a transport document
    };
    for (const Caso& c : casi)
        EXPECT_EQ(DocumentoBloccato(c.tipo, c.flag, c.sf), c.bloccato) << c.tipo << " " << c.flag << " " << c.sf.value_or(-1);
}

TEST(RegoleDocumento, APurchaseSelfInvoiceIsTheNamesTypeSixteenWithoutACode) {
    EXPECT_TRUE(AutofatturaDaAcquisto(std::nullopt, 16));
    EXPECT_TRUE(AutofatturaDaAcquisto(std::string("0"), 16));
    EXPECT_FALSE(AutofatturaDaAcquisto(std::string("TD17"), 16));
    EXPECT_FALSE(AutofatturaDaAcquisto(std::nullopt, 3));
    EXPECT_FALSE(MotiviBlocco(0, 0, 0, 16, 1, 0, false, true).empty());
}

TEST(RegoleDocumento, OrderNumberPaymentChargeAndCashLimit) {
    int num = 0;
    std::string alfa = "x";
    NumeroOrdine(" 0042 ", num, alfa);
    EXPECT_EQ(num, 42);
    NumeroOrdine("42A", num, alfa);
    EXPECT_EQ(alfa, "42A");
    EXPECT_EQ(num, 42);
    NumeroOrdine("", num, alfa);
    EXPECT_EQ(alfa, "");

    EXPECT_EQ(SpesaPagamento(3, C("2.00"), 3), C("6.00"));
    EXPECT_EQ(SpesaPagamento(0, C("2.00"), 3), C("0"));  // delivery note
    EXPECT_EQ(SpesaPagamento(6, C("2.00"), 3), C("0"));  // order

    EXPECT_FALSE(AvvisoContanti("MP01", C("5000.00")).empty());
    EXPECT_TRUE(AvvisoContanti("MP01", C("4999.99")).empty());
    EXPECT_TRUE(AvvisoContanti("MP05", C("9000")).empty());
}

TEST(RegoleDocumento, QuantityBreaks) {
    // Breaks at 10 (5 %) and 50 (9 %).
    const struct {
        const char* q;
        const char* sconto;
    } casi[] = {{"9", ""}, {"10", "5"}, {"49", "5"}, {"50", "9"}, {"100", "9"}};
    for (const auto& c : casi)
        EXPECT_EQ(ScontoQuantita(C(c.q), C("10"), C("50"), C("5"), C("9")).value_or("?"), c.sconto) << c.q;
    EXPECT_EQ(ScontoQuantita(C("9"), C("10"), C("0"), C("5"), C("0")).value_or("?"), "");
    EXPECT_EQ(ScontoQuantita(C("10"), C("10"), C("0"), C("5"), C("0")).value_or("?"), "5");
    EXPECT_FALSE(ScontoQuantita(C("100"), C("10"), C("50"), C("0"), C("0")).has_value());
}

TEST(RegoleDocumento, ARowAmountOutsideTheRangeRaises) {
    EXPECT_EQ(ImportoRigaDocumento(C("-0.125"), C("1"), C("0")), C("-0.13"));
    EXPECT_THROW(ImportoRigaDocumento(zel::Currency::Max(), C("1000"), C("0")), zel::OverflowError);
    EXPECT_THROW(ImportoRigaDocumento(zel::Currency::Max(), zel::Currency::Max(), C("0")), zel::OverflowError);
}

TEST(RegoleDocumento, StockWarnings) {
    // Stock 10, customer orders 3, minimum 2: 5 are free; the warehouse holds 4.
    EXPECT_EQ(AllarmeGiacenza(C("6"), C("10"), C("3"), C("2"), C("4")), "Nel magazzino non c'è abbastanza merce");
    EXPECT_EQ(AllarmeGiacenza(C("5"), C("10"), C("3"), C("2"), C("4")),
              "Nel magazzino specifico non c'è sufficiente disponibilità");
    EXPECT_EQ(AllarmeGiacenza(C("4"), C("10"), C("3"), C("2"), C("4")), "");
    EXPECT_EQ(AllarmeGiacenza(C("0"), C("0"), C("3"), C("2"), C("0")), "");
}

TEST(RegoleDocumento, SeriesAndSequenceChecks) {
    const TEsitoSerie e = ControllaSerie({1, 2, 4, 4, 7});
    EXPECT_EQ(e.Prossimo, 8);
    EXPECT_EQ(e.Mancanti, (std::vector<int>{3, 5, 6}));
    EXPECT_EQ(e.Doppi, (std::vector<std::string>{"4 (2)"}));
    const TEsitoSerie f = ControllaSerie({4, 5});
    EXPECT_EQ(f.Mancanti, (std::vector<int>{1, 2, 3}));

    EXPECT_EQ(ControlloSequenza(15, {12, 11}), (std::vector<std::string>{"Mancano i seguenti N°:\n13\n14\n"}));
    EXPECT_EQ(ControlloSequenza(200, {12}),
              (std::vector<std::string>{"Mancano più di 100 numeri ! cotrollare i n° dei documenti"}));
    EXPECT_EQ(ControlloSequenza(40, {12}), (std::vector<std::string>{"Mancano più di 10 numeri nella serie numerica !"}));
    EXPECT_TRUE(ControlloSequenza(13, {12, 11, 10}).empty());
}

// The template's "Fattura" (10, series "Fatture", 2), "Iva 22%" (7) and "Iva 10%" (8);
// the firm's own invoice typed with VAT-inclusive prices on the same series.
constexpr int kFattura = 10, kFatturaIvata = 9201, kIva22 = 7, kIva10 = 8;
constexpr const char* FatturaIvata =
    "INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, IVA) VALUES (9201, 'Fattura ivata', 2, 2, 1)";

class DocumentoTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        Esegui({
            // The series "Fatture" well into its year, with its sequence checked (the numbering window).
            "UPDATE NUMERAZIONE SET NUM = 15, CONTROLLO = 1 WHERE ID_NUM = 2",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30, ID_LISTINO, ID_LISTINO2) VALUES (8, 'Bianchi', '3000000008', 0, 0, 1, 2)",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA, QUA_1, QUA_2, SCONTO1, SCONTO2) VALUES (501, 'Vite', 7, 10, 50, 5, 9) MATCHING (ID_AAA)",
            "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (2, 501, 10.02) MATCHING (ID_LISTINO, ID_AAA)",
        });
        amb.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        amb.Domanda = [this](const std::string&, const std::string& t) {
            domande.push_back(t);
            return risposta;
        };
        amb.Rec = RecordTest::amb;
    }
    int Num() { return static_cast<int>(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2")); }
    // A saved invoice with `righe` rows of 10.00 (0: none).
    TDocumento Fattura(int righe) {
        TDocumento d(amb);
        d.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
        d.ImpostaCliente(8);
        for (int i = 0; i < righe; ++i) d.AggiungiRigaLibera("Riga", C("10"), C("1"), kIva22);
        return d;
    }
    TAmbienteDocumento amb;
    std::vector<std::string> attenzioni, domande;
    bool risposta = true;
};

TEST_F(DocumentoTest, TheSaveWarnsOfTheNumbersMissingFromItsSeriesAcrossItsNamesInItsYear) {
    // "Fattura differita" (43) shares the series of "Fattura".
    Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, NUMDOC, DATDOC) VALUES (9101, 10, 2, 10, '2026-01-10')",
            "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, NUMDOC, DATDOC) VALUES (9102, 10, 2, 11, '2026-01-11')",
            "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, NUMDOC, DATDOC) VALUES (9103, 43, 10, 12, '2026-01-12')",
            // Another year's number is no neighbour of this year's.
            "INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, NUMDOC, DATDOC) VALUES (9104, 10, 2, 14, '2025-12-30')"});
    TDocumento d = Fattura(1);
    ASSERT_TRUE(d.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(d.Testa().NUMDOC(), 15);
    EXPECT_EQ(attenzioni, (std::vector<std::string>{"Mancano i seguenti N°:\n13\n14\n"}));
}

TEST_F(DocumentoTest, ScriptedSessionTakesTheNumberOnceAndASecondSaveDoesNothing) {
    TDocumento d(amb);
    d.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
    EXPECT_EQ(d.Stato(), TStatoDoc::stInsert);
    EXPECT_EQ(d.Testa().NUMDOC(), 15);  // shown, not yet taken
    d.ImpostaCliente(8);
    d.ImpostaNomeDoc(kFattura);
    d.AggiungiArticolo(501, C("2"));  // 2 x 10.02 from the customer's second list, no break below 10
    d.AggiungiRigaLibera("Trasporto", C("100"), C("2"), kIva22);
    d.CambiaSconto(1, "10+5");  // 100 x 2 at 14.5 % = 171.00
    d.AggiungiArticolo(501, C("50"));  // second break: 9 %
    ASSERT_EQ(d.Righe().size(), 3u);
    EXPECT_EQ(d.Righe()[0].IMPONIBILE(), C("20.04"));
    EXPECT_EQ(d.Righe()[1].SCONTOCAL(), C("14.5"));
    EXPECT_EQ(d.Righe()[1].IMPONIBILE(), C("171"));
    EXPECT_EQ(d.Righe()[2].SCONTO(), "9");
    EXPECT_TRUE(attenzioni.empty());  // not under stock control: no warning
    EXPECT_EQ(Num(), 15);
    ASSERT_TRUE(d.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(d.Stato(), TStatoDoc::stBrowse);
    EXPECT_EQ(d.Testa().NUMDOC(), 15);
    EXPECT_EQ(Num(), 16);  // the series moved by exactly one
    const int id = d.Testa().ID_DOC();
    EXPECT_EQ(Intero("SELECT NUMDOC FROM DOCMAST WHERE ID_DOC = " + std::to_string(id)), 15);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_DOC = " + std::to_string(id)), 3);
    EXPECT_EQ(Valuta("SELECT TOTIMPONIBILE FROM DOCMAST WHERE ID_DOC = " + std::to_string(id)), d.Testa().TOTIMPONIBILE());
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CAST_IVA WHERE ID_DOC = " + std::to_string(id)), 1);
    EXPECT_EQ(Intero("SELECT ID_NOMEDOC FROM CCC WHERE ID_CLI = 8"), kFattura);  // the customer's last document name
    // A second save: nothing to do, nothing taken.
    EXPECT_TRUE(d.Salvataggio());
    EXPECT_EQ(Num(), 16);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 1);

    // Reopened, edited and saved again: same number, same rows.
    TDocumento e(amb);
    ASSERT_TRUE(e.Apri(id));
    ASSERT_TRUE(e.ModificaDocumento());
    e.CambiaQuantita(0, C("3"));
    ASSERT_TRUE(e.Salvataggio());
    EXPECT_EQ(e.Testa().NUMDOC(), 15);
    EXPECT_EQ(Num(), 16);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_DOC = " + std::to_string(id)), 3);
}

TEST_F(DocumentoTest, AnEditThatTakesAVatCodeOffLeavesNoVatRowOfIt) {
    TDocumento d = Fattura(1);
    d.AggiungiRigaLibera("Riga al 10", C("5"), C("1"), kIva10);
    ASSERT_TRUE(d.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    const std::string id = std::to_string(d.Testa().ID_DOC());
    ASSERT_EQ(Intero("SELECT COUNT(*) FROM CAST_IVA WHERE ID_DOC = " + id), 2);

    TDocumento e(amb);
    ASSERT_TRUE(e.Apri(d.Testa().ID_DOC()));
    ASSERT_TRUE(e.ModificaDocumento());
    ASSERT_TRUE(e.EliminaRiga(0));  // the 22 % row
    ASSERT_TRUE(e.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CAST_IVA WHERE ID_DOC = " + id), 1);
    EXPECT_EQ(Intero("SELECT ID_IVA FROM CAST_IVA WHERE ID_DOC = " + id), kIva10);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_DOC = " + id), 1);
}

// After the save the user is offered the card's conditions the document changed.
TEST_F(DocumentoTest, TheSaveOffersTheCustomerCardTheConditionsTheDocumentChanged) {
    int cliente = 0;
    std::vector<TCondizioneCliente> offerte;
    amb.CondizioniCliente = [&](int id, std::vector<TCondizioneCliente> c) {
        cliente = id;
        offerte = std::move(c);
    };
    auto pagamento = [&]() -> const TCondizioneCliente* {
        for (const TCondizioneCliente& c : offerte)
            if (c.Campo == "ID_PAG") return &c;
        return nullptr;
    };
    TDocumento d = Fattura(1);
    d.ImpostaPagamento(2);
    ASSERT_TRUE(d.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(cliente, 8);
    const TCondizioneCliente* p = pagamento();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->VecchioID, 0);
    EXPECT_EQ(p->NuovoID, 2);
    EXPECT_EQ(p->Archivio, "Pagamento");
    EXPECT_EQ(p->NuovoValore, Testo("SELECT TRIM(PAGAME) FROM PAGAMEN WHERE ID_PAG = 2"));

    // A card that already has the document's payment is offered no payment.
    Esegui({"UPDATE CCC SET ID_PAG = 2 WHERE ID_CLI = 8"});
    offerte.clear();
    TDocumento e = Fattura(1);
    e.ImpostaPagamento(2);
    ASSERT_TRUE(e.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(pagamento(), nullptr);
}

// The customer's further discount steps come into the document with the customer,
// give the step of the highest threshold below the goods total, are stored with the
// document and read back; another customer's replace them.
TEST_F(DocumentoTest, TheCustomersDiscountStepsComeWithTheCustomerAndStayWithTheDocument) {
    Esegui({"UPDATE CCC SET SCONTO = '2', MAFAT = 0 WHERE ID_CLI = 8",
            "INSERT INTO CCC_SCONTI (ID_CCC_SCONTI, ID_CLI, SCONTO, SCONTO_CALC, SOGLIA) VALUES (71, 8, '5', 5, 1000)",
            "INSERT INTO CCC_SCONTI (ID_CCC_SCONTI, ID_CLI, SCONTO, SCONTO_CALC, SOGLIA) VALUES (72, 8, '10', 10, 5000)",
            "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30) VALUES (9, 'Verdi', '3000000009', 0, 0)"});
    const struct {
        const char* merce;
        const char* sconto;
    } casi[] = {{"500", "10.00"}, {"2000", "100.00"}, {"6000", "600.00"}};  // 2 %, 5 %, 10 %
    for (const auto& c : casi) {
        TDocumento d(amb);
        d.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
        d.ImpostaCliente(8);
        d.AggiungiRigaLibera("Riga", C(c.merce), C("1"), kIva22);
        EXPECT_EQ(d.Testa().TOTSCONTO(), C(c.sconto)) << c.merce;
    }
    TDocumento d(amb);
    d.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
    d.ImpostaCliente(8);
    d.AggiungiRigaLibera("Riga", C("2000"), C("1"), kIva22);
    ASSERT_TRUE(d.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    const std::string id = std::to_string(d.Testa().ID_DOC());
    EXPECT_EQ(Testo("SELECT LIST(TRIM(SCONTO) || '>' || SOGLIA, ' ') FROM (SELECT SCONTO, SOGLIA FROM DOCMAST_SCONTI "
                    "WHERE ID_DOC = " + id + " ORDER BY SOGLIA)"),
              "5>1000.00 10>5000.00");
    TDocumento e(amb);
    ASSERT_TRUE(e.Apri(d.Testa().ID_DOC()));
    ASSERT_TRUE(e.ModificaDocumento());
    e.CambiaQuantita(0, C("3"));  // 6000: the 10 % step, read back with the document
    EXPECT_EQ(e.Testa().TOTSCONTO(), C("600"));
    e.ImpostaCliente(9);
    ASSERT_TRUE(e.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST_SCONTI WHERE ID_DOC = " + id), 0);
    EXPECT_EQ(e.Testa().TOTSCONTO(), C("0"));
    ASSERT_GT(e.Cancellazione(), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST_SCONTI"), 0);
}

TEST_F(DocumentoTest, EmptyNewDocumentIsDiscardedAndChecksRefuse) {
    TDocumento d = Fattura(0);
    EXPECT_TRUE(d.Salvataggio());
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 0);
    EXPECT_EQ(Num(), 15);

    TDocumento s(amb);
    s.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
    s.AggiungiRigaLibera("Riga", C("10"), C("1"), kIva22);
    EXPECT_FALSE(s.Salvataggio());
    ASSERT_FALSE(attenzioni.empty());
    EXPECT_EQ(attenzioni.back(), "Impossibile salvare il documento di vendita perchè \nmanca il cliente");
    EXPECT_FALSE(s.SalvaClick());  // cleared after a failed save
    EXPECT_EQ(s.Stato(), TStatoDoc::stInsert);
    EXPECT_EQ(Num(), 15);
}

TEST_F(DocumentoTest, UsedNumberGivesTheNextFreeAndDeletingTheLastPullsTheCounterBack) {
    TDocumento a = Fattura(1);
    ASSERT_TRUE(a.Salvataggio());  // 15
    Esegui({"UPDATE NUMERAZIONE SET NUM = 15 WHERE ID_NUM = 2"});  // a counter behind the documents
    TDocumento b = Fattura(1);
    EXPECT_EQ(b.Testa().NUMDOC(), 15);
    ASSERT_TRUE(b.Salvataggio());
    EXPECT_EQ(b.Testa().NUMDOC(), 16);  // the series' proposal skips a used number
    EXPECT_TRUE(domande.empty());
    EXPECT_EQ(Num(), 17);

    // A number typed by the user that is in use: asked; "OK" gives the next free.
    TDocumento t = Fattura(1);
    t.Testa().SetNUMDOC(15);
    ASSERT_TRUE(t.Salvataggio());
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(domande[0], "Il N° del documento 15 è già stato usato, ne propongo uno nuovo?");
    EXPECT_EQ(t.Testa().NUMDOC(), 17);
    EXPECT_EQ(Num(), 18);
    // "Annulla": the duplicate is not written.
    risposta = false;
    TDocumento c = Fattura(1);
    c.Testa().SetNUMDOC(16);
    EXPECT_FALSE(c.Salvataggio());
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE NUMDOC = 16"), 1);
    risposta = true;
    ASSERT_TRUE(t.ModificaDocumento());
    const int idT = t.Testa().ID_DOC();
    EXPECT_EQ(t.Cancellazione(), idT);
    EXPECT_EQ(Num(), 17);

    // Deleting the last document of the series pulls NUM back to its number.
    Esegui({"UPDATE NUMERAZIONE SET NUM = 17 WHERE ID_NUM = 2"});
    const int idB = b.Testa().ID_DOC();
    EXPECT_EQ(b.Cancellazione(), idB);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 1);
    EXPECT_EQ(Num(), 16);
    // Its number is free again.
    TDocumento d = Fattura(1);
    ASSERT_TRUE(d.Salvataggio());
    EXPECT_EQ(d.Testa().NUMDOC(), 16);
}

TEST_F(DocumentoTest, KitIsExplodedOnceAndStopsOnACycle) {
    Esegui({
        "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA, DETTAGL, DISTBASE, P_DETTAGL) VALUES (600, 'Kit', 7, 1, 0, 0) MATCHING (ID_AAA)",
        "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA) VALUES (601, 'Pezzo A', 7) MATCHING (ID_AAA)",
        "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA, DETTAGL, DISTBASE, P_DETTAGL) VALUES (602, 'Sottokit', 7, 1, 0, 0) MATCHING (ID_AAA)",
        "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (2, 601, 7) MATCHING (ID_LISTINO, ID_AAA)",
        "INSERT INTO DISTINTA (ID_DIS, ID_AAAP, ID_AAA, QUAN) VALUES (1, 600, 601, 2)",
        "INSERT INTO DISTINTA (ID_DIS, ID_AAAP, ID_AAA, QUAN) VALUES (2, 600, 602, 1)",
        "INSERT INTO DISTINTA (ID_DIS, ID_AAAP, ID_AAA, QUAN) VALUES (3, 602, 600, 1)",  // 602 contains 600 again
    });
    TDocumento d = Fattura(0);
    d.AggiungiArticolo(600, C("3"));
    ASSERT_EQ(d.Righe().size(), 3u);  // kit, then its two components; the cycle stops
    EXPECT_EQ(d.Righe()[1].ID_AAA(), 601);
    EXPECT_EQ(d.Righe()[1].QUANTITA(), C("6"));
    EXPECT_EQ(d.Righe()[1].IMPONIBILE(), C("0"));  // components at price 0
    EXPECT_EQ(d.Righe()[2].ID_AAA(), 602);
    EXPECT_EQ(d.Righe()[2].QUANTITA(), C("3"));
    EXPECT_EQ(attenzioni.size(), 1u);
    // Changing the kit row's quantity does not explode it again.
    d.CambiaQuantita(0, C("4"));
    EXPECT_EQ(d.Righe().size(), 3u);
}

TEST_F(DocumentoTest, ShortStockWarnsWhenTheRowIsAdded) {
    Esegui({"UPDATE AAA SET SOTTSC = 1, GIACENZA = 10, ORD_CLI = 3, SCORTA = 2, ID_M = 1 WHERE ID_AAA = 501"});
    TDocumento d = Fattura(0);
    d.AggiungiArticolo(501, C("6"));
    ASSERT_EQ(attenzioni.size(), 1u);
    EXPECT_EQ(attenzioni[0], "Nel magazzino non c'è abbastanza merce");
}

TEST_F(DocumentoTest, DestinationOrderNumberGoesToNumordOrAlfaord) {
    Esegui({"INSERT INTO DESTINAS (ID_DES, ID_CLI, NUMDOC) VALUES (31, 8, ' 0042 ')",
            "INSERT INTO DESTINAS (ID_DES, ID_CLI, NUMDOC) VALUES (32, 8, '42A')"});
    TDocumento d = Fattura(0);
    d.ImpostaDestinazione(31);
    EXPECT_EQ(d.Testa().NUMORD(), 42);
    d.ImpostaDestinazione(32);
    EXPECT_EQ(d.Testa().ALFAORD(), "42A");
    EXPECT_EQ(d.Testa().NUMORD(), 42);
}

TEST_F(DocumentoTest, CashPaymentAtTheLimitWarns) {
    for (const char* prezzo : {"4098.36", "4098.35"}) {  // 5000.00 and 4999.99 with VAT
        attenzioni.clear();
        TDocumento d(amb);
        d.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
        d.ImpostaCliente(8);
        d.ImpostaPagamento(1);  // the template's "Rimessa diretta", paid in cash (MP01)
        d.AggiungiRigaLibera("Riga", C(prezzo), C("1"), kIva22);
        ASSERT_TRUE(d.Salvataggio());
        const bool avvisato = std::any_of(attenzioni.begin(), attenzioni.end(),
                                          [](const std::string& t) { return t.find("MP01") != std::string::npos; });
        EXPECT_EQ(avvisato, std::string(prezzo) == "4098.36") << d.Testa().TOTALEDAPAGARE().ToString();
    }
}

TEST_F(DocumentoTest, TwoConnectionsSavingAtOnceNeverShareANumber) {
    constexpr int kPerParte = 6;
    auto lavora = [&](std::vector<int>& numeri, std::vector<std::string>& errori) {
        TSQLConnection dati;
        const zel::db::ConnectionParams p = Company().Params(0);
        dati.SetDatabase(p.database);
        dati.SetUser_Name(p.user);
        dati.SetPassword(p.password);
        TAmbienteDocumento a = amb;
        a.Rec.Dati = &dati;
        a.Attenzione = [&errori](const std::string& t) { errori.push_back("A:" + t); };
        a.Domanda = [&errori](const std::string&, const std::string& t) { errori.push_back("D:" + t); return true; };
        a.Rec.Messaggio = [&errori](const std::string& t) { errori.push_back(t); };
        a.Rec.Avviso = a.Rec.Messaggio;
        for (int i = 0; i < kPerParte; ++i) {
            TDocumento d(a);
            d.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
            d.ImpostaCliente(8);
            d.AggiungiRigaLibera("Riga", C("10"), C("1"), kIva22);
            if (d.Salvataggio()) numeri.push_back(d.Testa().NUMDOC());
        }
        dati.Close();
    };
    std::vector<int> uno, due;
    std::vector<std::string> e1, e2;
    std::thread t1(lavora, std::ref(uno), std::ref(e1)), t2(lavora, std::ref(due), std::ref(e2));
    t1.join();
    t2.join();
    ASSERT_EQ(uno.size() + due.size(), 2u * kPerParte) << (e1.empty() ? "" : e1[0]) << (e2.empty() ? "" : e2[0]);
    std::vector<int> tutti = uno;
    tutti.insert(tutti.end(), due.begin(), due.end());
    std::sort(tutti.begin(), tutti.end());
    for (int i = 0; i < 2 * kPerParte; ++i) EXPECT_EQ(tutti[i], 15 + i);  // none twice, none skipped
    EXPECT_EQ(Num(), 15 + 2 * kPerParte);
}


// Row amounts by the editor's rule: prices rounded to the company's amount
// decimals, the quantity to its quantity decimals, then price × quantity × (1 −
// discount) once to cents, halves away from zero.
TEST_F(DocumentoTest, RowAmountsRoundPriceAndQuantityToTheCompanysDecimals) {
    const struct {
        const char *dec, *decQ, *prezzo, *quantita, *sconto, *imponibile, *importo;
    } casi[] = {
        {"2", "2", "1.255", "100", "", "126", "153"},    // 1.26 x 100; with VAT 1.5311 -> 1.53
        {"3", "2", "1.255", "100", "", "125.5", "153.1"},
        {"2", "2", "10", "1.005", "", "10.1", "12.32"},  // 1.005 -> 1.01
        {"2", "1", "10", "2.25", "", "23", "28.06"},     // 2.25 -> 2.3
        {"2", "2", "100", "2", "10+5", "171", "208.62"},
        {"2", "2", "-1.255", "100", "", "-126", "-153"},
        {"2", "2", "0.25", "-0.1", "", "-0.03", "-0.03"},  // -0.025 and -0.031
        {"2", "2", "0.125", "-1", "", "-0.13", "-0.15"},
    };
    for (const auto& c : casi) {
        Esegui({std::string("UPDATE APP SET VARIE = '") + c.dec + "' WHERE ID = 5",
                std::string("UPDATE APP SET VARIE = '") + c.decQ + "' WHERE ID = 6"});
        TDocumento d(amb);
        d.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
        d.ImpostaCliente(8);
        d.AggiungiRigaLibera("Riga", C(c.prezzo), C(c.quantita), kIva22);
        if (*c.sconto) d.CambiaSconto(0, c.sconto);
        const rDOCDET& r = d.Righe().at(0);
        const std::string caso = std::string(c.prezzo) + " x " + c.quantita + " dec " + c.dec + "/" + c.decQ;
        EXPECT_EQ(r.IMPONIBILE(), C(c.imponibile)) << caso << ": " << r.IMPONIBILE().ToString();
        EXPECT_EQ(r.IMPORTO(), C(c.importo)) << caso << ": " << r.IMPORTO().ToString();
        EXPECT_EQ(r.QUANTITA(), C(c.quantita));  // the typed quantity stays
    }
}

TEST_F(DocumentoTest, AnItemRowPricedFromTheListFollowsItsQuantity) {
    Esegui({"UPDATE APP SET VARIE = '2' WHERE ID = 5",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA) VALUES (502, 'Dado', 7) MATCHING (ID_AAA)",
            "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 502, 1.255) MATCHING (ID_LISTINO, ID_AAA)"});
    TDocumento d(amb);
    d.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
    d.ImpostaCliente(8);
    d.AggiungiArticolo(502, C("100"));
    const rDOCDET& r = d.Righe().at(0);
    EXPECT_EQ(r.FIX(), 1);
    EXPECT_DOUBLE_EQ(r.PREZZOIVATO(), 1.5311);
    EXPECT_EQ(r.IMPONIBILE(), C("126"));
    EXPECT_EQ(r.IMPORTO(), C("153"));
    d.CambiaQuantita(0, C("3"));
    EXPECT_EQ(d.Righe().at(0).IMPONIBILE(), C("3.78"));
    EXPECT_EQ(d.Righe().at(0).IMPORTO(), C("4.59"));
}

// Typing one price derives the other unrounded (five decimals); a new VAT code
// keeps the price the document is typed in and moves the other.
TEST_F(DocumentoTest, NetAndVatInclusivePricesFollowEachOther) {
    Esegui({FatturaIvata,
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA) VALUES (502, 'Dado', 7) MATCHING (ID_AAA)"});

    TDocumento n(amb);  // prices typed net
    n.Nuovo(kFattura, zel::EncodeDate(2026, 3, 10));
    n.ImpostaCliente(8);
    n.AggiungiArticolo(502, C("1"));
    n.CambiaPrezzo(0, C("100"));
    EXPECT_DOUBLE_EQ(n.Righe()[0].PREZZOIVATO(), 122);
    EXPECT_EQ(n.Righe()[0].FIX(), -1);
    EXPECT_EQ(n.Righe()[0].IMPORTO(), C("122"));
    n.ImpostaIva(kIva10);
    EXPECT_EQ(n.Righe()[0].ID_IVA(), kIva10);
    EXPECT_DOUBLE_EQ(n.Righe()[0].PREZZO(), 100);
    EXPECT_DOUBLE_EQ(n.Righe()[0].PREZZOIVATO(), 110);
    EXPECT_EQ(n.Righe()[0].IMPORTO(), C("110"));

    TDocumento v(amb);  // prices typed VAT-inclusive
    v.Nuovo(kFatturaIvata, zel::EncodeDate(2026, 3, 10));
    ASSERT_EQ(v.Testa().IVAINC(), 1);
    v.ImpostaCliente(8);
    v.AggiungiArticolo(502, C("1"));
    v.CambiaPrezzoIvato(0, C("100"));
    EXPECT_DOUBLE_EQ(v.Righe()[0].PREZZO(), 81.96721);
    EXPECT_EQ(v.Righe()[0].FIX(), -1);
    EXPECT_EQ(v.Righe()[0].IMPONIBILE(), C("81.97"));
    EXPECT_EQ(v.Righe()[0].IMPORTO(), C("100"));
    v.ImpostaIva(kIva10);
    EXPECT_DOUBLE_EQ(v.Righe()[0].PREZZOIVATO(), 100);
    EXPECT_DOUBLE_EQ(v.Righe()[0].PREZZO(), 90.90909);
    EXPECT_EQ(v.Righe()[0].IMPONIBILE(), C("90.91"));
    ASSERT_TRUE(v.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(Intero("SELECT CAST(PREZZO * 100000 AS BIGINT) FROM DOCDET WHERE ID_DOC = " +
                     std::to_string(v.Testa().ID_DOC())),
              9090909);
}


TEST(RegoleDocumento, CustomerDiscountJoinsTheBreakDiscountBelowItsThreshold) {
    const struct {
        const char *cliente, *mafat, *totmerce, *r, *atteso;
    } casi[] = {
        {" 10 ", "1000", "500", "5", "10+5"},
        {"10", "1000", "1000", "5", "5"},  // threshold reached: the break alone
        {"10", "1000", "1500", "5", "5"},
        {"10", "1000", "500", "", "10+"},  // below the first break
        {"  ", "1000", "500", "8", "8"},   // no customer discount
        {"10", "0", "0", "8", "8"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(ScontoConCliente(c.cliente, C(c.mafat), C(c.totmerce), c.r), c.atteso) << c.cliente << "/" << c.totmerce;
}

// A new row starts from the company's settings: the default quantity and the
// item defaults' VAT code; a free row from the free-row VAT code, unit and
// quantity; what the user typed wins.
TEST_F(DocumentoTest, NewRowsStartFromTheCompanysDefaults) {
    Esegui({"UPDATE APP SET VARIE = '3' WHERE ID = 4", "UPDATE APP SET VARIE = '8' WHERE ID = 68",
            "UPDATE APP SET VARIE = '5' WHERE ID = 67", "UPDATE APP SET VARIE = '2' WHERE ID = 69"});
    TDocumento d = Fattura(0);
    EXPECT_EQ(d.QuantitaNuovaRiga(), C("3"));
    d.AggiungiArticolo(501);
    ASSERT_TRUE(d.AggiungiRigaLibera("Libera", C("10"), std::nullopt, 0));
    ASSERT_TRUE(d.AggiungiRigaLibera("Scritta", C("10"), C("4"), kIva22));
    ASSERT_EQ(d.Righe().size(), 3u);
    EXPECT_EQ(d.Righe()[0].QUANTITA(), C("3"));
    EXPECT_EQ(d.Righe()[0].ID_IVA(), kIva22);
    const struct {
        int iva, um;
        const char *q, *imponibile;
    } attese[] = {{kIva10, 5, "2", "20"}, {kIva22, 5, "4", "40"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const rDOCDET& r = d.Righe()[i + 1];
        EXPECT_EQ(r.ID_IVA(), attese[i].iva) << i;
        EXPECT_EQ(r.ID_UM(), attese[i].um) << i;
        EXPECT_EQ(r.QUANTITA(), C(attese[i].q)) << i;
        EXPECT_EQ(r.IMPONIBILE(), C(attese[i].imponibile)) << i;
    }
    // No free-row VAT code: the item defaults' code. A setting changed while a
    // document is edited applies from the next edit (the settings are read once
    // per edit session).
    Esegui({"UPDATE APP SET VARIE = '0' WHERE ID = 68"});
    ASSERT_TRUE(d.AggiungiRigaLibera("Stessa modifica", C("1"), C("1"), 0));
    EXPECT_EQ(d.Righe().back().ID_IVA(), kIva10);
    TDocumento e = Fattura(0);
    ASSERT_TRUE(e.AggiungiRigaLibera("Default", C("1"), C("1"), 0));
    EXPECT_EQ(e.Righe().back().ID_IVA(), kIva22);

    // The customer's discount on every new row, when the company asks so and the
    // customer has no threshold.
    Esegui({"UPDATE APP SET VARIE = '1' WHERE ID = 66"});
    for (const char* mafat : {"0", "1000"}) {
        TDocumento s = Fattura(0);
        s.Testa().SetSCONTO_CLI(" 10 ");
        s.Testa().SetSCONTO_CLI_MAFAT(C(mafat));
        ASSERT_TRUE(s.AggiungiRigaLibera("Riga", C("100"), C("1"), kIva22));
        EXPECT_EQ(s.Righe()[0].SCONTO(), std::string(mafat) == "0" ? "10" : "") << mafat;
    }
}

// A VAT rate changed at another workstation while a document is edited reaches
// its save: the save reads the settings' versions again and totals at the new rate.
TEST_F(DocumentoTest, ARateChangedElsewhereDuringTheEditIsTheOneTheSaveUses) {
    TDocumento d = Fattura(0);
    ASSERT_TRUE(d.AggiungiRigaLibera("Riga", C("100"), C("1"), kIva22));
    EXPECT_EQ(d.Testa().TOTIVA(), C("22"));
    {
        zel::db::Connection altra(Company().Params(0));
        zel::db::Transaction tr(altra);
        tr.Execute("UPDATE IVA SET ALIVA = 10 WHERE ID_IVA = " + std::to_string(kIva22));
        tr.Commit();
    }
    ASSERT_TRUE(d.Salvataggio());
    EXPECT_EQ(d.Testa().TOTIVA(), C("10"));
    EXPECT_EQ(Intero("SELECT CAST(TOTIVA AS INTEGER) FROM DOCMAST WHERE ID_DOC = " + std::to_string(d.Testa().ID_DOC())), 10);
}

// A row with an amount and no VAT code is refused where it is entered, and a
// document holding one is not saved until the row has its code.
TEST_F(DocumentoTest, ARowWithAnAmountAndNoVatCodeIsRefused) {
    Esegui({"UPDATE AAA_DEFAULT SET ID_IVA = NULL",  // the firm has cleared its items' default VAT
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA) VALUES (503, 'Senza iva', 0) MATCHING (ID_AAA)",
            "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 503, 5) MATCHING (ID_LISTINO, ID_AAA)"});
    TDocumento d = Fattura(0);
    EXPECT_FALSE(d.AggiungiRigaLibera("Riga", C("10"), C("1"), 0));
    EXPECT_TRUE(d.Righe().empty());
    ASSERT_EQ(attenzioni.size(), 1u);
    EXPECT_EQ(attenzioni[0], "Attenzione inserire l'aliquota iva");
    EXPECT_TRUE(d.AggiungiRigaLibera("Nota", C("0"), C("1"), 0));  // no amount: a note row
    // A code the company does not have would leave the row without VAT: refused too.
    EXPECT_FALSE(d.AggiungiRigaLibera("Riga", C("10"), C("1"), 99));
    EXPECT_EQ(attenzioni.back(), "Codice iva inesistente: 99");
    EXPECT_EQ(d.Righe().size(), 1u);

    d.AggiungiArticolo(503, C("2"));
    ASSERT_EQ(d.Righe()[1].IMPONIBILE(), C("10"));
    EXPECT_FALSE(d.Salvataggio());
    EXPECT_EQ(attenzioni.back(), "Attenzione inserire l'aliquota iva");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST"), 0);
    EXPECT_FALSE(d.CambiaIva(1, 99));
    EXPECT_EQ(d.Righe()[1].ID_IVA(), 0);
    EXPECT_TRUE(d.CambiaIva(1, kIva22));
    EXPECT_DOUBLE_EQ(d.Righe()[1].PREZZOIVATO(), 6.1);
    EXPECT_EQ(d.Righe()[1].IMPORTO(), C("12.2"));
    ASSERT_TRUE(d.Salvataggio()) << attenzioni.back();
}

// Quantity breaks joined to the customer's discount when the item is chosen and
// when its quantity changes; a CP -1 document gives its discount to rows without one.
TEST_F(DocumentoTest, CustomerDiscountFollowsTheRowsQuantity) {
    TDocumento d = Fattura(0);
    d.Testa().SetSCONTO_CLI("10");
    d.Testa().SetSCONTO_CLI_MAFAT(C("1000"));
    d.AggiungiArticolo(501, C("10"));  // goods total 0 before the row
    EXPECT_EQ(d.Righe()[0].SCONTO(), "10+5");
    EXPECT_EQ(d.Righe()[0].SCONTOCAL(), C("14.5"));
    d.CambiaQuantita(0, C("50"));  // goods total now 85.17, still below 1000
    EXPECT_EQ(d.Righe()[0].SCONTO(), "10+9");
    d.Testa().SetSCONTO_CLI_MAFAT(C("0"));
    d.CambiaQuantita(0, C("9"));
    EXPECT_EQ(d.Righe()[0].SCONTO(), "");

    d.Testa().SetCP(-1);
    d.Testa().SetSCONTO_CLI(" 7 ");
    ASSERT_TRUE(d.AggiungiRigaLibera("Riga", C("100"), C("1"), kIva22));
    d.CambiaSconto(1, "3");
    d.CambiaQuantita(1, C("2"));
    EXPECT_EQ(d.Righe()[1].SCONTO(), "3");  // its own discount stays
    d.CambiaSconto(1, " ");
    d.CambiaQuantita(1, C("3"));
    EXPECT_EQ(d.Righe()[1].SCONTO(), "7");
    EXPECT_EQ(d.Righe()[1].IMPONIBILE(), C("279"));
}

// The price list gives the row its commission (else the item's own) and its
// value QTA as the discount.
TEST_F(DocumentoTest, TheListGivesCommissionAndDiscount) {
    Esegui({"UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA, PROVVIG) VALUES (502, 'Dado', 7, 2) MATCHING (ID_AAA)",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA, PROVVIG) VALUES (504, 'Bullone', 7, 2) MATCHING (ID_AAA)",
            "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO, PROVV, QTA) VALUES (1, 502, 10, 4, 3) MATCHING (ID_LISTINO, ID_AAA)",
            "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO, PROVV, QTA) VALUES (1, 504, 10, 0, 0) MATCHING (ID_LISTINO, ID_AAA)"});
    TDocumento d = Fattura(0);
    d.AggiungiArticolo(502, C("1"));
    d.AggiungiArticolo(504, C("1"));
    const struct {
        const char *perc, *sconto, *imponibile, *prov;
    } attese[] = {{"4", "3", "9.7", "0.39"}, {"2", "", "10", "0.2"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const rDOCDET& r = d.Righe()[i];
        EXPECT_EQ(r.PERC_PROV(), C(attese[i].perc)) << i;
        EXPECT_EQ(r.SCONTO(), attese[i].sconto) << i;
        EXPECT_EQ(r.IMPONIBILE(), C(attese[i].imponibile)) << i;
        EXPECT_EQ(r.PROV(), C(attese[i].prov)) << i;
    }
    EXPECT_EQ(d.Testa().TOTPROV(), C("0.59"));
}

// Items missing from the document's list come from the customer's second list,
// or at 0 with that list as their origin; a new list reprices item rows only
// after "OK".
TEST_F(DocumentoTest, ANewPriceListRepricesTheItemRowsAfterAsking) {
    Esegui({"UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (3, 501, 20) MATCHING (ID_LISTINO, ID_AAA)",
            "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA) VALUES (505, 'Senza prezzo', 7) MATCHING (ID_AAA)"});
    TDocumento d = Fattura(0);
    d.AggiungiArticolo(501, C("1"));
    d.AggiungiArticolo(505, C("1"));
    ASSERT_TRUE(d.AggiungiRigaLibera("Riga", C("100"), C("1"), kIva22));
    EXPECT_EQ(d.Righe()[0].FIX(), 2);
    EXPECT_DOUBLE_EQ(d.Righe()[0].PREZZO(), 10.02);
    EXPECT_EQ(d.Righe()[1].FIX(), 2);
    EXPECT_DOUBLE_EQ(d.Righe()[1].PREZZO(), 0);

    risposta = false;
    d.CambioListino(3);
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(domande[0], "Cambiare il prezzo degli articoli presenti nel documento con quelli del listino scelto?");
    EXPECT_DOUBLE_EQ(d.Righe()[0].PREZZO(), 10.02);
    risposta = true;
    d.CambioListino(3);
    EXPECT_EQ(d.Testa().ID_LISTINO(), 3);
    EXPECT_DOUBLE_EQ(d.Righe()[0].PREZZO(), 20);
    EXPECT_EQ(d.Righe()[0].FIX(), 3);
    EXPECT_EQ(d.Righe()[0].IMPORTO(), C("24.4"));
    EXPECT_EQ(d.Righe()[1].FIX(), 2);  // not in list 3: the customer's second list
    EXPECT_DOUBLE_EQ(d.Righe()[2].PREZZO(), 100);  // free row untouched
    EXPECT_EQ(d.Testa().TOTIMPONIBILE(), C("120"));
}

// The item's eco-fee goes into its row, with VAT on a VAT-inclusive document.
TEST_F(DocumentoTest, TheItemsEcoFeeGoesIntoTheRow) {
    Esegui({FatturaIvata,
            "UPDATE AAA SET RAEE = 0.55 WHERE ID_AAA = 501"});
    for (const auto& [nome, raee] : {std::pair{kFattura, "0.55"}, std::pair{kFatturaIvata, "0.67"}}) {  // 0.671 with VAT
        TDocumento d(amb);
        d.Nuovo(nome, zel::EncodeDate(2026, 3, 10));
        d.ImpostaCliente(8);
        d.AggiungiArticolo(501, C("1"));
        EXPECT_EQ(d.Righe()[0].RAEE(), C(raee)) << nome;
    }
}

}  // namespace
}  // namespace zelvora

namespace zelvora {
namespace {

TEST(RegoleDocumento, TypedDiscountChainsAndTransportHours) {
    const struct {
        const char* testo;
        bool leggibile;
    } sconti[] = {{"", true}, {"10", true}, {"10+5", true}, {"10,5-2", true}, {"10 5", true},
                  {"10+x", false}, {"8x", false}, {"abc", false}};
    for (const auto& c : sconti) EXPECT_EQ(ScontoLeggibile(c.testo), c.leggibile) << c.testo;
    const struct {
        const char* testo;
        std::optional<std::string> ora;
    } ore[] = {{"", ""}, {"9.30", "09.30"}, {"09:05", "09.05"}, {"14", "14.00"}, {"23,59", "23.59"},
               {"24.00", std::nullopt}, {"9.60", std::nullopt}, {"nove", std::nullopt}, {"9.3.0", std::nullopt}};
    for (const auto& c : ore) EXPECT_EQ(OraTrasporto(c.testo), c.ora) << c.testo;
}

// Deleting a document never deletes a journal entry the books already printed, nor
// a locked one: refused with the reason before the question, the document and its
// entry kept. An entry that is neither goes with its document.
TEST_F(DocumentoTest, DeletingKeepsAJournalEntryPrintedOrLocked) {
    const struct {
        const char* colonna;
        const char* motivo;
    } casi[] = {{"STAMPATO", "è già stata stampata sul libro giornale"},
                {"STAMIVA", "è già stata stampata sul registro iva"},
                {"BLOCCO", "è bloccata"},
                {nullptr, nullptr}};
    for (const auto& c : casi) {
        SCOPED_TRACE(c.colonna ? c.colonna : "none");
        TDocumento d = Fattura(1);
        ASSERT_TRUE(d.Salvataggio());
        const int id = d.Testa().ID_DOC();
        const std::string ids = std::to_string(id);
        ASSERT_EQ(Intero("SELECT COUNT(*) FROM PN WHERE ID_DOC = " + ids), 1);  // the invoice's own posting
        if (c.colonna) Esegui({std::string("UPDATE PN SET ") + c.colonna + " = 1 WHERE ID_DOC = " + ids});
        attenzioni.clear();
        domande.clear();
        EXPECT_EQ(d.Cancellazione(), id);
        if (c.colonna) {
            EXPECT_EQ(attenzioni, std::vector<std::string>{
                                      std::string("Impossibile cancellare il documento perché la sua scrittura di prima nota ") +
                                      c.motivo});
            EXPECT_TRUE(domande.empty()) << "refused before asking";
            EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_DOC = " + ids), 1);
            EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN WHERE ID_DOC = " + ids), 1);
        } else {
            EXPECT_TRUE(attenzioni.empty());
            EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_DOC = " + ids), 0);
            EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN WHERE ID_DOC = " + ids), 0);
        }
    }
    // A locked entry of a document left without rows: the delete the save offers is refused too.
    TDocumento d = Fattura(1);
    ASSERT_TRUE(d.Salvataggio());
    const std::string ids = std::to_string(d.Testa().ID_DOC());
    Esegui({"UPDATE PN SET BLOCCO = 1 WHERE ID_DOC = " + ids});
    ASSERT_TRUE(d.ModificaDocumento());
    d.EliminaRiga(0);
    EXPECT_FALSE(d.Salvataggio());
    EXPECT_EQ(attenzioni.back(), "Impossibile cancellare il documento perché la sua scrittura di prima nota è bloccata");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_DOC = " + ids), 1);
}

// A charge whose recomputation the user declined ("Annulla" to the question) is
// saved as the user kept it, not recomputed by the save.
TEST_F(DocumentoTest, AChargeTheUserKeptIsSavedAsKept) {
    TDocumento d = Fattura(1);  // 10.00 at 22 %
    d.Testa().SetAD1(C("20"));  // 20 % of the withholding base
    d.RicalcolaTotali();
    EXPECT_EQ(d.Testa().AD1T(), C("2"));
    d.Testa().SetAD1T(C("3"));  // the amount the user wants
    risposta = false;
    d.AggiungiRigaLibera("Riga", C("10"), C("1"), kIva22);
    ASSERT_FALSE(domande.empty());
    EXPECT_EQ(domande.back(), "Il totale del documento è variato ricalcolo la spesa?");
    EXPECT_EQ(d.Testa().AD1T(), C("3"));
    ASSERT_TRUE(d.Salvataggio());
    const std::string id = std::to_string(d.Testa().ID_DOC());
    EXPECT_EQ(Valuta("SELECT AD1T FROM DOCMAST WHERE ID_DOC = " + id), C("3"));
    EXPECT_EQ(Valuta("SELECT TOTALEDAPAGARE FROM DOCMAST WHERE ID_DOC = " + id), C("27.4"));  // 24.40 + 3
}

// A weight typed in the head stands (also through the save) until the rows weigh
// something else.
TEST_F(DocumentoTest, AWeightTypedInTheHeadStandsUntilTheRowsChangeIt) {
    Esegui({"UPDATE AAA SET PESO = 1.5 WHERE ID_AAA = 501"});
    TDocumento d = Fattura(0);
    d.AggiungiArticolo(501, C("2"));
    EXPECT_EQ(d.Testa().PESO(), C("3"));
    d.ImpostaPeso(C("4.2"));  // with the packing
    d.AggiungiRigaLibera("Trasporto", C("10"), C("1"), kIva22);
    EXPECT_EQ(d.Testa().PESO(), C("4.2"));
    ASSERT_TRUE(d.Salvataggio());
    EXPECT_EQ(Valuta("SELECT PESO FROM DOCMAST WHERE ID_DOC = " + std::to_string(d.Testa().ID_DOC())), C("4.2"));
    ASSERT_TRUE(d.ModificaDocumento());
    d.CambiaQuantita(0, C("4"));
    EXPECT_EQ(d.Testa().PESO(), C("6"));
}

}  // namespace
}  // namespace zelvora
