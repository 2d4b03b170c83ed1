// The sales preferences reached as a user reaches them: the editor opened through
// the window registry, "Preferenze" clicked, and from there the names and series,
// the settings, the maintenance and the recovery from the previous year (headless
// backend, message boxes answered by script).
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/admin/trasferimento/windows/U_ImportaEsterno.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/documents/windows/U_PreferenzeDocumenti.h"
#include "app/records/windows/U_SchedaBase.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "platform/core/Text.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;

namespace {

class Preferenze : public ::testing::Test {
protected:
    void SetUp() override {
        // The data root is the program's folder too: its settings find the company's years.
        programma = azienda.DataRoot();
        std::filesystem::create_directories(programma / "Res");
        std::ofstream(programma / "Res" / "Data.ini") << "[Aziende]\n1=Azienda 1\n";
        std::ofstream(programma / "Zelvora.ini") << "[GENERAL]\nBeta=1\n";
        zelvora::TAmbienteVarGlob ag;
        ag.MessaggioAttenzione = [&](const std::string& t) { avvisi.push_back(t); };
        ag.ChiudiConnessione = [this] { dati.Close(); };
        glob = std::make_unique<zelvora::TVarGlob>(programma.string() + "/", ag);
        zelvora::ConfiguraDati(dati, *glob);
        dati.SetDatabase(glob->dbPath(zelvora::cdDati));
        zelvora::TTransazioneDati t(dati);
        for (const char* s : {
                 // The firm's own second invoice series and its causal, for a name made below.
                 "INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME, CAR, PRE_POST) VALUES (9102, 1, 'Fatture B', '/B', 1)",
                 "UPDATE APP SET VARIE = '01/01/2026' WHERE ID = 8",
                 "INSERT INTO CAUS (ID_CAUS, DESCON) VALUES (901, 'Fattura vendite B')",
             })
            t.Tr().Execute(s);
        t.Commit();
        zelvora::TAmbienteDati ad{&dati, glob.get(), [&](const std::string& t) { avvisi.push_back(t); }, {}};
        ad.Messaggio = ad.Avviso;
        vdb = std::make_unique<zelvora::TVariabiliDB>(ad);
        vdb->CaricaValori();
        ini = std::make_unique<zelvora::TVariabiliINI>(programma.string() + "/");
        a.Documento.Rec.Dati = &dati;
        a.Documento.Rec.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Documento.Rec.Messaggio = a.Documento.Rec.Avviso;
        a.Documento.Attenzione = a.Documento.Rec.Avviso;
        a.Documento.Domanda = [](const std::string&, const std::string&) { return true; };
        a.VarDB = [this] { return vdb.get(); };
        a.VarIni = [this] { return ini.get(); };
        zelvora::ImpostaAmbienteDocumenti(a);
        zelvora::RegistraFinestreDocumenti();
        app.SetTimerService(tempo);
        ricerche = std::make_unique<zelvora::test::TRicercheDiProva>(dati, app, programma.string() + "/");
    }
    void TearDown() override {
        for (const char* f : {"TFRecuperaDocumenti", "TFDocumentiImpostazioni", "TFCassettoDocAcc", "TFDocumentiAccompagnatori"})
            if (TForm* w = zelvora::IstanzaFinestra(f)) w->Free();
        ricerche.reset();
    }
    // The next `n` message boxes: their texts kept, answered with the first (OK) or second button.
    void Rispondi(int n, bool ok = true) {
        for (int i = 0; i < n; ++i)
            ScriptedModals().Expect([this, ok](TForm& f) {
                auto& d = dynamic_cast<zelvora::TMsgDlg&>(f);
                messaggi.push_back(d.Msg->Caption());
                (ok ? d.Ok : d.No)->Click();
            });
    }
    zelvora::TFDocumentiAccompagnatori* Editor() {
        return dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
    }
    zelvora::TFCassettoDocAcc* Cassetto() {
        auto* ed = Editor();
        ed->BtnPreferenze->Click();
        return dynamic_cast<zelvora::TFCassettoDocAcc*>(zelvora::IstanzaFinestra("TFCassettoDocAcc"));
    }
    zel::testing::CompanyCopy azienda{{0, 1}};
    std::filesystem::path programma;
    zelvora::TSQLConnection dati;
    TApplication app;
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    std::unique_ptr<zelvora::test::TRicercheDiProva> ricerche;
    std::unique_ptr<zelvora::TVarGlob> glob;
    std::unique_ptr<zelvora::TVariabiliDB> vdb;
    std::unique_ptr<zelvora::TVariabiliINI> ini;
    zelvora::TAmbienteDocumenti a;
    std::vector<std::string> avvisi, messaggi;
};

// "Preferenze" -> "Apri finestra numerazioni": a new invoice name on its own series,
// saved, is offered at once in the editor's list of names.
TEST_F(Preferenze, ANewNameSavedInTheNumberingWindowIsOfferedByTheEditor) {
    auto* c = Cassetto();
    ASSERT_NE(c, nullptr);
    c->BtnNumerazioni->Click();
    auto* n = dynamic_cast<zelvora::TFDocumentiImpostazioni*>(zelvora::IstanzaFinestra("TFDocumentiImpostazioni"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Caption(), "Impostazioni documenti");
    ASSERT_TRUE(n->Modello().Tipi().Locate("ID_TIPODOC", zel::db::Value(2)));
    EXPECT_TRUE(n->ID_CAUS->Enabled());  // an invoice is posted
    Rispondi(1);  // no report host in this program
    n->BtnReportAnteprima->Click();
    EXPECT_EQ(messaggi.back(), "il motore dei report non è presente in questo programma");
    n->BtnNuovo->Click();
    EXPECT_FALSE(n->BtnNuovo->Enabled());
    EXPECT_EQ(n->BtnCancella->Caption(), "Annulla");
    // Closing while a name is being written is refused.
    Rispondi(1);
    n->Close();
    EXPECT_EQ(messaggi.back(), "Non è possibile chiudere la finestra.  Premi il pulsante Salva per poter uscire.");
    n->NOMEDOC->UserSetText("Fattura B");
    n->NOMEDOC->DoExit();
    // typed as the keyboard types it, one character at a time
    const std::string causale = "Fattura vendite B";  // the template's "Fattura di vendita" comes first
    for (std::size_t k = 1; k <= causale.size(); ++k) n->ID_CAUS->UserSetText(causale.substr(0, k));
    EXPECT_EQ(n->ID_CAUS->Text(), causale);
    n->ID_CAUS->DoExit();
    EXPECT_EQ(n->Modello().Nomi().FieldByName("ID_CAUS").AsInteger(), 901);
    const zel::db::Dataset& serie = n->Modello().Serie();
    int riga = -1;
    for (int r = 1; r <= serie.RecordCount(); ++r)
        if (serie.RowValue(r, "LK").Holds<std::string>() && *serie.RowValue(r, "LK").GetIf<std::string>() == "Fatture B n°/B1")
            riga = r - 1;
    ASSERT_GE(riga, 0);
    n->ID_NUM->UserSelect(riga);
    n->BtnSalva->Click();
    EXPECT_TRUE(n->BtnNuovo->Enabled());
    const int id = n->Modello().Nomi().FieldByName("ID_NOMEDOC").AsInteger();
    EXPECT_EQ(n->Modello().Nomi().FieldByName("COD_TD").AsString(), "TD01");

    auto* ed = Editor();
    ed->BtnNuovo->Click();
    ed->ID_NOMEDOC->UserSetText("Fattura B");
    ed->ID_NOMEDOC->DoExit();
    EXPECT_EQ(ed->Documento().Testa().ID_NOMEDOC(), id);
    // Closing the editor takes its preferences with it.
    ed->BtnAnnulla->Click();
    ed->Close();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFCassettoDocAcc"), nullptr);
}

// The settings are written as they change; a check box that already matches the
// stored value writes nothing and says nothing; windows of other parts not yet
// in the program say so.
TEST_F(Preferenze, SettingsAreWrittenAtOnceAndOtherWindowsAnswerNotRegistered) {
    auto* c = Cassetto();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Caption(), "Preferenze documenti di vendita");
    EXPECT_TRUE(c->BtnManutenzione->Visible());  // a beta workstation
    EXPECT_FALSE(c->BtnTemplate->Enabled());     // debug only
    // The default VAT code is one past the built-in ones.
    const zel::db::Dataset* iva = c->IvaDefault->ListSource()->DataSet();
    ASSERT_NE(iva, nullptr);
    for (int r = 1; r <= iva->RecordCount(); ++r) EXPECT_GT(*iva->RowValue(r, "ID_IVA").GetIf<std::int64_t>(), 6);
    c->Decimali->UserSelect(1);
    EXPECT_EQ(vdb->Decimali(), 3);
    c->NcaretteriRicerca->UserSelect(0);
    EXPECT_EQ(ini->NcaretteriRicerca(), 5);
    EXPECT_EQ(zelvora::TVariabiliINI(programma.string() + "/").NcaretteriRicerca(), 5);
    Rispondi(1);
    c->SchedaTrasporto->Click();
    EXPECT_EQ(vdb->SchedaTrasporto(), 1);
    EXPECT_EQ(messaggi, std::vector<std::string>{
                            "chiudere e riaprire la finestra dei documenti accompagnatori per vedere le modifiche"});
    c->Progressivo_pa->SetText("255");
    c->ProgressivoExit();
    EXPECT_EQ(c->LabProgressivoHex->Caption(), "(000FF)");
    Rispondi(3);
    c->BtnOperatori->Click();
    c->BtnVerdaliaControlli->Click();
    c->BtnCampiTestata->Click();
    EXPECT_EQ(std::vector<std::string>(messaggi.begin() + 1, messaggi.end()),
              (std::vector<std::string>{"FUtenti non registrata", "FVerdaliaControlli non registrata",
                                        "FAggiungiCampo non registrata"}));
    // The e-invoice reason is written when the window closes.
    c->Fe_Causale->SetText("Contributo CONAI assolto");
    c->Close();
    EXPECT_EQ(vdb->Fe_Causale(), "Contributo CONAI assolto");
}

// The transport sheet follows its company setting: with it on, "Scheda trasporto"
// comes between the shipping and the additional data. A new document has a sheet
// that takes the customer's carrier and the head's weight, date and goods; what the
// user types there is read like the head (an unreadable weight refused with its pages
// brought forward); the sheet is saved with its document, one per document, and
// shown again.
TEST_F(Preferenze, TheTransportSheetIsSavedWithItsDocumentWhileTheCompanyKeepsSheets) {
    {
        zelvora::TTransazioneDati t(dati);
        for (const char* s : {
                 "INSERT INTO SPED (ID_SPE, RAG, INDI, CAP, LOCALITA, PROV, PIVA, ALBO) VALUES (31, 'Rapido Trasporti', "
                 "'Via Po 3', '10100', 'Torino', 'TO', '09876543210', 'TO/123')",
                 "INSERT INTO CCC (ID_CLI, RAG, CCON, PIVA, ID_PAG, ID_PAG30, ID_SPE) VALUES (8, 'Bianchi Srl', '3000000008', "
                 "'01234567890', 0, 0, 31)",
                 "UPDATE OR INSERT INTO UTENTI (ID_UT, UTENTE) VALUES (901, 'mario') MATCHING (ID_UT)",
                 "UPDATE OR INSERT INTO UTENTI (ID_UT, UTENTE) VALUES (902, 'Anna') MATCHING (ID_UT)",
             })
            t.Tr().Execute(s);
        t.Commit();
    }
    const auto scegli = [](TLookupEdit* e, const char* nome) {
        e->UserSetText(nome);
        e->DoExit();
    };
    vdb->SetSchedaTrasporto(0);
    auto* ed = Editor();
    ASSERT_NE(ed, nullptr);
    EXPECT_FALSE(ed->BtnPagScheda->Visible());
    EXPECT_EQ(ed->BtnPagAggiuntivi->Left(), ed->BtnPagSpedizione->Left() + ed->BtnPagSpedizione->Width() + 2);
    ed->Free();
    vdb->SetSchedaTrasporto(1);
    ed = Editor();
    ASSERT_TRUE(ed->BtnPagScheda->Visible());
    EXPECT_EQ(ed->BtnPagScheda->Left(), ed->BtnPagSpedizione->Left() + ed->BtnPagSpedizione->Width() + 2);
    EXPECT_EQ(ed->BtnPagAggiuntivi->Left(), ed->BtnPagScheda->Left() + ed->BtnPagScheda->Width() + 2);
    const int anna = ed->COMPILATORE->Items().IndexOf("Anna"), mario = ed->COMPILATORE->Items().IndexOf("mario");
    ASSERT_GE(anna, 0);
    EXPECT_GT(mario, anna) << "by name, whatever the case";
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE OR INSERT INTO UTENTI (ID_UT, UTENTE) VALUES (903, 'Bruno') MATCHING (ID_UT)");
        t.Commit();
    }
    ed->COMPILATORE->DoEnter();
    EXPECT_EQ(ed->COMPILATORE->Items().IndexOf("Bruno"), anna + 1) << "a user saved meanwhile";

    ed->BtnNuovo->Click();
    scegli(ed->ID_NOMEDOC, "DDT");  // the template's
    ed->CLIENTE->SetText("8");
    ed->ClienteExit();
    ed->BtnPagScheda->Click();
    EXPECT_EQ(ed->Pagine->ActivePage(), ed->PagScheda);
    EXPECT_EQ(ed->VET_RAG->Text(), "Rapido Trasporti") << "the customer's carrier";
    EXPECT_EQ(ed->VET_INDI->Text(), "Via Po 3 10100 Torino TO");
    EXPECT_EQ(ed->VET_PIVA->Text(), "09876543210");
    EXPECT_EQ(ed->VET_ALBO->Text(), "TO/123");
    EXPECT_EQ(ed->DATA->Text(), ed->DATDOC->Text()) << "the document's date";
    ed->RigaDescrizione->SetText("Bancale");
    ed->RigaQuantita->SetText("2");
    ed->RigaPrezzo->SetText("10");
    scegli(ed->RigaIva, "Iva 22%");
    ed->BtnAggiungiRiga->Click();
    ed->PESO->SetText("12,5");
    ed->ASPETTOEST->SetText("Scatole");
    ed->TestataExit();
    EXPECT_EQ(ed->Q_PE->Text(), "12,5") << "the head's weight";
    EXPECT_EQ(ed->TIPOLOGIA->Text(), "Scatole");
    ed->COM_RAG->SetText("Bianchi Srl");
    ed->LUOGO_CARICO->SetText("Milano");
    ed->DICHIARAZIONI->SetText("Merce conforme\nal documento");
    ed->COMPILATORE->UserSetText("Anna");
    ed->Q_PE->SetText("12x");
    ed->pcMerce->SetActivePage(ed->pcMerce->Pages(1));
    ed->PaginaClick(ed->BtnPagArticoli);
    ed->BtnSalva->Click();
    EXPECT_EQ(avvisi.back(), "Valore non valido per Peso (scheda trasporto): 12x");
    EXPECT_EQ(ed->Pagine->ActivePage(), ed->PagScheda) << "the refused field's pages come forward";
    EXPECT_EQ(ed->pcMerce->ActivePage(), ed->pcMerce->Pages(0));
    EXPECT_EQ(ed->Documento().Stato(), zelvora::TStatoDoc::stInsert) << "not saved";
    ed->Q_PE->SetText("13");
    // The saved conditions differ from the customer card: offered to it, declined.
    const auto declina = [](TForm& m) { dynamic_cast<zelvora::TFTMP&>(m).BtnAnnulla->Click(); };
    ScriptedModals().Expect(declina);
    ed->BtnSalva->Click();  // taken without leaving the fields
    const int id = ed->Documento().Testa().ID_DOC();
    ASSERT_GT(id, 0) << (avvisi.empty() ? "" : avvisi.back());
    const auto scheda = [this, id] {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, "SELECT VET_RAG, VET_ALBO, COM_RAG, LUOGO_CARICO, Q_PE, TIPOLOGIA, COMPILATORE, DICHIARAZIONI, "
                                  "(SELECT COUNT(*) FROM SCHEDA_TRASPORTO WHERE ID_DOC = :D) FROM SCHEDA_TRASPORTO WHERE ID_DOC = :D");
        st.Set("D", id);
        std::string riga;
        if (st.Next())
            for (int i = 0; i < st.FieldCount(); ++i) riga += (i ? "|" : "") + (st.IsNull(i) ? std::string("-") : zel::Trim(st.GetString(i)));
        return riga;
    };
    EXPECT_EQ(scheda(), "Rapido Trasporti|TO/123|Bianchi Srl|Milano|13.00|Scatole|Anna|Merce conforme\nal documento|1");

    // Shown again from the database; edited, the same sheet is written again.
    ed->Free();
    ed = Editor();
    ASSERT_TRUE(ed->VaiADocumento(id));
    EXPECT_EQ(ed->COM_RAG->Text(), "Bianchi Srl");
    EXPECT_EQ(ed->Q_PE->Text(), "13");
    EXPECT_EQ(ed->COMPILATORE->Text(), "Anna");
    EXPECT_EQ(ed->DICHIARAZIONI->Text(), "Merce conforme\nal documento");
    EXPECT_TRUE(ed->LUOGO_CARICO->ReadOnly()) << "browsing";
    ed->BtnModifica->Click();
    ed->LUOGO_CARICO->SetText("Lodi");
    if (ScriptedModals().Pending() == 0) ScriptedModals().Expect(declina);
    ed->BtnSalva->Click();
    EXPECT_EQ(scheda(), "Rapido Trasporti|TO/123|Bianchi Srl|Lodi|13.00|Scatole|Anna|Merce conforme\nal documento|1");
}

// The editor's order and e-invoice pages follow the two settings: at its creation, and
// at once when the sales preferences change them while it is open; the document's own
// page (name, number, date) is always the one shown, its tab only beside another.
TEST_F(Preferenze, TheEditorsHeadPagesFollowTheOrderAndPaSettings) {
    vdb->SetnOrdCli(0);
    vdb->SetScheda_PA(0);
    auto* ed = Editor();
    ASSERT_NE(ed, nullptr);
    EXPECT_TRUE(ed->cxPageNum->Visible());
    EXPECT_FALSE(ed->TabDoc->TabVisible());
    EXPECT_EQ(ed->cxPageNum->ActivePage(), ed->TabDoc);
    auto* c = Cassetto();
    ASSERT_NE(c, nullptr);
    const struct {
        TCheckBox* spunta;
        bool ordine, pa;
    } passi[] = {{c->nOrdCli, true, false}, {c->Scheda_PA, true, true}, {c->nOrdCli, false, true}, {c->Scheda_PA, false, false}};
    for (const auto& p : passi) {
        SCOPED_TRACE(p.spunta->Caption());
        ed->cxPageNum->SetActivePage(ed->TabOrdine);  // the user last on another page
        p.spunta->Click();
        EXPECT_EQ(vdb->nOrdCli(), p.ordine ? 1 : 0);
        EXPECT_EQ(vdb->Scheda_PA(), p.pa ? 1 : 0);
        EXPECT_TRUE(ed->cxPageNum->Visible());
        EXPECT_EQ(ed->TabDoc->TabVisible(), p.ordine || p.pa);
        EXPECT_EQ(ed->TabOrdine->TabVisible(), p.ordine);
        EXPECT_EQ(ed->TabPA->TabVisible(), p.pa);
        EXPECT_EQ(ed->cxPageNum->ActivePage(), ed->TabDoc);
    }
    // A new editor shows them by the settings as they are.
    vdb->SetScheda_PA(1);
    ed->Free();
    ed = Editor();
    EXPECT_TRUE(ed->TabDoc->TabVisible());
    EXPECT_FALSE(ed->TabOrdine->TabVisible());
    EXPECT_TRUE(ed->TabPA->TabVisible());
    EXPECT_EQ(ed->cxPageNum->ActivePage(), ed->TabDoc);
}

// The maintenance page: the documents without rows listed and, once confirmed,
// deleted; a transport reason added in its registry.
TEST_F(Preferenze, MaintenanceAndRegistriesFromTheirPages) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, NUMDOC) VALUES (70, 10, 2, 9)");
        t.Commit();
    }
    auto* c = Cassetto();
    ASSERT_NE(c, nullptr);
    c->BtnManutenzione->Click();
    c->TrovaClick();
    ASSERT_EQ(c->SenzaDettaglio().RecordCount(), 1);
    // Enter on the listed document shows it in the editor.
    Word invio = VK_RETURN;
    c->SenzaDettaglioTasto(invio, {});
    EXPECT_EQ(Editor()->Documento().Testa().ID_DOC(), 70);
    Rispondi(1, false);  // not confirmed: kept
    c->CancellaSenzaDettaglioClick();
    EXPECT_EQ(c->SenzaDettaglio().RecordCount(), 1);
    Rispondi(1);
    c->CancellaSenzaDettaglioClick();
    EXPECT_TRUE(c->SenzaDettaglio().IsEmpty());
    Rispondi(1);
    c->TotaliClick();
    EXPECT_EQ(messaggi.back(), "Totali righe OK!");

    // A registry is read-only until "Nuovo" or "Modifica"; "Salva" writes the row typed.
    c->BtnCausali->Click();
    auto premi = [&](const char* nome) { dynamic_cast<zelvora::ZelBitBtn*>(c->FindComponent(nome))->Click(); };
    zel::db::Dataset& ct = c->Registro(0).Dati();
    EXPECT_TRUE(c->GrCT->ReadOnly());
    premi("BtnCTNuovo");
    EXPECT_FALSE(c->GrCT->ReadOnly());
    ASSERT_TRUE(c->GrCT->UserEditCell(c->GrCT->Row(), 0, "Conto visione"));
    premi("BtnCTSalva");
    EXPECT_TRUE(c->GrCT->ReadOnly());
    EXPECT_EQ(ct.State(), zel::db::DataSetState::Browse);
    EXPECT_GT(ct.FieldByName("ID_CT").AsInteger(), 0);
    // The invoice expenses take no new rows: no "Nuovo", and "Modifica" edits the rows there are.
    EXPECT_EQ(c->FindComponent("BtnSpeseNuovo"), nullptr);
    premi("BtnSpeseModifica");
    EXPECT_FALSE(c->GrSpese->ReadOnly());
    premi("BtnSpeseSalva");
    EXPECT_TRUE(c->GrSpese->ReadOnly());
    // With no expense at all, "Modifica" would append one: refused with a message, the
    // list stays read-only.
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("DELETE FROM SPESE_FATTURA");
        t.Commit();
    }
    c->Registro(1).Apri();
    Rispondi(1);
    premi("BtnSpeseModifica");
    ASSERT_FALSE(messaggi.empty());
    EXPECT_EQ(messaggi.back(), "Errore nella modifica del record nella griglia !\nIn questo archivio le righe si possono solo modificare");
    EXPECT_TRUE(c->GrSpese->ReadOnly());
    EXPECT_TRUE(dynamic_cast<zelvora::ZelBitBtn*>(c->FindComponent("BtnSpeseModifica"))->Enabled());
}

// "Importa documenti da anno precedente": the previous year's open order ticked in
// the grid and imported; read again, it is a twin that cannot be ticked.
TEST_F(Preferenze, RecoveryWindowImportsATickedOrderOnce) {
    {
        zel::db::Connection prima(azienda.Params(1));
        zel::db::Transaction tr(prima);
        // The template's "Ordine cliente" (38) in the previous year too.
        for (const char* s : {"INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, NUMDOC, DATDOC) VALUES (5, 38, 6, 12, "
                              "'2025-11-03')",
                              "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, QLORDA) VALUES (51, 5, -1, "
                              "'Pali', 10, 4)"})
            tr.Execute(s);
        tr.Commit();
    }
    zelvora::ImpostaAnniSchede({[] { return zelvora::TCartellaDati{0}; },
                                [this](zelvora::TCartellaDati c) { return azienda.DbFile(c).string(); }, {}});
    auto* c = Cassetto();
    ASSERT_NE(c, nullptr);
    c->BtnRecupera->Click();
    auto* r = dynamic_cast<zelvora::TFRecuperaDocumenti*>(zelvora::IstanzaFinestra("TFRecuperaDocumenti"));
    ASSERT_NE(r, nullptr);
    r->TipoDocumento->UserSelect(2);  // "Ordini clienti"
    ASSERT_EQ(r->Teste().RecordCount(), 1);
    EXPECT_EQ(r->GrRighe->Columns(2).Title, "Ordinata");
    EXPECT_EQ(r->Righe().FieldByName("articolo").AsString(), "Pali");
    r->GrTeste->OnCellClick(r->GrTeste->Columns(0));
    EXPECT_EQ(r->Righe().FieldByName("Importa").AsString(), "X");
    Rispondi(2);  // the stock's recomputation, then the end of the import
    r->BtnImporta->Click();
    EXPECT_EQ(messaggi.back(), "Importazione eseguita");
    EXPECT_EQ(r->Teste().FieldByName("doppio").AsString(), "X");
    r->GrTeste->OnCellClick(r->GrTeste->Columns(0));
    EXPECT_EQ(r->Teste().FieldByName("Importa").AsString(), "");
    zelvora::ImpostaAnniSchede({});
}

// The drawer's "Importa documenti da altri Zelvora": a branch's database described,
// connected, one document ticked and imported, the branch's stock rebuilt.
TEST_F(Preferenze, AnotherInstallationsDocumentsComeOverFromTheDrawer) {
    zel::testing::CompanyCopy filiale{{0}, 2};
    {
        zel::db::Connection c(filiale.Params(0));
        zel::db::Transaction tr(c);
        // An invoice of the branch's template "Fattura" (10).
        for (const char* s : {"INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, NUMDOC, DATDOC) VALUES (5, 10, 2, 7, "
                              "'2026-03-02')",
                              "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA) VALUES (51, 5, -1, 'Pali', 3)"})
            tr.Execute(s);
        tr.Commit();
    }
    zelvora::RegistraFinestraImportaEsterno([] { return zelvora::AmbienteDocumenti().Documento.Rec; });
    auto* c = Cassetto();
    ASSERT_NE(c, nullptr);
    c->BtnImportaEsterno->Click();
    auto* w = dynamic_cast<zelvora::TFImportaEsterno*>(zelvora::IstanzaFinestra("TFImportaEsterno"));
    ASSERT_NE(w, nullptr);
    Rispondi(1);
    w->btnImporta->Click();
    EXPECT_EQ(messaggi.back(), "Zelvora esterno non collegato!");

    w->edALIAS->SetText("Filiale");
    w->edDB->SetText(filiale.DbFile(0).string());
    for (int i = 0; i < w->cbDocumento->Items().Count(); ++i)
        if (w->cbDocumento->Items()[i] == "Fattura") w->cbDocumento->SetItemIndex(i);
    w->btnSalva->Click();
    ASSERT_EQ(w->cxZelvoraEsterno->Items().Count(), 1);
    w->btnCollega->Click();
    ASSERT_TRUE(w->Dm().Connesso()) << (avvisi.empty() ? "" : avvisi.back());
    ASSERT_EQ(w->Docmast().RecordCount(), 1);
    EXPECT_EQ(w->Docmast().FieldByName("Numero").AsString(), "7 ");
    // The header ticks every document, a second click clears them.
    w->cxGDoc->OnTitleClick(w->cxGDoc->Columns(6));
    EXPECT_EQ(w->Docmast().FieldByName("IMPORTA").AsString(), "X");
    w->cxGDoc->OnTitleClick(w->cxGDoc->Columns(6));
    EXPECT_EQ(w->Docmast().FieldByName("IMPORTA").AsString(), "");
    w->cxGDoc->OnCellClick(w->cxGDoc->Columns(6));
    EXPECT_EQ(w->Docmast().FieldByName("IMPORTA").AsString(), "X");
    EXPECT_EQ(w->DocDet().FieldByName("IMPORTA").AsString(), "X");
    Rispondi(1);
    w->btnImporta->Click();
    EXPECT_EQ(messaggi.back(), "Fatto !");
    EXPECT_EQ(w->labDB->Caption(), "Fine");
    EXPECT_EQ(w->Docmast().FieldByName("DOPPIO").AsString(), "X");
    EXPECT_EQ(w->cxGDet->Columns(1).Title, "Quantità");
    // Already here: neither the cell nor the header ticks it again.
    w->cxGDoc->OnCellClick(w->cxGDoc->Columns(6));
    w->cxGDoc->OnTitleClick(w->cxGDoc->Columns(6));
    EXPECT_EQ(w->Docmast().FieldByName("IMPORTA").AsString(), "");
    {
        zelvora::TTransazioneDati t(dati);
        zel::db::Statement s(t.Tr(), "select count(*) from DOCMAST where ID_DOC_EXT = 5 and ID_NOMEDOC = 10");
        ASSERT_TRUE(s.Next());
        EXPECT_EQ(s.GetInt(0), 1);
    }
    {
        zel::db::Connection cf(filiale.Params(0));
        zel::db::Transaction tr(cf, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "select trim(NOTE) from CARICO where ID_CARICO = 1");
        ASSERT_TRUE(s.Next());
        EXPECT_EQ(s.GetString(0), "Sync giacenze");
    }
    // Another choice disconnects at once.
    w->cxZelvoraEsterno->OnChange(w->cxZelvoraEsterno);
    EXPECT_FALSE(w->Dm().Connesso());
    w->Free();
}

}  // namespace
