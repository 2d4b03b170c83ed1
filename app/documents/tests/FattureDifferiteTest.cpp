// Deferred invoicing on a copy of the template company: which notes are listed,
// how they group into invoices, trial and definitive numbering, and a failed
// invoice leaving its notes to invoice.
#include <gtest/gtest.h>

#include "app/documents/U_Documento.h"
#include "app/documents/U_FattureDifferite.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora {
namespace {

using test::C;

// The selection list: a customer ticks its notes, a destination only its own; the
// ticked notes go to the generator per customer, or per customer and destination.
TEST(SelezioneDdt, TickingCascadesAndTheSelectionGroupsByCustomerOrWorkSite) {
    const std::vector<TDdtDaFatturare> ddt{{1, 7, "Rossi", "DDT 1", C("122"), C("100"), 0, ""},
                                           {2, 7, "Rossi", "DDT 2", C("61"), C("50"), 5, "Cantiere Via Po"},
                                           {3, 8, "Bianchi", "DDT 3", C("10"), C("10"), 0, ""}};
    TSelezioneDdt s;
    s.Carica(ddt, false);
    ASSERT_EQ(s.Voci().size(), 5u);  // Rossi, 1, 2, Bianchi, 3
    s.Spunta(0, true);
    using Sel = std::vector<std::pair<int, std::vector<int>>>;
    EXPECT_EQ(s.Selezione(), (Sel{{7, {1, 2}}}));
    EXPECT_EQ(s.Totale(), C("183"));
    EXPECT_EQ(s.Imponibile(), C("150"));
    s.Spunta(1, false);
    s.Spunta(4, true);
    EXPECT_EQ(s.Selezione(), (Sel{{7, {2}}, {8, {3}}}));

    s.Carica(ddt, true);
    ASSERT_EQ(s.Voci().size(), 8u);  // Rossi, (sede), 1, Via Po, 2, Bianchi, (sede), 3
    EXPECT_EQ(s.Voci()[3].Testo, "      Cantiere Via Po");
    s.Spunta(0, true);
    EXPECT_EQ(s.Selezione(), (Sel{{7, {1}}, {7, {2}}}));
    s.Spunta(3, false);
    EXPECT_EQ(s.Selezione(), (Sel{{7, {1}}}));
}

class FattureDifferiteTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The template's DDT (1), which the deferred run invoices as "Fattura differita"
        // (43, causal 1, series "Fatture" 2), VAT 7 at 22 %, terms 1 "Rimessa diretta" and
        // 2 "Bonifico 30 gg d.f.", transport reasons 1 (invoiced) and 2 (not), unit 2 (KG).
        Esegui({
            // The firm's own: its invoices' counter and suffix, the collection charge and a
            // bank-bill term in two instalments.
            "UPDATE NUMERAZIONE SET NUM = 15, CAR = '/D' WHERE ID_NUM = 2",
            "UPDATE OR INSERT INTO SPESE (ID_SPESE, SPESE, IMP_SPESE, SPE_SCO, ID_IVA) VALUES (1, 'Spese incasso', 1.55, 1, 7) MATCHING (ID_SPESE)",
            "INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE, PAGIVA, INIZ_GG, INT_MM, SPESE) VALUES (9003, 'Ri.Ba. 30 60', 2, 0, 30, 1, 1)",
            "INSERT INTO CCC (ID_CLI, RAG, URAG, CCON, ID_PAG, RAGGB) VALUES (7, 'Rossi', 'ROSSI', '3000000007', 1, 1)",
            "INSERT INTO CCC (ID_CLI, RAG, URAG, CCON, ID_PAG, RAGGB) VALUES (8, 'Bianchi', 'BIANCHI', '3000000008', 1, 0)",
        });
    }

    // A delivery note of customer `cli` dated March `giorno`, one row per payment
    // class in `classi` (100.00 each, 2 kg), with its cash discount and expense 1.
    int Ddt(int cli, int num, int giorno, int pag, const char* scontoc = "0", const char* sp1 = "0",
            std::vector<int> classi = {0}, int tipo = 0, int ct = 1) {
        const int id = 100 + num;
        std::vector<std::string> sql{
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, ID_CT, ID_PAG, ID_PAG30, ID_IVA, "
            "SCONTOC, SP1, SP2, SP3, FLAG) VALUES (" +
            std::to_string(id) + ", " + std::to_string(tipo) + ", 1, " + std::to_string(cli) + ", " + std::to_string(num) +
            ", '2026-03-" + (giorno < 10 ? "0" : "") + std::to_string(giorno) + "', " + std::to_string(ct) + ", " +
            std::to_string(pag) + ", 2, 0, " + scontoc + ", " + sp1 + ", 1, 0, 0)"};
        int r = 0;
        for (int c : classi)
            sql.push_back("INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, ID_UM, ID_IVA, IMPONIBILE, IMPORTO, "
                          "ID_PAG_AAA) VALUES (" +
                          std::to_string(id * 10 + r++) + ", " + std::to_string(id) + ", -1, 'riga', 2, 2, 7, 100, 100, " +
                          std::to_string(c) + ")");
        Esegui(sql);
        return id;
    }

    std::vector<int> Genera(int cli, const std::vector<int>& ddt, bool prova) {
        TAmbienteFattureDifferite a{amb, {}};
        a.PdfPrimaNota = [this](int d, int p) { pdf.emplace_back(d, p); };
        TGeneratoreFattureDifferite g(a, zel::EncodeDate(2026, 3, 31), prova);
        g.FatturaCliente(cli, ddt);
        return g.ListaFatture();
    }
    std::string F(int id, const std::string& col) {
        return Testo("SELECT CAST(" + col + " AS VARCHAR(40)) FROM DOCMAST WHERE ID_DOC = " + std::to_string(id));
    }

    std::vector<std::pair<int, int>> pdf;
};

TEST_F(FattureDifferiteTest, OnlyUninvoicedNotesOfInvoicingCausalsUpToTheDateAreListed) {
    const int a = Ddt(7, 1, 10, 1);
    Ddt(7, 2, 31, 1);
    Ddt(7, 3, 10, 1, "0", "0", {0}, 3);  // an invoice
    const int r = Ddt(7, 4, 10, 1, "0", "0", {0}, 13);
    Ddt(7, 5, 10, 1, "0", "0", {0}, 0, 2);  // causal that does not invoice
    const int f = Ddt(7, 6, 10, 1);
    Esegui({"UPDATE DOCMAST SET FLAG = 999 WHERE ID_DOC = " + std::to_string(f)});
    std::vector<int> ids;
    for (const TDdtDaFatturare& d : DdtDaFatturare(amb, zel::EncodeDate(2026, 3, 30))) ids.push_back(d.ID_DOC);
    EXPECT_EQ(ids, (std::vector<int>{a, r}));
    const TDdtDaFatturare d = DdtDaFatturare(amb, zel::EncodeDate(2026, 3, 30)).front();
    EXPECT_EQ(d.Cliente, "Rossi");
    EXPECT_EQ(d.Descrizione, "DDT 1  10/03/2026");
}

TEST_F(FattureDifferiteTest, AGroupingCustomerGetsOneInvoicePerPaymentAndSumsItsNotes) {
    const int a = Ddt(7, 1, 2, 1, "1.50", "2");
    const int b = Ddt(7, 2, 3, 1, "2.50", "3");
    const int c = Ddt(7, 3, 4, 1, "1", "0");
    const int d = Ddt(7, 4, 5, 2, "4", "0");  // another payment: its own invoice
    const std::vector<int> fatture = Genera(7, {a, b, c, d}, false);
    ASSERT_EQ(fatture.size(), 2u) << (avvisi.empty() ? "" : avvisi.back());
    const std::string f = std::to_string(fatture[0]);
    EXPECT_EQ(Valuta("SELECT SCONTOC FROM DOCMAST WHERE ID_DOC = " + f), C("5"));
    EXPECT_EQ(Valuta("SELECT SP1 FROM DOCMAST WHERE ID_DOC = " + f), C("5"));
    EXPECT_EQ(Valuta("SELECT SP2 FROM DOCMAST WHERE ID_DOC = " + f), C("3"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE FLAG = " + f), 3);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_FATT = " + f), 3);
    EXPECT_EQ(Valuta("SELECT TOTIMPONIBILE FROM DOCMAST WHERE ID_DOC = " + f), C("300") + C("5") + C("3") - C("5"));
    EXPECT_EQ(Valuta("SELECT PESO FROM DOCMAST WHERE ID_DOC = " + f), C("6"));
    EXPECT_EQ(F(fatture[0], "DATDOC"), "2026-03-31");
    EXPECT_EQ(F(fatture[0], "ID_TIPODOC"), "10");
    EXPECT_EQ(F(fatture[1], "ID_PAG"), "2");
    EXPECT_EQ(Intero("SELECT FLAG FROM DOCMAST WHERE ID_DOC = " + std::to_string(d)), fatture[1]);
}

TEST_F(FattureDifferiteTest, RowsOfTwoPaymentClassesMakeTwoInvoicesAndTheExpensesGoIntoOne) {
    const int a = Ddt(7, 1, 2, 1, "2", "4", {0, 1});
    const std::vector<int> fatture = Genera(7, {a}, false);
    ASSERT_EQ(fatture.size(), 2u);
    EXPECT_EQ(F(fatture[0], "ID_PAG"), "1");
    EXPECT_EQ(F(fatture[1], "ID_PAG"), "2");  // the customer's 30-day payment
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_FATT = " + std::to_string(fatture[0])), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_FATT = " + std::to_string(fatture[1])), 1);
    EXPECT_EQ(Valuta("SELECT SP1 FROM DOCMAST WHERE ID_DOC = " + std::to_string(fatture[0])), C("4"));
    EXPECT_EQ(Valuta("SELECT SCONTOC FROM DOCMAST WHERE ID_DOC = " + std::to_string(fatture[0])), C("2"));
    EXPECT_EQ(Valuta("SELECT SP1 FROM DOCMAST WHERE ID_DOC = " + std::to_string(fatture[1])), C("0"));
    EXPECT_EQ(Valuta("SELECT SCONTOC FROM DOCMAST WHERE ID_DOC = " + std::to_string(fatture[1])), C("0"));
}

TEST_F(FattureDifferiteTest, ACustomerThatDoesNotGroupGetsOneInvoicePerNote) {
    const int a = Ddt(8, 1, 2, 1), b = Ddt(8, 2, 3, 1);
    // Handed over though the list never shows them: dated after the run, a causal that does not invoice.
    const int tardi = Ddt(8, 3, 31, 1), causale = Ddt(8, 4, 3, 1, "0", "0", {0}, 0, 2);
    Esegui({"UPDATE DOCMAST SET DATDOC = '2026-04-01' WHERE ID_DOC = " + std::to_string(tardi)});
    const std::vector<int> fatture = Genera(8, {a, b, tardi, causale}, false);
    ASSERT_EQ(fatture.size(), 2u);
    EXPECT_EQ(Intero("SELECT FLAG FROM DOCMAST WHERE ID_DOC = " + std::to_string(a)), fatture[0]);
    EXPECT_EQ(Intero("SELECT FLAG FROM DOCMAST WHERE ID_DOC = " + std::to_string(b)), fatture[1]);
}

TEST_F(FattureDifferiteTest, ATrialNumbersFromACopyAndLeavesNothingOnceRolledBack) {
    const int a = Ddt(8, 1, 2, 1), b = Ddt(8, 2, 3, 1);
    {
        TTransazioneDati prova(dati);
        const std::vector<int> fatture = Genera(8, {a, b}, true);
        ASSERT_EQ(fatture.size(), 2u);
        EXPECT_EQ(F(fatture[0], "NUMDOC"), "15");
        EXPECT_EQ(F(fatture[1], "NUMDOC"), "16");
        EXPECT_EQ(F(fatture[0], "PROVA"), "1");
        EXPECT_EQ(Intero("SELECT FLAG FROM DOCMAST WHERE ID_DOC = " + std::to_string(a)), fatture[0]);
        EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 15);
        EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 0);
    }
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 10"), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE FLAG <> 0"), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_FATT IS NOT NULL"), 0);
    EXPECT_EQ(DdtDaFatturare(amb, zel::EncodeDate(2026, 3, 31)).size(), 2u);
}

TEST_F(FattureDifferiteTest, ADefinitiveRunTakesTheSeriesNumbersPostsAndChargesEachBill) {
    const int a = Ddt(8, 1, 2, 9003), b = Ddt(8, 2, 3, 1);
    const std::vector<int> fatture = Genera(8, {a, b}, false);
    ASSERT_EQ(fatture.size(), 2u);
    EXPECT_EQ(F(fatture[0], "NUMDOC"), "15");
    EXPECT_EQ(F(fatture[1], "NUMDOC"), "16");
    EXPECT_EQ(F(fatture[0], "PROVA"), "0");
    EXPECT_EQ(F(fatture[0], "ALFADOC"), "/D");
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 17);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST_NUMERI WHERE ID_NUM = 2"), 2);
    // Ri.Ba. in two instalments: the collection charge once per bill.
    EXPECT_EQ(Valuta("SELECT PAG_SP FROM DOCMAST WHERE ID_DOC = " + std::to_string(fatture[0])), C("3.10"));
    EXPECT_EQ(Valuta("SELECT PAG_SP FROM DOCMAST WHERE ID_DOC = " + std::to_string(fatture[1])), C("0"));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), 2) << (avvisi.empty() ? "" : avvisi.back());
    ASSERT_EQ(pdf.size(), 2u);
    EXPECT_EQ(pdf[0].first, fatture[0]);
}

TEST_F(FattureDifferiteTest, AFailedInvoiceLeavesItsNotesToInvoice) {
    // The invoice name's series is gone: no number can be taken.
    Esegui({"DELETE FROM NUMERAZIONE WHERE ID_NUM = 2"});
    const int a = Ddt(8, 1, 2, 1);
    EXPECT_TRUE(Genera(8, {a}, false).empty());
    ASSERT_FALSE(avvisi.empty());
    EXPECT_NE(avvisi.back().find("Serie numerica"), std::string::npos) << avvisi.back();
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 10"), 0);
    EXPECT_EQ(Intero("SELECT COALESCE(FLAG, 0) FROM DOCMAST WHERE ID_DOC = " + std::to_string(a)), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_FATT IS NOT NULL"), 0);
}

// The editor's document over a deferred invoice: the rows are those it invoices,
// each naming its note; a row added belongs to the invoice alone, a row changed
// stays in its note, and the totals follow the rows as edited.
TEST_F(FattureDifferiteTest, TheInvoiceEditsTheRowsOfItsNotesAndARowAddedBelongsToItAlone) {
    const int a = Ddt(7, 1, 2, 1), b = Ddt(7, 2, 3, 1);
    const std::vector<int> fatture = Genera(7, {a, b}, false);
    ASSERT_EQ(fatture.size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    const int f = fatture[0];
    TAmbienteDocumento ad;
    ad.Rec = amb;
    ad.Domanda = [](const std::string&, const std::string&) { return true; };
    ad.Attenzione = [this](const std::string& t) { avvisi.push_back(t); };
    TDocumento doc(ad);
    ASSERT_TRUE(doc.Apri(f));
    ASSERT_EQ(doc.Righe().size(), 2u);
    EXPECT_EQ(doc.Righe()[0].ID_DOC(), a);
    EXPECT_EQ(doc.NUMDDT(0), "DDT N° 1 del 02/03/2026");
    EXPECT_EQ(doc.NUMDDT(1), "DDT N° 2 del 03/03/2026");
    EXPECT_EQ(doc.Testa().TOTIMPONIBILE(), C("202"));  // with the notes' expense 2

    ASSERT_TRUE(doc.ModificaDocumento()) << (avvisi.empty() ? "" : avvisi.back());
    doc.CambiaPrezzo(1, C("50"));
    doc.CambiaQuantita(1, C("3"));
    ASSERT_TRUE(doc.AggiungiRigaLibera("trasporto", C("10"), C("1"), 7));
    EXPECT_EQ(doc.NUMDDT(2), "");
    const std::size_t avvisiPrima = avvisi.size();
    ASSERT_TRUE(doc.Salvataggio()) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(avvisi.size(), avvisiPrima) << avvisi.back();

    const std::string F = std::to_string(f);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_FATT = " + F), 3);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_FATT = " + F + " AND ID_DOC IS NULL AND MEMO = 'trasporto'"), 1);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_DOC = " + F), 0) << "no row moves into the invoice";
    EXPECT_EQ(Intero("SELECT ID_DOC FROM DOCDET WHERE ID_DOCDET = " + std::to_string(b * 10)), b);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_DOC IN (" + std::to_string(a) + ", " + std::to_string(b) + ")"), 2);
    EXPECT_EQ(Valuta("SELECT TOTIMPONIBILE FROM DOCMAST WHERE ID_DOC = " + F), C("262"));

    // Opened again, the row added is there and can be taken out; a note's row cannot,
    // or the save would take it from the note.
    ASSERT_TRUE(doc.Apri(f));
    ASSERT_EQ(doc.Righe().size(), 3u);
    ASSERT_TRUE(doc.ModificaDocumento());
    std::size_t diNota = 0;
    while (diNota < doc.Righe().size() && doc.Righe()[diNota].ID_DOC() != a) ++diNota;
    ASSERT_LT(diNota, doc.Righe().size());
    ASSERT_TRUE(doc.RigaDiDdt(diNota));
    EXPECT_FALSE(doc.EliminaRiga(diNota));
    EXPECT_EQ(avvisi.back(), "Impossibile cancellare riga che proviene da un DDT");
    ASSERT_EQ(doc.Righe().size(), 3u);
    std::size_t aggiunta = 0;
    while (aggiunta < doc.Righe().size() && doc.Righe()[aggiunta].MEMO() != "trasporto") ++aggiunta;
    ASSERT_LT(aggiunta, doc.Righe().size());
    EXPECT_FALSE(doc.RigaDiDdt(aggiunta));
    EXPECT_TRUE(doc.EliminaRiga(aggiunta));
    ASSERT_TRUE(doc.Salvataggio()) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_FATT = " + F), 2);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_DOC IN (" + std::to_string(a) + ", " + std::to_string(b) + ")"), 2);
    EXPECT_EQ(Valuta("SELECT TOTIMPONIBILE FROM DOCMAST WHERE ID_DOC = " + F), C("252"));
}

}  // namespace
}  // namespace zelvora
