// An automatism chosen as the causal of a new journal entry: the multiple-entry
// window opens from the editor, takes the values through its grids, generates
// and saves the linked entries, and the editor then shows the first of them.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/testing/FixtureMultipla.h"
#include "app/journal/windows/U_PN.h"
#include "app/journal/windows/U_PnMultipleFinestra.h"
#include "app/records/windows/U_RicercaPop.h"
#include "app/reports/U_ModuloReport.h"
#include "platform/os/Process.h"
#include "platform/ui/Headless.h"
#include "testing/TempDir.h"

using namespace zel::ui;
namespace fs = std::filesystem;

namespace zelvora::test {
namespace {

// Queues a handler with modali->Expect and then calls ScegliAutomatismo, which opens the modal
// window and runs the handler before it returns. Locals captured by reference are therefore filled
// by the time the checks after the call read them. A handler queued after ScegliAutomatismo would
// come too late.
class PnMultipleFinestra : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        // The automatism has to be in the database before a test looks for it in the editor's
        // causal box.
        Esegui(AutomatismoDiProva());
        app.SetModalRunner(modali);
        TAmbientePrimaNota a;
        a.Record = amb;
        a.Dialoghi.Avviso = [this](const std::string& t) { dialoghi.push_back(t); };
        // Questions are answered yes and land in the same list as the warnings, so a check that
        // dialoghi is empty covers both kinds of box.
        a.Dialoghi.Domanda = [this](const std::string& t, const std::string&, const std::string&) {
            dialoghi.push_back(t);
            return true;
        };
        // Read through a callback, so a test may set debug after SetUp as long as it does so
        // before the multiple-entry window opens.
        a.Debug = [this] { return debug; };
        // The text returned here is the outcome the window tells the user, so it comes back
        // through Avviso into dialoghi.
        a.Autofattura = [this](const TAutofatturaSalvata& x) {
            autofatture.push_back(x);
            return std::string("autofattura creata");
        };
        // Surroundings first, then the registration, then the creation by name: the editor is
        // built from what the first two have put in place.
        ImpostaAmbientePrimaNota(a);
        RegistraFinestrePrimaNota();
        f = dynamic_cast<TFPrimaNota*>(CreaFinestraUnaVolta("TFPrimaNota"));
        // A failed assertion leaves SetUp and skips the test body, but TearDown still runs, which
        // is why it tests f for null.
        ASSERT_NE(f, nullptr);
        f->Show();
    }
    void TearDown() override {
        if (f) f->Close();
        // Runs what the close has posted while the base fixture, torn down on the next line, is
        // still up.
        app.ProcessPosted();
        JournalTest::TearDown();
    }
    // The user's typing: each requested value in its row, then the gross amount.
    static void Compila(TFPnMultiple& m, const char* lordo) {
        zel::db::Dataset& d = *m.DsDati->DataSet();
        d.First();
        // Relies on the first three rows being supplier, document number and document date, in
        // that order. The self-invoice automatism asks six values; the other three are left as the
        // window has them.
        for (const char* v : {"9", "77", "10/03/2024"}) {
            d.Edit();
            d.FieldByName("VALORE").SetValue(zel::db::Value(std::string(v)));
            // The row is posted before moving on, so the window reacts to one value at a time, as
            // it does with a user.
            d.Post();
            d.Next();
        }
        zel::db::Dataset& v = *m.DsValori->DataSet();
        // The gross goes into the first amount row; further rows, if there are any, stay
        // untouched.
        v.First();
        v.Edit();
        v.FieldByName("IMPORTO").SetValue(zel::db::Value(C(lordo)));
        v.Post();
    }
    // The editor's causal box set to the automatism, as the user picks it.
    void ScegliAutomatismo() {
        f->NuovoClick();
        // Found by its text because the position depends on the causals in the database.
        // UserSelect acts as the user's pick, so it sets off the opening of the modal window. If
        // the name is missing, FAIL leaves this helper but not the test, whose Pending check then
        // fails as well.
        for (int i = 0; i < f->cxDESCON->Items().Count(); ++i)
            if (f->cxDESCON->Items()[i] == "Acquisto pagato") return f->cxDESCON->UserSelect(i);
        FAIL() << "the automatism is not among the causals";
    }

    // Declared first among the members, hence destroyed last of them.
    TApplication app;
    std::shared_ptr<ScriptedModalRunner> modali = std::make_shared<ScriptedModalRunner>();
    std::vector<std::string> dialoghi;
    std::vector<TAutofatturaSalvata> autofatture;
    // Not owned by the fixture: TearDown closes the window and never deletes it.
    TFPrimaNota* f = nullptr;
    bool debug = false;
};

TEST_F(PnMultipleFinestra, TheEditorOpensTheAutomatismAndShowsTheFirstSavedEntry) {
    // The count is taken beforehand so that the test measures growth, whatever entries the
    // database already holds.
    const std::int64_t pn0 = Intero("Select Count(*) From PN");
    std::string posizione, testata;
    bool salvaPrima = true;
    modali->Expect([&](TForm& form) {
        auto& m = dynamic_cast<TFPnMultiple&>(form);
        EXPECT_EQ(m.Caption(), "Scritture multiple");
        EXPECT_FALSE(m.GrMarcatori->Visible());  // a debugging aid only
        Compila(m, "122");
        // The registration date has followed the document date typed in the third row.
        EXPECT_EQ(m.DATAREG->Text(), "10/03/2024");
        // Compila has moved the cursor down the rows; the name has to be read on the supplier's
        // row, where key 9 gives Bianchi.
        m.DsDati->DataSet()->First();
        EXPECT_EQ(m.DsDati->DataSet()->FieldByName("NOME").AsString(), "Bianchi");
        // Sampled after the values are complete but before the generation: filling the grids must
        // not be enough to enable the save.
        salvaPrima = m.cxSalvaScritture->Enabled();
        m.cxGeneraScritture->Click();
        posizione = m.Posizione->Caption();
        testata = m.Testata->Caption();
        m.btnSeguente->Click();
        // The caption is read before and after the step forward, giving "1 di 2 / 2 di 2".
        posizione += " / " + m.Posizione->Caption();
        m.cxSalvaScritture->Click();
    });
    ScegliAutomatismo();
    // Without this check a window that never opened would go unnoticed, since the expectations
    // inside the handler would simply not run.
    EXPECT_EQ(modali->Pending(), 0);
    // The streamed front() is evaluated only when the check fails, that is when the list has an
    // element; the same holds for the similar checks below.
    EXPECT_TRUE(dialoghi.empty()) << dialoghi.front();
    EXPECT_FALSE(salvaPrima);
    EXPECT_EQ(posizione, "1 di 2 / 2 di 2");
    EXPECT_NE(testata.find("Fornitore Bianchi"), std::string::npos) << testata;
    EXPECT_EQ(Intero("Select Count(*) From PN"), pn0 + 2);
    // Entries outside a group are filtered out, so the lowest key left is the first of the linked
    // entries.
    const std::int64_t primo = Intero("Select Min(ID_PN) From PN Where ID_GRUPPO Is Not Null And ID_GRUPPO > 0");
    // Two entries were added and both name the first as parent, so the first one is its own
    // parent.
    EXPECT_EQ(Intero("Select Count(*) From PN Where ID_PN_PADRE = " + std::to_string(primo)), 2);
    EXPECT_EQ(Valuta("Select Sum(CIFRA) From PNCONT Where DARAV = 'D' And ID_PN = " + std::to_string(primo)), C("122"));
    EXPECT_EQ(f->Editor().PN().Pn.ID_PN(), primo);
    EXPECT_EQ(f->Editor().Stato, TPrimaNota::TStato::stBrowse);
    // The window leaves the registry on a posted turn, so the queue has to run before the instance
    // is looked up.
    app.ProcessPosted();
    EXPECT_EQ(IstanzaFinestra("TFPnMultiple"), nullptr);
}

// The markers' grid shows only in debug mode, following the values as typed.
TEST_F(PnMultipleFinestra, InDebugModeTheMarkersGridFollowsTheValuesTyped) {
    // Scans from the first row and returns the value as text. "(assente)" tells a marker that is
    // not in the grid from one whose value is still empty. The cursor is left on the row found.
    auto valore = [](TFPnMultiple& m, const std::string& marcatore) {
        zel::db::Dataset& d = *m.DsMarcatori->DataSet();
        for (d.First(); !d.Eof(); d.Next())
            if (d.FieldByName("MARCATORE").AsString() == marcatore) return d.FieldByName("VALORE").AsString();
        return std::string("(assente)");
    };
    bool visibile = false;
    // Has to precede ScegliAutomatismo, since the handler already expects the grid visible as the
    // window opens.
    debug = true;
    std::vector<std::string> prima, dopo;
    int altezzaDebug = 0;
    modali->Expect([&](TForm& form) {
        auto& m = dynamic_cast<TFPnMultiple&>(form);
        visibile = m.GrMarcatori->Visible() && m.LabMarcatori->Visible();
        altezzaDebug = m.Height();
        EXPECT_EQ(m.GrMarcatori->RowCount(), 7);
        // Before any typing the text markers are empty while the total already reads "0".
        for (const char* k : {"Fornitore", "N_Doc", "Tot"}) prima.push_back(valore(m, k));
        Compila(m, "122");
        for (const char* k : {"Fornitore", "N_Doc", "Data_Doc", "Tot"}) dopo.push_back(valore(m, k));
        EXPECT_TRUE(m.GrMarcatori->ReadOnly());
        m.Close();
    });
    ScegliAutomatismo();
    EXPECT_EQ(modali->Pending(), 0);
    EXPECT_TRUE(visibile);
    EXPECT_EQ(altezzaDebug, 640 + 144);  // the window grows by the grid
    EXPECT_EQ(prima, (std::vector<std::string>{"", "", "0"}));
    // Stops the test before the indexing below if the handler did not collect its four values.
    ASSERT_EQ(dopo.size(), 4u);
    EXPECT_EQ(dopo[0], "9");
    EXPECT_EQ(dopo[1], "77");
    EXPECT_EQ(dopo[2], "10/03/2024");
    // Searched for rather than compared whole, so the check does not depend on how the amount is
    // formatted.
    EXPECT_NE(dopo[3].find("122"), std::string::npos) << dopo[3];
}

// A run with a self-invoice step: after the save the e-invoice is asked for the
// committed document, and its outcome told.
TEST_F(PnMultipleFinestra, TheSavedSelfInvoiceGoesOnToItsEInvoiceAndPrints) {
    // Applied on top of the automatism loaded by SetUp and chosen by the same name; the run then
    // yields three entries instead of two.
    Esegui(AutofatturaDiProva());
    // "Stampa autofattura" prints it with its type's shipped template.
    zel::testing::TempDir cartella;
    const fs::path reportDir = cartella.Path() / "Report";
    fs::create_directories(reportDir);
    fs::copy(fs::path(ZEL_JOURNAL_REPORT_DIR) / "16-Autofattura", reportDir / "16-Autofattura");
    TModuloReport modulo;
    modulo.Amb = {&dati, nullptr, amb.Avviso, amb.Avviso};
    TRepView::Porte porte;
    porte.Avviso = amb.Avviso;
    std::vector<std::string> stampe;
    // Stands in for the printer: the PDF is turned into text at once, with "-" sending it to
    // standard output. pdftotext has to be installed on the machine that runs the test.
    porte.Stampa = [&](const std::string& pdf, const std::string&, int) {
        stampe.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
    };
    // Built from modulo.Amb and porte, so both are filled in beforehand.
    modulo.RepView = std::make_unique<TRepView>(
            modulo.Amb, [&] { TDatiReport d; d.ReportDir = reportDir.string() + "/"; return d; }, porte);
    ImpostaModuloReport(&modulo);
    modali->Expect([&](TForm& form) {
        auto& m = dynamic_cast<TFPnMultiple&>(form);
        Compila(m, "122");
        m.cxGeneraScritture->Click();
        // Ticked before the save, because the print happens as part of it.
        m.StampaAutofattura->SetChecked(true);
        m.cxSalvaScritture->Click();
    });
    ScegliAutomatismo();
    EXPECT_EQ(modali->Pending(), 0);
    ASSERT_EQ(autofatture.size(), 1u);
    EXPECT_EQ(autofatture[0].TD, "TD17");
    EXPECT_EQ(autofatture[0].ID_FOR, 9);
    // The row is already in DOCMAST under the key handed to the callback.
    EXPECT_EQ(Intero("Select Count(*) From DOCMAST Where ID_DOC = " + std::to_string(autofatture[0].ID_DOC)), 1);
    EXPECT_EQ(dialoghi, std::vector<std::string>{"autofattura creata"});
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    ASSERT_EQ(stampe.size(), 1u);
    // The report writes the date with hyphens, although it was typed with slashes.
    EXPECT_NE(stampe[0].find("Fattura collegata n° 77 del 10-03-2024"), std::string::npos) << stampe[0];
    // modulo is a local of this test, so its address is withdrawn before it goes out of scope.
    ImpostaModuloReport(nullptr);
}

// The subject cells search: the keys typed are kept as the search's text and
// nothing of them is lost; a key typed is taken as it is; the supplier of a
// self-invoice fills the customer row with its transitional customer.
TEST_F(PnMultipleFinestra, TheSubjectCellsSearchOnTheTextTypedAndTakeAKeyAsItIs) {
    Esegui(AutofatturaDiProva());
    // Two names begin with "Bianch" and one does not; key 29 is typed directly later on.
    Esegui({"UPDATE FORN SET URAG = 'BIANCHI', D = 0 WHERE ID_FOR = 9",
            "INSERT INTO FORN (ID_FOR, RAG, URAG, CCON, D) VALUES (19, 'Bianchetti', 'BIANCHETTI', '7000000019', 0)",
            "INSERT INTO FORN (ID_FOR, RAG, URAG, CCON, D) VALUES (29, 'Verdi', 'VERDI', '7000000029', 0)"});
    modali->Expect([&](TForm& form) {
        auto& m = dynamic_cast<TFPnMultiple&>(form);
        zel::db::Dataset& d = *m.DsDati->DataSet();
        // Rows are counted from 0 here but records from 1, so cella(0) is record 1. Column 1 holds
        // the value, and the grid takes the focus because typed keys go to the active control.
        const auto cella = [&](int riga) {
            d.SetRecNo(riga + 1);
            m.GrDati->SetSelectedIndex(1);
            m.SetActiveControl(m.GrDati);
        };
        // Rows: supplier, invoice number, invoice date, customer, self-invoice number, its text.
        ASSERT_EQ(d.RecordCount(), 6);
        // The value column has one editor at a time, chosen by the current row, so it is read
        // again after each move.
        cella(1);
        EXPECT_EQ(m.GrDati->Columns(1).RepositoryItem, nullptr) << "a number row is plain text";
        cella(2);
        ASSERT_NE(m.GrDati->Columns(1).RepositoryItem, nullptr);
        EXPECT_EQ(m.GrDati->Columns(1).RepositoryItem->Kind(), ekDate);

        cella(0);
        TPannelloRicerca* p = m.RicercaSoggetti(1);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(m.GrDati->Columns(1).RepositoryItem->Kind(), ekPopup);
        // The newline is Enter: on text that is not a key it starts the search instead of writing
        // the cell.
        m.TypeText("bianch\n");
        TCustomPopupEdit* e = m.GrDati->CellEditor();
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->DroppedDown()) << "a name typed opens the search";
        EXPECT_EQ(p->innerXXX->Text(), "bianch") << "every key typed reaches the search";
        ASSERT_EQ(p->innerGrid->RowCount(), 2);  // Bianchetti, Bianchi: not Verdi
        EXPECT_EQ(d.FieldByName("VALORE").AsString(), "") << "the text is not the value";
        // Row 1 is the second of the two found, Bianchi, whose key 9 is what the cell receives.
        p->innerGrid->SetRow(1);
        Word invio = VK_RETURN;
        p->GrigliaKeyDown(invio, {});
        EXPECT_FALSE(e->DroppedDown());
        EXPECT_EQ(d.FieldByName("VALORE").AsString(), "9");
        EXPECT_EQ(d.FieldByName("NOME").AsString(), "Bianchi");
        m.PressKey(VK_RETURN);
        EXPECT_EQ(m.GrDati->CellEditor(), nullptr);
        // The marker is checked after the row is posted, not while it is still being edited.
        d.Post();
        EXPECT_EQ(m.Multipla().ValoreMarcatore("Fornitore"), "9");
        // The customer row now holds the supplier's transitional customer.
        d.SetRecNo(4);
        EXPECT_EQ(d.FieldByName("NOME").AsString(), "Bianchi (transitorio)");
        // Compared with the marker instead of a fixed number, so the test does not depend on the
        // transitional customer's key.
        EXPECT_EQ(d.FieldByName("VALORE").AsString(), m.Multipla().ValoreMarcatore("Cliente"));

        // A key typed is the value, with no search.
        cella(0);
        m.TypeText("29\n");
        EXPECT_EQ(m.GrDati->CellEditor(), nullptr);
        d.Post();
        EXPECT_EQ(m.Multipla().ValoreMarcatore("Fornitore"), "29");
        d.SetRecNo(1);
        EXPECT_EQ(d.FieldByName("NOME").AsString(), "Verdi");
        // Enter on the last value asked goes on to the amounts; on another row it does not.
        cella(4);
        m.PressKey(VK_RETURN);
        EXPECT_EQ(m.ActiveControl(), m.GrDati);
        cella(5);
        m.PressKey(VK_RETURN);
        EXPECT_EQ(m.ActiveControl(), m.GrValori);
        // Nothing has been generated, so this close asks no question and dialoghi stays empty.
        m.Close();
    });
    ScegliAutomatismo();
    EXPECT_EQ(modali->Pending(), 0);
    EXPECT_TRUE(dialoghi.empty()) << dialoghi.front();
}

// Enter on the last VAT cell generates; the review shows each entry's pages,
// takes an account, an accrual period, a description and the self-invoice's
// text, refuses an account the chart lacks, and the save writes the edits.
TEST_F(PnMultipleFinestra, TheReviewEditsAccountsAccrualsAndTextsAndTheSaveWritesThem) {
    Esegui(AutofatturaDiProva());
    std::string posizione;
    modali->Expect([&](TForm& form) {
        auto& m = dynamic_cast<TFPnMultiple&>(form);
        Compila(m, "122");
        zel::db::Dataset& v = *m.DsValori->DataSet();
        v.Last();
        m.GrValori->SetSelectedIndex(m.GrValori->ColumnCount() - 2);
        m.SetActiveControl(m.GrValori);
        // The generation waits for the cell's own turn to write it.
        const auto turni = [&] {
            app.ProcessPosted();
            app.ProcessPosted();
        };
        m.PressKey(VK_RETURN);
        turni();
        EXPECT_EQ(m.Posizione->Caption(), "") << "Enter off the last column does not generate";
        m.GrValori->SetSelectedIndex(m.GrValori->ColumnCount() - 1);
        m.PressKey(VK_RETURN);
        app.ProcessPosted();
        EXPECT_EQ(m.Posizione->Caption(), "");
        app.ProcessPosted();
        ASSERT_EQ(m.Posizione->Caption(), "1 di 3");
        // Moving to the second entry makes the next check meaningful: "1 di 3" can come back only
        // if Tab has generated again.
        m.btnSeguente->Click();
        m.SetActiveControl(m.GrValori);
        m.PressKey(VK_TAB);  // Tab generates as Enter does: the review starts again
        turni();
        ASSERT_EQ(m.Posizione->Caption(), "1 di 3");
        EXPECT_TRUE(m.cxSalvaScritture->Enabled());

        // The purchase: register and due dates, no self-invoice.
        EXPECT_TRUE(m.TabRegistroIva->TabVisible());
        EXPECT_TRUE(m.TabScadenzario->TabVisible());
        EXPECT_FALSE(m.TabAutofattura->TabVisible());
        EXPECT_EQ(m.FORMA_PAGAMENTO->Caption(), "Rimessa diretta");
        EXPECT_EQ(m.SCADENZE_SU->Caption(), "Imp + Iva");
        zel::db::Dataset& c = *m.DsPNCONT->DataSet();
        // UserEditCell returns false when the column takes no typing. It returns true for a value
        // that was typed and then rejected, so the refusals below are seen in the message and in
        // the unchanged field.
        EXPECT_FALSE(m.GrPNCONT->UserEditCell(1, 2, "50")) << "amounts are not edited";
        ASSERT_TRUE(m.GrPNCONT->UserEditCell(1, 0, "999999"));
        EXPECT_EQ(dialoghi, std::vector<std::string>{"Sottoconto 999999 inesistente"});
        EXPECT_EQ(c.FieldByName("CCO").AsString(), "910000");
        ASSERT_TRUE(m.GrPNCONT->UserEditCell(1, 0, "911001"));
        EXPECT_EQ(c.FieldByName("DES").AsString(), "Consulenze e prestazioni professionali");
        m.cxCheckCompetenze->SetChecked(true);
        EXPECT_TRUE(m.GrPNCONT->Columns(4).Visible);
        ASSERT_TRUE(m.GrPNCONT->UserEditCell(1, 4, "01/04/2024"));
        // 31/03/2024 is one day before the start just entered, so it is refused and AL stays null;
        // 31/03/2025 is then accepted.
        ASSERT_TRUE(m.GrPNCONT->UserEditCell(1, 5, "31/03/2024"));
        EXPECT_EQ(dialoghi.back(), "La fine della competenza precede il suo inizio");
        EXPECT_TRUE(c.FieldByName("AL").IsNull());
        ASSERT_TRUE(m.GrPNCONT->UserEditCell(1, 5, "31/03/2025"));
        m.CAUSALE->SetText("Consulenza marzo");

        // The self-invoice: its page and its lines' text.
        m.btnUltimo->Click();
        EXPECT_EQ(m.Posizione->Caption(), "3 di 3");
        EXPECT_TRUE(m.TabAutofattura->TabVisible());
        EXPECT_FALSE(m.TabScadenzario->TabVisible());
        EXPECT_FALSE(m.btnSeguente->Enabled());
        ASSERT_EQ(m.DsAUTOFATTURA->DataSet()->RecordCount(), 1);
        ASSERT_TRUE(m.GrAUTOFATTURA->UserEditCell(0, 0, "Consulenza tecnica, fattura 77"));
        EXPECT_FALSE(m.GrAUTOFATTURA->UserEditCell(0, 2, "1")) << "its amounts are the entry's";
        // Back to the values: the entries stay.
        m.cxBackClick();
        EXPECT_EQ(m.ActiveControl(), m.GrDati);
        m.btnPrimo->Click();
        posizione = m.Posizione->Caption();
        EXPECT_EQ(m.CAUSALE->Text(), "Consulenza marzo");
        m.cxSalvaScritture->Click();
    });
    ScegliAutomatismo();
    EXPECT_EQ(modali->Pending(), 0);
    EXPECT_EQ(posizione, "1 di 3");
    // The linked entries carry the first one's key as parent, so the highest parent key is that of
    // the group just saved.
    const std::string primo = std::to_string(Intero("Select Max(ID_PN_PADRE) From PN"));
    EXPECT_EQ(Testo("Select CAUSALE From PN Where ID_PN = " + primo), "Consulenza marzo");
    EXPECT_EQ(Testo("Select Trim(CCO) || ':' || DAL || ':' || AL From PNCONT Where ID_PN = " + primo +
                    " And CCO = '911001'"),
              "911001:2024-04-01:2025-03-31");
    // The new account has replaced the old one on its line instead of adding a line beside it.
    EXPECT_EQ(Intero("Select Count(*) From PNCONT Where ID_PN = " + primo + " And CCO = '910000'"), 0);
    ASSERT_EQ(autofatture.size(), 1u);
    EXPECT_EQ(Testo("Select MEMO From DOCDET Where ID_DOC = " + std::to_string(autofatture[0].ID_DOC)),
              "Consulenza tecnica, fattura 77");
}

TEST_F(PnMultipleFinestra, ARefusedSaveKeepsTheWindowAndClosingAsksFirst) {
    const std::int64_t pn0 = Intero("Select Count(*) From PN");
    modali->Expect([&](TForm& form) {
        auto& m = dynamic_cast<TFPnMultiple&>(form);
        Compila(m, "122");
        m.cxGeneraScritture->Click();
        // An account row of the second entry no longer balances.
        auto righe = m.Multipla().Scritture()[1].Pn.PNCONT();
        righe[1].SetCIFRA(C("100"));
        m.Multipla().Scritture()[1].Pn.SetPNCONT(righe);
        m.cxSalvaScritture->Click();
        // Still registered, so the refusal has not closed the window.
        EXPECT_EQ(IstanzaFinestra("TFPnMultiple"), &m);
        m.Close();
    });
    ScegliAutomatismo();
    // The first entry was left as generated, yet it is not stored either: one unbalanced entry
    // holds back the whole group.
    EXPECT_EQ(Intero("Select Count(*) From PN"), pn0);
    // The refusal comes first, then the question asked by the close, which the fixture answers
    // yes.
    ASSERT_EQ(dialoghi.size(), 2u);
    EXPECT_NE(dialoghi[0].find("non pareggia"), std::string::npos) << dialoghi[0];
    EXPECT_EQ(dialoghi[1], "Chiudere la finestra senza inserire le scritture in contabilità?");
}

}  // namespace
}  // namespace zelvora::test
