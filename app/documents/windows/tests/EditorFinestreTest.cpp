// The editor's side windows reached the way a user reaches them: the editor
// opened through the window registry, its buttons clicked, the modal window
// driven like a user (headless backend, scripted modal step); its customer and
// item picked in the shared search drop-downs.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/U_FinestreDocumento.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_AmbienteMagazzino.h"
#include "app/stock/windows/U_FListinoCliente.h"
#include "platform/core/DateTime.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"

using namespace zel::ui;

namespace {

class EditorFinestre : public ::testing::Test {
protected:
    void SetUp() override {
        dati.SetDatabase(azienda.Params(0).database);
        zelvora::TTransazioneDati t(dati);
        for (const char* s : {
                 "UPDATE OR INSERT INTO IVA (ID_IVA, IV_A, ALIVA, IVAINDETR, TIVA, ID_PRORATA, D) VALUES (22, 'Iva 22', 22, 0, 0, 0, 0) MATCHING (ID_IVA)",
                 "UPDATE OR INSERT INTO TIPODOC (ID_TIPODOC, TIPODOC, CS, PN) VALUES (3, 'Fattura', 'S', 0) MATCHING (ID_TIPODOC)",
                 "UPDATE OR INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME, CAR) VALUES (1, 15, 'Fatture', '/A') MATCHING (ID_NUM)",
                 "UPDATE OR INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, IVA, COD_TD) VALUES (1, 'Fattura', 3, 1, 0, 'TD01') MATCHING (ID_NOMEDOC)",
                 "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30) VALUES (8, 'Bianchi Srl', '3000000008', 0, 0)",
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
    }
    zelvora::TFDocumentiAccompagnatori* Editor() {
        return dynamic_cast<zelvora::TFDocumentiAccompagnatori*>(zelvora::CreaFinestraUnaVolta("TFDocumentiAccompagnatori"));
    }
    // As the user types them: a new invoice for customer 8, then a free row of 100 at 22 %.
    static void NuovaFattura(zelvora::TFDocumentiAccompagnatori* f) {
        f->BtnNuovo->Click();
        f->NOMEDOC->SetText("1");
        f->NomeDocExit();
        f->CLIENTE->SetText("8");
        f->ClienteExit();
    }
    static void RigaESalva(zelvora::TFDocumentiAccompagnatori* f) {
        f->RigaDescrizione->SetText("Consulenza");
        f->RigaQuantita->SetText("1");
        f->RigaPrezzo->SetText("100");
        f->RigaIva->SetText("22");
        f->BtnAggiungiRiga->Click();
        f->BtnSalva->Click();
    }
    zel::testing::CompanyCopy azienda{{0}};
    zelvora::TSQLConnection dati;
    TApplication app;
    zelvora::TAmbienteDocumenti a;
    std::vector<std::string> avvisi;
};

TEST_F(EditorFinestre, NewDestinationFromTheEditorGoesIntoTheDocument) {
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    f->BtnNuovo->Click();
    f->NOMEDOC->SetText("1");
    f->NomeDocExit();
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

// The customer and the entry line's item come from the shared searches the
// program builds after connecting; the pick does what a typed number does.
TEST_F(EditorFinestre, TheCustomerAndTheItemArePickedInTheSharedSearches) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_IVA, D) VALUES (501, 501, 'VT01', 'Vite', 22, 0)");
        t.Commit();
    }
    auto tempo = std::make_shared<VirtualTimerService>();
    app.SetTimerService(tempo);
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    auto* f = Editor();
    ASSERT_NE(f, nullptr);
    const auto scegli = [&](TCustomPopupEdit* e, const char* item, const std::string& testo) {
        ASSERT_TRUE(e->DropDown()) << item;
        zelvora::TPannelloRicerca* p = ricerche.Pannello(item);
        ASSERT_EQ(p->Editor(), e);
        zelvora::test::TRicercheDiProva::Digita(*p, *tempo, testo);
        ASSERT_EQ(p->innerGrid->RowCount(), 1) << testo;
        zelvora::test::TRicercheDiProva::Scegli(*p, 0);
        EXPECT_FALSE(e->DroppedDown());
    };
    EXPECT_FALSE(f->CLIENTE->DropDown()) << "a document in browse state gets no search";
    f->BtnNuovo->Click();
    f->NOMEDOC->SetText("1");
    f->NomeDocExit();
    scegli(f->CLIENTE, "cxPopCCC", "Bianchi");
    EXPECT_EQ(f->Documento().Testa().ID_CLI(), 8);
    EXPECT_EQ(f->CLIENTE->Text(), "8");
    EXPECT_EQ(f->RAGIONE->Caption(), "Bianchi Srl");
    EXPECT_TRUE(f->BtnNuovaDestinazione->Enabled());

    scegli(f->RigaArticolo, "cxPopAAA", "vite");
    EXPECT_EQ(f->RigaArticolo->Text(), "501");
    f->RigaQuantita->SetText("2");
    f->BtnAggiungiRiga->Click();
    ASSERT_EQ(f->Documento().Righe().size(), 1u);
    EXPECT_EQ(f->Documento().Righe()[0].ID_AAA(), 501);
    EXPECT_EQ(f->RigaArticolo->Text(), "") << "the entry line is ready for the next item";

    // Typing the item's number still adds it.
    f->RigaArticolo->UserSetText("501");
    f->BtnAggiungiRiga->Click();
    ASSERT_EQ(f->Documento().Righe().size(), 2u);
    EXPECT_EQ(f->Documento().Righe()[1].ID_AAA(), 501);
    for (const std::string& t : ricerche.avvisi) ADD_FAILURE() << t;
}

}  // namespace

// "Listini" shows the customer's view of the current row's item, as the program
// wires it; pressed again it closes the view.
TEST_F(EditorFinestre, TheListiniButtonOpensTheCustomersViewOfTheRowsItem) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_IVA, ACQ, RICARICO, D) VALUES (501, 501, 'VT01', 'Vite', 22, 2, 0, 0)");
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
