// Entries prepared from the import model of received invoices: each eligible
// document once, its lines summed by account, its VAT summaries, the due dates of
// the file over the generated plan, credit notes, and a causal that cannot carry
// an invoice.
#include <gtest/gtest.h>

#include "app/einvoice/U_FatturaXML.h"
#include "app/einvoice/U_GXML.h"
#include "app/journal/testing/FixturePN.h"

namespace zelvora {
namespace {

using zel::Currency;
using test::C;

class ImportaPrimaNotaTest : public test::JournalTest {
protected:
    // An invoice of supplier 9 (Bianchi) on the purchase causal: 100.00 on the
    // causal's cost account, 50.00 on an account of its own, 22 % VAT.
    static TImpDocumento Fattura(const std::string& numero, const std::string& tipo = "TD01") {
        TImpDocumento d;
        d.ACQ_VEN = 1;
        d.ID_FOR = 9;
        d.CCON = "7000000009";
        d.ID_PAG = 1;
        d.ID_CAUS = 6;
        d.TipoDocumento = tipo;
        d.numero = numero;
        d.Data = "2026-03-01";
        d.RAG = "Bianchi";
        TImpRiga a, b;
        a.prezzoTotale = C("100");
        b.prezzoTotale = C("50");
        b.CCO = "911000";
        d.righe = {a, b};
        // The model holds a credit note's summaries negated.
        const bool nota = tipo == "TD04";
        TImpIva v;
        v.ID_IVA = 7;
        v.ImponibileImporto = nota ? C("-150") : C("150");
        v.Imposta = nota ? C("-33") : C("33");
        d.iva = {v};
        return d;
    }
    static TImpPagamento Pagamento(const std::string& scadenza, const char* importo) {
        TImpPagamento p;
        p.DataScadenzaPagamento = scadenza;
        p.ImportoPagamento = C(importo);
        return p;
    }
};

TEST_F(ImportaPrimaNotaTest, EachEligibleDocumentBecomesOneEntryWithTheFilesDueDates) {
    TFatturaXML m(dati.Connessione(), "09876543210");
    m.DataRicezione = zel::EncodeDateTime(2026, 3, 5, 10, 30, 0, 0);
    TImpDocumento due = Fattura("A-1");
    due.pagamenti = {Pagamento("2026-03-31", "100"), Pagamento("2026-04-30", "83")};
    TImpDocumento nota = Fattura("NC-1", "TD04");
    nota.pagamenti = {Pagamento("", "183")};
    TImpDocumento registrata = Fattura("A-0"), esclusa = Fattura("A-X"), vendita = Fattura("V-1");
    registrata.ckPN = 77;
    esclusa.PN = false;
    vendita.ACQ_VEN = 2;
    m.documenti = {registrata, due, esclusa, vendita, nota};

    TModelloPN pn(amb);
    ASSERT_TRUE(m.ImportaPrimaNotaNew(pn, 0));
    ASSERT_EQ(pn.NumeroScritture(), 2);
    EXPECT_EQ(pn.ScritturaCorrente(), 1);

    const auto& s = pn.Scritture()[0];
    EXPECT_EQ(s.Pn.NDOCALFA(), "A-1");
    EXPECT_EQ(s.Pn.NSOGG(), 9);
    EXPECT_EQ(*s.Pn.DATDOC(), zel::EncodeDate(2026, 3, 1));
    EXPECT_EQ(*s.Pn.DATREG(), zel::EncodeDate(2026, 3, 5));
    const std::vector<std::tuple<std::string, Currency, Currency>> righe = {
        {"7000000009", C("0"), C("183")}, {"910000", C("100"), C("0")}, {"911000", C("50"), C("0")},
        {"250201", C("33"), C("0")}};
    ASSERT_EQ(s.PNCONT.size(), righe.size());
    for (std::size_t i = 0; i < righe.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.PNCONT[i].R.CCO(), std::get<0>(righe[i]));
        EXPECT_EQ(s.PNCONT[i].DARE, std::get<1>(righe[i]));
        EXPECT_EQ(s.PNCONT[i].AVERE, std::get<2>(righe[i]));
    }
    ASSERT_EQ(s.REIV.size(), 1u);
    EXPECT_EQ(s.REIV[0].R.IMPONIBILE(), C("150"));
    EXPECT_EQ(s.REIV[0].R.IMPOSTA(), C("33"));
    // One generated instalment, two payment details: the second is appended with
    // the first one's references.
    ASSERT_EQ(s.SCADFA.size(), 2u);
    EXPECT_EQ(*s.SCADFA[0].R.SCAD(), zel::EncodeDate(2026, 3, 31));
    EXPECT_EQ(s.SCADFA[0].R.IMPOR(), C("183"));
    EXPECT_EQ(*s.SCADFA[1].R.SCAD(), zel::EncodeDate(2026, 4, 30));
    EXPECT_EQ(s.SCADFA[1].R.ID_CHI(), s.SCADFA[0].R.ID_CHI());
    EXPECT_EQ(s.SCADFA[1].R.ID_CHI(), 9);

    // The credit note: its due date without a date of its own falls on the
    // document's, for minus the amount.
    const auto& n = pn.Scritture()[1];
    EXPECT_EQ(n.Pn.NDOCALFA(), "NC-1");
    ASSERT_EQ(n.SCADFA.size(), 1u);
    EXPECT_EQ(*n.SCADFA[0].R.SCAD(), zel::EncodeDate(2026, 3, 1));
    EXPECT_EQ(n.SCADFA[0].R.IMPOR(), C("-183"));
    EXPECT_EQ(n.REIV[0].R.IMPOSTA(), C("-33"));

    ASSERT_TRUE(pn.SalvaScrittureDB());
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 2);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SCADFA"), 3);
}

TEST_F(ImportaPrimaNotaTest, ACausalThatCannotCarryAnInvoiceStopsAtThatDocument) {
    TFatturaXML m(dati.Connessione(), "09876543210");
    TImpDocumento pagamento = Fattura("A-1");
    pagamento.ID_CAUS = 20;  // the payment of VAT: two template rows only
    m.documenti = {pagamento, Fattura("A-2")};
    TModelloPN pn(amb);
    EXPECT_FALSE(m.ImportaPrimaNotaNew(pn, 0));
    EXPECT_EQ(pn.NumeroScritture(), 1);
    ASSERT_FALSE(avvisi.empty());
    EXPECT_NE(avvisi.back().find("almeno tre righe"), std::string::npos);
    // A date the file does not write as yyyy-mm-dd is an error, not a blank date.
    TFatturaXML x(dati.Connessione(), "09876543210");
    TImpDocumento d = Fattura("A-3");
    d.Data = "01/03/2026";
    x.documenti = {d};
    TModelloPN vuoto(amb);
    EXPECT_THROW(x.ImportaPrimaNotaNew(vuoto, 0), EFatturaRicevuta);
    EXPECT_EQ(vuoto.NumeroScritture(), 0);
}

TEST_F(ImportaPrimaNotaTest, OnlyPurchasesMarkedForTheGoodsReceiptAreReceivedCreatingWhatIsMissing) {
    Esegui({"INSERT INTO AAA (ID_AAA, CODA, DES, D) VALUES (9001, 'V-1', 'Vite', 0)"});
    TFatturaXML m(dati.Connessione(), "09876543210");
    TImpDocumento acquisto = Fattura("R-1");
    acquisto.ID_FOR = 0;  // a supplier not yet in the records
    acquisto.RAG = "GAMMA SRL";
    acquisto.PIVA = "IT 05555555555";
    acquisto.CARICO = true;
    TImpRiga nota, nuovo, noto;
    nota.descrizione = "Trasporto";  // a line without codes is no goods
    noto.codiceTipo = "CUSTOM";
    noto.codiceValore = "V-1";
    noto.ID_AAA = 9001;
    noto.CARICO = 1;
    noto.quantita = C("3");
    noto.prezzoUnitario = C("2.5");
    nuovo.codiceTipo = "ean\r\nCUSTOM";
    nuovo.codiceValore = "8001234567890\r\nX-9";
    nuovo.descrizione = "  Bullone  ";
    nuovo.CARICO = 1;
    nuovo.NUOVO = 1;
    nuovo.quantita = C("10");
    nuovo.prezzoUnitario = C("0.4");
    acquisto.righe = {nota, noto, nuovo};
    TImpDocumento autofattura = acquisto, senza = acquisto, ricevuto = acquisto;
    autofattura.ACQ_VEN = 3;
    senza.CARICO = false;
    ricevuto.ckCARICO = 55;
    m.documenti = {autofattura, senza, ricevuto, acquisto};

    EXPECT_EQ(m.importaCarico(amb), 1);
    ASSERT_EQ(Intero("SELECT COUNT(*) FROM CARICO"), 1);
    EXPECT_EQ(Testo("SELECT NOTE FROM CARICO"), "Import XML");
    EXPECT_EQ(Testo("SELECT NDOCALFA FROM CARICO"), "R-1");
    EXPECT_EQ(Testo("SELECT CAST(DATDOC AS VARCHAR(10)) FROM CARICO"), "2026-03-01");
    const int fornitore = static_cast<int>(Intero("SELECT ID_FOR FROM CARICO"));
    EXPECT_EQ(Testo("SELECT RAG FROM FORN WHERE ID_FOR = " + std::to_string(fornitore)), "GAMMA SRL");
    EXPECT_EQ(m.documenti[3].ID_FOR, fornitore);
    EXPECT_EQ(m.documenti[3].ckCARICO, Intero("SELECT ID_CARICO FROM CARICO"));
    ASSERT_EQ(Intero("SELECT COUNT(*) FROM CARICO_DET"), 2);
    EXPECT_EQ(Valuta("SELECT QUAN FROM CARICO_DET WHERE ID_AAA = 9001"), C("3"));
    const int articolo = m.documenti[3].righe[2].ID_AAA;
    ASSERT_GT(articolo, 0);
    EXPECT_NE(articolo, 9001);
    const std::string a = " FROM AAA WHERE ID_AAA = " + std::to_string(articolo);
    EXPECT_EQ(Testo("SELECT DES" + a), "Bullone");
    EXPECT_EQ(Testo("SELECT CODN" + a), "8001234567890");
    EXPECT_EQ(Testo("SELECT CODA" + a), "X-9");
    EXPECT_EQ(Valuta("SELECT PREZZO FROM CARICO_DET WHERE ID_AAA = " + std::to_string(articolo)), C("0.4"));
    // Received once: a second run writes nothing.
    EXPECT_EQ(m.importaCarico(amb), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO"), 1);
}

TEST_F(ImportaPrimaNotaTest, ASaleReceivedBackBecomesTheSalesDocumentOfItsNumberPostedWithTheFilesDueDates) {
    // The template's import settings make a sale (TD01) an invoice (name 10, causal 1);
    // the invoices' series has reached 125.
    const std::string serie = "(SELECT ID_NUM FROM NOMEDOC WHERE ID_NOMEDOC = 10)";
    Esegui({"UPDATE NUMERAZIONE SET NUM = 125 WHERE ID_NUM = " + serie});
    TFatturaXML m(dati.Connessione(), "01234567890");
    TImpDocumento v;
    v.ACQ_VEN = 2;
    v.ID_CLI = 7;
    v.ID_CAUS = 1;
    v.TipoDocumento = "TD01";
    v.numero = "125/A";
    v.Data = "2026-03-01";
    TImpRiga pezzi, chili;
    pezzi.descrizione = "Viti";
    pezzi.unitaMisura = "nr";
    pezzi.quantita = C("2");
    pezzi.prezzoUnitario = C("30");
    pezzi.prezzoTotale = C("60");
    pezzi.aliquotaIva = C("22");
    pezzi.ID_IVA = 7;
    chili = pezzi;
    chili.descrizione = "Chiodi";
    chili.unitaMisura = "sc8";
    chili.quantita = C("4");
    chili.prezzoUnitario = C("10");
    chili.prezzoTotale = C("40");
    v.righe = {pezzi, chili};
    v.pagamenti = {Pagamento("2026-03-31", "61"), Pagamento("", "61")};

    const int pn = m.Importazione(amb, v);
    ASSERT_GT(pn, 0) << (avvisi.empty() ? (messaggi.empty() ? "" : messaggi.back()) : avvisi.back());
    const std::string doc = std::to_string(Intero("SELECT ID_DOC FROM PN WHERE ID_PN = " + std::to_string(pn)));
    EXPECT_EQ(Intero("SELECT NUMDOC FROM DOCMAST WHERE ID_DOC = " + doc), 125);
    EXPECT_EQ(Testo("SELECT ALFADOC FROM DOCMAST WHERE ID_DOC = " + doc), "/A");
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = " + serie), 126);
    // "nr" is the company's "NR"; "sc8" a new unit as written.
    EXPECT_EQ(Intero("SELECT ID_UM FROM DOCDET WHERE ID_DOC = " + doc + " AND MEMO = 'Viti'"), 1);
    EXPECT_EQ(Testo("SELECT U.UM FROM DOCDET D JOIN UM U ON U.ID_UM = D.ID_UM WHERE D.ID_DOC = " + doc +
                    " AND D.MEMO = 'Chiodi'"),
              "sc8");
    EXPECT_EQ(Valuta("SELECT SUM(IMPONIBILE) FROM REIV WHERE ID_PN = " + std::to_string(pn)), C("100"));
    // The file's instalments in place of the generated ones.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SCADFA WHERE ID_PN = " + std::to_string(pn)), 2);
    EXPECT_EQ(Testo("SELECT LIST(CAST(SCAD AS VARCHAR(10)), ',') FROM (SELECT SCAD FROM SCADFA WHERE ID_PN = " +
                    std::to_string(pn) + " ORDER BY SCAD)"),
              "2026-03-01,2026-03-31");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CARICO"), 0);  // a sale is never goods received

    // A kind the settings do not name for sales (a debit note): nothing written.
    TImpDocumento nota = v;
    nota.TipoDocumento = "TD05";
    nota.numero = "126";
    EXPECT_THROW(m.Importazione(amb, nota), EFatturaRicevuta);
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = " + serie), 126);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE NUMDOC = 126"), 0);
}

}  // namespace
}  // namespace zelvora
