// The journal-entry window headless, opened as the dispatcher opens it (the
// window registry), with the shared searches built as the program builds them:
// the subject field drops down the customers or the suppliers by the causal's
// subject kind, the payment field the payment terms; a picked row reaches the
// entry as if its number had been typed, and typing a number still works.
#include <gtest/gtest.h>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/testing/FixturePN.h"
#include "app/core/windows/U_ZelFunctionApri.h"
#include "app/journal/windows/U_FormPNFinestra.h"
#include "app/journal/windows/U_PN.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "platform/ui/Headless.h"

using namespace zel::ui;

namespace zelvora::test {
namespace {

class PrimaNotaRicerche : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        Esegui({"INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, D) VALUES (8, 'Verdi Spa', '3000000008', 20, 0)"});
        app.SetTimerService(tempo);
        ricerche = std::make_unique<TRicercheDiProva>(dati, app, Company().DataRoot().string() + "/");
        TAmbientePrimaNota a;
        a.Record = amb;
        a.Impostazioni = [this] {
            TImpostazioniPN i;
            i.PotereBlocco = potereBlocco;
            return i;
        };
        a.Dialoghi.Avviso = [this](const std::string& t) { dialoghi.push_back(t); };
        a.Dialoghi.Domanda = [this](const std::string& t, const std::string&, const std::string&) {
            dialoghi.push_back(t);
            return true;
        };
        ImpostaAmbientePrimaNota(a);
        RegistraFinestrePrimaNota();
        f = dynamic_cast<TFPrimaNota*>(CreaFinestraUnaVolta("TFPrimaNota"));
        ASSERT_NE(f, nullptr);
    }
    void TearDown() override {
        if (f) f->Close();
        app.ProcessPosted();
        ricerche.reset();
        JournalTest::TearDown();
    }
    void Causale(const std::string& nome) {
        for (int i = 0; i < f->cxDESCON->Items().Count(); ++i)
            if (f->cxDESCON->Items()[i] == nome) return f->cxDESCON->UserSelect(i);
        FAIL() << nome;
    }
    // Drops the editor down, types `testo` in the search (on the field `campo` of
    // the chooser when given) and picks the first row found.
    void Scegli(TCustomPopupEdit* e, const char* item, const std::string& testo, const std::string& campo = {}) {
        ASSERT_TRUE(e->DropDown());
        TPannelloRicerca* p = ricerche->Pannello(item);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->Editor(), e);
        if (!campo.empty()) {
            const int i = p->innerCAMPI->Items().IndexOf(campo);
            ASSERT_GE(i, 0) << campo;
            p->innerCAMPI->UserSelect(i);
        }
        TRicercheDiProva::Digita(*p, *tempo, testo);
        ASSERT_GE(p->innerGrid->RowCount(), 1) << testo;
        TRicercheDiProva::Scegli(*p, 0);
        EXPECT_FALSE(e->DroppedDown());
    }

    TApplication app;
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    std::unique_ptr<TRicercheDiProva> ricerche;
    std::vector<std::string> dialoghi;
    TFPrimaNota* f = nullptr;
    bool potereBlocco = false;
};

// A login with the right to lock entries.
class PrimaNotaLucchetto : public PrimaNotaRicerche {
protected:
    void SetUp() override {
        potereBlocco = true;
        PrimaNotaRicerche::SetUp();
    }
};

TEST_F(PrimaNotaRicerche, TheSubjectAndThePaymentTermArePickedInTheSharedSearches) {
    f->NuovoClick();
    Causale("Fattura di vendita");
    ASSERT_EQ(f->NSOGG->RepositoryItem(), FComuni()->Item("cxPopCCC"));
    Scegli(f->NSOGG, "cxPopCCC", "Verdi");
    const auto& pn = f->Editor().PN();
    EXPECT_EQ(pn.Pn.NSOGG(), 8);
    EXPECT_EQ(f->NSOGG->Text(), "8");
    EXPECT_EQ(f->SOGGETTO->Caption(), "Verdi Spa");
    // The subject's rules ran: its payment term and its ledger account on the subject's line.
    EXPECT_EQ(pn.Pn.ID_PAG(), 20);
    EXPECT_EQ(f->Pagamento->Text(), "20");
    EXPECT_EQ(f->PAGAME->Caption(), "30-60-90");
    ASSERT_FALSE(pn.PNCONT.empty());
    EXPECT_EQ(pn.PNCONT[0].R.CCO(), "3000000008");
    // Leaving the field after the pick does not choose the subject a second time.
    f->Editor().PN().PNCONT[0].R.SetCCO("3000000099");
    f->NSOGG->DoExit();
    EXPECT_EQ(pn.PNCONT[0].R.CCO(), "3000000099");

    Scegli(f->Pagamento, "cxPopPAGAMEN", "Rim", "Descrizione");
    EXPECT_EQ(pn.Pn.ID_PAG(), 1);
    EXPECT_EQ(f->PAGAME->Caption(), "Rimessa diretta");

    // A number typed in the field still chooses the subject.
    f->NSOGG->UserSetText("7");
    f->NSOGG->DoExit();
    EXPECT_EQ(pn.Pn.NSOGG(), 7);
    EXPECT_EQ(f->SOGGETTO->Caption(), "Rossi");
    for (const std::string& t : ricerche->avvisi) ADD_FAILURE() << t;
}

// While a header search is open Enter and Esc are its own: Enter on a result takes that
// supplier (not the next field), Esc closes the search (not the save of the entry typed).
TEST_F(PrimaNotaRicerche, EnterAndEscInAnOpenHeaderSearchAreTheSearchs) {
    f->NuovoClick();
    Causale("Fattura di acquisto");
    ASSERT_TRUE(f->NSOGG->DropDown());
    TPannelloRicerca* fornitori = ricerche->Pannello("cxPopFORN");
    TRicercheDiProva::Digita(*fornitori, *tempo, "Bian");
    ASSERT_EQ(fornitori->innerGrid->RowCount(), 1);
    fornitori->innerGrid->SetRow(0);
    Word invio = VK_RETURN;
    f->DispatchKeyDown(fornitori->innerGrid, invio, {});
    EXPECT_FALSE(f->NSOGG->DroppedDown());
    EXPECT_EQ(f->Editor().PN().Pn.NSOGG(), 9);
    EXPECT_EQ(f->SOGGETTO->Caption(), "Bianchi");

    ASSERT_TRUE(f->Pagamento->DropDown());
    Word esc = VK_ESCAPE;
    f->DispatchKeyDown(ricerche->Pannello("cxPopPAGAMEN")->innerXXX, esc, {});
    EXPECT_EQ(f->Editor().Stato, TPrimaNota::TStato::stInsert);
    EXPECT_EQ(Testo("Select Count(*) From PN Where NSOGG = 9 And ID_CAUS = 6"), "0") << "nothing saved";
    for (const std::string& t : ricerche->avvisi) ADD_FAILURE() << t;
}

TEST_F(PrimaNotaRicerche, TheSubjectKindOfTheCausalChoosesTheSearch) {
    f->NuovoClick();
    Causale("Fattura di acquisto");
    EXPECT_EQ(f->NSOGG->RepositoryItem(), FComuni()->Item("cxPopFORN"));
    Scegli(f->NSOGG, "cxPopFORN", "Bian");
    EXPECT_EQ(f->Editor().PN().Pn.NSOGG(), 9);
    EXPECT_EQ(f->SOGGETTO->Caption(), "Bianchi");

    // An entry without a subject has no search to open.
    Causale("Giroconto");
    EXPECT_EQ(f->NSOGG->RepositoryItem(), nullptr);
    EXPECT_FALSE(f->NSOGG->DropDown());
}

TEST_F(PrimaNotaRicerche, TheTemplatesHeaderAndAccountSearchesOpenWhileEditingAndTheEntryFollowsThem) {
    const std::string ccon = Testo("Select CCON From FORN Where ID_FOR = 9");
    Esegui({"INSERT INTO FORN (ID_FOR, RAG, URAG, CCON, D) VALUES (12, 'Gialli Srl', 'GIALLI SRL', '7000000012', 0)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, DATDOC, ID_CAUS, TSOGG, NSOGG, CAUSALE, NPROT, RIVA, ID_PAG) "
            "VALUES (950, 1, '2024-03-02', '2024-03-01', 6, 1, 9, 'Acquisto', 41, 2, 1)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9501, 950, '" + ccon + "', 'A', 122)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9502, 950, '910000', 'D', 122)",
            "INSERT INTO REIV (ID_REIV, ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (9503, 950, 7, 100, 22, 122)"});
    ApriPrimaNotaNew({950}, 0);
    auto* t = dynamic_cast<TFFormPN*>(IstanzaFinestra("TFFormPN"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->CF_SOGGETTO->Text(), "Bianchi");
    ASSERT_EQ(t->CF_SOGGETTO->RepositoryItem(), FComuni()->Item("cxPopFORN"));
    ASSERT_EQ(t->CAUS_DESCON->RepositoryItem(), FComuni()->Item("cxPopCAUS"));
    for (TCustomPopupEdit* e : {static_cast<TCustomPopupEdit*>(t->CAUS_DESCON), static_cast<TCustomPopupEdit*>(t->CF_SOGGETTO),
                                static_cast<TCustomPopupEdit*>(t->PAGAMEN_PAGAME)})
        EXPECT_TRUE(e->ReadOnly() && !e->DropDown()) << "browsing";

    t->btnModifica->Click();
    Scegli(t->CF_SOGGETTO, "cxPopFORN", "Gialli");
    const auto& s = t->Template().Dati().Corrente();
    EXPECT_EQ(s.Pn.NSOGG(), 12);
    EXPECT_EQ(t->CF_SOGGETTO->Text(), "Gialli Srl");
    EXPECT_EQ(t->GrPNCONT->CellText(0, 0), "7000000012");  // the subject's line follows it
    // A name typed over the chosen one is no choice: leaving shows the subject again.
    EXPECT_FALSE(t->CF_SOGGETTO->ReadOnly());
    t->CF_SOGGETTO->UserSetText("Rossi");
    t->CF_SOGGETTO->DoExit();
    EXPECT_EQ(t->CF_SOGGETTO->Text(), "Gialli Srl");
    EXPECT_EQ(s.Pn.NSOGG(), 12);

    // A new term spreads the entry's VAT lines, 100.00 + 22.00, over its instalments.
    // Enter in the search's results reaches the search, not the window's key handling.
    ASSERT_TRUE(t->PAGAMEN_PAGAME->DropDown());
    TPannelloRicerca* pagamenti = ricerche->Pannello("cxPopPAGAMEN");
    pagamenti->innerCAMPI->UserSelect(pagamenti->innerCAMPI->Items().IndexOf("Descrizione"));
    TRicercheDiProva::Digita(*pagamenti, *tempo, "30-60");
    ASSERT_EQ(pagamenti->innerGrid->RowCount(), 1);
    pagamenti->innerGrid->SetRow(0);
    Word invio = VK_RETURN;
    t->DispatchKeyDown(pagamenti->innerGrid, invio, {});
    EXPECT_FALSE(t->PAGAMEN_PAGAME->DroppedDown());
    EXPECT_EQ(s.Pn.ID_PAG(), 20);
    EXPECT_EQ(t->PAGAMEN_PAGAME->Text(), "30-60-90");
    EXPECT_EQ(t->GrSCADFA->RowCount(), 3);
    EXPECT_EQ(t->GrSCADFA->FooterText(3), "122,00");

    // The account cell: a code typed is taken as it is; another text drops the
    // chart's search down on it, and the account chosen there is the line's.
    const std::string des260 = Testo("Select First 1 DES From PDC_IT Where CCO = '250101' Order By ID_PDC");
    t->GrPNCONT->SetRow(1);
    ASSERT_TRUE(t->GrPNCONT->ShowEditor(0, "250101"));
    t->GrPNCONT->HideEditor();
    EXPECT_EQ(t->GrPNCONT->CellText(1, 0), "250101");
    EXPECT_EQ(t->GrPNCONT->CellText(1, 1), des260);
    TPannelloRicerca* conti = t->RicercaConti();
    ASSERT_NE(conti, nullptr);
    ASSERT_TRUE(t->GrPNCONT->ShowEditor(0, "90010"));
    TCustomPopupEdit* cella = t->GrPNCONT->CellEditor();
    t->GrPNCONT->HideEditor();
    EXPECT_EQ(t->GrPNCONT->CellText(1, 0), "250101");  // not an account: nothing written yet
    ASSERT_TRUE(cella->DroppedDown());
    EXPECT_EQ(conti->Editor(), cella);
    EXPECT_EQ(conti->innerXXX->Text(), "90010");
    ASSERT_GE(conti->innerGrid->RowCount(), 1);
    TRicercheDiProva::Scegli(*conti, 0);
    t->GrPNCONT->HideEditor();
    EXPECT_EQ(t->GrPNCONT->CellText(1, 0), "900101");
    EXPECT_EQ(t->GrPNCONT->CellText(1, 1), Testo("Select First 1 DES From PDC_IT Where CCO = '900101' Order By ID_PDC"));

    t->btnSalva->Click();
    ASSERT_TRUE(t->cxSalvaScritture->Enabled()) << (dialoghi.empty() ? "" : dialoghi.back());
    t->cxSalvaScritture->Click();
    app.ProcessPosted();
    EXPECT_EQ(IstanzaFinestra("TFFormPN"), nullptr);
    EXPECT_EQ(Testo("Select NSOGG || ' ' || ID_PAG From PN Where ID_PN = 950"), "12 20");
    EXPECT_EQ(Testo("Select List(CCO, ' ') From (Select CCO From PNCONT Where ID_PN = 950 Order By ID_PNCONT)"),
              "7000000012 900101");
    EXPECT_EQ(Testo("Select Count(*) || ' ' || Sum(IMPOR) || ' ' || Min(ID_CHI) From SCADFA Where ID_PN = 950"),
              "3 122.00 12");

    // A causal of another subject kind: its template, and no subject.
    ApriPrimaNotaNew({950}, 0);
    t = dynamic_cast<TFFormPN*>(IstanzaFinestra("TFFormPN"));
    ASSERT_NE(t, nullptr);
    t->btnModifica->Click();
    Scegli(t->CAUS_DESCON, "cxPopCAUS", "Giroconto", "Descrizione");
    const auto& g = t->Template().Dati().Corrente();
    EXPECT_EQ(t->CAUS_DESCON->Text(), "Giroconto");
    EXPECT_EQ(g.Pn.TSOGG(), 2);
    EXPECT_EQ(g.Pn.NSOGG(), 0);
    EXPECT_EQ(t->CF_SOGGETTO->Text(), "");
    EXPECT_EQ(t->CF_SOGGETTO->RepositoryItem(), nullptr);
    EXPECT_EQ(t->GrPNCONT->RowCount(), static_cast<int>(g.CAUSCOL.size()));
    EXPECT_EQ(t->GrREIV->RowCount(), 0);
    t->btnSalva->Click();
    t->Close();
    app.ProcessPosted();
    EXPECT_EQ(IstanzaFinestra("TFFormPN"), nullptr);
    for (const std::string& x : ricerche->avvisi) ADD_FAILURE() << x;
}

}  // namespace
}  // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(PrimaNotaLucchetto, ThePadlockShowsTheSharedPicturesAndLocksOnlyWhileEditing) {
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG, BLOCCO) VALUES (902, 2, '2024-03-02', 21, 2, 0, 1)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9011, 902, '900101', 'D', 10)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9012, 902, '250101', 'A', 10)"});
    f->Show();
    const auto picture = [&] { return f->Lucchetto->Picture().Encoded(); };
    const auto& chiuso = FComuni()->Lock->Picture().Encoded();
    const auto& aperto = FComuni()->Unlock->Picture().Encoded();
    ASSERT_FALSE(chiuso.empty());
    EXPECT_EQ(picture(), aperto);
    f->NAV->ultimo->Click();
    ASSERT_EQ(f->Editor().PN().Pn.ID_PN(), 902);
    EXPECT_TRUE(f->Lucchetto->Visible());
    EXPECT_TRUE(f->Lock_on_off());
    EXPECT_EQ(picture(), chiuso);
    // Browsing: the click does nothing.
    f->Lucchetto->PerformClick();
    EXPECT_EQ(f->Editor().PN().Pn.BLOCCO(), 1);
    // Editing: each click turns the lock over and the picture follows; the save keeps it.
    f->NAV->Edit->Click();
    ASSERT_EQ(f->Editor().Stato, TPrimaNota::TStato::stEdit);
    ASSERT_TRUE(f->Lucchetto->PerformClick());
    EXPECT_EQ(f->Editor().PN().Pn.BLOCCO(), 0);
    EXPECT_EQ(picture(), aperto);
    f->Lucchetto->PerformClick();
    f->Lucchetto->PerformClick();
    EXPECT_EQ(picture(), aperto);
    f->NAV->Salva->Click();
    for (const std::string& t : dialoghi) ADD_FAILURE() << t;
    EXPECT_EQ(Testo("Select BLOCCO From PN Where ID_PN = 902"), "0");
    EXPECT_FALSE(f->Lock_on_off());
}

// The VAT slots typed in their grid: the rate picked by its name in the shared
// VAT list, the amounts as users write them; the VAT, the slot's total, the
// account lines and the stored VAT lines follow.
TEST_F(PrimaNotaRicerche, TheVatSlotsAreTypedInTheirGridAndSaved) {
    f->Show();
    f->NuovoClick();
    Causale("Fattura di acquisto");
    f->DATREG->SetText("05/03/2024");
    f->NDOCALFA->SetText("F/7");
    f->DATDOC->SetText("05/03/2024");
    f->NSOGG->UserSetText("9");
    f->NSOGG->DoExit();
    f->RegistroIvaClick();
    ASSERT_TRUE(f->PanReiv->Visible());
    TDBGrid* g = f->GrReiv;
    // Esc on the slots closes the popup without writing (and saves nothing).
    ASSERT_TRUE(g->UserEditCell(0, 1, "10"));
    g->SetFocus();
    f->PressKey(VK_ESCAPE);
    EXPECT_FALSE(f->PanReiv->Visible());
    EXPECT_EQ(f->Editor().Stato, TPrimaNota::TStato::stInsert);
    EXPECT_TRUE(f->Editor().PN().REIV.empty());
    f->RegistroIvaClick();
    ASSERT_TRUE(f->PanReiv->Visible());
    ASSERT_EQ(g->Columns(0).RepositoryItem, FComuni()->Item("LkIva"));
    // A purchases register is typed net: "Importo" hidden, the cursor on "Imponibile".
    EXPECT_TRUE(g->Columns(1).Visible);
    EXPECT_FALSE(g->Columns(2).Visible);
    EXPECT_EQ(g->SelectedIndex(), 1);
    // A slot with no rate shows none (not the key 0).
    EXPECT_EQ(g->CellText(2, 0), "");

    // The second slot: its rate typed by name in the cell's list.
    g->SetRow(1);
    g->SetSelectedIndex(0);
    g->SetFocus();
    f->TypeText("22I");
    ASSERT_NE(g->InplaceLookup(), nullptr);
    f->PressKey(VK_RETURN);
    EXPECT_EQ(g->CellEditor(), nullptr);
    EXPECT_EQ(f->Editor().Per_Pn[1].PER_PN, 40);
    EXPECT_EQ(g->CellText(1, 0), "22I") << "the cell shows the rate's name";
    const auto slot = [&](int riga) {
        std::string s;
        for (int c = 1; c <= 4; ++c) s += g->CellText(riga, c) + "|";
        return s;
    };
    struct Caso {
        const char* digitato;
        const char* atteso;  // Imponibile|Importo|Imposta|Imposta indetraibile|
    };
    for (const Caso& k : {Caso{"1.234,56", "1.234,56|1.506,16|271,60|108,64|"}, Caso{"100", "100,00|122,00|22,00|8,80|"},
                          Caso{"50.5", "50,50|61,61|11,11|4,44|"}}) {
        ASSERT_TRUE(g->UserEditCell(1, 1, k.digitato)) << k.digitato;
        EXPECT_EQ(slot(1), k.atteso) << k.digitato;
    }
    // Not an amount: said, and the slot keeps what it had.
    ScriptedDialogPort().Answer(mrOk);
    EXPECT_FALSE(g->UserEditCell(1, 1, "12a"));
    ASSERT_FALSE(ScriptedDialogPort().Shown().empty());
    EXPECT_EQ(ScriptedDialogPort().Last().request.text, "Valore non valido: 12a");
    EXPECT_EQ(slot(1), "50,50|61,61|11,11|4,44|");

    // Back to a fully deductible rate, then 1.000,00 at 22 %: a rate still open
    // in its cell counts when the popup is confirmed.
    g->SetFocus();
    g->SetSelectedIndex(0);
    f->TypeText("Iva 22%");
    ASSERT_NE(g->InplaceLookup(), nullptr);
    f->OkIvaClick();
    EXPECT_EQ(f->Editor().Per_Pn[1].PER_PN, 7);
    f->RegistroIvaClick();
    ASSERT_TRUE(f->PanReiv->Visible());
    ASSERT_TRUE(g->UserEditCell(1, 1, "1.000,00"));
    EXPECT_EQ(slot(1), "1.000,00|1.220,00|220,00||");
    EXPECT_EQ(g->FooterText(3), "220,00");
    EXPECT_EQ(f->TotIva->Caption(), "1.220,00");

    // Enter on the amount moves to the next slot; on the sixth it confirms the popup.
    g->SetFocus();
    g->SetSelectedIndex(1);
    f->PressKey(VK_RETURN);
    EXPECT_EQ(g->Row(), 2);
    g->SetRow(5);
    f->PressKey(VK_RETURN);
    EXPECT_FALSE(f->PanReiv->Visible());
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagPN);
    EXPECT_EQ(f->GrPNCONT->FooterText(2), "1.220,00");
    EXPECT_EQ(f->GrPNCONT->FooterText(3), "1.220,00");
    // The account lines take amounts typed the same way.
    ASSERT_TRUE(f->GrPNCONT->UserEditCell(0, 3, "1.220,00"));
    EXPECT_EQ(f->Editor().PN().PNCONT[0].R.CIFRA(), C("1220"));
    f->SalvaClick();
    for (const std::string& t : dialoghi) ADD_FAILURE() << t;
    ASSERT_EQ(f->Editor().Stato, TPrimaNota::TStato::stBrowse);
    const int id = f->Editor().PN().Pn.ID_PN();
    EXPECT_EQ(Testo("Select ID_IVA || ':' || IMPONIBILE || ':' || IMPOSTA || ':' || IMPORTO From REIV Where ID_PN = " +
                    std::to_string(id)),
              "7:1000.00:220.00:1220.00");
    // Read again: the register page shows the stored line.
    f->Apri(id);
    EXPECT_EQ(f->greiv->RowCount(), 1);
    EXPECT_EQ(f->greiv->CellText(0, 1), "1.000,00");
    EXPECT_EQ(f->greiv->CellText(0, 4), "1.220,00");
}

TEST_F(PrimaNotaRicerche, WithoutTheRightThePadlockIsHidden) {
    f->Show();
    f->NuovoClick();
    EXPECT_FALSE(f->Lucchetto->Visible());
}

}  // namespace
}  // namespace zelvora::test
