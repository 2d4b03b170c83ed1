// The journal-entry window headless, opened from the window registry: a purchase
// with non-deductible VAT goes through the split window when the VAT popup is
// confirmed and again when it is saved; "Aggiorna" and the keys of the record
// navigator; the swap of a line from the line grid's menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/testing/FixturePN.h"
#include "app/journal/windows/U_FPnVeloce.h"
#include "app/journal/windows/U_PN.h"
#include "app/records/windows/U_IvaIndetraibile.h"
#include "app/reports/windows/U_NotaCliente.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Headless.h"
#include "testing/TempDir.h"

using namespace zel::ui;

namespace zelvora::test {
namespace {

class PrimaNotaComandi : public JournalTest {
protected:
    void SetUp() override {
        JournalTest::SetUp();
        // The split window dresses itself from the program's resource folder.
        const std::filesystem::path root = Company().DataRoot();
        std::filesystem::create_directories(root / "Res");
        for (const auto& e : std::filesystem::directory_iterator(ZEL_JOURNAL_RES_DIR))
            std::filesystem::copy_file(e.path(), root / "Res" / e.path().filename(),
                                       std::filesystem::copy_options::skip_existing);
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        app.SetModalRunner(modali);
        TAmbientePrimaNota a;
        a.Record = amb;
        a.Dialoghi.Avviso = [this](const std::string& t) { dialoghi.push_back(t); };
        a.Dialoghi.Domanda = [this](const std::string& t, const std::string&, const std::string&) {
            dialoghi.push_back(t);
            return true;
        };
        a.FileGriglie = [this] { return griglie; };
        a.CartellaAllegati = [this] { return allegati; };
        a.AvvioVisualizzatore = [this](const std::vector<std::string>& argv) { avviati.push_back(argv); };
        ImpostaAmbientePrimaNota(a);
        RegistraFinestrePrimaNota();
        f = dynamic_cast<TFPrimaNota*>(CreaFinestraUnaVolta("TFPrimaNota"));
        ASSERT_NE(f, nullptr);
        f->Show();
    }
    void TearDown() override {
        if (f) f->Close();
        app.ProcessPosted();
        ::unsetenv("ZELVORA_DIR");
        JournalTest::TearDown();
    }
    void Causale(const std::string& nome) {
        for (int i = 0; i < f->cxDESCON->Items().Count(); ++i)
            if (f->cxDESCON->Items()[i] == nome) return f->cxDESCON->UserSelect(i);
        FAIL() << nome;
    }
    // A purchase from supplier 9 with `imponibile` at rate `iva` in the first VAT slot.
    void Acquisto(const std::string& iva, const std::string& imponibile) {
        f->NuovoClick();
        Causale("Fattura di acquisto");
        f->DATREG->SetText("05/03/2024");
        f->NDOCALFA->SetText("F/7");
        f->DATDOC->SetText("05/03/2024");
        f->NSOGG->SetText("9");
        f->NSOGGExit();
        f->Pagamento->SetText("1");
        f->PagamentoExit();
        f->RegistroIvaClick();
        ASSERT_TRUE(f->PanReiv->Visible());
        ASSERT_TRUE(f->GrReiv->UserEditCell(0, 0, iva));
        ASSERT_TRUE(f->GrReiv->UserEditCell(0, 1, imponibile));
    }
    // The split window's answer: the proposal confirmed.
    static void Conferma(TForm& form) {
        auto& w = dynamic_cast<TFIvaIndetraibile&>(form);
        w.AvantiClick();
        w.OkClick();
    }
    std::string Righe() const {
        std::string s;
        for (const auto& r : f->Editor().PN().PNCONT)
            s += r.R.CCO() + ":" + r.R.DARAV() + ":" + r.R.CIFRA().ToFixed(2) + (r.R.A().empty() ? "" : ":" + r.R.A()) + " ";
        return s;
    }

    TApplication app;
    std::shared_ptr<ScriptedModalRunner> modali = std::make_shared<ScriptedModalRunner>();
    std::vector<std::string> dialoghi;
    std::string griglie;
    std::string allegati;  // the attachments' folder
    std::vector<std::vector<std::string>> avviati;  // the viewer's command lines
    TFPrimaNota* f = nullptr;
};

// A subject typed as no whole number is refused naming the box, on leaving it and
// on saving, instead of being taken as its leading digits (or as no subject).
TEST_F(PrimaNotaComandi, ASubjectThatIsNoWholeNumberIsRefusedAndNothingSaved) {
    f->NuovoClick();
    Causale("Fattura di acquisto");
    f->DATREG->SetText("05/03/2024");
    f->NDOCALFA->SetText("F/8");
    f->DATDOC->SetText("05/03/2024");
    f->NSOGG->SetText("9x");
    std::vector<std::string> detti;
    const auto leggi = [&detti](TForm& m) {
        auto& d = dynamic_cast<TMsgDlg&>(m);
        detti.push_back(d.Msg->Caption());
        d.Ok->Click();
    };
    modali->Expect(leggi);
    f->NSOGGExit();
    EXPECT_EQ(f->Editor().PN().Pn.NSOGG(), 0) << "was supplier 9";
    modali->Expect(leggi);
    f->SalvaClick();
    EXPECT_EQ(detti, (std::vector<std::string>{"Valore non valido per Soggetto: 9x", "Valore non valido per Soggetto: 9x"}));
    EXPECT_EQ(f->Editor().Stato, TPrimaNota::TStato::stInsert);
    EXPECT_EQ(Intero("Select Count(*) From PN Where NDOCALFA = 'F/8'"), 0);
    f->NSOGG->SetText("9");
    f->NSOGGExit();
    EXPECT_EQ(f->Editor().PN().Pn.NSOGG(), 9);
}

TEST_F(PrimaNotaComandi, NonDeductibleVatIsSplitOverTheCostOnOkAndOnSave) {
    Acquisto("40", "100");
    modali->Expect(Conferma);
    f->OkIvaClick();
    // 22 % with 40 % non-deductible: 8.80 leaves the VAT account for the cost.
    EXPECT_EQ(Righe(), "7000000009:A:122.00 910000:D:100.00 250201:D:22.00 250201:A:8.80:II 910000:D:8.80:II ");
    EXPECT_EQ(f->GrPNCONT->RowCount(), 5);
    // The save asks again; the split confirmed a second time replaces the first one.
    modali->Expect(Conferma);
    f->SalvaClick();
    EXPECT_EQ(modali->Pending(), 0);
    // The split lines count among the debits: the save asks before going on.
    EXPECT_EQ(dialoghi, std::vector<std::string>{"Il totale nel registro iva è diverso dal totale della scrittura salvo lo stesso?"});
    ASSERT_EQ(f->Editor().Stato, TPrimaNota::TStato::stBrowse);
    const std::string id = std::to_string(f->Editor().PN().Pn.ID_PN());
    EXPECT_EQ(Intero("Select Count(*) From PNCONT Where A = 'II' And ID_PN = " + id), 2);
    EXPECT_EQ(Valuta("Select Sum(CIFRA) From PNCONT Where DARAV = 'D' And ID_PN = " + id), C("130.80"));

    // "Annulla" in the split window leaves the lines as they are; a fully deductible rate asks nothing.
    Acquisto("40", "50");
    modali->Expect([](TForm& form) { dynamic_cast<TFIvaIndetraibile&>(form).AnnullaClick(); });
    f->OkIvaClick();
    EXPECT_EQ(Righe(), "7000000009:A:61.00 910000:D:50.00 250201:D:11.00 ");
    f->RegistroIvaClick();
    ASSERT_TRUE(f->GrReiv->UserEditCell(0, 0, "7"));
    f->OkIvaClick();
    EXPECT_EQ(modali->Shown().size(), 3u);
}

TEST_F(PrimaNotaComandi, NavigatorKeysAggiornaAndTheLineMenu) {
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG) VALUES (901, 1, '2024-03-01', 21, 2, 0)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG) VALUES (902, 2, '2024-03-02', 21, 2, 0)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG) VALUES (903, 3, '2024-03-03', 21, 2, 0)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9011, 902, '900101', 'D', 10)",
            "INSERT INTO PNCONT (ID_PNCONT, ID_PN, CCO, DARAV, CIFRA) VALUES (9012, 902, '250101', 'A', 10)"});
    f->NAV->ultimo->Click();
    ASSERT_TRUE(f->Editor().Aperta());
    const auto id = [&] { return f->Editor().PN().Pn.ID_PN(); };
    EXPECT_EQ(id(), 903);
    const auto tasto = [&](Word k) {
        f->FormKeyDown(k, {});
        return k;
    };
    // Browsing: arrows move, Up and Down go to the ends, Enter edits.
    EXPECT_EQ(tasto(VK_LEFT), 0);
    EXPECT_EQ(id(), 902);
    tasto(VK_UP);
    EXPECT_EQ(id(), 901);
    tasto(VK_DOWN);
    EXPECT_EQ(id(), 903);
    tasto(VK_LEFT);
    tasto(VK_RETURN);
    ASSERT_EQ(f->Editor().Stato, TPrimaNota::TStato::stEdit);
    // Editing: the swap is offered on the line grid; navigation and "Aggiorna" wait for the save.
    EXPECT_TRUE(f->Inverti->Visible());
    EXPECT_FALSE(f->NAV->refresh->Enabled());
    EXPECT_EQ(tasto(VK_LEFT), VK_LEFT);
    EXPECT_EQ(id(), 902);
    f->AggiornaClick();
    EXPECT_EQ(dialoghi, std::vector<std::string>{"Salvare la scrittura prima applicare il refresh"});
    dialoghi.clear();
    f->Inverti->Click();  // on the first line
    f->DsPNCONT->DataSet()->SetRecNo(2);
    f->Inverti->Click();
    EXPECT_EQ(Righe(), "900101:A:10.00 250101:D:10.00 ");
    // Esc saves.
    tasto(VK_ESCAPE);
    for (const std::string& t : dialoghi) ADD_FAILURE() << t;
    EXPECT_EQ(f->Editor().Stato, TPrimaNota::TStato::stBrowse);
    EXPECT_FALSE(f->Inverti->Visible());
    EXPECT_EQ(Testo("Select DARAV From PNCONT Where ID_PNCONT = 9011"), "A");
    // "Aggiorna" shows what another workstation changed meanwhile.
    Esegui({"Update PNCONT Set CIFRA = 12 Where ID_PN = 902"});
    f->AggiornaClick();
    EXPECT_EQ(Righe(), "900101:A:12.00 250101:D:12.00 ");
    // The print button opens the entry's report window; closing the editor closes it too.
    f->NAV->Stampa->Click();
    const auto stampa = [] {
        for (TForm* w : Screen().FormList())
            if (w->Caption() == "Report Prima nota" && w->Visible()) return true;
        return false;
    };
    EXPECT_TRUE(stampa());
    // "+" starts a new entry; Esc in browse closes the window.
    tasto(VK_ADD);
    EXPECT_EQ(f->Editor().Stato, TPrimaNota::TStato::stInsert);
    tasto(VK_ESCAPE);
    EXPECT_EQ(f->Editor().Stato, TPrimaNota::TStato::stBrowse);
    tasto(VK_ESCAPE);
    app.ProcessPosted();
    EXPECT_EQ(IstanzaFinestra("TFPrimaNota"), nullptr);
    EXPECT_FALSE(stampa());
    f = nullptr;
}

TEST_F(PrimaNotaComandi, TheQuickEntryKeepsItsGridLayoutsInTheWorkstationsFile) {
    griglie = (Company().DataRoot() / "Griglia.ini").string();
    const auto apri = [&] {
        f->NuovoClick();
        Causale("Fattura di acquisto veloce");  // the template's quick purchase
        ASSERT_NE(FPnVeloce, nullptr);
    };
    apri();
    EXPECT_EQ(FPnVeloce->GrPNCONT->Columns(1).Width, 200);
    FPnVeloce->GrPNCONT->Columns(1).Width = 333;
    FPnVeloce->GrREIV->Columns(0).Width = 44;
    FPnVeloce->cxAnnullaClick();
    app.ProcessPosted();
    ASSERT_EQ(FPnVeloce, nullptr);
    ASSERT_TRUE(std::filesystem::exists(griglie));
    apri();
    EXPECT_EQ(FPnVeloce->GrPNCONT->Columns(1).Width, 333);
    EXPECT_EQ(FPnVeloce->GrREIV->Columns(0).Width, 44);
    EXPECT_EQ(FPnVeloce->GrSCADFA->Columns(0).Width, 100);  // the due dates keep their design
    FPnVeloce->cxAnnullaClick();
    app.ProcessPosted();
}

// The navigator's picture buttons: an entry's attachment found by its name with any
// extension and opened in the viewer (only a document or an image), one chosen
// copied in under the entry's name, and deleted after asking.
TEST_F(PrimaNotaComandi, ThePictureButtonsOpenAttachAndDeleteTheEntrysFile) {
    Esegui({"INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG) VALUES (901, 1, '2024-03-01', 21, 2, 0)",
            "INSERT INTO PN (ID_PN, NREG, DATREG, ID_CAUS, TSOGG, NSOGG) VALUES (902, 2, '2024-03-02', 21, 2, 0)"});
    namespace fs = std::filesystem;
    zel::testing::TempDir t;
    allegati = (t.Path() / "Img").string() + "/";
    fs::create_directories(allegati);
    std::ofstream(allegati + "PN000901.pdf") << "%PDF-1.4";
    std::ofstream(allegati + "PN000901.sh") << "echo";
    std::ofstream(t.Path() / "scansione.jpg") << "jpg";
    auto file = std::make_shared<ScriptedFileDialogs>();
    file->Answers.push_back((t.Path() / "scansione.jpg").string());
    SetFileDialogPort(file);

    f->Apri(901);
    EXPECT_TRUE(f->Foto());
    EXPECT_TRUE(f->NAV->NoImmagine->Enabled());
    f->NAV->Immagine->Click();
    ASSERT_EQ(avviati.size(), 1u) << "the script is not opened";
    EXPECT_EQ(fs::path(avviati[0].back()).filename(), "PN000901.pdf");
    ASSERT_EQ(dialoghi.size(), 1u);
    EXPECT_NE(dialoghi[0].find("PN000901.sh"), std::string::npos) << dialoghi[0];
    EXPECT_TRUE(file->Asked.empty()) << "an entry with its file asks for none";

    f->Apri(902);
    EXPECT_FALSE(f->Foto());
    EXPECT_FALSE(f->NAV->NoImmagine->Enabled());
    f->NAV->Immagine->Click();
    ASSERT_EQ(file->Asked.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(allegati + "PN000902.jpg"));
    EXPECT_TRUE(f->Foto());
    EXPECT_TRUE(f->NAV->NoImmagine->Enabled());
    f->NAV->NoImmagine->Click();
    EXPECT_EQ(dialoghi.back(), "Cancellare il file associato PN000902.jpg?");
    EXPECT_FALSE(fs::exists(allegati + "PN000902.jpg"));
    EXPECT_FALSE(f->Foto());
    EXPECT_TRUE(fs::exists(allegati + "PN000901.pdf")) << "the other entry's file stays";
    SetFileDialogPort(nullptr);
}

// A subject whose journal flag is set shows its note modally when chosen: the
// supplier's or the customer's own memo, both stored as left when it closes.
TEST_F(PrimaNotaComandi, ASubjectFlaggedForTheJournalShowsItsNoteWhenChosen) {
    Esegui({"UPDATE FORN SET ALARMPN = 1, MEMORANDUM = 'Pagare a 60 giorni' WHERE ID_FOR = 9",
            "UPDATE CCC SET ALARMPN = 1, MEMORAN = 'Cliente moroso', ALARM = 0 WHERE ID_CLI = 7",
            "UPDATE CCC SET ALARMPN = 0 WHERE ID_CLI <> 7"});
    struct Caso {
        const char* causale;
        int soggetto;
        const char *titolo, *nota, *lettura;
    };
    for (const Caso& c : {Caso{"Fattura di acquisto", 9, "Nota fornitore", "Pagare a 60 giorni",
                               "Select ALARMPN || ':' || MEMORANDUM From FORN Where ID_FOR = 9"},
                          Caso{"Fattura di vendita", 7, "Nota Cliente", "Cliente moroso",
                               "Select ALARMPN || ':' || MEMORAN From CCC Where ID_CLI = 7"}}) {
        SCOPED_TRACE(c.causale);
        f->NuovoClick();
        Causale(c.causale);
        modali->Expect([&](TForm& form) {
            auto& n = dynamic_cast<TFNotaCliente&>(form);
            EXPECT_EQ(n.Caption(), c.titolo);
            EXPECT_EQ(n.cxVisualizza->Caption(), "Visualizza nota in prima nota");
            EXPECT_TRUE(n.cxVisualizza->Checked());
            EXPECT_EQ(n.cxNota->Text(), c.nota);
            n.cxVisualizza->SetChecked(false);
            n.cxNota->SetText(std::string(c.nota) + " (letta)");
            n.Close();
        });
        f->NSOGG->SetText(std::to_string(c.soggetto));
        f->NSOGGExit();
        EXPECT_EQ(modali->Pending(), 0);
        EXPECT_EQ(Testo(c.lettura), "0:" + std::string(c.nota) + " (letta)");
        // Unflagged now: choosing it again shows nothing.
        f->NSOGG->SetText("");
        f->NSOGGExit();
        f->NSOGG->SetText(std::to_string(c.soggetto));
        f->NSOGGExit();
        f->Editor().Stato = TPrimaNota::TStato::stBrowse;
    }
    EXPECT_EQ(modali->Shown().size(), 2u);
    EXPECT_EQ(Intero("Select ALARM From CCC Where ID_CLI = 7"), 0) << "the sales note's flag is another";
}

// The accrual drop-down lists the lines on accounts 8 and 9 of the entry being typed
// (with its subject); a period typed there reaches the line and the save.
TEST_F(PrimaNotaComandi, TheAccrualDropDownGivesTheCostLinesTheirPeriod) {
    f->NuovoClick();
    Causale("Fattura di acquisto");
    EXPECT_FALSE(f->ratei->DropDown()) << "no supplier yet";
    Acquisto("7", "100");
    f->OkIvaClick();
    ASSERT_TRUE(f->ratei->DropDown());
    zel::db::Dataset& c = *f->DsComp->DataSet();
    ASSERT_EQ(c.RecordCount(), 1);
    EXPECT_EQ(c.FieldByName("CCO").AsString(), "910000");
    EXPECT_EQ(c.FieldByName("CIFRA").AsCurrency(), C("100"));
    c.Edit();
    c.FieldByName("DAL").SetValue(zel::db::Value(zel::EncodeDate(2024, 3, 1)));
    c.FieldByName("AL").SetValue(zel::db::Value(zel::EncodeDate(2025, 2, 28)));
    c.FieldByName("CIFRA").SetValue(zel::db::Value(C("1")));
    c.Post();
    f->ratei->CloseUp();
    f->SalvaClick();
    ASSERT_EQ(f->Editor().Stato, TPrimaNota::TStato::stBrowse) << (dialoghi.empty() ? "" : dialoghi.back());
    const std::string id = std::to_string(f->Editor().PN().Pn.ID_PN());
    EXPECT_EQ(Testo("Select DAL || ' ' || AL || ' ' || CIFRA From PNCONT Where CCO = '910000' And ID_PN = " + id),
              "2024-03-01 2025-02-28 100.00");
    EXPECT_EQ(Intero("Select Count(*) From PNCONT Where DAL Is Not Null And ID_PN = " + id), 1);
    EXPECT_FALSE(f->ratei->DropDown()) << "a saved entry is not being typed";
}

}  // namespace
}  // namespace zelvora::test
