// The automatisms' windows headless, reached as the user reaches them: the
// causals' star opens the automatisms' editor; from it the step frames, the
// marker form, the trial run of the multiple-entry window, the marker colours
// and the wizard, whose automatism the journal editor then books.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/windows/U_NAV.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/testing/FixtureAutomatismi.h"
#include "app/journal/testing/FixtureMultipla.h"
#include "app/journal/windows/U_AddMarcatoreMultipleFinestra.h"
#include "app/journal/windows/U_AutomatismiWizardFinestra.h"
#include "app/journal/windows/U_CausaliContabiliFinestra.h"
#include "app/journal/windows/U_CausaliMultipleFinestra.h"
#include "app/journal/windows/U_PN.h"
#include "app/journal/windows/U_PnMultipleFinestra.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_MarcatoriLotti.h"
#include "platform/ui/Headless.h"

using namespace zel::ui;

namespace zelvora::test {
namespace {

// Windows are opened by clicks or through the registry and then looked up by class name with
// IstanzaFinestra, so a test never constructs one itself. Questions are answered here by the
// callbacks given to each environment, and modal windows by the scripted runner.
class AutomatismiFinestre : public JournalTest {
protected:
    // The base SetUp must run first: the lines after it use its database, its company folder and
    // its amb record.
    void SetUp() override {
        JournalTest::SetUp();
        Esegui(CausaliAutomatismi());
        // The marker colours dress themselves from the program's resource folder.
        const std::filesystem::path root = Company().DataRoot();
        // A folder or file already there does no harm: create_directories accepts an existing
        // folder, and skip_existing keeps a file instead of throwing.
        std::filesystem::create_directories(root / "Res");
        for (const auto& e : std::filesystem::directory_iterator(ZEL_JOURNAL_RES_DIR))
            std::filesystem::copy_file(e.path(), root / "Res" / e.path().filename(),
                                       std::filesystem::copy_options::skip_existing);
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        // From here a modal window runs the next function queued with modali->Expect, so a test
        // must queue it before the click that opens the window.
        app.SetModalRunner(modali);
        TAmbienteSchedeContabili s;
        s.Record = amb;
        // Each question is recorded and answered yes, so no test stops at a confirmation.
        // ChiediSiNo gets a copy of the same function, and both kinds of question end up in
        // domande.
        s.Chiedi = [this](const std::string& t) { domande.push_back(t); return true; };
        s.ChiediSiNo = s.Chiedi;
        s.ContabilitaSemplificata = [] { return false; };
        ImpostaAmbienteSchedeContabili(s);
        RegistraFinestreSchedeContabili();
        TAmbientePrimaNota p;
        p.Record = amb;
        p.Dialoghi.Avviso = amb.Avviso;
        p.Dialoghi.Domanda = [](const std::string&, const std::string&, const std::string&) { return true; };
        ImpostaAmbientePrimaNota(p);
        RegistraFinestrePrimaNota();
        TAmbienteComuni comuni;
        comuni.Record = amb;
        comuni.Permesso = [](TNuovoDa) { return true; };
        comuni.Chiedi = [](const std::string&) { return true; };
        // The fixture owns the shared modules and the program gets only a raw pointer to them,
        // which TearDown has to take back.
        moduli = std::make_unique<TModuliCondivisi>(comuni);
        ImpostaModuliCondivisi(moduli.get());
    }
    void TearDown() override {
        // The wizard is closed before the editor that opens it, and the editor before the causals
        // window. A class with no open window gives null and is skipped.
        for (const char* c : {"TFAutomatismiWizard", "TFCausaliMultiple", "TFCausali", "TFColoriPrincipali", "TFPrimaNota"})
            if (TForm* f = IstanzaFinestra(c)) f->Close();
        // Work posted by the closing windows runs here, while the shared modules and the base
        // fixture's data still exist.
        app.ProcessPosted();
        // Cleared before the fixture object goes: moduli is destroyed with the members, after
        // TearDown, and the global pointer would then dangle.
        ImpostaModuliCondivisi(nullptr);
        ::unsetenv("ZELVORA_DIR");
        JournalTest::TearDown();
    }
    // Archivi → Causali contabili → star.
    TFCausaliMultiple* ApriDallaStella() {
        auto* c = dynamic_cast<TFCausali*>(CreaFinestraUnaVolta("TFCausali"));
        // An ASSERT macro returns void and cannot be used in a function that returns a pointer,
        // hence the EXPECT followed by a plain return. Callers must test the result for null
        // themselves.
        EXPECT_NE(c, nullptr);
        if (!c) return nullptr;
        c->Show();
        EXPECT_TRUE(c->NAV->btnStella->Visible());
        EXPECT_EQ(c->NAV->btnStella->Hint(), "Causali multiple");
        c->NAV->btnStella->Click();
        return dynamic_cast<TFCausaliMultiple*>(IstanzaFinestra("TFCausaliMultiple"));
    }
    // Looks the item up by its shown text and picks it through UserSelect, as a user would. With
    // equal texts the first one wins; a missing text marks the test as failed but lets it go on.
    static void Scegli(TComboBox* cb, const std::string& testo) {
        for (int i = 0; i < cb->Items().Count(); ++i)
            if (cb->Items()[i] == testo) return cb->UserSelect(i);
        ADD_FAILURE() << "no item " << testo;
    }
    // Rows count from 1: riga 3 means First and then two Next. The value goes through the dataset
    // and not through a grid cell, so what the cells do with typed text is not exercised here.
    static void Scrivi(zel::db::Dataset& d, int riga, const char* campo, const zel::db::Value& v) {
        d.First();
        for (int i = 1; i < riga; ++i) d.Next();
        d.Edit();
        d.FieldByName(campo).SetValue(v);
        d.Post();
    }
    // The literal is turned into a std::string first, because a bare pointer would rather convert
    // to bool than to a string wherever a type accepts both.
    static void Scrivi(zel::db::Dataset& d, int riga, const char* campo, const char* v) {
        Scrivi(d, riga, campo, zel::db::Value(std::string(v)));
    }
    // Counts the rows stored in the database, whereas Marcatori() of the window is its own
    // dataset; the tests check one against the other.
    std::int64_t Marcatori(int w) {
        return Intero("Select Count(*) From CAUSM_MARCATORI Where ID_CAUS_W = " + std::to_string(w));
    }

    TApplication app;
    std::shared_ptr<ScriptedModalRunner> modali = std::make_shared<ScriptedModalRunner>();
    std::unique_ptr<TModuliCondivisi> moduli;
    std::vector<std::string> domande;
};

// The database is read after each edit and before the save, which shows that the step's cells are
// written as they are typed. The save is then checked for what is left to it: the head's name and
// the cut of the marker list to the names in use.
TEST_F(AutomatismiFinestre, AStepIsAddedAndEditedInItsFrameAndSavingKeepsTheMarkersInUse) {
    TFCausaliMultiple* m = ApriDallaStella();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Caption(), "Causali multiple");
    EXPECT_FALSE(m->panAggiungiCausale->Visible()) << "browse: no step can be added";
    m->NAV1new->Click();
    m->CAUS_W->SetText("Acquisti con protocollo");
    Scegli(m->cxCausale, "Acquisto cinque righe");
    m->cxAggiungiCausale->Click();
    const int w = m->ID_CAUS_W();
    ASSERT_GT(w, 0) << "adding a step writes the head first";
    ASSERT_EQ(m->ListaCausali().size(), 1u);
    // The full list offered once the step exists; after the save below only 7 of these 17 are
    // left.
    EXPECT_EQ(m->Marcatori().RecordCount(), 17);
    TFCausaleMultiplaFram* f = m->ListaCausali()[0];
    // A purchase register: the protocol is asked, no self-invoice.
    EXPECT_TRUE(f->NPROT->Enabled());
    EXPECT_FALSE(f->AUTOFATTURA->Visible());
    EXPECT_TRUE(f->SCAD_PAGATO->Visible());
    EXPECT_EQ(f->SCAD_PAGATO->Caption(), "Pagato?");
    Scegli(f->NPROT, "<N° Protocollo>");
    // The box shows a label in angle brackets, but the column gets the marker's name, and gets it
    // before any save.
    EXPECT_EQ(Testo("Select NPROT From CAUSM Where ID_CAUSM = " + std::to_string(f->ID_CAUSM())), "N_Prot");
    // Typed in the cells (columns: account, description, subject, debit, credit, rate).
    // Row 1 (7000xx, credit): a value only on its own side, its subject as the account is generic.
    TDBGrid& g = *f->grRighe;
    // The result is not tested here. Grid row 0 is a credit row, so the debit value must not stay,
    // which the DARE check further down confirms.
    g.UserEditCell(0, 3, "Tot");
    EXPECT_TRUE(g.UserEditCell(0, 4, "Tot"));
    EXPECT_TRUE(g.UserEditCell(0, 2, "Fornitore"));
    EXPECT_EQ(g.CellText(0, 4), "<Totale>") << "the cell shows the label";
    g.UserEditCell(1, 3, "Nessuno");  // no such marker
    f->Righe().Post();
    // Cells count from 0 and records from 1, so cell row 1 is record 2: the refused marker has not
    // moved the cursor.
    EXPECT_EQ(f->Righe().RecNo(), 2);
    // CAUSCOLM holds the values of one automatism for the causal's rows, hence the filter on both
    // keys. Joining with || gives null if either part is null, so this also proves that both were
    // stored.
    EXPECT_EQ(Testo("Select VALORE || '/' || SOGGETTO From CAUSCOLM Where ID_CAUSCOL = 201 And ID_CAUS_W = " +
                    std::to_string(w)),
              "Tot/Fornitore");
    // Coalesce makes a null readable as '-': the unknown marker left nothing behind.
    EXPECT_EQ(Testo("Select Coalesce(VALORE, '-') From CAUSCOLM Where ID_CAUSCOL = 202 And ID_CAUS_W = " + std::to_string(w)),
              "-");
    ASSERT_FALSE(avvisi.empty());
    EXPECT_EQ(avvisi.back(), "Marcatore non valido: Nessuno");
    // FieldByName reads the current record, and the cursor is still on the second one.
    f->Righe().First();
    EXPECT_TRUE(f->Righe().FieldByName("DARE").IsNull()) << "the debit side of a credit row stays empty";
    // A rate on a taxable row goes into the causal's template.
    EXPECT_TRUE(g.UserEditCell(1, 3, "Imp1"));
    EXPECT_TRUE(g.UserEditCell(1, 5, "40"));
    EXPECT_EQ(g.CellText(1, 5), "22I") << "the rate shows its code";
    // The key 40 typed in the cell is what is stored. The query has no ID_CAUS_W because CAUSCOL
    // belongs to the causal itself, so the rate is not kept per automatism as the markers are.
    EXPECT_EQ(Intero("Select ID_IVA From CAUSCOL Where ID_CAUSCOL = 202"), 40);
    // A due-date basis only.
    f->Basi().Append();
    f->Basi().FieldByName("CAUSM_PAG").SetValue(zel::db::Value(std::string("Imp2")));
    f->Basi().Post();

    m->NAV1Salva->Click();
    EXPECT_EQ(m->frmStato(), TStatoAutomatismo::stBrowse);
    EXPECT_EQ(Testo("Select CAUS_W From CAUS_W Where ID_CAUS_W = " + std::to_string(w)), "Acquisti con protocollo");
    // Imp, Iva, Tot, N_Prot, Tot(row), Fornitore(row), Imp1(row), Imp2(basis).
    EXPECT_EQ(Marcatori(w), 7);
    // No row names Imp2, so finding it shows that a due-date basis counts as a use too.
    EXPECT_EQ(Intero("Select Count(*) From CAUSM_MARCATORI Where MARCATORE = 'Imp2' And ID_CAUS_W = " + std::to_string(w)), 1);
    EXPECT_EQ(m->Marcatori().RecordCount(), 7);
    // Browsing (the steps shown again): the frame changes nothing.
    ASSERT_EQ(m->ListaCausali().size(), 1u);
    // Taken again because the save shows the steps anew; the pointer from before it must not be
    // used any more.
    f = m->ListaCausali()[0];
    EXPECT_EQ(f->Righe().RecordCount(), 5);
    Scrivi(f->Righe(), 3, "DARE", "Iva");
    // The dataset accepted the Post even in browse, so only the stored value tells that the frame
    // wrote nothing for the third row.
    EXPECT_EQ(Testo("Select Coalesce(VALORE, '-') From CAUSCOLM Where ID_CAUSCOL = 203 And ID_CAUS_W = " + std::to_string(w)),
              "-");

    m->btnColori->Click();
    EXPECT_NE(dynamic_cast<TFColoriPrincipali*>(IstanzaFinestra("TFColoriPrincipali")), nullptr);
    m->NAV1btnStella->Click();
    EXPECT_NE(dynamic_cast<TFAutomatismiWizard*>(IstanzaFinestra("TFAutomatismiWizard")), nullptr);
}

TEST_F(AutomatismiFinestre, TheMarkerFormAddsNamesWithTheNextSuffixAndTheEditorShowsThem) {
    // The head has to exist before the star is clicked, since the editor is expected to stand on
    // it as soon as it opens.
    Esegui({"INSERT INTO CAUS_W (ID_CAUS_W, CAUS_W, ABILITA) VALUES (950, 'Prova', 1)"});
    TFCausaliMultiple* m = ApriDallaStella();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->ID_CAUS_W(), 950);
    m->NAV1Edit->Click();
    // The empty alias of the third pass adds nothing. The first two give Cliente and Cliente1, the
    // second name taking a suffix because the first is in use.
    for (const char* alias : {"Cliente estero", "Cliente Italia", ""}) {
        modali->Expect([alias](TForm& form) {
            auto& a = dynamic_cast<TFAddMarcatoreMultiple&>(form);
            EXPECT_EQ(a.Caption(), "Aggiungi marcatore");
            EXPECT_EQ(a.Tipo(), 1);
            EXPECT_FALSE(a.ed2->Visible());
            a.ed1->SetText(alias);
            a.btnSalva->Click();
        });
        m->btnAddMarcatore->Click();
    }
    modali->Expect([](TForm& form) {
        auto& a = dynamic_cast<TFAddMarcatoreMultiple&>(form);
        a.cxRadioGroup1->SetItemIndex(5);
        // The change handler is called by hand after the index is set, so that the boxes and
        // captions are those of choice 5 when they are checked.
        a.cxRadioGroup1PropertiesEditValueChanged();
        EXPECT_TRUE(a.ed4->Visible());
        EXPECT_EQ(a.lbl4->Caption(), "Iva Indetraibile");
        // Only the first and third boxes are filled, and only they give a marker, Imp and Tot.
        // With the two customers that makes 2 + 2 = 4.
        a.ed1->SetText("Imponibile estero");
        a.ed3->SetText("Totale estero");
        a.btnSalva->Click();
    });
    m->btnAddMarcatore->Click();
    // Nothing pending means that each of the four clicks really opened its form and ran its
    // checks.
    EXPECT_EQ(modali->Pending(), 0);
    // The inner query sorts by key, so the names are listed in the order in which they were added.
    EXPECT_EQ(Testo("Select List(MARCATORE, ' ') From (Select MARCATORE From CAUSM_MARCATORI Where ID_CAUS_W = 950 "
                    "Order By ID_CAUSM_MARCATORI)"),
              "Cliente Cliente1 Imp Tot");
    EXPECT_EQ(m->Marcatori().RecordCount(), 4);
    EXPECT_EQ(m->Liste().Etichetta("Cliente1"), "<Cliente Italia>");
    // A label typed in the grid is written at once.
    Scrivi(m->Marcatori(), 1, "ALIAS", "Cliente UE");
    EXPECT_EQ(Testo("Select ALIAS From CAUSM_MARCATORI Where MARCATORE = 'Cliente' And ID_CAUS_W = 950"), "Cliente UE");
    // Used by nothing: gone at the next save.
    m->NAV1Salva->Click();
    EXPECT_EQ(Marcatori(950), 0);
}

TEST_F(AutomatismiFinestre, TheTrialRunOpensTheMultipleEntryWindowWithoutItsSave) {
    Esegui(AutomatismoDiProva());
    TFCausaliMultiple* m = ApriDallaStella();
    ASSERT_NE(m, nullptr);
    while (m->ID_CAUS_W() != 901 && m->NAV1seguente->Enabled()) m->NAV1seguente->Click();
    // The loop above ends either on 901 or on the last automatism; this check tells the two apart.
    ASSERT_EQ(m->ID_CAUS_W(), 901);
    EXPECT_EQ(m->ListaCausali().size(), 2u);
    // Both start with values that the checks below reject, so the test also fails if the modal
    // function never runs.
    bool salva = true;
    std::size_t scritture = 0;
    // Capturing by reference works because the function runs inside the NAV1Ingranaggio click,
    // while these locals are still alive.
    modali->Expect([&](TForm& form) {
        auto& p = dynamic_cast<TFPnMultiple&>(form);
        salva = p.cxSalvaScritture->Visible();
        zel::db::Dataset& d = *p.DsDati->DataSet();
        int riga = 1;
        // riga++ hands out rows 1, 2 and 3, so the three texts fill the first three data rows in
        // order.
        for (const char* v : {"9", "77", "10/03/2024"}) Scrivi(d, riga++, "VALORE", v);
        Scrivi(*p.DsValori->DataSet(), 1, "IMPORTO", zel::db::Value(C("122")));
        p.cxGeneraScritture->Click();
        // Copied out before Close, since the window is not to be used after that.
        scritture = p.Multipla().Scritture().size();
        p.Close();
    });
    // Counted before the run, so that the same count afterwards proves the two generated entries
    // never reached PN.
    const std::int64_t pn = Intero("Select Count(*) From PN");
    m->NAV1Ingranaggio->Click();
    EXPECT_EQ(modali->Pending(), 0);
    EXPECT_FALSE(salva);
    EXPECT_EQ(scritture, 2u);
    EXPECT_EQ(Intero("Select Count(*) From PN"), pn);
}

TEST_F(AutomatismiFinestre, TheWizardBuildsTheAutomatismThatTheJournalEditorThenBooks) {
    TFCausaliMultiple* m = ApriDallaStella();
    ASSERT_NE(m, nullptr);
    m->NAV1btnStella->Click();
    auto* w = dynamic_cast<TFAutomatismiWizard*>(IstanzaFinestra("TFAutomatismiWizard"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Caption(), "Wizard automatismo prima nota");
    Scegli(w->cxAutomatismo, "Acquisti CEE");
    EXPECT_EQ(w->edDescrizione->Text(), "Automatismo Cee");
    EXPECT_EQ(w->lblCausale2->Caption(), "Causale per l'autofattura");
    Scegli(w->cbCausale1, "Acquisto reverse charge");
    EXPECT_EQ(w->Aliquote().RecordCount(), 2);
    // Choosing again in the same box replaces its rows and does not add to them: two rate rows
    // become one.
    Scegli(w->cbCausale1, "Acquisto Cee");  // the first causal's rows go
    EXPECT_EQ(w->Aliquote().RecordCount(), 1);
    Scegli(w->cbCausale2, "Autofattura");
    Scegli(w->cbCausale3, "Giroconto iva autofattura");
    // One row from the first causal and one more brought by the two choices after it.
    ASSERT_EQ(w->Aliquote().RecordCount(), 2);
    // Typed in the rate cells (columns: account, description, the rate's code).
    EXPECT_TRUE(w->grAliquote->UserEditCell(0, 2, "Iva 22%"));
    // An unknown code gives a message and leaves the second row without a rate, which the next
    // click on btnAutomatismo then reports.
    w->grAliquote->UserEditCell(1, 2, "99X");
    EXPECT_EQ(avvisi.back(), "Aliquota iva non trovata: 99X");
    w->btnAutomatismo->Click();
    // Both gaps come in one message, one per line, and nothing is built until they are filled. The
    // text is compared exactly, double space included.
    EXPECT_EQ(avvisi.back(), "Manca l'aliquota iva  per: Altri ricavi e proventi\r\nManca il documento per l'autofattura");
    EXPECT_TRUE(w->grAliquote->UserEditCell(1, 2, "Iva 22%"));
    Scegli(w->cbAutofattura, "AUTOFATT");
    const std::int64_t teste = Intero("Select Count(*) From CAUS_W");
    w->btnAutomatismo->Click();
    EXPECT_EQ(avvisi.back(), "Fatto !");
    // The wizard finishes closing through the posted queue; without this call its instance might
    // still be found.
    app.ProcessPosted();
    EXPECT_EQ(IstanzaFinestra("TFAutomatismiWizard"), nullptr);
    ASSERT_EQ(Intero("Select Count(*) From CAUS_W"), teste + 1);
    // The highest key is taken as the new head's, which holds as long as keys rise; the comparison
    // with the editor's own key backs it up.
    const int id = static_cast<int>(Intero("Select Max(ID_CAUS_W) From CAUS_W"));
    EXPECT_EQ(m->ID_CAUS_W(), id) << "the editor shows the new automatism";
    // One step for each of the three causals chosen in the wizard.
    EXPECT_EQ(m->ListaCausali().size(), 3u);
    EXPECT_EQ(Marcatori(id), 10);

    // Prima Nota → new → the automatism as causal: its window opens on it.
    auto* pn = dynamic_cast<TFPrimaNota*>(CreaFinestraUnaVolta("TFPrimaNota"));
    ASSERT_NE(pn, nullptr);
    pn->Show();
    int aperta = 0;
    // Queued before the causal is chosen, because the choice itself opens the window. aperta stays
    // 0, which is no valid key here, if that never happens.
    modali->Expect([&](TForm& form) {
        aperta = dynamic_cast<TFPnMultiple&>(form).Multipla().ID_CAUS_W();
        form.Close();
    });
    pn->NuovoClick();
    Scegli(pn->cxDESCON, "Automatismo Cee");
    EXPECT_EQ(aperta, id);
}

}  // namespace
}  // namespace zelvora::test
