// The editor's side windows reached the way a user reaches them: the editor
// opened through the window registry, its buttons clicked, the modal window
// driven like a user (headless backend, scripted modal step); its customer and
// item picked in the shared search drop-downs.
#include "platform/core/Format.h"
#include <algorithm>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/documents/windows/U_RicercheDocumento.h"
#include "app/documents/windows/U_TemplateDoc.h"
#include "app/documents/windows/U_DocRicorsivi.h"
#include "app/records/windows/U_MyClipBoard.h"
#include "platform/ui/Clipboard.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_NotaCliente.h"
#include "app/reports/windows/U_PivaPop.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_FCTRLLotto.h"
#include "app/stock/windows/U_FDistinta.h"
#include "app/stock/windows/U_FGiacenza.h"
#include "app/stock/windows/U_FListinoCliente.h"
#include "app/stock/windows/U_FPopColori.h"
#include "app/stock/windows/U_FRicercaVarianti.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliZel.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"
#include "app/documents/U_StampaReport.h"
#include "app/einvoice/S_FatturaPA.h"
#include "app/einvoice/U_FatturaPAXml.h"
#include "app/reports/U_RepView.h"
#include "app/reports/windows/U_Anteprima.h"
#include "testing/CodaPdf.h"
#include "platform/report/Output.h"
#include "testing/Standard.h"

using namespace zel::ui;

namespace {
std::string Ultimo(const std::vector<std::string>& avvisi) { return avvisi.empty() ? "" : avvisi.back(); }
std::string PrimaRiga(const std::string& s) { return s.substr(0, s.find('\n')); }

class EditorFinestre : public ::testing::Test {
protected:
    void SetUp() override {
        dati.SetDatabase(azienda.Params(0).database);
        zelvora::TTransazioneDati t(dati);
        for (const char* s : {
                 // The template's invoice series: the firm's invoices have reached 15, with its suffix "/A".
                 "UPDATE NUMERAZIONE SET NUM = 15, CAR = '/A' WHERE ID_NUM = 2",
                 // The firm's customer, on the term its card proposes (the template's 1).
                 "INSERT INTO CCC (ID_CLI, RAG, CCON, PIVA, ID_PAG, ID_PAG30) VALUES (8, 'Bianchi Srl', '3000000008', '01234567890', 1, 0)",
                 "INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG, CODICE_UNIVOCO_UFFICIO) VALUES (900, 8, 'Sede', 'ABC1234')",
             })
            t.Tr().Execute(s);
        t.Commit();
        a.Documento.Rec.Dati = &dati;
        a.Documento.Rec.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Documento.Rec.Messaggio = a.Documento.Rec.Avviso;
        a.Documento.Attenzione = a.Documento.Rec.Avviso;
        a.Documento.Domanda = [](const std::string&, const std::string&) { return true; };
        a.Oggi = [] { return zel::EncodeDate(2026, 3, 10); };
        a.Debug = true;
        a.AziendaPA = [] { return zelvora::TAziendaControlliPA{"01234567890", "20100", "", "MI"}; };
        zelvora::ImpostaAmbienteDocumenti(a);
        zelvora::RegistraFinestreDocumenti();
        // The shared lists and searches, as the program builds them after connecting.
        app.SetTimerService(tempo);
        ricerche = std::make_unique<zelvora::test::TRicercheDiProva>(dati, app, azienda.DataRoot().string() + "/");
    }
    void TearDown() override { ricerche.reset(); }
    // The stock windows the editor opens (alarms, variants), on the document's records.
    void RegistraMagazzino() {
        zelvora::TAmbienteMagazzino m;
        m.Record = a.Documento.Rec;
        zelvora::ImpostaAmbienteMagazzino(m);
        zelvora::RegistraFinestreMagazzino();
    }
    zelvora::TFDocumentiAccompagnatori* Editor() {
        return dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
    }
    // A name picked in one of the editor's lists: typed as the list shows it, and the field left.
    static void Scegli(TLookupEdit* e, const std::string& nome) {
        e->UserSetText(nome);
        e->DoExit();
    }
    // As the user types them: a new invoice for customer 8.
    static void NuovaFattura(zelvora::TFDocumentiAccompagnatori* f, const char* nome = "Fattura") {
        f->BtnNuovo->Click();
        Scegli(f->ID_NOMEDOC, nome);
        f->CLIENTE->SetText("8");
        f->ClienteExit();
    }
    // A free row typed on the entry line and added; the quantity left as the line has it
    // unless given.
    static void RigaLibera(zelvora::TFDocumentiAccompagnatori* f, const char* descrizione, const char* prezzo,
                           const char* iva = "Iva 22%", const char* quantita = nullptr) {
        f->RigaDescrizione->SetText(descrizione);
        if (quantita) f->RigaQuantita->SetText(quantita);
        f->RigaPrezzo->SetText(prezzo);
        Scegli(f->RigaIva, iva);
        f->BtnAggiungiRiga->Click();
    }
    static void RigaESalva(zelvora::TFDocumentiAccompagnatori* f) {
        RigaLibera(f, "Consulenza", "100", "Iva 22%", "1");
        f->BtnSalva->Click();
    }
    zel::testing::CompanyCopy azienda{{0}};
    zelvora::TSQLConnection dati;
    TApplication app;
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    std::unique_ptr<zelvora::test::TRicercheDiProva> ricerche;
    zelvora::TAmbienteDocumenti a;
    std::vector<std::string> avvisi;
};

// A VAT-inclusive document: the entry line's price is the price with VAT, when a
// row is added and when it is changed, and the grid shows it.
TEST_F(EditorFinestre, AVatInclusiveDocumentTakesAndShowsPricesWithVat) {
    {
        zelvora::TTransazioneDati t(dati);
        // the firm's own second invoice name, with prices including VAT
        t.Tr().Execute("INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, ID_CAUS, IVA, COD_TD) "
                       "VALUES (902, 'Fattura ivata', 2, 2, 1, 1, 'TD01')");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f, "Fattura ivata");
    ASSERT_EQ(f->Documento().Testa().IVAINC(), 1);
    RigaLibera(f, "Consulenza", "122", "Iva 22%", "1");
    ASSERT_EQ(f->Documento().Righe().size(), 1u);
    EXPECT_DOUBLE_EQ(f->Documento().Righe()[0].PREZZO(), 100);
    EXPECT_EQ(f->Documento().Righe()[0].IMPONIBILE(), zel::Currency::FromInt(100));
    EXPECT_EQ(f->Documento().Righe()[0].IMPORTO(), zel::Currency::FromInt(122));
    EXPECT_EQ(f->Righe->CellText(0, 5), "122,00");

    f->Righe->UserCellClick(0, 2);  // the row into the entry line
    EXPECT_EQ(f->RigaPrezzo->Text(), "122,00");
    f->RigaPrezzo->SetText("61");
    f->BtnModificaRiga->Click();
    EXPECT_DOUBLE_EQ(f->Documento().Righe()[0].PREZZO(), 50);
    EXPECT_EQ(f->Documento().Righe()[0].IMPORTO(), zel::Currency::FromInt(61));
}

TEST_F(EditorFinestre, NewDestinationFromTheEditorGoesIntoTheDocument) {
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->BtnNuovo->Click();
    Scegli(f->ID_NOMEDOC, "Fattura");
    EXPECT_FALSE(f->BtnNuovaDestinazione->Enabled()) << "no customer yet";
    f->CLIENTE->SetText("8");
    f->ClienteExit();
    ASSERT_TRUE(f->BtnNuovaDestinazione->Enabled());
    std::string codice;
    ScriptedModals().Expect([&](TForm& m) {
        auto& d = dynamic_cast<zelvora::TFNuovaDestinazioneMerce&>(m);
        EXPECT_EQ(d.Caption(), "Nuova Destinazione");
        codice = d.CODICE_UNIVOCO_UFFICIO->Text();
        d.RAG->SetText("Magazzino Lodi");
        d.LOCALITA->SetText("Lodi");
        d.BtnOk->Click();
    });
    f->BtnNuovaDestinazione->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(codice, "ABC1234");
    const int id = f->Documento().Testa().ID_DES();
    ASSERT_GT(id, 0);
    EXPECT_NE(id, 900);
    EXPECT_EQ(f->DES_RAG->Caption(), "Magazzino Lodi");

    // "Annulla" adds nothing and leaves the document's destination alone.
    ScriptedModals().Expect([](TForm& m) { dynamic_cast<zelvora::TFNuovaDestinazioneMerce&>(m).BtnAnnulla->Click(); });
    f->BtnNuovaDestinazione->Click();
    EXPECT_EQ(f->Documento().Testa().ID_DES(), id);

    RigaESalva(f);
    ASSERT_GT(f->Documento().Testa().ID_DOC(), 0) << (avvisi.empty() ? "" : avvisi.back());
    zel::db::Transaction tr(dati.Connessione());
    zel::db::Statement st(tr, "SELECT ID_DES FROM DOCMAST WHERE ID_DOC = :D");
    st.Set("D", f->Documento().Testa().ID_DOC());
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.GetInt(0), id);
}

TEST_F(EditorFinestre, DebugCheckListsWhatTheInvoiceStillNeeds) {
    {  // payment terms without their e-invoice code
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE PAGAMEN SET COD_MP = NULL");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->btnFatturaPA->Visible());
    NuovaFattura(f);
    RigaESalva(f);
    ASSERT_GT(f->Documento().Testa().ID_DOC(), 0);
    f->btnFatturaPA->Click();
    zelvora::TFFrmControliPA* c = nullptr;
    for (TForm* x : Screen().FormList())
        if (auto* y = dynamic_cast<zelvora::TFFrmControliPA*>(x)) c = y;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Caption(), "Controlli fatture PA");
    EXPECT_EQ(c->mErrori->Text(),
              "Inserire Numero REA su ? - Informazioni su Zelvora - Intestatario II\n"
              "Inserire il codice di pagamento FE nella forma di pagamento da Archivi -> Pagamenti\n");
}

// The invoices of the template's series numbered as given, dated in 2026 unless a date is given.
void Documenti(zelvora::TSQLConnection& dati, const std::vector<std::pair<int, const char*>>& numeri) {
    zelvora::TTransazioneDati t(dati);
    int id = 100;
    for (const auto& [n, data] : numeri)
        t.Tr().Execute("INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, NUMDOC, DATDOC) VALUES (:I, 10, 2, :N, :D)",
                       {{"I", ++id}, {"N", n}, {"D", std::string(data)}});
    t.Tr().Execute("UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '01/01/2026') MATCHING (ID)");
    t.Tr().Execute("UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '31/12/2026') MATCHING (ID)");
    t.Commit();
}

// "*" beside the number: the series of the document's name over the fiscal year;
// the next number typed there is saved into the series.
TEST_F(EditorFinestre, TheSeriesWindowShowsGapsDuplicatesAndSavesTheNextNumber) {
    Documenti(dati, {{1, "2026-01-10"}, {2, "2026-02-10"}, {4, "2026-03-01"}, {4, "2026-03-02"}, {7, "2026-04-01"},
                     {30, "2025-12-01"}});  // the last one is of another year
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->BtnNumeratori->Enabled()) << "no document name yet";
    NuovaFattura(f);
    f->BtnNumeratori->Click();
    auto* n = dynamic_cast<zelvora::TFNumeratori*>(zelvora::IstanzaFinestra("TFNumeratori"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Caption(), "Numeratori");
    EXPECT_EQ(n->NOMEDOC->Caption(), "Fattura");
    EXPECT_EQ(n->NUM->Text(), "15");
    EXPECT_EQ(n->Suggerito->Caption(), "(8)");
    EXPECT_EQ(n->Buchi->Items().Text(), "3\n5\n6\n");
    EXPECT_EQ(n->Doppi->Items().Text(), "4 (2)\n");
    EXPECT_EQ(n->Condivisi->Items().Text(), "Fattura differita (Fattura Differita)\n") << "the series' other name";

    // Not a whole number: said, nothing written, the window stays.
    std::string detto;
    const auto ok = [&detto](TForm& m) {
        auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
        detto = d.Msg->Caption();
        d.Ok->Click();
    };
    ScriptedModals().Expect(ok);
    n->NUM->SetText("8a");
    n->BtnSalva->Click();
    EXPECT_EQ(detto, "Valore non valido per Prossimo numero: 8a");
    EXPECT_EQ(zelvora::IstanzaFinestra("TFNumeratori"), n);
    // A typed number not saved keeps the window open.
    ScriptedModals().Expect(ok);
    n->NUM->SetText("9");
    n->BtnChiudi->Click();
    EXPECT_EQ(detto, "Salvare le modifiche prima di chiudere la finestra!!!");
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFNumeratori"), n);
    n->NUM->SetText("8");
    n->BtnSalva->Click();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFNumeratori"), nullptr) << "closed after saving";
    zel::db::Transaction tr(dati.Connessione());
    zel::db::Statement st(tr, "SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2");
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.GetInt(0), 8);
}

// "Controllo numerazione": every series' duplicates (all dates) with their
// documents, the gaps of the fiscal year on request, a duplicate opened in the editor.
TEST_F(EditorFinestre, TheNumberingCheckListsDuplicatesAndGapsAndOpensADuplicate) {
    Documenti(dati, {{1, "2026-01-10"}, {2, "2026-01-11"}, {5, "2026-02-01"}, {5, "2026-02-02"}, {8, "2026-03-01"},
                     {5, "2025-06-01"}});
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->BtnControlloSerie->Click();
    auto* c = dynamic_cast<zelvora::TFControlloBuchi*>(zelvora::IstanzaFinestra("TFControlloBuchi"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Caption(), "Controllo numerazione");
    int riga = -1;
    for (int i = 0; i < c->GrSerie->RowCount(); ++i)
        if (c->GrSerie->CellText(i, 0) == "Fatture") riga = i;
    ASSERT_GE(riga, 0);
    c->GrSerie->SetRow(riga);
    EXPECT_EQ(c->TitoloDoppi->Caption(), "Doppi: Fatture");
    ASSERT_EQ(c->GrDoppi->RowCount(), 1);
    EXPECT_EQ(c->GrDoppi->CellText(0, 0), "5");
    EXPECT_EQ(c->GrDoppi->CellText(0, 1), "3");  // the one of 2025 counts too
    ASSERT_EQ(c->GrDocumenti->RowCount(), 3);
    EXPECT_EQ(c->GrDocumenti->CellText(0, 3), "01/06/2025");

    c->BtnBuchi->Click();
    EXPECT_EQ(c->Pagine->ActivePage(), c->PagBuchi);
    EXPECT_EQ(c->GrBuchi->RowCount(), 0) << "filled only on request";
    c->BtnCerca->Click();
    std::string buchi;
    for (int i = 0; i < c->GrBuchi->RowCount(); ++i) buchi += c->GrBuchi->CellText(i, 0) + " ";
    EXPECT_EQ(buchi, "3 4 6 7 ");

    c->GrDocumenti->UserCellClick(1, 0);  // "<<<" of the second document numbered 5
    EXPECT_EQ(f->Documento().Testa().ID_DOC(), 103);
    EXPECT_EQ(f->NUMDOC->Text(), "5");
    // Not while a document is being edited.
    f->BtnNuovo->Click();
    c->GrDocumenti->UserCellClick(2, 0);
    EXPECT_EQ(f->Documento().Stato(), zelvora::TStatoDoc::stInsert);
}

// With no criterion the search reads a page of the last year's documents; going
// down the list reads the next pages, the older documents after the year's.
TEST_F(EditorFinestre, TheDocumentSearchReadsAPageAtATime) {
    zel::testing::TempDir cartella;
    ::setenv("ZELVORA_DIR", cartella.Path().c_str(), 1);
    struct Ripristina {
        ~Ripristina() { ::unsetenv("ZELVORA_DIR"); }
    } ripristina;
    const int recenti = zelvora::TFRicercaDocAcc::kPagina + 5, vecchi = 5;
    {
        zelvora::TTransazioneDati t(dati);
        zel::db::Statement ins(t.Tr(), "INSERT INTO DOCMAST (ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC) "
                                        "VALUES (10, 2, 8, :N, :D)");
        for (int i = 1; i <= recenti + vecchi; ++i) {
            const zel::TDateTime giorno{i <= recenti ? zel::Date().Val - i % 300 : zel::IncYear(zel::Date(), -3).Val - i};
            ins.Set("N", i).Set("D", giorno).Execute();
        }
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->BtnCerca->Click();
    auto* r = dynamic_cast<zelvora::TFRicercaDocAcc*>(zelvora::IstanzaFinestra("TFRicercaDocAcc"));
    ASSERT_NE(r, nullptr);
    zel::db::Dataset& t = *r->DsRisultato->DataSet();  // the documents read so far
    EXPECT_EQ(t.RecordCount(), zelvora::TFRicercaDocAcc::kPagina);
    t.Last();  // the user reaches the last row: the rest of the year, then the older ones
    EXPECT_EQ(t.RecordCount(), recenti + vecchi);
    EXPECT_EQ(t.RecNo(), zelvora::TFRicercaDocAcc::kPagina) << "the cursor stays where the user was";
    t.Last();
    EXPECT_EQ(t.RecordCount(), recenti + vecchi);
    EXPECT_EQ(t.FieldByName("NUMDOC").AsInteger(), recenti + vecchi);  // the oldest last
    r->Close();
    app.ProcessMessages();
}

// The editor's search finds a saved document by its number and shows it; the
// destination search fills the filter of the document search and, from the
// editor, the head of the document being edited.
TEST_F(EditorFinestre, SearchesFindADocumentAndADestination) {
    zel::testing::TempDir cartella;  // the program folder, with its settings file
    ::setenv("ZELVORA_DIR", cartella.Path().c_str(), 1);
    struct Ripristina {
        ~Ripristina() { ::unsetenv("ZELVORA_DIR"); }
    } ripristina;
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG, INDI) VALUES (901, 8, 'Secondo magazzino', 'Via Po 1')");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    RigaESalva(f);
    const int primo = f->Documento().Testa().ID_DOC();
    NuovaFattura(f);
    RigaESalva(f);
    ASSERT_GT(f->Documento().Testa().ID_DOC(), primo);
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE DOCMAST SET ID_DES = 900");
        t.Commit();
    }

    f->BtnCerca->Click();
    auto* r = dynamic_cast<zelvora::TFRicercaDocAcc*>(zelvora::IstanzaFinestra("TFRicercaDocAcc"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Caption(), "Ricerca documenti di vendita");
    EXPECT_EQ(r->Risultato->RowCount(), 2);
    EXPECT_EQ(r->TOTALE->Caption(), "244,00");
    EXPECT_FALSE(r->BtnDestinazione->Enabled()) << "no customer chosen";
    r->NUMDOC->SetText("15");
    ASSERT_EQ(r->Risultato->RowCount(), 1);
    EXPECT_EQ(r->Risultato->CellText(0, 3), "15");
    r->chkRimani->SetChecked(false);
    r->Risultato->UserCellClick(0, 0);  // "<<<"
    EXPECT_EQ(f->Documento().Testa().ID_DOC(), primo);
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRicercaDocAcc"), nullptr) << "closed after going to the document";

    // The destination as the search's filter: only with a customer.
    f->BtnCerca->Click();
    r = dynamic_cast<zelvora::TFRicercaDocAcc*>(zelvora::IstanzaFinestra("TFRicercaDocAcc"));
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->chkRimani->Checked()) << "as it was left when the window closed";
    r->Filtro().FieldByName("ID_CLI").SetValue(8);
    EXPECT_EQ(r->RAGCLIENTE->Caption(), "Bianchi Srl");
    ASSERT_TRUE(r->BtnDestinazione->Enabled());
    r->BtnDestinazione->Click();
    auto* d = dynamic_cast<zelvora::TFRicercaDestinazione*>(zelvora::IstanzaFinestra("TFRicercaDestinazione"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Caption(), "Ricerca Destinazione");
    const int tutte = d->Lista->RowCount();  // every destination of the customer at opening
    ASSERT_GT(tutte, 1);
    // Down from the text goes into the list's next row; Up on its first row comes back.
    d->Testo->SetFocus();
    d->PressKey(VK_DOWN);
    EXPECT_EQ(d->ActiveControl(), d->Lista);
    EXPECT_EQ(d->Destinazioni().RecNo(), 2);
    d->PressKey(VK_UP);
    EXPECT_EQ(d->ActiveControl(), d->Lista);
    d->PressKey(VK_UP);
    EXPECT_EQ(d->ActiveControl(), d->Testo);
    d->Testo->SetText("SE");
    VirtualTimers().Advance(200);
    d->Testo->SetText("SEC");  // typing again restarts the wait
    VirtualTimers().Advance(200);
    EXPECT_EQ(d->Lista->RowCount(), tutte) << "still waiting for the typing to stop";
    VirtualTimers().Advance(100);
    ASSERT_EQ(d->Lista->RowCount(), 1);
    d->BtnInserisci->Click();
    EXPECT_EQ(r->DESTINAZIONE->Text().rfind("Secondo magazzino\nVia Po 1\n", 0), 0u) << r->DESTINAZIONE->Text();
    EXPECT_EQ(r->Risultato->RowCount(), 0) << "neither invoice went to that destination";
    r->BtnCancellaDestinazione->Click();
    EXPECT_EQ(r->Risultato->RowCount(), 2);

    // From the editor: the chosen destination goes into the head being edited.
    app.ProcessMessages();
    f->BtnModifica->Click();
    ASSERT_TRUE(f->BtnRicercaDestinazione->Enabled());
    f->BtnRicercaDestinazione->Click();
    d = dynamic_cast<zelvora::TFRicercaDestinazione*>(zelvora::IstanzaFinestra("TFRicercaDestinazione"));
    ASSERT_NE(d, nullptr);
    d->Testo->SetText("S*NDO");  // begins with S, NDO further on
    VirtualTimers().Advance(300);
    ASSERT_EQ(d->Lista->RowCount(), 1);
    d->BtnInserisci->Click();
    EXPECT_EQ(f->Documento().Testa().ID_DES(), 901);
    EXPECT_EQ(f->DES_RAG->Caption(), "Secondo magazzino");
}

TEST_F(EditorFinestre, TheSearchesKeepTheirGridLayouts) {
    zel::testing::TempDir cartella;  // the program folder, with the workstation's layout file
    ::setenv("ZELVORA_DIR", cartella.Path().c_str(), 1);
    struct Ripristina {
        ~Ripristina() { ::unsetenv("ZELVORA_DIR"); }
    } ripristina;
    auto colonna = [](TDBGrid* g, const std::string& campo) -> TColumn* {
        for (int i = 0; i < g->ColumnCount(); ++i)
            if (g->Columns(i).FieldName == campo) return &g->Columns(i);
        return nullptr;
    };
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->BtnCerca->Click();
    auto* r = dynamic_cast<zelvora::TFRicercaDocAcc*>(zelvora::IstanzaFinestra("TFRicercaDocAcc"));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(colonna(r->Risultato, "CLIENTE"), nullptr);
    ASSERT_NE(colonna(r->Risultato, "CLIENTE")->Width, 321);
    colonna(r->Risultato, "CLIENTE")->Width = 321;
    colonna(r->Risultato, "DES_RAG")->Visible = true;
    r->Filtro().FieldByName("ID_CLI").SetValue(8);
    r->BtnDestinazione->Click();
    auto* d = dynamic_cast<zelvora::TFRicercaDestinazione*>(zelvora::IstanzaFinestra("TFRicercaDestinazione"));
    ASSERT_NE(d, nullptr);
    ASSERT_NE(colonna(d->Lista, "INDI"), nullptr);
    colonna(d->Lista, "INDI")->Width = 222;
    d->BtnAnnulla->Click();
    r->Close();
    app.ProcessMessages();
    ASSERT_EQ(zelvora::IstanzaFinestra("TFRicercaDocAcc"), nullptr);
    ASSERT_EQ(zelvora::IstanzaFinestra("TFRicercaDestinazione"), nullptr);

    f->BtnCerca->Click();
    r = dynamic_cast<zelvora::TFRicercaDocAcc*>(zelvora::IstanzaFinestra("TFRicercaDocAcc"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(colonna(r->Risultato, "CLIENTE")->Width, 321);
    EXPECT_TRUE(colonna(r->Risultato, "DES_RAG")->Visible);
    EXPECT_FALSE(colonna(r->Risultato, "DES_INDI")->Visible) << "the columns left alone stay as designed";
    r->Filtro().FieldByName("ID_CLI").SetValue(8);
    r->BtnDestinazione->Click();
    d = dynamic_cast<zelvora::TFRicercaDestinazione*>(zelvora::IstanzaFinestra("TFRicercaDestinazione"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(colonna(d->Lista, "INDI")->Width, 222);
}

// A saved transport document whose conditions differ from the customer card
// offers to carry them into the card; only the ticked ones are written.
TEST_F(EditorFinestre, ChangedCustomerConditionsGoIntoTheCardWhenTicked) {
    // The dialog's remembered state lives in the program folder's settings file.
    zel::testing::TempDir cartella;
    ::setenv("ZELVORA_DIR", cartella.Path().c_str(), 1);
    struct Ripristina {
        ~Ripristina() { ::unsetenv("ZELVORA_DIR"); }
    } ripristina;
    {  // the firm has cleared the card's payment term
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE CCC SET ID_PAG = 0 WHERE ID_CLI = 8");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    const auto pagamento = [this] {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, "SELECT COALESCE(ID_PAG, 0) FROM CCC WHERE ID_CLI = 8");
        return st.Next() ? st.GetInt(0) : -1;
    };
    NuovaFattura(f, "DDT");  // the card has no payment term: the document takes 1
    std::vector<std::string> righe;
    ScriptedModals().Expect([&righe](TForm& m) {
        auto& d = dynamic_cast<zelvora::TFTMP&>(m);
        EXPECT_EQ(d.Caption(), "Attenzione !");
        for (int i = 0; i < d.Griglia->RowCount(); ++i)
            righe.push_back(d.Griglia->CellText(i, 0) + "|" + d.Griglia->CellText(i, 1) + "|" + d.Griglia->CellText(i, 3));
        d.Griglia->UserTitleClick(0);  // untick them all
        d.BtnOk->Click();
    });
    RigaESalva(f);
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(righe, std::vector<std::string>{"X|Rimessa diretta|Pagamento"});
    EXPECT_EQ(pagamento(), 0) << "unticked: the card keeps its own";

    ScriptedModals().Expect([](TForm& m) {
        auto& d = dynamic_cast<zelvora::TFTMP&>(m);
        EXPECT_EQ(d.Griglia->CellText(0, 0), "") << "the title's state carries over";
        d.Griglia->UserCellClick(0, 0);
        d.BtnOk->Click();
    });
    f->BtnModifica->Click();
    f->BtnSalva->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(pagamento(), 1);
    // Nothing differs any more: no question.
    f->BtnModifica->Click();
    f->BtnSalva->Click();
}

// The date typed in the head is the document's: one outside the fiscal year is
// kept with a warning, an unreadable one is said and the date stays.
TEST_F(EditorFinestre, TheTypedDateIsSavedAndOneOutsideTheFiscalYearIsWarned) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE APP SET VARIE = '01/01/2026' WHERE ID = 8");
        t.Tr().Execute("UPDATE APP SET VARIE = '31/12/2026' WHERE ID = 82");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    struct Caso {
        const char* testo;
        const char* avviso;  // "" none
        const char* mostrata;
    };
    for (const Caso c : {Caso{"15/02/2026", "", "15/02/2026"},
                         Caso{"10/01/2027", "Non è compresa nell'intervallo di esercizio.", "10/01/2027"},
                         Caso{"31/02/2027", "Data del documento non valida: 31/02/2027", "10/01/2027"}}) {
        SCOPED_TRACE(c.testo);
        avvisi.clear();
        f->DATDOC->SetText(c.testo);
        f->DataDocExit();
        if (*c.avviso) {
            ASSERT_EQ(avvisi.size(), 1u);
            EXPECT_NE(avvisi[0].find(c.avviso), std::string::npos) << avvisi[0];
        } else {
            EXPECT_TRUE(avvisi.empty()) << avvisi.front();
        }
        EXPECT_EQ(f->DATDOC->Text(), c.mostrata);
    }
    RigaLibera(f, "Consulenza", "100", "Iva 22%");
    f->DATDOC->SetText("20/12/2026");  // typed and saved without leaving the field
    f->BtnSalva->Click();
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0);
    zel::db::Transaction tr(dati.Connessione());
    zel::db::Statement st(tr, "SELECT DATDOC FROM DOCMAST WHERE ID_DOC = :I");
    st.Set("I", id);
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(zel::FormatDateTime("dd/mm/yyyy", st.GetDateTime(0)), "20/12/2026");
}

// "Invia" refuses a document dated outside the fiscal year and a self-invoice the
// purchase side generated (which cannot be edited here either); nothing is sent.
TEST_F(EditorFinestre, SendingRefusesADateOutsideTheYearAndAPurchaseSelfInvoice) {
    auto anno = [&](const char* fine) {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE APP SET VARIE = '01/01/2026' WHERE ID = 8");
        t.Tr().Execute(std::string("UPDATE APP SET VARIE = '") + fine + "' WHERE ID = 82");
        t.Commit();
    };
    anno("31/12/2026");
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    RigaLibera(f, "Consulenza", "100", "Iva 22%");
    f->DATDOC->SetText("20/12/2026");
    f->BtnSalva->Click();
    ASSERT_GT(f->Documento().Testa().ID_DOC(), 0);

    anno("30/11/2026");
    avvisi.clear();
    f->BtnInvia->Click();
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_NE(avvisi[0].find("Non è compresa nell'intervallo di esercizio."), std::string::npos) << avvisi[0];
    EXPECT_NE(avvisi[0].find("Fine: 30/11/2026 il documento non può essere spedito."), std::string::npos) << avvisi[0];

    anno("31/12/2026");
    {
        zelvora::TTransazioneDati t(dati);
        zel::db::Statement u(t.Tr(), "UPDATE NOMEDOC SET ID_TIPODOC = 16, COD_TD = NULL WHERE ID_NOMEDOC = :N");
        u.Set("N", f->Documento().Testa().ID_NOMEDOC());
        u.Execute();
        t.Commit();
    }
    avvisi.clear();
    f->BtnInvia->Click();
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_NE(avvisi[0].find("Non è possibile inviare un'autofattura generata da un acquisto"), std::string::npos)
        << avvisi[0];
    avvisi.clear();
    f->BtnModifica->Click();
    ASSERT_FALSE(avvisi.empty());
    EXPECT_NE(avvisi[0].find("Non è possibile modificare un'autofattura generata da un acquisto."), std::string::npos)
        << avvisi[0];
    zel::db::Transaction tr(dati.Connessione());
    zel::db::Statement st(tr, "SELECT COALESCE(MAX(FE_SPEDITA), 0) FROM DOCMAST");
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.GetInt64(0), 0);
}

// Beside the customer: the credit light and "N", "A", "P", which open the saved
// customer's note, sold items and payments, each window made once and left open.
TEST_F(EditorFinestre, BesideTheCustomerTheCreditLightAndItsNoteSoldItemsAndPayments) {
    // The side windows belong to the editor.
    const auto possedute = [](TComponent* f, auto* tipo) {
        std::vector<std::remove_pointer_t<decltype(tipo)>*> v;
        for (int i = 0; i < f->ComponentCount(); ++i)
            if (auto* w = dynamic_cast<decltype(tipo)>(f->Components(i))) v.push_back(w);
        return v;
    };
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE CCC SET FIDO_ATTIVA = 1, FIDO_GIALLO = 100, FIDO_ROSSO = 500 WHERE ID_CLI = 8");
        t.Tr().Execute("INSERT INTO SCADFA (ID_SCADFA, CF, ID_CHI, PAGATO, IMPOR) VALUES (8901, 0, 8, 0, 600)");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->BtnNuovo->Click();
    EXPECT_FALSE(f->BtnArticoliVenduti->Enabled()) << "no customer yet";
    EXPECT_TRUE(f->imgSemaforo->Picture().Empty());
    Scegli(f->ID_NOMEDOC, "Fattura");
    f->CLIENTE->SetText("8");
    f->ClienteExit();
    ASSERT_NE(zelvora::FComuni(), nullptr);
    EXPECT_FALSE(f->imgSemaforo->Picture().Empty());
    EXPECT_EQ(f->imgSemaforo->Picture().Encoded(), zelvora::FComuni()->imgRosso->Picture().Encoded())
        << "600 unpaid over the red threshold of 500";

    f->BtnArticoliVenduti->Click();
    f->BtnArticoliVenduti->Click();
    const auto a = possedute(f, static_cast<zelvora::TFArticoliCliente*>(nullptr));
    ASSERT_EQ(a.size(), 1u) << "made once";
    EXPECT_TRUE(a[0]->Visible());
    EXPECT_EQ(a[0]->Caption(), "Articoli venduti al cliente: Bianchi Srl");

    f->imgSemaforo->Click();
    f->BtnPagamentiCliente->Click();
    const auto p = possedute(f, static_cast<zelvora::TFPagamentiCliente*>(nullptr));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(p[0]->Visible());

    f->BtnNoteCliente->Click();
    const auto n = possedute(&Application(), static_cast<zelvora::TFNotaCliente*>(nullptr));
    ASSERT_EQ(n.size(), 1u);
    EXPECT_TRUE(n[0]->Visible());
    n[0]->Close();
    f->BtnAnnulla->Click();
}

// "Sc. cliente": the customer's discount for this document, typed and read by the
// head's one rule; "*" lists the customer's further steps the document took.
TEST_F(EditorFinestre, TheCustomersDiscountIsTypedInTheHeadAndItsStepsAreListed) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO CCC_SCONTI (ID_CCC_SCONTI, ID_CLI, SCONTO, SCONTO_CALC, SOGLIA) VALUES (71, 8, '5', 5, 1000)");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    RigaLibera(f, "Consulenza", "200", "Iva 22%", "1");
    EXPECT_EQ(f->TOTSCONTO->Caption(), "0,00");
    f->SCONTO_CLI->SetText("5x");
    f->SCONTO_CLI->DoExit();
    EXPECT_EQ(Ultimo(avvisi), "Valore non valido per Sc. cliente: 5x");
    f->SCONTO_CLI->SetText("10");
    f->SCONTO_CLI_MAFAT->SetText("100");
    f->SCONTO_CLI_MAFAT->DoExit();
    EXPECT_EQ(f->TOTSCONTO->Caption(), "20,00") << "10 % above 100,00 of goods";
    f->SCONTO_CLI_TIPO->SetChecked(true);
    f->ScontoClienteTipoClick();
    EXPECT_EQ(f->Documento().Testa().SCONTO_CLI_TIPO(), 1);
    EXPECT_EQ(f->TOTSCONTO->Caption(), "0,00") << "into the rows to come, not the total";
    f->BtnScontiCliente->Click();
    ASSERT_TRUE(f->lbScontiCliente->Visible());
    ASSERT_EQ(f->lbScontiCliente->Items().Count(), 1);
    EXPECT_EQ(f->lbScontiCliente->Items()[0], "5  per fattura magg di 1.000,00");
    f->BtnScontiCliente->Click();
    EXPECT_FALSE(f->lbScontiCliente->Visible());
    // "Prezzi in bolla" is the customer's: written into the card at once.
    f->cxPB->SetChecked(true);
    f->PrezziInBollaClick();
    {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, "SELECT PRINBOL FROM CCC WHERE ID_CLI = 8");
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.GetInt(0), 1);
    }
    f->BtnAnnulla->Click();
    EXPECT_TRUE(f->SCONTO_CLI->ReadOnly());
    EXPECT_FALSE(f->cxPB->Enabled());
}

// While editing, the rows' order: "Su" and "Giu" move the current row, "insUp" and
// "InsDw" put the next row added above or below it; the order is saved in ORD.
TEST_F(EditorFinestre, TheRowsAreMovedAndTheNextRowGoesAboveOrBelowTheCurrentOne) {
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    EXPECT_TRUE(f->BtnSu->Visible());
    for (const char* d : {"A", "B", "C"}) RigaLibera(f, d, "10", "Iva 22%", "1");
    const auto ordine = [&] {
        std::string s;
        for (std::size_t i = 0; i < f->Documento().Righe().size(); ++i) s += f->Documento().DescrizioneRiga(i);
        return s;
    };
    EXPECT_EQ(ordine(), "ABC");
    f->Righe->SetRow(2);
    f->BtnSu->Click();
    EXPECT_EQ(ordine(), "ACB");
    f->BtnSu->Click();
    EXPECT_EQ(ordine(), "CAB");
    f->BtnSu->Click();  // already first
    EXPECT_EQ(ordine(), "CAB");
    f->BtnGiu->Click();
    EXPECT_EQ(ordine(), "ACB");
    f->Righe->SetRow(1);
    f->BtnInsSu->Click();
    RigaLibera(f, "D", "10", "Iva 22%", "1");
    EXPECT_EQ(ordine(), "ADCB");
    f->Righe->SetRow(2);
    f->BtnInsGiu->Click();
    RigaLibera(f, "E", "10", "Iva 22%", "1");
    EXPECT_EQ(ordine(), "ADCEB");
    RigaLibera(f, "F", "10", "Iva 22%", "1");  // asked once: the next goes at the end
    EXPECT_EQ(ordine(), "ADCEBF");
    f->BtnSalva->Click();
    ASSERT_GT(f->Documento().Testa().ID_DOC(), 0) << Ultimo(avvisi);
    EXPECT_FALSE(f->BtnSu->Visible());
    zel::db::Transaction tr(dati.Connessione());
    zel::db::Statement st(tr, "SELECT LIST(TRIM(DES), '') FROM (SELECT COALESCE(MEMO, '') AS DES FROM DOCDET WHERE ID_DOC = :D "
                              "ORDER BY ORD)");
    st.Set("D", f->Documento().Testa().ID_DOC());
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.GetString(0), "ADCEBF");
}

// The entry line's batch, packages, commission and gross weight reach the row;
// the head's VAT treatment recodes the rows; the head shows packages and weight.
TEST_F(EditorFinestre, RowStockDataAndTheVatTreatmentFromTheEntryLine) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO AAA (ID_AAA, N, DES, ID_IVA, IMBAL, PESO, ID_M, RAEE) VALUES (502, 502, 'Vite', 7, 6, 0.5, 1, 0.5)");
        t.Tr().Execute("UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (70, '1') MATCHING (ID)");
        t.Commit();
    }
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE SPESE_FATTURA SET IMP_SPESE = 2 WHERE ID_SPESE_FATTURA = 1");  // the firm's amount
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->LabSP1->Caption(), "Spese di trasporto");
    NuovaFattura(f);
    EXPECT_EQ(f->SP1->Text(), "2,00");
    f->SP1->SetText("");  // this document has no transport charge
    f->TestataExit();
    EXPECT_EQ(f->Documento().Testa().SP1(), zel::Currency());
    f->RigaArticolo->UserSetText("502");
    f->RigaQuantita->SetText("13");
    f->RigaPrezzo->SetText("");
    f->RigaLotto->SetText("L-9");
    f->RigaProvvigione->SetText("10");
    f->BtnAggiungiRiga->Click();
    ASSERT_EQ(f->Documento().Righe().size(), 1u);
    const auto& r = f->Documento().Righe()[0];
    EXPECT_GT(r.ID_LOTTO(), 0);
    EXPECT_EQ(f->Documento().LottoRiga(0).LOTTO, "L-9");
    EXPECT_EQ(r.PERC_PROV(), zel::Currency::FromInt(10));
    EXPECT_EQ(f->COLLI->Text(), "3");
    EXPECT_EQ(f->PESO->Text(), "6,5");
    EXPECT_EQ(f->RigaLotto->Text(), "") << "the entry line is ready for the next row";
    EXPECT_EQ(f->LOTTO_RIGA->Caption(), "Lotto: L-9");
    // The foot adds up the rows' packages, eco-fees and commissions.
    EXPECT_EQ(f->TOTCOLLI->Caption(), "3");
    EXPECT_EQ(f->RAEE_TOT->Caption(), "6,50");
    EXPECT_EQ(f->TOTPROV->Caption(), zel::FormatCurr("#,##0.00", f->Documento().Testa().TOTPROV()));

    f->Righe->UserCellClick(0, 2);
    f->RigaLordo->SetText("12");
    f->RigaPezzi->SetText("2");
    f->RigaTara->SetText("0,5");
    f->BtnModificaRiga->Click();
    EXPECT_EQ(f->Documento().Righe()[0].QUANTITA(), zel::Currency::FromInt(11));
    EXPECT_EQ(f->TOTCOLLI->Caption(), "2");
    EXPECT_EQ(f->RAEE_TOT->Caption(), "5,50");
    EXPECT_EQ(f->RigaLordo->Text(), "");

    RigaLibera(f, "Trasporto", "100", "Iva 22%", "1");
    EXPECT_NE(f->TOTIVA->Caption(), "0,00");
    Scegli(f->ID_IVA, "Non imponibile art. 8");
    // The card has no such treatment: offered to it on saving, declined.
    ScriptedModals().Expect([](TForm& m) { dynamic_cast<zelvora::TFTMP&>(m).BtnAnnulla->Click(); });
    f->BtnSalva->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    ASSERT_GT(f->Documento().Testa().ID_DOC(), 0) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(f->Documento().Righe()[0].ID_IVA(), 13);
    EXPECT_EQ(f->Documento().Righe()[1].ID_IVA(), 13);
    EXPECT_EQ(f->TOTIVA->Caption(), "0,00");
    EXPECT_EQ(f->TOTALEFATTURA->Caption(), "105,50");  // with the screws' 5.50 of eco-fee
}

// "Stampa" opens the preview ready to print with the name's printer and copies; a
// name whose template is missing says so and offers the type's templates, and the
// one chosen is saved for the name and used. From the preview the document goes to
// the chosen queue (a private CUPS PDF queue here) and the message says where.
TEST_F(EditorFinestre, StampaPreviewsWithTheNamesCopiesAndPrintsToTheQueue) {
    zel::testing::CodaPdf coda;
    ZEL_REQUIRE_CODA_PDF(coda);
    zel::testing::TempDir cartella;
    namespace fs = std::filesystem;
    fs::create_directories(cartella.Path() / "02-Fatture");
    fs::copy_file(fs::path(ZEL_DOCUMENTS_REPORT_DIR) / "02-Fatture" / "Fattura.zrp", cartella.Path() / "02-Fatture" / "Fattura.zrp");
    fs::copy_file(fs::path(ZEL_DOCUMENTS_REPORT_DIR) / "02-Fatture" / "Fattura.zrp", cartella.Path() / "02-Fatture" / "Altra.zrp");
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE NOMEDOC SET REPORT = 'Manca.zrp', NCOPIE = 2 WHERE ID_NOMEDOC = 10");
        t.Commit();
    }
    zelvora::TAmbienteDati ambReport;
    ambReport.Dati = &dati;
    zelvora::TDatiReport datiReport;
    datiReport.ZelDir = cartella.Path().string();
    datiReport.ReportDir = cartella.Path().string() + "/";
    zelvora::TFAnteprima* anteprima = nullptr;
    zelvora::TRepView::Porte porte;
    porte.Anteprima = [&](std::shared_ptr<zel::report::PreparedReport> p, const zelvora::TOpzioniAnteprima& o) {
        anteprima = zelvora::ApriAnteprima(std::move(p), o);
    };
    zelvora::TRepView host(ambReport, [&] { return datiReport; }, porte);
    a.Stampa = zelvora::StampaDocumentoReport(a.Documento.Rec, [&] { return &host; });
    zelvora::ImpostaAmbienteDocumenti(a);
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    RigaESalva(f);
    ASSERT_GT(f->Documento().Testa().ID_DOC(), 0);
    const auto report = [this] {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, "SELECT REPORT FROM NOMEDOC WHERE ID_NOMEDOC = 10");
        return st.Next() ? st.GetString(0) : std::string();
    };
    std::string elenco;
    ScriptedModals().Expect([&elenco](TForm& m) {
        auto& d = dynamic_cast<zelvora::TFSceltaReport&>(m);
        EXPECT_EQ(d.Caption(), "Scelta report");
        EXPECT_EQ(d.NOMEDOC->Caption(), "Fattura");
        for (int i = 0; i < d.Lista->Items().Count(); ++i) elenco += d.Lista->Items()[i] + ";";
        d.BtnOk->Click();  // nothing chosen: nothing written
    });
    f->BtnStampa->Click();
    EXPECT_EQ(elenco, "Altra.zrp;Fattura.zrp;");
    EXPECT_EQ(report(), "Manca.zrp");
    EXPECT_NE(Ultimo(avvisi).find("Il report selezionato non esiste"), std::string::npos);
    EXPECT_EQ(anteprima, nullptr);

    ScriptedModals().Expect([](TForm& m) {
        auto& d = dynamic_cast<zelvora::TFSceltaReport&>(m);
        d.Lista->UserSelect(0);
        d.Lista->OnDblClick(&d);
    });
    const std::size_t prima = avvisi.size();
    f->BtnStampa->Click();
    EXPECT_EQ(report(), "Altra.zrp");
    ASSERT_NE(anteprima, nullptr) << Ultimo(avvisi);
    EXPECT_EQ(avvisi.size(), prima + 1) << "only the missing template was said: " << Ultimo(avvisi);
    const std::string titolo = "Fattura n. 15/A del 10/03/2026";
    EXPECT_EQ(anteprima->Caption(), "Anteprima - " + titolo);
    EXPECT_EQ(anteprima->cxStampante->Items()[anteprima->cxStampante->ItemIndex()], coda.Coda());
    EXPECT_EQ(anteprima->cxCopie->Text(), "2");

    // A number of copies that is not one is refused, nothing printed.
    anteprima->cxCopie->SetText("2x");
    std::string detto;
    ScriptedModals().Expect([&detto](TForm& m) {
        auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
        detto = d.Msg->Caption();
        d.Ok->Click();
    });
    anteprima->BtnStampa->Click();
    EXPECT_EQ(detto, "Il numero di copie \"2x\" non è valido: scrivere un numero da 1 a 999");
    anteprima->cxCopie->SetText("2");
    ScriptedDialogPort().Answer(mrOk);
    anteprima->BtnStampa->Click();
    const std::string esito = ScriptedDialogPort().Last().request.text;
    EXPECT_EQ(esito.rfind("Inviato alla stampante ZelvoraPDF: 2 copie (lavoro ZelvoraPDF-", 0), 0u) << esito;
    const fs::path stampato = coda.Attendi(titolo);
    ASSERT_FALSE(stampato.empty());
    const std::string testo = zel::testing::TestoPdf(stampato);
    fs::remove(stampato);
    EXPECT_EQ(std::count(testo.begin(), testo.end(), '\f'), 2) << testo;
    for (const char* atteso : {"Fattura n. 15/A", "Bianchi", "Riepilogo IVA"})
        EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
    anteprima->Close();

    // "Anteprima" previews with one copy offered.
    anteprima = nullptr;
    f->BtnAnteprima->Click();
    ASSERT_NE(anteprima, nullptr);
    EXPECT_EQ(anteprima->cxCopie->Text(), "1");
    anteprima->Close();
}

// The quantity measured in its calculators: the entry line's row added with the
// area as quantity and the sides typed, its description as a text row right after
// it (never over the row that follows); Enter goes from field to field and computes
// on the last; a value that cannot be read is said and the calculator stays.
TEST_F(EditorFinestre, TheQuantityIsMeasuredAndItsDescriptionFollowsTheRow) {
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    const auto invio = [](TEdit* e) {
        Word k = VK_RETURN;
        e->OnKeyDown(e, k, {});
    };
    f->RigaDescrizione->SetText("Vetro");
    f->RigaPrezzo->SetText("10");
    Scegli(f->RigaIva, "Iva 22%");
    bool rifiutato = false;
    ScriptedModals().Expect([&](TForm& m) {
        auto& d = dynamic_cast<zelvora::TFCalcoloMisure&>(m);
        EXPECT_EQ(d.Caption(), "Area");
        EXPECT_FALSE(d.P->Visible());
        d.H->SetText("12x");
        d.L->SetText("830");
        d.PEZZI->SetText("2");
        d.Q4->SetText("100");
        invio(d.Q4);
        rifiutato = Ultimo(avvisi) == "Valore non valido per H: 12x" && d.ModalResult() == mrNone;
        d.H->SetText("1250");
        invio(d.H);
        EXPECT_EQ(d.ModalResult(), mrNone) << "Enter moves on";
        invio(d.Q4);
    });
    f->BtnArea->Click();
    EXPECT_TRUE(rifiutato) << Ultimo(avvisi);
    const auto& righe = f->Documento().Righe();
    ASSERT_EQ(righe.size(), 2u);
    EXPECT_EQ(righe[0].FMEMO, "Vetro");
    // 1300 x 900 x 2 / 1,000,000 = 2.34, to the company's one decimal of quantity
    EXPECT_EQ(righe[0].FQUANTITA, zel::Currency::Parse("2.3"));
    EXPECT_EQ(righe[0].FIMPONIBILE, zel::Currency::Parse("23.00"));
    EXPECT_EQ(righe[0].FQ1, zel::Currency::FromInt(1250));
    EXPECT_EQ(righe[0].FQ2, zel::Currency::FromInt(830));
    EXPECT_EQ(righe[0].FQ3, zel::Currency::FromInt(2));
    EXPECT_EQ(righe[0].FQ4, zel::Currency::FromInt(100));
    EXPECT_EQ(righe[0].FCOLLI, 2);
    EXPECT_EQ(righe[1].FMEMO, "HxL 1250x830 Pz. n° 2");
    EXPECT_EQ(righe[1].FID_AAA, -1);
    EXPECT_EQ(righe[1].FQUANTITA, zel::Currency());
    EXPECT_EQ(righe[1].FID_IVA, 0);

    // A row already entered, measured as a perimeter: its description goes beside it.
    RigaLibera(f, "Cornice", "5", "Iva 22%", "1");
    RigaLibera(f, "Telaio", "5", "Iva 22%", "1");
    f->Righe->SetRow(2);
    ScriptedModals().Expect([&](TForm& m) {
        auto& d = dynamic_cast<zelvora::TFCalcoloMisure&>(m);
        EXPECT_EQ(d.Caption(), "Perimetro");
        d.H->SetText("250");
        d.L->SetText("500");
        d.PEZZI->SetText("3");
        d.BtnCalcola->Click();
    });
    f->BtnPerimetro->Click();
    std::string ordine;
    for (std::size_t i = 0; i < righe.size(); ++i) ordine += f->Documento().DescrizioneRiga(i) + ";";
    EXPECT_EQ(ordine, "Vetro;HxL 1250x830 Pz. n° 2;Cornice;HxL 250x500 Pz. n° 3;Telaio;");
    EXPECT_EQ(righe[2].FQUANTITA, zel::Currency::Parse("4.5"));

    // The area calculator of a row measured shows its values again; "Annulla" changes nothing.
    f->Righe->SetRow(1);
    f->Righe->SetRow(0);
    std::string mostrati;
    ScriptedModals().Expect([&](TForm& m) {
        auto& d = dynamic_cast<zelvora::TFCalcoloMisure&>(m);
        mostrati = d.H->Text() + "x" + d.L->Text() + "x" + d.PEZZI->Text() + "/" + d.Q4->Text();
        d.BtnAnnulla->Click();
    });
    f->BtnArea->Click();
    EXPECT_EQ(mostrati, "1250x830x2/100");
    EXPECT_EQ(righe.size(), 5u);

    f->BtnSalva->Click();
    ASSERT_GT(f->Documento().Testa().ID_DOC(), 0) << Ultimo(avvisi);
    zel::db::Transaction tr(dati.Connessione());
    zel::db::Statement st(tr, "SELECT CAST(QUANTITA * 100 AS INTEGER), CAST(Q1 AS INTEGER), CAST(Q2 AS INTEGER), "
                              "CAST(Q3 AS INTEGER) FROM DOCDET WHERE ID_DOC = :D AND MEMO = 'Cornice'");
    st.Set("D", f->Documento().Testa().ID_DOC());
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.GetInt(0), 450);
    EXPECT_EQ(st.GetInt(1), 250);
    EXPECT_EQ(st.GetInt(2), 500);
    EXPECT_EQ(st.GetInt(3), 3);
}

// The destination's references come with it into the document, are typed over
// while editing and are saved with the document; outside editing they are read-only.
TEST_F(EditorFinestre, TheDestinationsReferencesAreCopiedTypedOverAndSaved) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE DESTINAS SET COD_COOP = 'C77', CUP = 'CUP1', TIPO_ORDINE = 1, EDI_UNB = 'UNB1', "
                       "INDI = 'Rue Neuve 4', CAP = '1000', LOCALITA = 'Bruxelles', NAZIONE = 'BE' WHERE ID_DES = 900");
        t.Tr().Execute("UPDATE CCC SET ID_DES = 900 WHERE ID_CLI = 8");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    ASSERT_EQ(f->Documento().Testa().ID_DES(), 900);
    EXPECT_EQ(f->DES_RAG->Caption(), "Sede");
    EXPECT_EQ(f->DES_INDIRIZZO->Caption(), "Rue Neuve 4 1000 Bruxelles BE");
    EXPECT_EQ(f->DES_CODICE_UNIVOCO_UFFICIO->Text(), "ABC1234");
    EXPECT_EQ(f->DES_COD_COOP->Text(), "C77");
    EXPECT_EQ(f->DES_CUP->Text(), "CUP1");
    EXPECT_EQ(f->DES_EDI_UNB->Text(), "UNB1");
    EXPECT_EQ(f->DES_TIPO_ORDINE->ItemIndex(), 1);
    EXPECT_FALSE(f->DES_CUP->ReadOnly());
    f->DES_COD_SOCIO->SetText("S9");
    f->DES_COD_SOCIO->DoExit();
    f->DES_CUP->SetText("CUP2");
    f->DES_CUP->DoExit();
    f->DES_TIPO_ORDINE->UserSelect(2);
    RigaESalva(f);
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << Ultimo(avvisi);
    EXPECT_TRUE(f->DES_CUP->ReadOnly());
    EXPECT_FALSE(f->DES_TIPO_ORDINE->Enabled());
    zel::db::Transaction tr(dati.Connessione());
    zel::db::Statement st(tr, "SELECT DES_COD_SOCIO, DES_CUP, DES_TIPO_ORDINE, DES_CODICE_UNIVOCO_UFFICIO, DES_COD_COOP "
                              "FROM DOCMAST WHERE ID_DOC = :D");
    st.Set("D", id);
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(zel::Trim(st.GetString(0)), "S9");
    EXPECT_EQ(zel::Trim(st.GetString(1)), "CUP2");
    EXPECT_EQ(st.GetInt(2), 2);
    EXPECT_EQ(zel::Trim(st.GetString(3)), "ABC1234");
    EXPECT_EQ(zel::Trim(st.GetString(4)), "C77");
}

// The destination's telephone and e-mail offer the customer's: a customer chosen brings
// its preferred ones (the first, or the last marked), another customer its own or none;
// one picked or typed is saved, and a saved document keeps its own with the lists offered.
TEST_F(EditorFinestre, TheDestinationsTelephoneAndEmailOfferTheCustomersAndBringThePreferred) {
    {
        zelvora::TTransazioneDati t(dati);
        for (const char* s : {
                 "INSERT INTO TELEFONI (ID_TEL, ID_CHI, CHI, NUM, PRE) VALUES (8801, 8, 'C', '02 111', 0)",
                 "INSERT INTO TELEFONI (ID_TEL, ID_CHI, CHI, NUM, PRE) VALUES (8802, 8, 'C', '02 222', 1)",
                 "INSERT INTO TELEFONI (ID_TEL, ID_CHI, CHI, NUM, PRE) VALUES (8803, 8, 'C', '02 333', 0)",
                 "INSERT INTO TELEFONI (ID_TEL, ID_CHI, CHI, NUM, PRE) VALUES (8804, 8, 'V', '06 999', 1)",
                 "INSERT INTO EMAIL (ID_EMAIL, ID_CHI, CHI, EMAIL, PRE) VALUES (8811, 8, 'C', 'ufficio@bianchi.it', 0)",
                 "INSERT INTO EMAIL (ID_EMAIL, ID_CHI, CHI, EMAIL, PRE) VALUES (8812, 8, 'C', 'magazzino@bianchi.it', 0)",
                 "INSERT INTO CCC (ID_CLI, RAG, CCON, PIVA, ID_PAG, ID_PAG30) VALUES (9, 'Verdi Spa', '3000000009', "
                 "'01234567891', 0, 0)",
             })
            t.Tr().Execute(s);
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->BtnNuovo->Click();
    EXPECT_EQ(f->TEL_DES->Items().Count(), 0);
    Scegli(f->ID_NOMEDOC, "Fattura");
    f->CLIENTE->SetText("8");
    f->ClienteExit();
    EXPECT_EQ(f->TEL_DES->Items().Items(), (std::vector<std::string>{"02 111", "02 222", "02 333"}))
        << "the customer's own, not the carrier's";
    EXPECT_EQ(f->TEL_DES->Text(), "02 222") << "the one marked preferred";
    EXPECT_EQ(f->EMAIL_DES->Items().Count(), 2);
    EXPECT_EQ(f->EMAIL_DES->Text(), "ufficio@bianchi.it") << "none marked: the first";
    EXPECT_TRUE(f->TEL_DES->Enabled());

    // Another customer without any: both emptied.
    f->CLIENTE->SetText("9");
    f->ClienteExit();
    EXPECT_EQ(f->TEL_DES->Items().Count(), 0);
    EXPECT_EQ(f->TEL_DES->Text(), "");
    EXPECT_EQ(f->EMAIL_DES->Text(), "");
    f->CLIENTE->SetText("8");
    f->ClienteExit();
    ASSERT_EQ(f->TEL_DES->Text(), "02 222");

    // What the document cannot hold whole is refused, never cut.
    f->TEL_DES->UserSetText("02 3333333 interno 123");
    f->TEL_DES->DoExit();
    EXPECT_EQ(PrimaRiga(Ultimo(avvisi)),
              "Valore troppo lungo per Telefono destinatario (massimo 20 caratteri): 02 3333333 interno 123");
    EXPECT_EQ(f->Documento().Testa().TEL_DES(), "02 222");
    f->TEL_DES->UserSelect(2);  // picked in the list
    f->EMAIL_DES->UserSetText(" consegne@bianchi.it ");  // typed
    f->EMAIL_DES->DoExit();
    RigaESalva(f);
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << Ultimo(avvisi);
    EXPECT_FALSE(f->TEL_DES->Enabled());
    {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, "SELECT TEL_DES, EMAIL_DES FROM DOCMAST WHERE ID_DOC = :D");
        st.Set("D", id);
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.GetString(0), "02 333");
        EXPECT_EQ(st.GetString(1), "consegne@bianchi.it");
    }
    NuovaFattura(f);
    EXPECT_EQ(f->TEL_DES->Text(), "02 222");
    f->BtnAnnulla->Click();
    ASSERT_TRUE(f->VaiADocumento(id));
    EXPECT_EQ(f->TEL_DES->Text(), "02 333") << "the saved document keeps its own";
    EXPECT_EQ(f->EMAIL_DES->Text(), "consegne@bianchi.it");
    EXPECT_EQ(f->TEL_DES->Items().Count(), 3);
}

// "Aspetto merce" offers the table's phrases while editing: one double-clicked is added
// after what the box holds (typed too), never twice in any case, never past the column.
TEST_F(EditorFinestre, TheGoodsAppearanceTakesThePhrasesOfItsList) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO ASPETTOM (ID_ASPM, ASPETTO) VALUES (971, 'Pallet')");
        t.Tr().Execute("INSERT INTO ASPETTOM (ID_ASPM, ASPETTO) VALUES (972, 'Scatole')");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->AspettoClick();
    EXPECT_FALSE(f->lbAspetto->Visible()) << "only while editing";
    NuovaFattura(f);
    const auto scegli = [f](const char* frase) {
        f->BtnAspetto->Click();
        ASSERT_TRUE(f->lbAspetto->Visible());
        const int i = f->lbAspetto->Items().IndexOf(frase);
        ASSERT_GE(i, 0) << frase;
        f->lbAspetto->UserSelect(i);
        f->lbAspetto->DblClick();
    };
    f->ASPETTOEST->SetText("scatole di cartone");  // typed, the box not left
    scegli("Scatole");
    EXPECT_EQ(f->ASPETTOEST->Text(), "scatole di cartone") << "already there in another case";
    EXPECT_FALSE(f->lbAspetto->Visible());
    scegli("Pallet");
    EXPECT_EQ(f->ASPETTOEST->Text(), "scatole di cartone Pallet");
    f->ASPETTOEST->SetText(std::string(36, 'x'));
    scegli("Pallet");
    EXPECT_EQ(PrimaRiga(Ultimo(avvisi)), "Aspetto merce troppo lungo (massimo 40 caratteri): " + std::string(36, 'x') +
                                             " Pallet");
    EXPECT_EQ(f->ASPETTOEST->Text(), std::string(36, 'x')) << "what was typed is kept";
    f->BtnAspetto->Click();
    EXPECT_FALSE(f->lbAspetto->Visible()) << "the button closes the list it opened";
    f->ASPETTOEST->SetText("");
    scegli("Scatole");
    EXPECT_EQ(f->ASPETTOEST->Text(), "Scatole");
    RigaESalva(f);
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << Ultimo(avvisi);
    EXPECT_FALSE(f->BtnAspetto->Enabled());
    zel::db::Transaction tr(dati.Connessione());
    zel::db::Statement st(tr, "SELECT ASPETTOEST FROM DOCMAST WHERE ID_DOC = :D");
    st.Set("D", id);
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.GetString(0), "Scatole");
}

// The rows grid's columns are kept per document name: a name without a layout of its
// own shows the designed one, the columns one name's user hid stay hidden under it
// alone, and the layout is written when the name changes and when the editor closes.
TEST_F(EditorFinestre, EachDocumentNameKeepsItsOwnRowColumns) {
    const auto colonna = [](TDBGrid* g, const std::string& campo) -> int {
        for (int i = 0; i < g->ColumnCount(); ++i)
            if (g->Columns(i).FieldName == campo) return i;
        return -1;
    };
    const auto salvati = [this] {
        std::vector<int> v;
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, "SELECT ID_NOMEDOC FROM GRIGLIE ORDER BY ID_NOMEDOC");
        while (st.Next()) v.push_back(st.GetInt(0));
        return v;
    };
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    const int coda = colonna(f->Righe, "CODA");
    ASSERT_GE(coda, 0);
    ASSERT_TRUE(f->Righe->Columns(coda).Visible);
    ASSERT_TRUE(f->Righe->UserSetColumnVisible(coda, false));
    Scegli(f->ID_NOMEDOC, "DDT");
    EXPECT_TRUE(f->Righe->Columns(colonna(f->Righe, "CODA")).Visible) << "the designed layout under another name";
    EXPECT_EQ(salvati(), std::vector<int>{10}) << "the invoice's written when its name was left";
    Scegli(f->ID_NOMEDOC, "Fattura");
    EXPECT_FALSE(f->Righe->Columns(colonna(f->Righe, "CODA")).Visible) << "the invoice's own again";
    EXPECT_EQ(salvati(), std::vector<int>{10}) << "the note's untouched layout is not written";
    Scegli(f->ID_NOMEDOC, "DDT");
    f->Righe->Columns(colonna(f->Righe, "PREZZO")).Width = 133;
    f->BtnAnnulla->Click();
    f->Close();
    app.ProcessMessages();
    EXPECT_EQ(salvati(), (std::vector<int>{1, 10})) << "written on closing";

    f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f, "DDT");
    EXPECT_EQ(f->Righe->Columns(colonna(f->Righe, "PREZZO")).Width, 133);
    EXPECT_TRUE(f->Righe->Columns(colonna(f->Righe, "CODA")).Visible);
    Scegli(f->ID_NOMEDOC, "Fattura");
    EXPECT_FALSE(f->Righe->Columns(colonna(f->Righe, "CODA")).Visible);
    EXPECT_NE(f->Righe->Columns(colonna(f->Righe, "PREZZO")).Width, 133);
    f->BtnAnnulla->Click();
}

// The company's own columns of the head (DOCMAST_AGG) on the additional page: typed
// while editing, written with the save, shown again with their document and empty
// for a new one.
TEST_F(EditorFinestre, TheHeadsOwnColumnsAreSavedWithTheDocument) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("ALTER TABLE DOCMAST_AGG ADD CANTIERE VARCHAR(30)");
        t.Commit();
    }
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("COMMENT ON COLUMN DOCMAST_AGG.CANTIERE IS 'Cantiere'");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->sB->Visible());
    TEdit* cantiere = nullptr;
    std::string etichetta;
    for (int i = 0; i < f->sB->ControlCount(); ++i) {
        if (auto* e = dynamic_cast<TEdit*>(f->sB->Controls(i))) cantiere = e;
        if (auto* l = dynamic_cast<TLabel*>(f->sB->Controls(i))) etichetta = l->Caption();
    }
    ASSERT_NE(cantiere, nullptr);
    EXPECT_EQ(etichetta, "Cantiere");
    EXPECT_FALSE(f->sB->Enabled());
    NuovaFattura(f);
    EXPECT_TRUE(f->sB->Enabled());
    cantiere->SetText("Via Roma 3");
    RigaLibera(f, "Consulenza", "100", "Iva 22%", "1");
    EXPECT_EQ(cantiere->Text(), "Via Roma 3") << "kept while the document is entered";
    f->BtnSalva->Click();
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << Ultimo(avvisi);
    {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, "SELECT CANTIERE FROM DOCMAST_AGG WHERE ID_DOC = :D");
        st.Set("D", id);
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(zel::Trim(st.GetString(0)), "Via Roma 3");
    }
    NuovaFattura(f);
    EXPECT_EQ(cantiere->Text(), "");
    f->BtnAnnulla->Click();
    ASSERT_TRUE(f->VaiADocumento(id));
    EXPECT_EQ(cantiere->Text(), "Via Roma 3");
}

// The page "Report": the name's print and e-mail templates chosen among the type's,
// each written at once (the e-mail one following the print one while they were the
// same); the document printed with no preview to the name's printer, and the chosen
// template opened in the designer.
TEST_F(EditorFinestre, TheReportPageChoosesTheNamesTemplatesPrintsAndDesigns) {
    zel::testing::TempDir cartella;
    namespace fs = std::filesystem;
    fs::create_directories(cartella.Path() / "02-Fatture");
    for (const char* n : {"Fattura.zrp", "Altra.zrp"})
        fs::copy_file(fs::path(ZEL_DOCUMENTS_REPORT_DIR) / "02-Fatture" / "Fattura.zrp", cartella.Path() / "02-Fatture" / n);
    // The template's invoice prints and mails with "Fattura.zrp".
    zelvora::TAmbienteDati ambReport;
    ambReport.Dati = &dati;
    zelvora::TDatiReport datiReport;
    datiReport.ZelDir = cartella.Path().string();
    datiReport.ReportDir = cartella.Path().string() + "/";
    zelvora::TRepView::Porte porte;
    std::string disegnato;
    porte.Designer = [&](std::shared_ptr<zel::report::Template>, const std::string& path) { disegnato = path; };
    std::vector<std::tuple<std::string, std::string, int>> stampati;  // the PDF, the queue and the copies
    porte.Stampa = [&](const std::string& pdf, const std::string& coda, int copie) {
        stampati.emplace_back(zel::testing::TestoPdf(pdf), coda, copie);
    };
    zelvora::TRepView host(ambReport, [&] { return datiReport; }, porte);
    a.Stampa = zelvora::StampaDocumentoReport(a.Documento.Rec, [&] { return &host; });
    zelvora::ImpostaAmbienteDocumenti(a);
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    const auto nome = [this] {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, "SELECT Coalesce(REPORT, ''), Coalesce(REPORT_MAIL, '') FROM NOMEDOC WHERE ID_NOMEDOC = 10");
        return st.Next() ? zel::Trim(st.GetString(0)) + "|" + zel::Trim(st.GetString(1)) : std::string();
    };
    const auto voci = [](const TComboBox* c) {
        std::string v;
        for (int i = 0; i < c->Items().Count(); ++i) v += c->Items()[i] + (i == c->ItemIndex() ? "*;" : ";");
        return v;
    };
    NuovaFattura(f);
    f->BtnPagReport->Click();
    EXPECT_TRUE(f->BtnPagReport->Down());
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagReport);
    EXPECT_EQ(voci(f->cxReport), "Altra.zrp;Fattura.zrp*;");
    EXPECT_EQ(voci(f->cxREPORT_MAIL), ";Altra.zrp;Fattura.zrp*;");

    f->cxReport->UserSelect(0);
    EXPECT_EQ(nome(), "Altra.zrp|Altra.zrp") << "the e-mail template follows while it was the same";
    EXPECT_EQ(voci(f->cxREPORT_MAIL), ";Altra.zrp*;Fattura.zrp;");
    f->cxREPORT_MAIL->UserSelect(0);
    EXPECT_EQ(nome(), "Altra.zrp|");
    f->cxReport->UserSelect(1);
    EXPECT_EQ(nome(), "Fattura.zrp|") << "a different e-mail template stays";

    // A template added to the folder is listed when the list drops down.
    fs::copy_file(cartella.Path() / "02-Fatture" / "Altra.zrp", cartella.Path() / "02-Fatture" / "Nuova.zrp");
    f->cxReport->OnDropDown(f->cxReport);
    EXPECT_EQ(voci(f->cxReport), "Altra.zrp;Fattura.zrp*;Nuova.zrp;");

    f->BtnReportStampa->Click();
    EXPECT_EQ(Ultimo(avvisi), "Salvare il documento prima di stamparlo");
    EXPECT_TRUE(stampati.empty());
    f->BtnReportModifica->Click();
    EXPECT_EQ(fs::path(disegnato), cartella.Path() / "02-Fatture" / "Fattura.zrp");

    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE NOMEDOC SET NCOPIE = 2 WHERE ID_NOMEDOC = 10");
        t.Commit();
    }
    RigaESalva(f);
    ASSERT_GT(f->Documento().Testa().ID_DOC(), 0);
    f->BtnReportStampa->Click();
    ASSERT_EQ(stampati.size(), 1u) << Ultimo(avvisi);
    EXPECT_EQ(std::get<2>(stampati[0]), 2);
    EXPECT_NE(std::get<0>(stampati[0]).find("Fattura n. 15/A"), std::string::npos) << std::get<0>(stampati[0]);
    EXPECT_EQ(PrimaRiga(Ultimo(avvisi)).rfind("Inviato alla stampante ", 0), 0u) << Ultimo(avvisi);

    // A chosen template since removed is said, nothing printed.
    fs::remove(cartella.Path() / "02-Fatture" / "Fattura.zrp");
    f->BtnReportStampa->Click();
    EXPECT_EQ(stampati.size(), 1u);
    EXPECT_NE(Ultimo(avvisi).find("Il report selezionato non esiste"), std::string::npos) << Ultimo(avvisi);
}

// The name's additional reports: chosen among the type's templates and added, marked
// to print with the document, printed after it by a direct print (one gone is said,
// the document still printed), each also previewed, printed or designed on its own,
// and taken off; another name's are not listed.
TEST_F(EditorFinestre, TheNamesAdditionalReportsAreAddedMarkedAndPrintedAfterTheDocument) {
    zel::testing::TempDir cartella;
    namespace fs = std::filesystem;
    const fs::path tipo = cartella.Path() / "02-Fatture";
    fs::create_directories(tipo);
    fs::copy_file(fs::path(ZEL_DOCUMENTS_REPORT_DIR) / "02-Fatture" / "Fattura.zrp", tipo / "Fattura.zrp");
    for (const char* n : {"Etichetta", "Garanzia"})
        std::ofstream(tipo / (std::string(n) + ".zrp"))
            << "<report name=\"" << n << "\"><page/><band kind=\"title\" height=\"10\">"
            << "<text x=\"0\" y=\"0\" w=\"150\" h=\"6\">" << n << " del documento [ID_DOC]</text></band></report>";
    {
        zelvora::TTransazioneDati t(dati);
        // another name's report: the deferred invoice's (the invoice prints with the template's "Fattura.zrp")
        t.Tr().Execute("INSERT INTO REPORT (ID_NOMEDOC, REPORT, STAMPA) VALUES (43, 'Garanzia.zrp', 1)");
        t.Commit();
    }
    zelvora::TAmbienteDati ambReport;
    ambReport.Dati = &dati;
    zelvora::TDatiReport datiReport;
    datiReport.ZelDir = cartella.Path().string();
    datiReport.ReportDir = cartella.Path().string() + "/";
    zelvora::TRepView::Porte porte;
    std::string disegnato, anteprima;
    zelvora::TOpzioniAnteprima opzioni;  // the last preview's, its print hook included
    porte.Designer = [&](std::shared_ptr<zel::report::Template>, const std::string& path) { disegnato = path; };
    porte.Anteprima = [&](std::shared_ptr<zel::report::PreparedReport> p, const zelvora::TOpzioniAnteprima& o) {
        const std::string pdf = (cartella.Path() / "anteprima.pdf").string();
        zel::report::WritePdf(*p, pdf);
        anteprima = zel::testing::TestoPdf(pdf);
        opzioni = o;
    };
    std::vector<std::string> stampati;  // the text of each PDF sent to the printer
    porte.Stampa = [&](const std::string& pdf, const std::string&, int) {
        stampati.push_back(zel::testing::TestoPdf(pdf));
    };
    zelvora::TRepView host(ambReport, [&] { return datiReport; }, porte);
    a.Stampa = zelvora::StampaDocumentoReport(a.Documento.Rec, [&] { return &host; });
    zelvora::ImpostaAmbienteDocumenti(a);
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    const auto righe = [&] {
        std::string r;
        for (int i = 0; i < f->ReportDet->RowCount(); ++i)
            r += f->ReportDet->CellText(i, 0) + ":" + f->ReportDet->CellText(i, 1) + ";";
        return r;
    };
    const auto tabella = [this] {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, "SELECT REPORT, STAMPA FROM REPORT WHERE ID_NOMEDOC = 10 ORDER BY ID_REPORT");
        std::string r;
        while (st.Next()) r += zel::Trim(st.GetString(0)) + ":" + std::to_string(st.GetInt(1)) + ";";
        return r;
    };
    const auto scegli = [&](const std::string& nome) {
        for (int k = 0; k < f->cxReportDet->Items().Count(); ++k)
            if (f->cxReportDet->Items()[k] == nome) f->cxReportDet->UserSelect(k);
    };
    NuovaFattura(f);
    f->BtnPagReport->Click();
    EXPECT_EQ(righe(), "") << "another name's are not listed";
    f->cxReportDet->OnDropDown(f->cxReportDet);
    ASSERT_EQ(f->cxReportDet->Items().Count(), 3);
    EXPECT_FALSE(f->cxReportDetStampa->Enabled());

    f->BtnReportDetAggiungi->Click();
    EXPECT_EQ(Ultimo(avvisi), "Scegliere un report");
    EXPECT_EQ(tabella(), "");
    scegli("Etichetta.zrp");
    f->BtnReportDetAggiungi->Click();
    scegli("Garanzia.zrp");
    f->BtnReportDetAggiungi->Click();
    EXPECT_EQ(tabella(), "Etichetta.zrp:0;Garanzia.zrp:0;") << "added not to print with the document";
    EXPECT_EQ(righe(), "Etichetta.zrp:;Garanzia.zrp:;");
    // The row just added is the selected one: marked, written at once.
    f->cxReportDetStampa->SetChecked(true);
    EXPECT_EQ(tabella(), "Etichetta.zrp:0;Garanzia.zrp:1;");
    EXPECT_EQ(righe(), "Etichetta.zrp:;Garanzia.zrp:Sì;");
    // Selecting a row shows its mark and chooses its template.
    f->ReportDet->UserCellClick(0, 0);
    EXPECT_FALSE(f->cxReportDetStampa->Checked());
    EXPECT_EQ(f->cxReportDet->Items()[f->cxReportDet->ItemIndex()], "Etichetta.zrp");
    f->BtnReportDetModifica->Click();
    EXPECT_EQ(fs::path(disegnato), tipo / "Etichetta.zrp");
    f->BtnReportDetStampa->Click();
    EXPECT_EQ(Ultimo(avvisi), "Salvare il documento prima di stamparlo");

    RigaESalva(f);
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << Ultimo(avvisi);
    const std::string garanzia = "Garanzia del documento " + std::to_string(id);
    // The direct print: the document, then the marked report only.
    f->BtnReportStampa->Click();
    ASSERT_EQ(stampati.size(), 2u) << Ultimo(avvisi);
    EXPECT_NE(stampati[0].find("Fattura n. 15/A"), std::string::npos) << stampati[0];
    EXPECT_NE(stampati[1].find(garanzia), std::string::npos) << stampati[1];
    EXPECT_NE(Ultimo(avvisi).find("Stampato anche: Garanzia.zrp"), std::string::npos) << Ultimo(avvisi);
    // "Stampa" opens the preview to print: printed from there, the marked report follows
    // to the queue chosen in it, and the preview's message says so.
    f->BtnStampa->Click();
    ASSERT_TRUE(opzioni.Stampata);
    EXPECT_EQ(stampati.size(), 2u) << "nothing printed before the preview prints";
    EXPECT_EQ(opzioni.Stampata("ZelvoraPDF", 1), "\nStampato anche: Garanzia.zrp");
    ASSERT_EQ(stampati.size(), 3u);
    EXPECT_NE(stampati[2].find(garanzia), std::string::npos) << stampati[2];
    stampati.pop_back();
    // The chosen template on its own: previewed (nothing follows its print) and printed.
    f->BtnReportDetAnteprima->Click();
    EXPECT_FALSE(opzioni.Stampata);
    EXPECT_NE(anteprima.find("Etichetta del documento " + std::to_string(id)), std::string::npos) << anteprima;
    f->BtnReportDetStampa->Click();
    ASSERT_EQ(stampati.size(), 3u) << Ultimo(avvisi);
    EXPECT_NE(stampati[2].find("Etichetta del documento " + std::to_string(id)), std::string::npos) << stampati[2];

    // A marked report since removed: said, the document printed all the same.
    fs::remove(tipo / "Garanzia.zrp");
    avvisi.clear();
    f->BtnReportStampa->Click();
    EXPECT_EQ(stampati.size(), 4u);
    EXPECT_NE(Ultimo(avvisi).find("errore nello stampare il report: Garanzia.zrp"), std::string::npos) << Ultimo(avvisi);
    EXPECT_EQ(PrimaRiga(Ultimo(avvisi)).rfind("Inviato alla stampante ", 0), 0u) << Ultimo(avvisi);

    // Taken off: the selected row only.
    f->ReportDet->UserCellClick(1, 0);
    f->BtnReportDetElimina->Click();
    EXPECT_EQ(tabella(), "Etichetta.zrp:0;");
    EXPECT_EQ(righe(), "Etichetta.zrp:;");
}

// The company's own columns of the rows: a grid column each, captioned by its
// description (its name without one); a value typed on a saved row is written at once (inserted, then updated).
TEST_F(EditorFinestre, ExtraRowColumnsAreShownAndWrittenAtOnce) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("ALTER TABLE DOCDET_AGG ADD NOTA_RIGA VARCHAR(40)");
        t.Tr().Execute("ALTER TABLE DOCDET_AGG ADD SENZA_NOME VARCHAR(10)");
        t.Commit();
    }
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("COMMENT ON COLUMN DOCDET_AGG.NOTA_RIGA IS 'Nota di consegna'");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    const int colonne = f->Righe->ColumnCount();
    ASSERT_GE(colonne, 2);
    EXPECT_EQ(f->Righe->Columns(colonne - 2).Title, "Nota di consegna");
    EXPECT_EQ(f->Righe->Columns(colonne - 1).FieldName, "SENZA_NOME");
    EXPECT_FALSE(f->Righe->Columns(colonne - 2).ReadOnly);
    EXPECT_TRUE(f->Righe->Columns(0).ReadOnly);

    NuovaFattura(f);
    RigaLibera(f, "Consulenza", "100", "Iva 22%");
    // Not on a row that is not saved yet.
    f->DsRighe->DataSet()->Edit();
    f->DsRighe->DataSet()->FieldByName("NOTA_RIGA").SetValue(std::string("prima"));
    f->DsRighe->DataSet()->Post();
    EXPECT_EQ(Ultimo(avvisi), "Salvare il documento prima di inserire i dati aggiuntivi della riga");
    f->BtnSalva->Click();
    const int riga = f->Documento().Righe()[0].ID_DOCDET();
    ASSERT_GT(riga, 0);
    const auto nota = [&] {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, "SELECT COUNT(*), MAX(NOTA_RIGA) FROM DOCDET_AGG WHERE ID_DOCDET = :R");
        st.Set("R", riga);
        st.Next();
        return std::to_string(st.GetInt(0)) + ":" + (st.IsNull(1) ? "" : st.GetString(1));
    };
    EXPECT_EQ(nota(), "0:");
    for (const char* v : {"Piano terra", "Secondo piano"}) {
        f->DsRighe->DataSet()->Edit();
        f->DsRighe->DataSet()->FieldByName("NOTA_RIGA").SetValue(std::string(v));
        f->DsRighe->DataSet()->Post();
    }
    EXPECT_EQ(nota(), "1:Secondo piano");
    // Shown again when the document is read back.
    f->BtnModifica->Click();
    f->BtnAnnulla->Click();
    EXPECT_EQ(f->Righe->CellText(0, colonne - 2), "Secondo piano");
}

// "Copia" puts the saved document on the clipboard (the change notice confirms it);
// "Incolla" asks, then appends its rows after the document's own, and the save writes
// them with their extra columns. The clipboard is cleared as the question offers.
TEST_F(EditorFinestre, ADocumentCopiedIsPastedIntoAnotherAfterItsRows) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("ALTER TABLE DOCDET_AGG ADD NOTA_RIGA VARCHAR(40)");
        t.Commit();
    }
    std::vector<std::string> notifiche;
    zelvora::MyClip().AvviaNotifiche([&](const std::string& t) { notifiche.push_back(t); });
    struct Ferma {
        ~Ferma() { zelvora::MyClip().FermaNotifiche(); }
    } ferma;
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    RigaLibera(f, "Consulenza", "100", "Iva 22%", "1");
    RigaLibera(f, "Trasferta", "40", "Iva 22%", "2");
    f->BtnCopia->Click();
    EXPECT_TRUE(notifiche.empty()) << "not saved yet: nothing copied";
    f->BtnSalva->Click();
    const int origine = f->Documento().Testa().ID_DOC();
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO DOCDET_AGG (ID_DOCDET, NOTA_RIGA) VALUES (" +
                       std::to_string(f->Documento().Righe()[1].ID_DOCDET()) + ", 'fragile')");
        t.Commit();
    }
    f->BtnCopia->Click();
    EXPECT_EQ(notifiche, (std::vector<std::string>{"Documento copiato in memoria"}));

    // A new invoice: first its customer, then the paste after its own row.
    f->BtnNuovo->Click();
    Scegli(f->ID_NOMEDOC, "Fattura");
    f->BtnIncolla->Click();
    EXPECT_EQ(Ultimo(avvisi), "Inserire un cliente prima di incollare !");
    f->CLIENTE->SetText("8");
    f->ClienteExit();
    RigaLibera(f, "Sopralluogo", "10", "Iva 22%", "1");
    std::string domanda;
    ScriptedModals().Expect([&domanda](TForm& m) {
        auto& d = dynamic_cast<zelvora::TFClipboardMSG&>(m);
        domanda = d.Caption() + ": " + d.Testo->Caption();
        EXPECT_TRUE(d.CancellaClipboard->Checked());
        d.BtnOk->Click();
    });
    f->BtnIncolla->Click();
    EXPECT_EQ(domanda, "Incolla documento: Incollare righe documento di vendita?");
    ASSERT_EQ(f->Documento().Righe().size(), 3u);
    EXPECT_EQ(f->Righe->RowCount(), 3);
    EXPECT_EQ(f->Documento().Righe()[1].ORD(), 2);
    EXPECT_EQ(f->Documento().Righe()[2].ORD(), 3);
    EXPECT_EQ(f->Documento().Righe()[2].MEMO(), "Trasferta");
    EXPECT_EQ(f->Documento().Testa().TOTMERCE(), zel::Currency::FromInt(190));
    f->BtnSalva->Click();
    const int nuovo = f->Documento().Testa().ID_DOC();
    ASSERT_GT(nuovo, origine) << Ultimo(avvisi);
    {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, "SELECT D.ORD, CAST(D.MEMO AS VARCHAR(40)), A.NOTA_RIGA FROM DOCDET D "
                                  "LEFT JOIN DOCDET_AGG A ON A.ID_DOCDET = D.ID_DOCDET WHERE D.ID_DOC = :D ORDER BY D.ORD");
        st.Set("D", nuovo);
        std::string righe;
        while (st.Next())
            righe += std::to_string(st.GetInt(0)) + ":" + st.GetString(1) + ":" + (st.IsNull(2) ? "-" : st.GetString(2)) + " ";
        EXPECT_EQ(righe, "1:Sopralluogo:- 2:Consulenza:- 3:Trasferta:fragile ");
    }
    // Pasted once: the clipboard was cleared.
    f->BtnModifica->Click();
    f->BtnIncolla->Click();
    EXPECT_EQ(Ultimo(avvisi), "Nessun documento da incollare");
}

// A template made in its window (a free row whose placeholders come from the menu, an
// item row, a tag of its own) is tested for a customer, then put into an invoice by
// the editor's debug-only "Template Documenti".
TEST_F(EditorFinestre, ATemplateMadeInItsWindowFillsTheInvoicesRows) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA) VALUES (501, 'Vite', 7) MATCHING (ID_AAA)");
        t.Commit();
    }
    auto* w = dynamic_cast<zelvora::TFTemplateDoc*>(zelvora::CreaFinestraUnaVolta("TFTemplateDoc"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GrTagClienti->RowCount(), 7) << "the template's customer tags";
    w->BtnNuovo->Click();
    w->TMPL_DOC->SetText("Canone");
    w->BtnTagCustom->Click();
    w->NuovoTag->SetText("Mese");
    w->BtnAggiungiTag->Click();
    ASSERT_GT(w->Corrente().ID_TMPL_DOC, 0) << "the new template was written before its tag";
    ScriptedModals().Expect([](TForm& m) {
        ASSERT_NE(dynamic_cast<zelvora::TFTemplateRigaLibera*>(&m), nullptr) << m.Name() << " " << m.Caption();
        auto& r = dynamic_cast<zelvora::TFTemplateRigaLibera&>(m);
        // The customer tags first, then the template's.
        ASSERT_EQ(r.PopSegnaposto->Items()->Count(), 8);
        EXPECT_EQ(r.PopSegnaposto->Items()->Items(0)->Caption(), "<RagioneSociale>");
        EXPECT_EQ(r.PopSegnaposto->Items()->Items(7)->Caption(), "<Mese>");
        r.RL->SetText("Canone di");
        r.PopSegnaposto->Items()->Items(7)->Click();
        r.RL->SetText(r.RL->Text() + " per");
        r.PopSegnaposto->Items()->Items(0)->Click();
        r.PREZZO->SetText("80");
        r.QUANTITA->SetText("1");
        r.BtnSalva->Click();
    });
    w->BtnAggiungiRigaLibera->Click();
    ScriptedModals().Expect([](TForm& m) {
        ASSERT_NE(dynamic_cast<zelvora::TFTemplateArticolo*>(&m), nullptr) << m.Name() << " " << m.Caption();
        auto& r = dynamic_cast<zelvora::TFTemplateArticolo&>(m);
        r.Scelta().Edit();
        r.Scelta().FieldByName("ID_AAA").SetValue(501);
        EXPECT_EQ(r.DES->Caption(), "Vite");
        r.PREZZO->SetText("2,5");
        r.QUANTITA->SetText("3");
        r.BtnSalva->Click();
    });
    w->BtnAggiungiArticolo->Click();
    w->BtnSalva->Click();
    EXPECT_EQ(w->Stato(), zelvora::TStatoModello::Browse);
    ASSERT_EQ(w->Righe().size(), 2u);
    EXPECT_EQ(w->Righe()[0].RL, "Canone di <Mese> per <RagioneSociale>");
    EXPECT_EQ(w->GrRighe->CellText(1, 0), "Vite");
    EXPECT_EQ(w->GrRighe->CellStyle(0, -1).Color, zel::ui::RGB(192, 220, 192)) << "a free row is green";

    // The test preview: the customer chosen there, the tag typed; nothing to insert into.
    w->BtnTest->Click();
    auto* p = dynamic_cast<zelvora::TFTemplateDocPreview*>(zelvora::IstanzaFinestra("TFTemplateDocPreview"));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->BtnInserisci->Visible());
    p->Scelte().Edit();
    p->Scelte().FieldByName("ID_CLI").SetValue(8);
    EXPECT_EQ(p->RAG->Caption(), "Bianchi Srl");
    p->Tag().First();
    p->Tag().Edit();
    p->Tag().FieldByName("VALORE").SetValue(std::string("marzo"));
    p->BtnGenera->Click();
    EXPECT_EQ(p->GrRighe->CellText(0, 0), "Canone di marzo per Bianchi Srl");
    p->Close();
    app.ProcessPosted();

    // From an invoice being edited.
    auto* f = Editor();
    NuovaFattura(f);
    EXPECT_TRUE(f->BtnTemplateDoc->Visible());
    f->BtnTemplateDoc->Click();
    p = dynamic_cast<zelvora::TFTemplateDocPreview*>(zelvora::IstanzaFinestra("TFTemplateDocPreview"));
    ASSERT_NE(p, nullptr);
    p->Modello->UserSelect(0);
    p->Tag().First();
    p->Tag().Edit();
    p->Tag().FieldByName("VALORE").SetValue(std::string("aprile"));
    p->BtnInserisci->Click();
    app.ProcessPosted();
    ASSERT_EQ(f->Documento().Righe().size(), 2u);
    EXPECT_EQ(f->Documento().Righe()[0].MEMO(), "Canone di aprile per Bianchi Srl");
    EXPECT_EQ(f->Documento().Righe()[1].ID_AAA(), 501);
    EXPECT_EQ(f->Documento().Testa().TOTMERCE(), zel::Currency::FromDouble(87.5));

    // Deleted after the question.
    std::string domanda;
    ScriptedModals().Expect([&domanda](TForm& m) {
        auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
        domanda = d.Msg->Caption();
        d.Ok->Click();
    });
    w->BtnCancella->Click();
    EXPECT_EQ(domanda, "Cancellare il modello documento?");
    EXPECT_EQ(w->Corrente().ID_TMPL_DOC, 0);
}

// A recurring definition whose customer is added before it was saved gets its key
// first; the customer's name follows its key; it cannot be closed while edited.
TEST_F(EditorFinestre, ARecurringDefinitionKeepsItsCustomersAndAsksToSaveBeforeClosing) {
    auto* w = dynamic_cast<zelvora::TFDocRicorsivi*>(zelvora::CreaFinestraUnaVolta("TFDocRicorsivi"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->PERIODO->Items()[2], "Mensile");
    w->BtnNuovo->Click();
    w->RICO_DOC->SetText("Canone");
    w->PERIODO->SetItemIndex(2);
    // A day that is no whole number is refused, not taken as its leading digits.
    w->GIORNO->SetText("12x");
    w->BtnAggiungiCliente->Click();
    EXPECT_EQ(w->Corrente().ID_RICO_DOC, 0) << "was saved with day 12";
    EXPECT_EQ(Ultimo(avvisi), "Valore non valido per Giorno: 12x");
    w->GIORNO->SetText("5");
    w->BtnAggiungiCliente->Click();
    ASSERT_GT(w->Corrente().ID_RICO_DOC, 0) << "saved before its first customer";
    w->Cliente().Edit();
    w->Cliente().FieldByName("ID_CLI").SetValue(8);
    EXPECT_EQ(w->RAG->Text(), "Bianchi Srl");
    w->DAL->SetText("01/01/2026");
    w->BtnSalvaCliente->Click();
    ASSERT_EQ(w->Clienti().size(), 1u);
    EXPECT_EQ(w->Clienti()[0].ID_RICO_DOC, w->Corrente().ID_RICO_DOC);
    EXPECT_EQ(w->GrClienti->CellText(0, 3), "Bianchi Srl");
    // An emptied name clears the customer.
    w->RAG->SetText("");
    w->RagExit();
    EXPECT_TRUE(w->Cliente().FieldByName("ID_CLI").IsNull());

    // Still being edited: not closed.
    std::string detto;
    ScriptedModals().Expect([&detto](TForm& m) {
        auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
        detto = d.Msg->Caption();
        d.Ok->Click();
    });
    w->Close();
    EXPECT_EQ(detto, "Salvare le modifiche prima di chiudere la finestra!!!");
    w->BtnSalva->Click();
    EXPECT_EQ(w->Stato(), zelvora::TStatoModello::Browse);
    // Edit, then a move without saving: back to browse.
    w->BtnModifica->Click();
    w->BtnSeguente->Click();
    EXPECT_EQ(w->Stato(), zelvora::TStatoModello::Browse);
    EXPECT_EQ(w->Posizione->Caption(), "1 di 1");
    w->BtnTest->Click();
    EXPECT_NE(zelvora::IstanzaFinestra("TFDocRicorsiviPreview"), nullptr);
}

// Short stock on a row opens the stock's item alarm window with the reason.
TEST_F(EditorFinestre, ShortStockOpensTheItemAlarmWindow) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO AAA (ID_AAA, N, DES, ID_IVA, SOTTSC, GIACENZA, ORD_CLI, SCORTA, ID_M) "
                       "VALUES (503, 503, 'Bullone', 7, 1, 10, 3, 2, 1)");
        t.Commit();
    }
    RegistraMagazzino();
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    std::string motivo, articolo;
    ScriptedModals().Expect([&](TForm& w) {
        auto& al = dynamic_cast<zelvora::TFAllarmeArticoli&>(w);
        motivo = al.Messaggio->Caption();
        articolo = al.DES->Caption();
        al.SetModalResult(mrOk);
    });
    f->RigaArticolo->UserSetText("503");
    f->RigaQuantita->SetText("6");
    f->BtnAggiungiRiga->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(motivo, "Nel magazzino non c'è abbastanza merce");
    EXPECT_EQ(articolo, "Bullone");
    ASSERT_EQ(f->Documento().Righe().size(), 1u) << "a warning: the row is added";
}

// An item heading a bill under stock control opens the component-shortage window
// with its explosion instead of an alarm per component.
TEST_F(EditorFinestre, AShortKitOpensTheBillShortageWindow) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO AAA (ID_AAA, N, DES, ID_IVA, SOTTSC, GIACENZA, ID_M, DISTBASE) "
                       "VALUES (504, 504, 'Kit ruote', 7, 1, 0, 1, 0)");
        t.Tr().Execute("INSERT INTO AAA (ID_AAA, N, DES, ID_IVA, SOTTSC, GIACENZA, ID_M) "
                       "VALUES (505, 505, 'Ruota', 7, 1, 3, 1)");
        t.Tr().Execute("INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (504, 505, 4, 1)");
        t.Commit();
    }
    RegistraMagazzino();
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    std::string caption, componente;
    ScriptedModals().Expect([&](TForm& w) {
        auto& al = dynamic_cast<zelvora::TFAllarmeDistinta&>(w);
        caption = al.Caption();
        if (al.Albero->Root().Count() > 0) componente = al.Albero->Root().Items(0)->Text(0);
        al.BtnChiudi->Click();
    });
    f->RigaArticolo->UserSetText("504");
    f->RigaQuantita->SetText("1");
    f->BtnAggiungiRiga->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(caption, "ATTENZIONE !");
    EXPECT_EQ(componente, "Ruota") << "4 wheels needed, 3 in stock";
    EXPECT_EQ(ScriptedModals().Shown().size(), 1u) << "no alarm per component";
}

// A customer with neither VAT number nor fiscal code: the shared pop-up asks for
// them when the customer is chosen and again after the save.
TEST_F(EditorFinestre, ACustomerWithoutVatNumberIsAskedForIt) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30) VALUES (9, 'Rossi', '3000000009', 1, 0)");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->BtnNuovo->Click();
    Scegli(f->ID_NOMEDOC, "Fattura");
    int chiesto = 0;
    const auto rispondi = [&chiesto](TForm& m) {
        auto& p = dynamic_cast<zelvora::TFPivaPop&>(m);
        ++chiesto;
        p.BtnAnnulla->Click();
    };
    ScriptedModals().Expect(rispondi);
    f->CLIENTE->SetText("9");
    f->ClienteExit();
    EXPECT_EQ(chiesto, 1);
    ScriptedModals().Expect(rispondi);
    RigaESalva(f);
    EXPECT_GT(f->Documento().Testa().ID_DOC(), 0) << "the answer does not stop the save";
    EXPECT_EQ(chiesto, 2);
    EXPECT_EQ(ScriptedModals().Pending(), 0);
}

// A customer whose card asks for its note while selling shows it, once, when chosen;
// one without the tick shows nothing.
TEST_F(EditorFinestre, ChoosingACustomerWithTheSalesTickShowsItsNote) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE CCC SET ALARM = 1, MEMORAN = 'Solo bonifico anticipato' WHERE ID_CLI = 8");
        t.Tr().Execute("INSERT INTO CCC (ID_CLI, RAG, CCON, PIVA, ID_PAG, ID_PAG30, ALARM, MEMORAN) "
                       "VALUES (9, 'Rossi', '3000000009', '01234567891', 0, 0, -1, 'Non mostrare')");
        t.Commit();
    }
    zelvora::TModuloReport modulo;
    modulo.Amb.Dati = &dati;
    zelvora::ImpostaModuloReport(&modulo);
    const auto nota = [] {
        zelvora::TFNotaCliente* n = nullptr;
        for (TForm* w : Screen().FormList())
            if (auto* x = dynamic_cast<zelvora::TFNotaCliente*>(w); x && x->Visible()) n = x;
        return n;
    };
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->BtnNuovo->Click();
    Scegli(f->ID_NOMEDOC, "Fattura");
    f->CLIENTE->SetText("9");
    f->ClienteExit();
    EXPECT_EQ(nota(), nullptr);
    f->CLIENTE->SetText("8");
    f->ClienteExit();
    auto* n = nota();
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->cxVisualizza->Checked());
    EXPECT_EQ(n->cxNota->Text(), "Solo bonifico anticipato");
    n->Close();
    app.ProcessPosted();
    zelvora::ImpostaModuloReport(nullptr);
}

// The customer and the entry line's item come from the shared searches the
// program builds after connecting; the pick does what a typed number does. The
// item's description, price and VAT code come into the entry line and the row.
TEST_F(EditorFinestre, TheCustomerAndTheItemArePickedInTheSharedSearches) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_IVA, D) VALUES (501, 501, 'VT01', 'Vite', 7, 0)");
        t.Tr().Execute("UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 501, 4.5) MATCHING (ID_LISTINO, ID_AAA)");
        t.Tr().Execute("UPDATE CCC SET ID_LISTINO = 1 WHERE ID_CLI = 8");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    const auto scegli = [&](TCustomPopupEdit* e, const char* item, const std::string& testo) {
        ASSERT_TRUE(e->DropDown()) << item;
        zelvora::TPannelloRicerca* p = ricerche->Pannello(item);
        ASSERT_EQ(p->Editor(), e);
        zelvora::test::TRicercheDiProva::Digita(*p, *tempo, testo);
        ASSERT_EQ(p->innerGrid->RowCount(), 1) << testo;
        zelvora::test::TRicercheDiProva::Scegli(*p, 0);
        EXPECT_FALSE(e->DroppedDown());
    };
    EXPECT_FALSE(f->CLIENTE->DropDown()) << "a document in browse state gets no search";
    f->BtnNuovo->Click();
    Scegli(f->ID_NOMEDOC, "Fattura");
    scegli(f->CLIENTE, "cxPopCCC", "Bianchi");
    EXPECT_EQ(f->Documento().Testa().ID_CLI(), 8);
    EXPECT_EQ(f->CLIENTE->Text(), "8");
    EXPECT_EQ(f->RAGIONE->Caption(), "Bianchi Srl");
    EXPECT_TRUE(f->BtnNuovaDestinazione->Enabled());

    scegli(f->RigaArticolo, "cxPopAAA", "vite");
    EXPECT_EQ(f->RigaArticolo->Text(), "501");
    EXPECT_EQ(f->RigaDescrizione->Text(), "Vite");
    EXPECT_EQ(f->RigaPrezzo->Text(), "4,50");
    EXPECT_EQ(f->RigaIva->Text(), "Iva 22%");
    f->RigaQuantita->SetText("2");
    f->BtnAggiungiRiga->Click();
    ASSERT_EQ(f->Documento().Righe().size(), 1u);
    EXPECT_EQ(f->Documento().Righe()[0].ID_AAA(), 501);
    EXPECT_EQ(f->Documento().Righe()[0].IMPONIBILE(), zel::Currency::FromInt(9));
    EXPECT_EQ(f->Righe->CellText(0, 1), "VT01");
    EXPECT_EQ(f->Righe->CellText(0, 2), "Vite");
    EXPECT_EQ(f->Righe->CellText(0, 8), "Iva 22%");
    EXPECT_EQ(f->RigaArticolo->Text(), "") << "the entry line is ready for the next item";
    EXPECT_EQ(f->RigaDescrizione->Text(), "");

    // Typing the item's number still adds it.
    f->RigaArticolo->UserSetText("501");
    f->BtnAggiungiRiga->Click();
    ASSERT_EQ(f->Documento().Righe().size(), 2u);
    EXPECT_EQ(f->Documento().Righe()[1].ID_AAA(), 501);
    for (const std::string& t : ricerche->avvisi) ADD_FAILURE() << t;
}

}  // namespace

// "Listini" shows the customer's view of the current row's item, as the program
// wires it; pressed again it closes the view.
TEST_F(EditorFinestre, TheListiniButtonOpensTheCustomersViewOfTheRowsItem) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_IVA, ACQ, RICARICO, D) VALUES (501, 501, 'VT01', 'Vite', 7, 2, 0, 0)");
        t.Commit();
    }
    zelvora::TAmbienteMagazzino m;
    m.Record.Dati = &dati;
    zelvora::ImpostaAmbienteMagazzino(m);
    zelvora::RegistraFinestreMagazzino();
    a.Listini = zelvora::ApriChiudiListinoCliente;
    zelvora::ImpostaAmbienteDocumenti(a);
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    f->RigaArticolo->UserSetText("501");
    f->RigaQuantita->SetText("1");
    f->BtnAggiungiRiga->Click();
    f->BtnListini->Click();
    auto* v = dynamic_cast<zelvora::TFListinoCliente*>(zelvora::IstanzaFinestra("TFListinoCliente"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->paramC, 8);
    EXPECT_EQ(v->paramA, 501);
    EXPECT_EQ(v->LabArticolo->Caption().find("VT01"), 0u);
    f->BtnListini->Click();
    app.ProcessPosted();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFListinoCliente"), nullptr);
}

// The entry line: a blank quantity takes the company's default, a free row
// without VAT code is refused and stays typed, a new head price list reprices
// the item rows.
TEST_F(EditorFinestre, EntryLineDefaultsVatCheckAndPriceListChange) {
    {
        zelvora::TTransazioneDati t(dati);
        for (const char* s : {"UPDATE APP SET VARIE = '2' WHERE ID = 4",
                              "UPDATE AAA_DEFAULT SET ID_IVA = NULL",  // the firm has cleared its items' default VAT
                              "UPDATE OR INSERT INTO AAA (ID_AAA, DES, ID_IVA) VALUES (501, 'Vite', 7) MATCHING (ID_AAA)",
                              "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 501, 10) MATCHING (ID_LISTINO, ID_AAA)",
                              "UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (3, 501, 20) MATCHING (ID_LISTINO, ID_AAA)",
                              "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO) VALUES (3, 'Rivenditori')"})  // the firm's own
            t.Tr().Execute(s);
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    EXPECT_EQ(f->RigaQuantita->Text(), "2");
    RigaLibera(f, "Consulenza", "100", "");
    EXPECT_TRUE(f->Documento().Righe().empty());
    EXPECT_EQ(Ultimo(avvisi), "Attenzione inserire l'aliquota iva");
    EXPECT_EQ(f->RigaDescrizione->Text(), "Consulenza") << "the entry line stays for the VAT code";

    f->RigaDescrizione->SetText("");
    f->RigaPrezzo->SetText("");
    f->RigaArticolo->SetText("501");
    f->RigaQuantita->SetText("");
    Scegli(f->ID_LISTINO, "Listino base");
    f->BtnAggiungiRiga->Click();
    ASSERT_EQ(f->Documento().Righe().size(), 1u);
    EXPECT_EQ(f->Documento().Righe()[0].QUANTITA(), zel::Currency::FromInt(2));
    EXPECT_EQ(f->Documento().Righe()[0].IMPONIBILE(), zel::Currency::FromInt(20));
    Scegli(f->ID_LISTINO, "Rivenditori");
    EXPECT_EQ(f->Documento().Righe()[0].FIX(), 3);
    EXPECT_EQ(f->Documento().Righe()[0].IMPONIBILE(), zel::Currency::FromInt(40));
    // A VAT code picked for the selected row: the net price stays, the other follows.
    f->Righe->UserCellClick(0, 2);
    Scegli(f->RigaIva, "Iva 10%");
    f->BtnModificaRiga->Click();
    EXPECT_EQ(f->Documento().Righe()[0].ID_IVA(), 8);
    EXPECT_DOUBLE_EQ(f->Documento().Righe()[0].PREZZOIVATO(), 22);
    EXPECT_EQ(f->Documento().Righe()[0].IMPORTO(), zel::Currency::FromInt(44));
}

namespace {
// The e-invoice writer's side: a file in the outgoing folder per build, with the
// attachments it was asked for.
struct FatturaInCartella : zelvora::ICostruttoreFattura {
    std::string cartella;
    std::vector<std::vector<std::string>> costruite;
    std::string Costruisci(int ID_DOC) override { return Costruisci(ID_DOC, {}); }
    std::string Costruisci(int, const std::vector<std::string>& allegati) override {
        costruite.push_back(allegati);
        const std::string f = cartella + "IT01234567890_0000" + std::to_string(costruite.size()) + ".xml";
        std::ofstream(f) << "<FatturaElettronica/>";
        return f;
    }
};
}  // namespace

// "Invia" for an e-invoice asks first: "Annulla" does nothing; "OK" builds with the
// files dropped on the question and queues it; state -1 sends the stored file again;
// a company sending through another channel only generates it; a health-card
// document is recorded and nothing is sent.
TEST_F(EditorFinestre, SendingElectronicallyAsksAndRecordsByChannel) {
    zel::testing::TempDir cartella;
    auto fattura = std::make_shared<FatturaInCartella>();
    fattura->cartella = (cartella.Path() / "OUT").string() + "/";
    std::filesystem::create_directories(fattura->cartella);
    std::vector<std::string> inviati;
    int canale = 0;
    a.Fattura = fattura;
    a.Sdi = zelvora::InvioSdiTramite([&](const std::string&, const std::string&,
                                         const std::vector<std::pair<std::string, std::string>>&,
                                         const std::string& tipo, const std::string& nome, const std::string&) {
        inviati.push_back(tipo + " " + nome);
    });
    a.B2BAttivo = [] { return true; };
    a.CartellaInvio = fattura->cartella;
    a.TipoConnessioneB2B = [&canale] { return canale; };
    zelvora::ImpostaAmbienteDocumenti(a);
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    RigaESalva(f);
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << Ultimo(avvisi);
    f->Documento().Testa().SetID_DES(900);  // recipient code ABC1234: a private company
    const auto pn = [&](const char* colonna) {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement s(tr, std::string("SELECT COALESCE(CAST(") + colonna + " AS VARCHAR(60)), '') FROM PN WHERE ID_DOC = :D");
        s.Set("D", id);
        return s.Next() ? zel::Trim(s.GetString(0)) : std::string("?");
    };
    const auto spedita = [&] {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement s(tr, "SELECT COALESCE(FE_SPEDITA, 0) FROM DOCMAST WHERE ID_DOC = :D");
        s.Set("D", id);
        return s.Next() ? s.GetInt64(0) : -1;
    };
    const std::string allegato = (cartella.Path() / "contratto.pdf").string();
    std::ofstream(allegato) << "%PDF-1.4";
    std::string caption, testo;
    const auto risponde = [&](bool ok, std::vector<std::string> files = {}) {
        ScriptedModals().Expect([&caption, &testo, ok, files](TForm& m) {
            auto& d = dynamic_cast<zelvora::TFTrascinaFile&>(m);
            caption = d.Caption();
            testo = d.Testo->Caption();
            d.DropFiles(files);
            (ok ? d.BtnOk : d.BtnAnnulla)->Click();
        });
    };

    risponde(false, {allegato});
    f->BtnInvia->Click();
    EXPECT_EQ(caption, "Attenzione!");
    EXPECT_EQ(testo, "Sei sicuro di inviare questo documento a SDI ?\r\n\r\nTrascina qui sopra eventuali file da allegare.");
    EXPECT_TRUE(fattura->costruite.empty());
    EXPECT_TRUE(inviati.empty());
    EXPECT_EQ(pn("NOMEFILESDI"), "");
    EXPECT_EQ(spedita(), 0);

    avvisi.clear();
    risponde(true, {allegato});
    f->BtnInvia->Click();
    ASSERT_EQ(fattura->costruite.size(), 1u);
    EXPECT_EQ(fattura->costruite[0], std::vector<std::string>{allegato});
    EXPECT_EQ(inviati, std::vector<std::string>{"text/xml IT01234567890_00001.xml"});
    EXPECT_EQ(pn("STATOSDI"), "7");
    EXPECT_EQ(pn("TIPOFE"), "FPR");
    EXPECT_EQ(pn("NOMEFILESDI"), "IT01234567890_00001.xml");
    EXPECT_EQ(spedita(), 1);
    EXPECT_EQ(PrimaRiga(Ultimo(avvisi)), "La fattura n° 15 è stata accodata per l'invio a SDI");

    // State -1: the stored file goes again, nothing is built.
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE PN SET STATOSDI = -1 WHERE ID_DOC = :D", {{"D", id}});
        t.Commit();
    }
    risponde(true);
    f->BtnInvia->Click();
    EXPECT_EQ(fattura->costruite.size(), 1u);
    EXPECT_EQ(inviati, (std::vector<std::string>{"text/xml IT01234567890_00001.xml", "text/xml IT01234567890_00001.xml"}));
    EXPECT_EQ(pn("STATOSDI"), "7");

    // Another channel sends it: generated and recorded with state 0, nothing queued here.
    canale = 1;
    risponde(true);
    f->BtnInvia->Click();
    EXPECT_EQ(caption, "Attenzione!");
    EXPECT_EQ(inviati.size(), 2u);
    EXPECT_EQ(pn("STATOSDI"), "0");
    EXPECT_EQ(pn("NOMEFILESDI"), "IT01234567890_00002.xml");
    EXPECT_EQ(PrimaRiga(Ultimo(avvisi)), "La fattura n° 15 [IT01234567890_00002.xml] è stata generata.");

    // For the health-card system: recorded as FPR, no request and no message.
    canale = 0;
    f->Documento().Testa().SetALFADOC("_TS");
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE PN SET TIPOFE = NULL WHERE ID_DOC = :D", {{"D", id}});
        t.Commit();
    }
    avvisi.clear();
    risponde(true);
    f->BtnInvia->Click();
    EXPECT_EQ(caption, "Tessera sanitaria!");
    EXPECT_EQ(testo, "Il documento dovrà essere inviato tramite il sistema TS \r\n\r\nTrascina qui sopra eventuali file da allegare.");
    EXPECT_EQ(inviati.size(), 2u);
    EXPECT_EQ(pn("NOMEFILESDI"), "IT01234567890_00003.xml");
    EXPECT_EQ(pn("TIPOFE"), "FPR");
    EXPECT_TRUE(avvisi.empty()) << Ultimo(avvisi);
    EXPECT_EQ(ScriptedModals().Pending(), 0);
}

// A public administration (six-character office code) gets the file signed by the
// signing program beside the program, and the ".p7m" is sent as FPA; a signing that
// fails, or a file that is gone, stops before anything is sent or recorded.
TEST_F(EditorFinestre, APublicAdministrationInvoiceIsSignedBeforeSending) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG, CODICE_UNIVOCO_UFFICIO) VALUES (902, 8, 'Comune', 'UFABCD')");
        t.Commit();
    }
    zel::testing::TempDir programma;
    ::setenv("ZELVORA_DIR", programma.Path().c_str(), 1);
    struct Ripristina {
        ~Ripristina() { ::unsetenv("ZELVORA_DIR"); }
    } ripristina;
    // The signing program's side: wraps the input, or fails while "rifiuta" exists.
    const std::filesystem::path rifiuta = programma.Path() / "rifiuta";
    {
        std::ofstream s(programma.Path() / "ZelSign");
        s << "#!/bin/bash\n[ -e '" << rifiuta.string() << "' ] && exit 2\n"
          << "{ printf 'P7M:'; cat \"$(printenv sign.input)\"; } > \"$(printenv sign.output)\"\n";
    }
    std::filesystem::permissions(programma.Path() / "ZelSign", std::filesystem::perms::owner_all);
    auto fattura = std::make_shared<FatturaInCartella>();
    fattura->cartella = programma.Path().string() + "/";
    std::vector<std::string> inviati;
    a.Fattura = fattura;
    a.Sdi = zelvora::InvioSdiTramite([&](const std::string&, const std::string&,
                                         const std::vector<std::pair<std::string, std::string>>&,
                                         const std::string& tipo, const std::string& nome, const std::string& dati) {
        inviati.push_back(tipo + " " + nome + " " + dati);
    });
    a.B2BAttivo = [] { return true; };
    a.CartellaInvio = fattura->cartella;
    zelvora::ImpostaAmbienteDocumenti(a);
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    RigaESalva(f);
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << Ultimo(avvisi);
    f->Documento().Testa().SetID_DES(902);
    const auto pn = [&] {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement s(tr, "SELECT COALESCE(NOMEFILESDI, ''), COALESCE(STATOSDI, 0), COALESCE(TIPOFE, '') FROM PN WHERE ID_DOC = :D");
        s.Set("D", id);
        return s.Next() ? zel::Trim(s.GetString(0)) + "|" + std::to_string(s.GetInt64(1)) + "|" + zel::Trim(s.GetString(2))
                        : std::string("?");
    };
    const auto ok = [] {
        ScriptedModals().Expect([](TForm& m) { dynamic_cast<zelvora::TFTrascinaFile&>(m).BtnOk->Click(); });
    };

    std::ofstream(rifiuta) << "x";
    ok();
    f->BtnInvia->Click();
    EXPECT_EQ(Ultimo(avvisi), "Interruzione del processo di firma.");
    EXPECT_TRUE(inviati.empty());
    EXPECT_EQ(pn(), "|0|");

    std::filesystem::remove(rifiuta);
    ok();
    f->BtnInvia->Click();
    EXPECT_EQ(inviati, std::vector<std::string>{
                           "application/pkcs7-mime IT01234567890_00002.xml.p7m P7M:<FatturaElettronica/>"});
    EXPECT_EQ(pn(), "IT01234567890_00002.xml|7|FPA");
    EXPECT_EQ(PrimaRiga(Ultimo(avvisi)), "La fattura n° 15 è stata accodata per l'invio a SDI");

    // State -1 with its stored file gone: said, nothing sent.
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE PN SET STATOSDI = -1, NOMEFILESDI = 'Sparito.xml' WHERE ID_DOC = :D", {{"D", id}});
        t.Commit();
    }
    ok();
    f->BtnInvia->Click();
    EXPECT_EQ(Ultimo(avvisi), "Il file da firmare non esiste (" + fattura->cartella + "Sparito.xml)");
    EXPECT_EQ(inviati.size(), 1u);
    EXPECT_EQ(ScriptedModals().Pending(), 0);
}

// The recipient code typed on the document over its destination's decides the way
// "Invia" sends it and what the file says: an office code typed over a company's
// code is signed and sent as FPA, a quote goes electronically only to the code it
// carries.
TEST_F(EditorFinestre, SendingFollowsTheRecipientCodeTypedOnTheDocument) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE CCC SET ID_DES = 900 WHERE ID_CLI = 8");  // code ABC1234: a company
        t.Commit();
    }
    zel::testing::TempDir programma;
    ::setenv("ZELVORA_DIR", programma.Path().c_str(), 1);
    struct Ripristina {
        ~Ripristina() { ::unsetenv("ZELVORA_DIR"); }
    } ripristina;
    {
        std::ofstream s(programma.Path() / "ZelSign");
        s << "#!/bin/bash\n{ printf 'P7M:'; cat \"$(printenv sign.input)\"; } > \"$(printenv sign.output)\"\n";
    }
    std::filesystem::permissions(programma.Path() / "ZelSign", std::filesystem::perms::owner_all);
    auto fattura = std::make_shared<FatturaInCartella>();
    fattura->cartella = programma.Path().string() + "/";
    std::vector<std::string> inviati;
    a.Fattura = fattura;
    a.Sdi = zelvora::InvioSdiTramite([&](const std::string&, const std::string&,
                                         const std::vector<std::pair<std::string, std::string>>&,
                                         const std::string& tipo, const std::string& nome, const std::string&) {
        inviati.push_back(tipo + " " + nome);
    });
    a.B2BAttivo = [] { return true; };
    a.CartellaInvio = fattura->cartella;
    zelvora::ImpostaAmbienteDocumenti(a);
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    ASSERT_EQ(f->DES_CODICE_UNIVOCO_UFFICIO->Text(), "ABC1234");
    f->DES_CODICE_UNIVOCO_UFFICIO->SetText("UFABCD");
    f->DES_CODICE_UNIVOCO_UFFICIO->DoExit();
    RigaESalva(f);
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << Ultimo(avvisi);
    ScriptedModals().Expect([](TForm& m) { dynamic_cast<zelvora::TFTrascinaFile&>(m).BtnOk->Click(); });
    f->BtnInvia->Click();
    EXPECT_EQ(inviati, std::vector<std::string>{"application/pkcs7-mime IT01234567890_00001.xml.p7m"}) << Ultimo(avvisi);
    {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement s(tr, "SELECT COALESCE(TIPOFE, '') FROM PN WHERE ID_DOC = :D");
        s.Set("D", id);
        ASSERT_TRUE(s.Next());
        EXPECT_EQ(zel::Trim(s.GetString(0)), "FPA");
    }
    // The file is made out to the office typed on the document, as the signed sending assumed.
    zelvora::TAziendaFE az;
    az.COD_FISC = az.PIVA = "01234567890";
    az.RAG_SOC = "ALFA SRL";
    az.RegimeFiscale = "RF01";
    az.INDIRIZZO = "VIA ROMA 1";
    az.CAP = "07100SASSARI";
    zel::testing::TempDir out;
    zelvora::TFatturaPA fpa(dati.Connessione(), az,
                            {(out.Path() / "OUT").string(),
                             (CartellaStandard() / "fatturapa/xsd/Schema_del_file_xml_FatturaPA_v1.2.2.xsd").string(),
                             (CartellaStandard() / "fatturapa/catalog.xml").string()});
    const zelvora::TEsitoFE e = fpa.FatturaPA(id, {});
    ASSERT_TRUE(e.costruito) << e.messaggio;
    EXPECT_NE(e.xml.find("<FormatoTrasmissione>FPA12</FormatoTrasmissione>"), std::string::npos) << e.xml;
    EXPECT_NE(e.xml.find("<CodiceDestinatario>UFABCD</CodiceDestinatario>"), std::string::npos) << e.xml;

    // A quote: electronic only to the code it carries, whatever its destination's.
    const auto preventivo = [&](const char* codice) {
        f->BtnNuovo->Click();
        Scegli(f->ID_NOMEDOC, "Preventivo");
        f->CLIENTE->SetText("8");
        f->ClienteExit();
        f->DES_CODICE_UNIVOCO_UFFICIO->SetText(codice);
        f->DES_CODICE_UNIVOCO_UFFICIO->DoExit();
        RigaESalva(f);
        EXPECT_GT(f->Documento().Testa().ID_DOC(), id) << Ultimo(avvisi);
        return f->BtnInvia->Caption();
    };
    // Saved, it is made out as the button promised: the six characters it carries
    // over its destination's seven make it an invoice to a public office.
    const std::size_t costruite = fattura->costruite.size();
    EXPECT_EQ(preventivo("QGGT71"), "Invia");
    EXPECT_EQ(fattura->costruite.size(), costruite + 1);
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE DESTINAS SET CODICE_UNIVOCO_UFFICIO = 'QGGT71' WHERE ID_DES = 900");
        t.Commit();
    }
    EXPECT_EQ(preventivo("ABC1234"), "Email");
    EXPECT_EQ(fattura->costruite.size(), costruite + 1);
    EXPECT_EQ(ScriptedModals().Pending(), 0);
}

// The recipient code typed on a document becomes its destination's when the document
// is saved; one of the wrong length is refused there and the document is saved anyway.
TEST_F(EditorFinestre, SavingWritesTheTypedRecipientCodeIntoTheDestination) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE CCC SET ID_DES = 900 WHERE ID_CLI = 8");
        t.Commit();
    }
    const auto codiceDestinazione = [&] {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement s(tr, "SELECT CODICE_UNIVOCO_UFFICIO FROM DESTINAS WHERE ID_DES = 900");
        return s.Next() ? s.GetString(0) : std::string("?");
    };
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    const struct {
        const char* digitato;
        const char* destinazione;
        const char* avviso;
    } casi[] = {
        {" qggt71 ", "QGGT71", ""},
        {"UF12", "QGGT71", "Il codice univoco deve avere una lunghezza di 6 o 7 caratteri !"},
        {"", "QGGT71", ""},
        {"xyz9876", "XYZ9876", ""},
    };
    int ultimo = 0;
    for (const auto& c : casi) {
        NuovaFattura(f);
        f->DES_CODICE_UNIVOCO_UFFICIO->SetText(c.digitato);
        f->DES_CODICE_UNIVOCO_UFFICIO->DoExit();
        avvisi.clear();
        RigaESalva(f);
        EXPECT_GT(f->Documento().Testa().ID_DOC(), ultimo) << c.digitato << ": " << Ultimo(avvisi);
        ultimo = f->Documento().Testa().ID_DOC();
        EXPECT_EQ(codiceDestinazione(), c.destinazione) << c.digitato;
        EXPECT_EQ(std::count(avvisi.begin(), avvisi.end(), std::string(c.avviso)), *c.avviso ? 1 : 0)
            << c.digitato << ": " << Ultimo(avvisi);
    }
}

// "Dati aggiuntivi": the second payment term and the causal picked by name are
// saved, the entry is posted on that causal; the payment term's charge is shown as
// the term gives it.
TEST_F(EditorFinestre, TheAdditionalPageKeepsTheSecondPaymentAndTheCausalAndShowsThePaymentCharge) {
    {
        zelvora::TTransazioneDati t(dati);
        for (const char* s : {
                 // The firm's own: a second sales causal on the template's sales register and accounts, a
                 // collection charge, a term in two instalments that charges it and a second term.
                 "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMDOC, TPAG) VALUES (906, 'Vendita estero', 0, 1, 1, 1)",
                 "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9011, 906, '3000xx', 'D')",
                 "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9012, 906, '900101', 'A')",
                 "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9013, 906, '250101', 'A')",
                 "INSERT INTO SPESE (ID_SPESE, SPESE, IMP_SPESE, PERC_SPES_PAG, SPE_SCO, ID_IVA) VALUES (71, 'Incasso RiBa', 1.50, 0, 1, 7)",
                 "INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE, PAGIVA, INIZ_GG, INT_MM, COD_MP, D, SPESE) VALUES (9003, 'RiBa 30 60', 2, 0, 30, 1, 'MP12', 0, 71)",
                 "INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE, PAGIVA, INIZ_GG, INT_MM, COD_MP, D) VALUES (9004, 'Rimessa a 10 giorni', 1, 0, 0, 0, 'MP01', 0)",
                 "UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '01/01/2026') MATCHING (ID)",
                 "UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '31/12/2026') MATCHING (ID)",
             })
            t.Tr().Execute(s);
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    RigaLibera(f, "Consulenza", "100", "Iva 22%", "1");
    f->BtnPagAggiuntivi->Click();
    Scegli(f->ID_PAG, "RiBa 30 60");
    EXPECT_EQ(f->PAG_SP->Text(), "3,00") << "1.50 for each of the two instalments";
    EXPECT_EQ(f->PAG_IVA->Text(), "Iva 22%");
    EXPECT_TRUE(f->PAG_SP->ReadOnly());
    Scegli(f->ID_PAG30, "Rimessa a 10 giorni");
    Scegli(f->ID_CAUS, "Vendita estero");
    ScriptedModals().Expect([](TForm& m) { dynamic_cast<zelvora::TFTMP&>(m).BtnAnnulla->Click(); });
    f->BtnSalva->Click();
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << Ultimo(avvisi);
    zel::db::Transaction tr(dati.Connessione());
    zel::db::Statement st(tr, "SELECT D.ID_PAG30, D.ID_CAUS, D.PAG_SP, P.ID_CAUS FROM DOCMAST D JOIN PN P ON P.ID_DOC = D.ID_DOC "
                              "WHERE D.ID_DOC = :D");
    st.Set("D", id);
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.GetInt(0), 9004);
    EXPECT_EQ(st.GetInt(1), 906);
    EXPECT_EQ(st.GetCurrency(2), zel::Currency::FromInt(3));
    EXPECT_EQ(st.GetInt(3), 906) << "posted on the document's own causal";
    EXPECT_EQ(f->ID_CAUS->Text(), "Vendita estero");
}

// The whole head typed and picked as a user does, on a document that posts: saved
// with it, it reaches the totals (discount, charges), the journal (the payment term's
// due dates, shown on the additional-data page) and what the e-invoice and the
// printed document read (payment, transport data, carrier). The send button says
// which way the document goes.
TEST_F(EditorFinestre, TheWholeHeadReachesTotalsDueDatesAndTheInvoiceData) {
    {
        zelvora::TTransazioneDati t(dati);
        for (const char* s : {
                 // the firm's own term in two instalments, its carrier, agent and bank
                 "INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE, PAGIVA, INIZ_GG, INT_MM, COD_MP, D) VALUES (9002, 'Bonifico 30 60', 2, 0, 30, 1, 'MP05', 0)",
                 "INSERT INTO SPED (ID_SPE, RAG, PIVA) VALUES (31, 'Rapido Trasporti', '09876543210')",
                 "INSERT INTO AGENTI (ID_AGE, RAG) VALUES (41, 'Verdi Paolo')",
                 "INSERT INTO BAN (ID_BAN, AGE, ABI, CAB) VALUES (51, 'Banca di Lodi', '03069', '32960')",
                 "UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (8, '01/01/2026') MATCHING (ID)",
                 "UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (82, '31/12/2026') MATCHING (ID)",
             })
            t.Tr().Execute(s);
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    RigaLibera(f, "Consulenza", "100", "Iva 22%", "2");
    // The head: a 10 % discount; the charges page: 5.00 at 22 %. Each field left as the user leaves it.
    f->SCONTO->SetText("10");
    f->SCONTO->DoExit();
    f->BtnPagSpese->Click();
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagSpese);
    f->SP1->SetText("5");
    f->SP1->DoExit();
    Scegli(f->SP1_IVA, "Iva 22%");
    EXPECT_EQ(f->TOTSCONTO->Caption(), "20,00");
    EXPECT_EQ(f->TOTSPESE->Caption(), "5,00");
    EXPECT_EQ(f->TOTIMPONIBILE->Caption(), "185,00");
    EXPECT_EQ(f->TOTALEFATTURA->Caption(), "225,70");
    // Additional data: payment term by name, agent and bank as numbers typed in their searches, notes.
    f->BtnPagAggiuntivi->Click();
    Scegli(f->ID_PAG, "Bonifico 30 60");
    f->AGENTE->UserSetText("41");
    f->AGENTE->DoExit();
    f->BANCA->UserSetText("51");
    f->BANCA->DoExit();
    EXPECT_EQ(f->AGENTE_RAG->Caption(), "Verdi Paolo");
    EXPECT_EQ(f->BANCA_DES->Caption(), "Banca di Lodi  ABI 03069  CAB 32960");
    f->NOTE->SetText("Consegnare al mattino");
    f->NOTE->DoExit();
    // Shipping data: the carrier from its search, the lists by name, the rest typed.
    f->BtnPagSpedizione->Click();
    ASSERT_TRUE(f->VETTORE->DropDown());
    zelvora::TPannelloRicerca* p = ricerche->Pannello("cxPopSPED");
    zelvora::test::TRicercheDiProva::Digita(*p, *tempo, "Rapido");
    ASSERT_EQ(p->innerGrid->RowCount(), 1);
    zelvora::test::TRicercheDiProva::Scegli(*p, 0);
    EXPECT_EQ(f->VETTORE_RAG->Caption(), "Rapido Trasporti");
    Scegli(f->ID_CT, "Vendita");
    Scegli(f->PORTO, "Assegnato");
    Scegli(f->TRASP, "Vettore");
    f->DATACONS->SetText("12/03/2026");
    f->ORACONS->SetText("9:30");
    f->COLLI->SetText("2");
    f->PESO->SetText("12,5");
    f->ASPETTOEST->SetText("Scatole");
    // The saved conditions differ from the customer card: offered to it, declined.
    ScriptedModals().Expect([](TForm& m) { dynamic_cast<zelvora::TFTMP&>(m).BtnAnnulla->Click(); });
    f->BtnSalva->Click();  // the typed fields count without leaving them
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << Ultimo(avvisi);
    EXPECT_EQ(f->ORACONS->Text(), "09.30");

    zel::db::Transaction tr(dati.Connessione());
    zel::db::Statement st(tr, "SELECT ID_PAG, ID_AGE, ID_BAN, ID_SPE, ID_CT, PORTO, TRASP, DATACONS, ORACONS, COLLI, PESO, "
                              "ASPETTOEST, NOTE, SCONTO, TOTSCONTO, TOTSPESE, TOTIMPONIBILE, TOTALEFATTURA FROM DOCMAST "
                              "WHERE ID_DOC = :D");
    st.Set("D", id);
    ASSERT_TRUE(st.Next());
    std::string riga;
    for (int i = 0; i < st.FieldCount(); ++i) riga += (i ? "|" : "") + (st.IsNull(i) ? std::string("-") : zel::Trim(st.GetString(i)));
    EXPECT_EQ(riga, "9002|41|51|31|1|1|1|2026-03-12|09.30|2|12.5000|Scatole|Consegnare al mattino|10|20.00|5.00|"
                    "185.00|225.70");
    // The journal entry's two instalments, on the editor's due-date page too.
    zel::db::Statement sc(tr, "SELECT COUNT(*), SUM(S.IMPOR) FROM SCADFA S JOIN PN P ON P.ID_PN = S.ID_PN WHERE P.ID_DOC = :D");
    sc.Set("D", id);
    ASSERT_TRUE(sc.Next());
    EXPECT_EQ(sc.GetInt(0), 2);
    EXPECT_EQ(sc.GetCurrency(1), zel::Currency::FromDouble(225.70));
    EXPECT_EQ(f->Scadenze->RowCount(), 2);
    // What the e-invoice and the printed document read of it.
    const zelvora::TDocumentoFE fe = zelvora::CaricaDocumentoFE(dati.Connessione(), id);
    EXPECT_EQ(fe.PAG_COD_MP, "MP05");
    EXPECT_EQ(fe.scadenze.size(), 2u);
    EXPECT_EQ(fe.CAUSALE_TRASPORTO, "Vendita");
    EXPECT_EQ(fe.TOT_COLLI, 2);
    EXPECT_EQ(fe.DATACONSEGNA, "2026-03-12");
    EXPECT_EQ(fe.ORACONSEGNA, "09.30");
    EXPECT_EQ(fe.VETTORE_RAG, "Rapido Trasporti");
    // The send button: an invoice goes by mail while B2B e-invoicing is off, to the SdI when on.
    EXPECT_EQ(f->BtnInvia->Caption(), "Email");
    a.B2BAttivo = [] { return true; };
    zelvora::ImpostaAmbienteDocumenti(a);
    f->Free();
    f = Editor();
    ASSERT_TRUE(f->VaiADocumento(id));
    EXPECT_EQ(f->BtnInvia->Caption(), "Invia");
}

// Numbers the program cannot read are refused where they are typed, with the field
// named, and never taken as 0: nothing is added, changed or saved until they are
// corrected. A VAT code typed that the list does not hold gives the row no code, so
// a row with an amount is refused.
TEST_F(EditorFinestre, UnreadableNumbersAreRefusedNeverTakenAsZero) {
    {  // the firm has cleared its items' default VAT: a row without a code of its own has none
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE AAA_DEFAULT SET ID_IVA = NULL");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    const struct {
        TEdit* campo;
        const char* testo;
        const char* avviso;
    } righe[] = {{f->RigaQuantita, "8x", "Valore non valido per Quantità: 8x"},
                 {f->RigaPrezzo, "abc", "Valore non valido per Prezzo: abc"},
                 {f->RigaColli, "2,5", "Valore non valido per Colli: 2,5"},
                 {f->RigaSconto, "10+x", "Valore non valido per Sconto: 10+x"}};
    // "22" is no VAT code of the list: the row would carry no VAT.
    RigaLibera(f, "Consulenza", "100", "22", "3");
    EXPECT_EQ(ricerche->domande.size(), 1u) << "asked whether to add it, answered no";
    EXPECT_TRUE(f->Documento().Righe().empty());
    EXPECT_EQ(Ultimo(avvisi), "Attenzione inserire l'aliquota iva");
    for (const auto& c : righe) {
        SCOPED_TRACE(c.testo);
        f->RigaDescrizione->SetText("Consulenza");
        f->RigaQuantita->SetText("3");
        f->RigaPrezzo->SetText("100");
        Scegli(f->RigaIva, "Iva 22%");
        c.campo->SetText(c.testo);
        f->BtnAggiungiRiga->Click();
        EXPECT_EQ(Ultimo(avvisi), c.avviso);
        EXPECT_TRUE(f->Documento().Righe().empty());
        EXPECT_EQ(c.campo->Text(), c.testo) << "the text stays to be corrected";
        c.campo->SetText("");
    }
    RigaLibera(f, "Consulenza", "100", "Iva 22%", "3");
    ASSERT_EQ(f->Documento().Righe().size(), 1u);

    // The head: each refusal leaves the document as it was and stops the save.
    const struct {
        TEdit* campo;
        const char* testo;
        const char* avviso;  // the expense takes the label of its template row
    } testa[] = {{f->SP1, "8x", "Valore non valido per Spese di trasporto: 8x"},
                 {f->SCONTOC, "1O", "Valore non valido per Sconto in cifre: 1O"},
                 {f->COLLI, "due", "Valore non valido per N° colli: due"},
                 {f->NUMDOC, "15a", "Valore non valido per N° documento: 15a"},
                 {f->SCONTO, "5+a", "Valore non valido per Sconto incondizionato: 5+a"},
                 {f->DATACONS, "31/02/2026", "Data non valida per Data trasporto: 31/02/2026"},
                 {f->ORACONS, "25.10", "Ora non valida per Ora trasporto: 25.10"}};
    const zel::Currency totale = f->Documento().Testa().TOTALEFATTURA();
    for (const auto& c : testa) {
        SCOPED_TRACE(c.testo);
        const std::string prima = c.campo->Text();
        c.campo->SetText(c.testo);
        f->TestataExit();
        EXPECT_EQ(Ultimo(avvisi), c.avviso);
        EXPECT_EQ(c.campo->Text(), c.testo);
        avvisi.clear();
        f->BtnSalva->Click();
        EXPECT_EQ(Ultimo(avvisi), c.avviso);
        EXPECT_EQ(f->Documento().Stato(), zelvora::TStatoDoc::stInsert) << "not saved";
        EXPECT_EQ(f->Documento().Testa().TOTALEFATTURA(), totale);
        c.campo->SetText(prima);
    }
    // Corrected, in the forms users type: saved with them.
    f->SP1->SetText("1.234,50");
    f->RigaQuantita->SetText("");
    f->BtnSalva->Click();
    ASSERT_GT(f->Documento().Testa().ID_DOC(), 0) << Ultimo(avvisi);
    EXPECT_EQ(f->Documento().Testa().SP1(), zel::Currency::FromDouble(1234.5));
}

// The professional's page: a credit or debit of the document name, or picked by
// name, takes its entry's percentage and its amount from the totals (20 % withheld on
// the taxable, 10 % added), the fund its rate and VAT; an unreadable percentage is refused with the page brought
// forward; everything is saved with the head and shown again from the database.
TEST_F(EditorFinestre, TheProfessionalsPageIsSavedWithTheHeadAndShownAgain) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO AD (ID_AD, DES, PER) VALUES (901, 'Ritenuta d''acconto', -20)");
        t.Tr().Execute("INSERT INTO AD (ID_AD, DES, PER) VALUES (902, 'Contributo', 10)");
        t.Tr().Execute("UPDATE NOMEDOC SET ID_AD1 = 901 WHERE ID_NOMEDOC = 10");  // the name's withholding
        t.Tr().Execute("INSERT INTO RIVALSA_CASSA (ID_RIVALSA_CASSA, DES, PER, ID_IVA) VALUES (901, 'Cassa 4%', 4, 7)");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    RigaLibera(f, "Consulenza", "1000", "Iva 22%", "1");
    f->BtnPagProfessionista->Click();
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagProfessionista);
    EXPECT_EQ(f->ID_AD1->Text(), "Ritenuta d'acconto") << "the document name's";
    EXPECT_EQ(f->AD1->Text(), "-20,00") << "with its entry's percentage";
    EXPECT_EQ(f->AD1T->Text(), "-200,00") << "20 % of the withholding base";
    EXPECT_EQ(f->TOTALE_PER_RITENUTA->Caption(), "1.000,00");
    Scegli(f->ID_CASSA, "Cassa 4%");
    EXPECT_EQ(f->CASSA_P->Text(), "4,00");
    EXPECT_EQ(f->CASSA_T->Text(), "40,00");
    EXPECT_TRUE(f->CASSA_T->ReadOnly()) << "the totals' own";
    EXPECT_EQ(f->CASSA_ID_IVA->Text(), "Iva 22%");
    f->PaginaClick(f->BtnPagArticoli);
    f->AD2->SetText("x5");
    f->BtnSalva->Click();
    EXPECT_EQ(Ultimo(avvisi), "Valore non valido per Accredito addebito 2 %: x5");
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagProfessionista) << "the refused field's page comes forward";
    EXPECT_EQ(f->Documento().Stato(), zelvora::TStatoDoc::stInsert);
    f->AD2->SetText("");
    Scegli(f->ID_AD2, "Contributo");
    EXPECT_EQ(f->AD2->Text(), "10,00");
    EXPECT_EQ(f->AD2T->Text(), "100,00");
    f->SPESE_P_T->SetText("15,5");
    f->BtnSalva->Click();  // taken without leaving the field
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << Ultimo(avvisi);
    {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, "SELECT ID_AD1, AD1, AD1T, AD2T, ID_CASSA, CASSA_P, CASSA_T, CASSA_ID_IVA, SPESE_P_T, "
                                  "TOTALE_PER_RITENUTA, TOTALEFATTURA, TOTALEDAPAGARE FROM DOCMAST WHERE ID_DOC = :D");
        st.Set("D", id);
        ASSERT_TRUE(st.Next());
        std::string riga;
        for (int i = 0; i < st.FieldCount(); ++i)
            riga += (i ? "|" : "") + (st.IsNull(i) ? std::string("-") : zel::Currency::Parse(st.GetString(i)).ToString());
        // 1000 + 40 fund, 22 % VAT on both: 1268.80; to pay 1268.80 - 200 + 100 + 15.50.
        EXPECT_EQ(riga, "901|-20|-200|100|901|4|40|7|15.5|1000|1268.8|1184.3");
    }
    f->Free();
    f = Editor();
    ASSERT_TRUE(f->VaiADocumento(id));
    EXPECT_EQ(f->ID_AD1->Text(), "Ritenuta d'acconto");
    EXPECT_EQ(f->AD1T->Text(), "-200,00");
    EXPECT_EQ(f->ID_CASSA->Text(), "Cassa 4%");
    EXPECT_EQ(f->CASSA_T->Text(), "40,00");
    EXPECT_EQ(f->SPESE_P_T->Text(), "15,50");
    EXPECT_TRUE(f->SPESE_P_T->ReadOnly()) << "browsing";
}

// The head's order and public-administration pages: typed only while editing, a date
// or number that cannot be read refused as the head's others are, the rest (the order's
// code at the public ordering node too) saved with the document and carried by its
// e-invoice, which validates against the official schema.
TEST_F(EditorFinestre, TheOrderAndPaReferencesAreSavedAndReachTheEInvoice) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE CCC SET INDI = 'Via Milano 2', CAP = '00100', LOCALITA = 'Roma', PROV = 'RM', "
                       "NAZIONE = 'ITALIA', CFIS = '01234567890' WHERE ID_CLI = 8");
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    for (TEdit* e : {f->DATORD, f->NUMORD, f->ALFAORD, f->CODICECOMMESSACONVENZIONE, f->CIG, f->CUP, f->AMMINISTRAZIONE})
        EXPECT_TRUE(e->ReadOnly()) << e->Name() << " while no document is edited";
    NuovaFattura(f);
    RigaLibera(f, "Consulenza", "100", "Iva 22%", "1");
    for (TEdit* e : {f->DATORD, f->NUMORD, f->ALFAORD, f->CODICECOMMESSACONVENZIONE, f->CIG, f->CUP, f->AMMINISTRAZIONE}) EXPECT_FALSE(e->ReadOnly()) << e->Name();
    const struct {
        TEdit* campo;
        const char* testo;
        const char* avviso;
    } errati[] = {{f->NUMORD, "45a", "Valore non valido per N° ordine: 45a"},
                  {f->NUMORD, "4,5", "Valore non valido per N° ordine: 4,5"},
                  {f->DATORD, "31/02/2026", "Data non valida per Data ordine: 31/02/2026"}};
    for (const auto& c : errati) {
        SCOPED_TRACE(c.testo);
        f->cxPageNum->SetActivePage(f->TabPA);
        c.campo->SetText(c.testo);
        f->TestataExit();
        EXPECT_EQ(Ultimo(avvisi), c.avviso);
        EXPECT_EQ(f->cxPageNum->ActivePage(), f->TabOrdine) << "the refused field's page comes forward";
        avvisi.clear();
        f->BtnSalva->Click();
        EXPECT_EQ(Ultimo(avvisi), c.avviso);
        EXPECT_EQ(f->Documento().Stato(), zelvora::TStatoDoc::stInsert) << "not saved";
        c.campo->SetText("");
    }
    f->DATORD->SetText("05/03/2026");
    f->NUMORD->SetText("45");
    f->ALFAORD->SetText("/B");
    f->CODICECOMMESSACONVENZIONE->SetText(" #0201:IT01234567890# ");
    f->CIG->SetText(" ZAB1234567 ");
    f->CUP->SetText("J11B19000120005");
    f->AMMINISTRAZIONE->SetText("Uff-Acq");
    f->BtnSalva->Click();  // taken without leaving the fields
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << Ultimo(avvisi);
    EXPECT_EQ(f->CIG->Text(), "ZAB1234567");
    EXPECT_TRUE(f->NUMORD->ReadOnly()) << "saved: browsing again";
    {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, "SELECT DATORD, NUMORD, ALFAORD, CODICECOMMESSACONVENZIONE, CIG, CUP, AMMINISTRAZIONE "
                                  "FROM DOCMAST WHERE ID_DOC = :D");
        st.Set("D", id);
        ASSERT_TRUE(st.Next());
        std::string riga;
        for (int i = 0; i < st.FieldCount(); ++i) riga += (i ? "|" : "") + (st.IsNull(i) ? std::string("-") : zel::Trim(st.GetString(i)));
        EXPECT_EQ(riga, "2026-03-05|45|/B|#0201:IT01234567890#|ZAB1234567|J11B19000120005|Uff-Acq");
    }
    // Shown again from the database as they were typed.
    f->Free();
    f = Editor();
    ASSERT_TRUE(f->VaiADocumento(id));
    EXPECT_EQ(f->DATORD->Text(), "05/03/2026");
    EXPECT_EQ(f->NUMORD->Text(), "45");
    EXPECT_EQ(f->ALFAORD->Text(), "/B");
    EXPECT_EQ(f->CODICECOMMESSACONVENZIONE->Text(), "#0201:IT01234567890#");
    EXPECT_EQ(f->AMMINISTRAZIONE->Text(), "Uff-Acq");
    f->cxPageNum->SetActivePage(f->TabOrdine);
    ASSERT_TRUE(f->VaiADocumento(id));
    EXPECT_EQ(f->cxPageNum->ActivePage(), f->TabDoc) << "a document opens on its name, number and date";

    // The e-invoice as "Invia" builds it.
    const std::string schema = (CartellaStandard() / "fatturapa/xsd/Schema_del_file_xml_FatturaPA_v1.2.2.xsd").string();
    const std::string catalogo = (CartellaStandard() / "fatturapa/catalog.xml").string();
    zelvora::TAziendaFE az;
    az.COD_FISC = az.PIVA = "01234567890";
    az.RAG_SOC = "ALFA SRL";
    az.RegimeFiscale = "RF01";
    az.INDIRIZZO = "VIA ROMA 1";
    az.CAP = "07100SASSARI";
    zel::testing::TempDir out;
    zelvora::TFatturaPA fpa(dati.Connessione(), az, {(out.Path() / "OUT").string(), schema, catalogo});
    const zelvora::TEsitoFE e = fpa.FatturaPA(id, {});
    ASSERT_TRUE(e.costruito) << e.messaggio;
    const auto errori = zelvora::ValidaFatturaPA(e.xml, schema, catalogo);
    EXPECT_TRUE(errori.empty()) << errori.front();
    EXPECT_TRUE(std::regex_search(e.xml, std::regex(R"(<DatiOrdineAcquisto>\s*<IdDocumento>45/B</IdDocumento>\s*)"
                                                    R"(<Data>2026-03-05</Data>\s*<CodiceCommessaConvenzione>#0201:IT01234567890#</CodiceCommessaConvenzione>\s*)"
                                                    R"(<CodiceCUP>J11B19000120005</CodiceCUP>\s*)"
                                                    R"(<CodiceCIG>ZAB1234567</CodiceCIG>\s*</DatiOrdineAcquisto>)")))
        << e.xml;
    EXPECT_NE(e.xml.find("<RiferimentoAmministrazione>UFF-ACQ</RiferimentoAmministrazione>"), std::string::npos) << e.xml;
}

// "Modifica riga" changes the selected row with the values the entry line shows for
// it: the line's default quantity never overwrites the row's.
TEST_F(EditorFinestre, ModificaRigaEditsTheSelectedRowsOwnValues) {
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    RigaLibera(f, "Consulenza", "100", "Iva 22%", "3");
    RigaLibera(f, "Trasporto", "20", "Iva 22%", "1");
    EXPECT_EQ(f->RigaQuantita->Text(), "1") << "the line's default for the next row";
    // Pressed on the first row while the line is empty: the line takes the row, nothing changes.
    f->BtnModificaRiga->Click();
    EXPECT_EQ(f->Documento().Righe()[0].QUANTITA(), zel::Currency::FromInt(3));
    EXPECT_EQ(f->RigaDescrizione->Text(), "Consulenza");
    EXPECT_EQ(f->RigaQuantita->Text(), "3");
    f->RigaPrezzo->SetText("90");
    f->BtnModificaRiga->Click();
    EXPECT_EQ(f->Documento().Righe()[0].QUANTITA(), zel::Currency::FromInt(3));
    EXPECT_EQ(f->Documento().Righe()[0].IMPONIBILE(), zel::Currency::FromInt(270));
    // The second row, selected by the user, takes a new text and quantity.
    f->Righe->UserCellClick(1, 2);
    EXPECT_EQ(f->RigaDescrizione->Text(), "Trasporto");
    f->RigaDescrizione->SetText("Trasporto espresso");
    f->RigaQuantita->SetText("2");
    f->BtnModificaRiga->Click();
    EXPECT_EQ(f->Documento().Righe()[1].MEMO(), "Trasporto espresso");
    EXPECT_EQ(f->Documento().Righe()[1].IMPONIBILE(), zel::Currency::FromInt(40));
    EXPECT_EQ(f->Documento().Righe()[0].IMPONIBILE(), zel::Currency::FromInt(270));
}

// "Elimina riga" asks first: a row answered "Annulla" stays, one answered "OK" goes.
TEST_F(EditorFinestre, DeletingARowAsksAndKeepsItWhenCancelled) {
    std::vector<std::pair<std::string, std::string>> domande;
    bool risposta = false;
    a.Documento.Domanda = [&](const std::string& titolo, const std::string& t) {
        domande.emplace_back(titolo, t);
        return risposta;
    };
    zelvora::ImpostaAmbienteDocumenti(a);
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    RigaLibera(f, "Consulenza", "100", "Iva 22%", "1");
    RigaLibera(f, "Da togliere", "5", "Iva 22%", "1");
    f->Righe->UserCellClick(1, 2);
    f->BtnEliminaRiga->Click();
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(domande[0].first, "Attenzione");
    EXPECT_EQ(domande[0].second, "Cancellare la riga selezionata?");
    ASSERT_EQ(f->Documento().Righe().size(), 2u) << "cancelled: the row stays";
    risposta = true;
    f->BtnEliminaRiga->Click();
    ASSERT_EQ(f->Documento().Righe().size(), 1u);
    EXPECT_EQ(f->Documento().Righe()[0].MEMO(), "Consulenza");
    EXPECT_EQ(f->TOTIMPONIBILE->Caption(), "100,00");
}

// The head's editors and the rows follow the state in the workstation's colours (its
// defaults here): browse, edit while the document is new, browse again once saved.
TEST_F(EditorFinestre, EditorsAndRowsTakeTheColoursOfTheState) {
    constexpr TColor modifica = 14155007, naviga = 13619151, attivoModifica = 65280;
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->Show();
    EXPECT_EQ(f->NUMDOC->Color(), naviga);
    NuovaFattura(f);
    EXPECT_EQ(f->NUMDOC->Color(), modifica);
    EXPECT_EQ(f->ID_PAG->Color(), modifica);
    f->DATDOC->SetFocus();
    EXPECT_EQ(f->DATDOC->Color(), attivoModifica) << "a focused editor in the edit focus colour";
    f->NUMDOC->SetFocus();
    EXPECT_EQ(f->DATDOC->Color(), modifica) << "left: back to the edit colour";
    RigaLibera(f, "Consulenza", "100", "Iva 22%", "1");
    RigaLibera(f, "Trasporto", "20", "Iva 22%", "1");
    f->Righe->SetRow(0);
    EXPECT_EQ(f->Righe->CellStyle(1, 2).Color, modifica);
    EXPECT_EQ(f->Righe->CellStyle(0, 2).Color, attivoModifica) << "the current row in the focused colour";
    f->BtnSalva->Click();
    ASSERT_GT(f->Documento().Testa().ID_DOC(), 0) << Ultimo(avvisi);
    EXPECT_EQ(f->NUMDOC->Color(), TColor(16711680)) << "still focused: the browse focus colour";
    EXPECT_EQ(f->ID_PAG->Color(), naviga);
    const int altra = f->Righe->Row() == 0 ? 1 : 0;
    EXPECT_EQ(f->Righe->CellStyle(altra, 2).Color, naviga);
}

// A delivery note no invoice will take any more is browsed in the disabled style:
// once invoiced (the invoice named under the head), or when its transport reason
// says no invoice follows ("Non segue fattura").
TEST_F(EditorFinestre, ADeliveryNoteNoInvoiceWillTakeIsBrowsedDisabled) {
    constexpr TColor naviga = 13619151, disabilitato = 0xCFCFCF;
    // The template's DDT and transport reasons: 1 the sale an invoice follows, 3 "Conto visione" none follows.
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->Show();
    NuovaFattura(f, "DDT");
    Scegli(f->ID_CT, "Vendita");
    ScriptedModals().Expect([](TForm& m) { dynamic_cast<zelvora::TFTMP&>(m).BtnAnnulla->Click(); });
    RigaESalva(f);
    const int id = f->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << Ultimo(avvisi);
    f->NUMDOC->SetFocus();
    EXPECT_EQ(f->ID_PAG->Color(), naviga) << "an invoice may still take it";
    EXPECT_EQ(f->Label33->Caption(), "");
    const std::string riferimento = "DDT N° " + std::to_string(f->Documento().Testa().NUMDOC()) +
                                    zel::Trim(f->Documento().Testa().ALFADOC()) + " del 10/03/2026";
    const auto riapri = [&](const char* sql) {
        {
            zelvora::TTransazioneDati t(dati);
            zel::db::Statement u(t.Tr(), sql);
            u.Set("D", id);
            u.Execute();
            t.Commit();
        }
        ASSERT_TRUE(f->VaiADocumento(id));
    };
    riapri("UPDATE DOCMAST SET ID_CT = 3 WHERE ID_DOC = :D");
    EXPECT_EQ(f->ID_PAG->Color(), disabilitato) << "no invoice follows its reason";
    EXPECT_EQ(f->NUMDOC->Color(), disabilitato) << "focused too";
    EXPECT_EQ(f->Label33->Caption(), "Non segue fattura");
    riapri("UPDATE DOCMAST SET ID_CT = NULL WHERE ID_DOC = :D");
    EXPECT_EQ(f->Label33->Caption(), "Non segue fattura") << "no reason: no deferred invoice takes it";
    // Its own head stands for the invoice that took it.
    riapri("UPDATE DOCMAST SET ID_CT = 1, FLAG = ID_DOC WHERE ID_DOC = :D");
    EXPECT_EQ(f->ID_PAG->Color(), disabilitato) << "already invoiced";
    EXPECT_EQ(f->Label33->Caption(), riferimento);
    f->BtnNuovo->Click();
    EXPECT_NE(f->ID_PAG->Color(), disabilitato) << "a new document edits";
    EXPECT_EQ(f->Label33->Caption(), "");
}

// The lists the editor shows follow a record added elsewhere while it is open: a
// payment term saved in its own window is in the drop-down and picked by its name.
TEST_F(EditorFinestre, ListsFollowARecordAddedElsewhere) {
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    NuovaFattura(f);
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE, D) VALUES (9005, 'Rimessa 90 gg', 1, 0)");  // the firm's own
        t.Commit();
    }
    ASSERT_TRUE(f->ID_PAG->DropDown());
    bool elencato = false;
    for (int r = 0; r < f->ID_PAG->List().RowCount(); ++r) elencato = elencato || f->ID_PAG->List().CellText(r, 0) == "Rimessa 90 gg";
    EXPECT_TRUE(elencato);
    f->ID_PAG->CloseUp();
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE, D) VALUES (9006, 'Rimessa 120 gg', 1, 0)");  // and another
        t.Commit();
    }
    ricerche->domande.clear();
    Scegli(f->ID_PAG, "Rimessa 120 gg");  // typed without opening the list
    EXPECT_TRUE(ricerche->domande.empty()) << "not offered as a new term";
    EXPECT_EQ(f->Documento().Testa().ID_PAG(), 9006);
    EXPECT_EQ(f->ID_PAG->Text(), "Rimessa 120 gg");
}

// Every control of the editor lies inside its parent: nothing is cut off.
TEST_F(EditorFinestre, TheEditorsLayoutFitsItsWindow) {
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->cxPageNum->SetVisible(true);  // its pages are shown by the company settings
    std::function<void(const TWinControl&, int, int)> dentro = [&](const TWinControl& p, int w, int h) {
        for (int i = 0; i < p.ControlCount(); ++i) {
            const TControl& c = *p.Controls(i);
            if (!c.Visible() && !dynamic_cast<const TTabSheet*>(&c)) continue;
            EXPECT_LE(c.Left() + c.Width(), w) << c.Name() << " in " << p.Name();
            EXPECT_LE(c.Top() + c.Height(), h) << c.Name() << " in " << p.Name();
            if (const auto* wc = dynamic_cast<const TWinControl*>(&c)) {
                const TRect r = wc->AdjustedClientRect();
                dentro(*wc, r.Right, r.Bottom);
            }
        }
    };
    dentro(*f, f->ClientWidth(), f->ClientHeight());
}

// "Totale" and "Totale da Pagare" stand 5 pixels inside the right edge of their
// frames once the window shows, and stay there as the figures grow.
TEST_F(EditorFinestre, TheTotalsAreRightAlignedInTheirFrames) {
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->Show();
    const auto destra = [](const TLabel* l) { return l->Left() + l->Width(); };
    for (const TLabel* l : {f->TOTALEFATTURA, f->TOTALEDAPAGARE}) {
        ASSERT_NE(l->Parent(), nullptr) << l->Name();
        EXPECT_EQ(destra(l), l->Parent()->Width() - 5) << l->Name();
    }
    const int corto = f->TOTALEFATTURA->Width();
    NuovaFattura(f);
    RigaLibera(f, "Consulenza", "1000", "Iva 22%", "12");
    EXPECT_EQ(f->TOTALEFATTURA->Caption(), "14.640,00");
    EXPECT_GT(f->TOTALEFATTURA->Width(), corto);
    for (const TLabel* l : {f->TOTALEFATTURA, f->TOTALEDAPAGARE})
        EXPECT_EQ(destra(l), l->Parent()->Width() - 5) << l->Name() << " " << l->Caption();
}

namespace {

// A row given a parent item takes its children through the picker the company
// chose: the colour x size grid picks one child for the row, the search turns
// every quantity typed into a row, the first one being the row typed.
class VariantiDocumento : public EditorFinestre {
protected:
    void SetUp() override {
        EditorFinestre::SetUp();
        {
            zelvora::TTransazioneDati t(dati);
            for (const char* s : {"UPDATE APP SET VARIE = '01/01/2026' WHERE ID = 8",  // the settings' fiscal year
                                  "INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA) VALUES (31, 'S')",
                                  "INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA) VALUES (32, 'M')",
                                  "INSERT INTO COLORI (ID_COLORI, COLORE) VALUES (41, 'Rosso')",
                                  "INSERT INTO AAA (ID_AAA, N, DES, ID_IVA, ID_M, ID_PADRE, D) VALUES (510, 510, 'Maglia', 7, 1, 0, 0)",
                                  "INSERT INTO AAA (ID_AAA, N, DES, ID_IVA, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, D) "
                                  "VALUES (511, 511, 'Maglia', 7, 1, 510, 31, 41, 0, 0)",
                                  "INSERT INTO AAA (ID_AAA, N, DES, ID_IVA, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, D) "
                                  "VALUES (512, 512, 'Maglia', 7, 1, 510, 32, 41, 0, 0)",
                                  "INSERT INTO AAA (ID_AAA, N, DES, ID_IVA, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, D) "
                                  "VALUES (513, 513, 'Maglia', 7, 1, 510, 32, 41, 0, 1)"})
                t.Tr().Execute(s);
            t.Commit();
        }
        const std::filesystem::path programma = azienda.DataRoot();
        std::filesystem::create_directories(programma / "Res");
        std::ofstream(programma / "Res" / "Data.ini") << "[Aziende]\n1=Azienda 1\n";
        zelvora::TAmbienteVarGlob ag;
        ag.MessaggioAttenzione = [this](const std::string& t) { avvisi.push_back(t); };
        glob = std::make_unique<zelvora::TVarGlob>(programma.string() + "/", ag);
        zelvora::TAmbienteDati ad{&dati, glob.get(), [this](const std::string& t) { avvisi.push_back(t); }, {}};
        vdb = std::make_unique<zelvora::TVariabiliDB>(ad);
        vdb->CaricaValori();
        a.VarDB = [this] { return vdb.get(); };
        zelvora::ImpostaAmbienteDocumenti(a);
        RegistraMagazzino();
    }
    zelvora::TFDocumentiAccompagnatori* RigaPadre() {
        auto* f = Editor();
        NuovaFattura(f);
        f->RigaArticolo->UserSetText("510");
        f->RigaQuantita->SetText("1");
        f->BtnAggiungiRiga->Click();
        return f;
    }
    std::unique_ptr<zelvora::TVarGlob> glob;
    std::unique_ptr<zelvora::TVariabiliDB> vdb;
};

TEST_F(VariantiDocumento, TheColourSizeGridPicksOneChildForTheRow) {
    vdb->SetInserimentoVarianti(0);
    zelvora::TFDocumentiAccompagnatori* f = RigaPadre();
    auto* p = dynamic_cast<zelvora::TFPopColori*>(zelvora::IstanzaFinestra("TFPopColori"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->LabNota->Caption(), "Nelle caselle c'è la giacenza dell'articolo");
    EXPECT_FALSE(p->Griglia->UserEditCell(0, 1, "5")) << "stock is not typed";
    p->GrigliaFocusedItemChanged(0, 2);
    Word invio = VK_RETURN;
    p->FormKeyDown(invio, {});
    ASSERT_EQ(f->Documento().Righe().size(), 1u);
    EXPECT_EQ(f->Documento().Righe()[0].ID_AAA(), 513) << "the deleted M stays pickable in the grid";
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(VariantiDocumento, TheSearchTurnsEveryQuantityIntoARowTheFirstReplacingTheParent) {
    vdb->SetInserimentoVarianti(1);
    zelvora::TFDocumentiAccompagnatori* f = RigaPadre();
    auto* r = dynamic_cast<zelvora::TFRicercaVarianti*>(zelvora::IstanzaFinestra("TFRicercaVarianti"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Griglia->RowCount(), 2) << "no deleted child in the search";
    r->cxTaglia->UserSelect(0);  // "M"
    ASSERT_EQ(r->Griglia->RowCount(), 1);
    r->cxTaglia->SetItemIndex(-1);
    r->cxAltroPropertiesChange();
    ASSERT_TRUE(r->Griglia->UserEditCell(0, 3, "2"));
    ASSERT_TRUE(r->Griglia->UserEditCell(1, 3, "4"));
    r->cxInserisci->Click();
    ASSERT_EQ(f->Documento().Righe().size(), 2u);
    std::vector<std::pair<int, zel::Currency>> righe;
    for (const auto& x : f->Documento().Righe()) righe.emplace_back(x.ID_AAA(), x.QUANTITA());
    std::sort(righe.begin(), righe.end());
    EXPECT_EQ(righe, (std::vector<std::pair<int, zel::Currency>>{{511, zel::Currency::FromInt(2)},
                                                                 {512, zel::Currency::FromInt(4)}}));
}

}  // namespace

// The grid's batch columns drop down the batch chooser while the document is edited:
// a sales row lists the item's batches with stock, in the order of the column; the
// ticked ones go into the row and into new rows of the same item.
// A row's unit is picked in its cell while the document is edited; the row's
// fourth measure takes the unit's value and both are saved.
TEST_F(EditorFinestre, TheRowsUnitIsPickedInItsCellAndSetsTheFourthMeasure) {
    {
        zelvora::TTransazioneDati t(dati);
        for (const char* s : {"INSERT INTO UM (ID_UM, UM, ALTRO) VALUES (901, 'mq', 2.5)",
                              "INSERT INTO UM (ID_UM, UM) VALUES (902, 'pz')",
                              "INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_IVA, ID_M, ID_UM, D) "
                              "VALUES (502, 502, 'Piastrella', 'PI', 7, 1, 902, 0)"})
            t.Tr().Execute(s);
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    int um = -1;
    for (int i = 0; i < f->Righe->ColumnCount(); ++i)
        if (f->Righe->Columns(i).FieldName == "ID_UM") um = i;
    ASSERT_GE(um, 0);
    EXPECT_EQ(f->Righe->Columns(um).Title, "U.m.");
    NuovaFattura(f);
    f->RigaArticolo->UserSetText("502");
    f->RigaQuantita->SetText("4");
    f->RigaPrezzo->SetText("10");
    f->BtnAggiungiRiga->Click();
    ASSERT_EQ(f->Documento().Righe().size(), 1u);
    EXPECT_EQ(f->Righe->CellText(0, um), "pz") << "the item's unit";
    ASSERT_TRUE(f->Righe->UserEditCell(0, um, "901"));
    f->Righe->DataSource()->DataSet()->Post();
    EXPECT_EQ(f->Documento().Righe()[0].ID_UM(), 901);
    EXPECT_EQ(f->Documento().Righe()[0].Q4(), zel::Currency::Parse("2.5"));
    EXPECT_EQ(f->Righe->CellText(0, um), "mq");
    // A unit without a value clears the measure.
    ASSERT_TRUE(f->Righe->UserEditCell(0, um, "902"));
    EXPECT_EQ(f->Documento().Righe()[0].Q4(), zel::Currency());
    ASSERT_TRUE(f->Righe->UserEditCell(0, um, "901"));
    f->Righe->DataSource()->DataSet()->Post();

    f->BtnSalva->Click();
    {
        zelvora::TTransazioneDati t(dati);
        zel::db::Statement st(t.Tr(), "SELECT ID_UM || ':' || CAST(Q4 AS NUMERIC(9,2)) || ':' || CAST(QUANTITA AS INTEGER) "
                                      "FROM DOCDET");
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.GetString(0), "901:2.50:4");
    }
    EXPECT_FALSE(f->Righe->UserEditCell(0, um, "902")) << "a saved document in browse";
    for (const std::string& a : avvisi) ADD_FAILURE() << a;
}

TEST_F(EditorFinestre, TheRowsBatchColumnsChooseBatchesWithStock) {
    {
        zelvora::TTransazioneDati t(dati);
        for (const char* s :
             {"INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_IVA, ID_M, D) VALUES (502, 502, 'Vite', 'VT', 7, 1, 0)",
              "INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_IVA, ID_M, D) VALUES (503, 503, 'Dado', 'DA', 7, 1, 0)",
              "INSERT INTO LOTTO (ID_LOTTO, LOTTO) VALUES (701, '10')",
              "INSERT INTO LOTTO (ID_LOTTO, LOTTO, NSERIE) VALUES (702, '9', 'S9')",
              "INSERT INTO LOTTO (ID_LOTTO, LOTTO) VALUES (703, 'Z')",
              "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'CM', '2026-01-10')",
              "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 502, 701, 'CM', 4, 1, 1)",
              "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 502, 702, 'CM', 2, 1, 1)",
              "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 502, 703, 'CM', 1, 1, 1)",
              "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 502, 703, 'SM', -1, 1, 1)"})
            t.Tr().Execute(s);
        t.Commit();
    }
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    auto colonna = [f](const std::string& campo) {
        for (int i = 0; i < f->Righe->ColumnCount(); ++i)
            if (f->Righe->Columns(i).FieldName == campo) return i;
        return -1;
    };
    NuovaFattura(f);
    f->RigaArticolo->UserSetText("502");
    f->RigaQuantita->SetText("1");
    f->RigaPrezzo->SetText("10");
    f->BtnAggiungiRiga->Click();
    f->RigaArticolo->UserSetText("503");
    f->RigaQuantita->SetText("1");
    f->RigaPrezzo->SetText("10");
    f->BtnAggiungiRiga->Click();
    ASSERT_EQ(f->Documento().Righe().size(), 2u);
    zelvora::TFCTRLLotto* l = f->FCTRLLotto;
    ASSERT_NE(l, nullptr);

    f->Righe->SetRow(0);
    ASSERT_TRUE(f->Righe->ShowEditor(colonna("LOTTO")));
    ASSERT_TRUE(f->Righe->InplaceEditor()->DropDown());
    EXPECT_EQ(l->PagLotto->ActivePage(), l->PagElenco);
    EXPECT_TRUE(l->cxLottiPositivi->Checked()) << "a sales row lists the batches with stock";
    ASSERT_EQ(l->GLotto_Serie->RowCount(), 2) << "Z is sold out";
    const int codice = 2;  // "Lotto" in the chooser's list
    EXPECT_EQ(l->GLotto_Serie->CellText(0, codice), "9");
    EXPECT_EQ(l->GLotto_Serie->CellText(1, codice), "10");
    l->cxLottitutti->Click();
    EXPECT_EQ(l->GLotto_Serie->RowCount(), 3);
    l->cxLottiPositivi->Click();
    l->GLotto_Serie->UserEditCell(0, 0, "1");
    l->GLotto_Serie->UserEditCell(1, 0, "1");
    l->GLotto_Serie->SetRow(0);
    l->cxInserisciLotti->Click();
    f->Righe->HideEditor();
    ASSERT_EQ(f->Documento().Righe().size(), 3u) << "one more row of the item for the second batch";
    EXPECT_EQ(f->Documento().Righe()[0].ID_LOTTO(), 702);
    EXPECT_EQ(f->Documento().Righe()[2].ID_AAA(), 502);
    EXPECT_EQ(f->Documento().Righe()[2].ID_LOTTO(), 701);
    EXPECT_EQ(f->Righe->CellText(0, colonna("LOTTO")), "9");
    EXPECT_EQ(f->Righe->CellText(0, colonna("NSERIE")), "S9");

    // An item without batches opens on the new batch, ready in the column's field.
    f->Righe->SetRow(1);
    ASSERT_TRUE(f->Righe->ShowEditor(colonna("NSERIE")));
    ASSERT_TRUE(f->Righe->InplaceEditor()->DropDown());
    EXPECT_EQ(l->PagLotto->ActivePage(), l->PagNuovo);
    EXPECT_EQ(l->CampoOrdine, "NSERIE");
    l->cxDBNSERIE->SetText("D-1");
    l->cxSalva->Click();
    f->Righe->HideEditor();
    const int nuovo = f->Documento().Righe()[1].ID_LOTTO();
    ASSERT_GT(nuovo, 0);
    EXPECT_EQ(f->Righe->CellText(1, colonna("NSERIE")), "D-1");

    f->BtnSalva->Click();
    zelvora::TTransazioneDati t(dati);
    zel::db::Statement st(t.Tr(), "SELECT LIST(ID_LOTTO) FROM (SELECT ID_LOTTO FROM DOCDET ORDER BY ORD, ID_DOCDET)");
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.GetString(0), "702," + std::to_string(nuovo) + ",701");
    EXPECT_FALSE(f->Righe->ShowEditor(colonna("LOTTO"))) << "a saved document in browse chooses nothing";
    for (const std::string& a : avvisi) ADD_FAILURE() << a;
}
