// "Fatture differite" and "Gestione effetti" reached as the user reaches them: the
// main window's commands on a copy of the template company, the lists ticked, the
// runs and their messages answered by the modal script.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "app/records/U_EditorComuni.h"

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/documents/windows/S_GestioneEffetti.h"
#include "app/documents/windows/U_FatDiffQuery.h"
#include "app/documents/windows/U_FattureDifferiteD.h"
#include "app/documents/U_StampaReport.h"
#include "app/documents/windows/U_RiepilogoScontrini.h"
#include "app/documents/windows/U_RiepilogoScontriniAnteprima.h"
#include "app/journal/windows/U_ScadenzarioFinestra.h"
#include "platform/core/Text.h"
#include "platform/ui/FileDialogs.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_RepView.h"
#include "platform/os/Process.h"
#include "platform/core/DateTime.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "app/records/windows/testing/RicercheDiProva.h"

using namespace zel::ui;

namespace {

// The shared fixture gives a test its own company copy, a connection to it, and an environment
// whose notices and questions land in vectors instead of on screen. A test queues its modal
// handlers first, then clicks the button that opens the dialogs, runs the pending messages and
// checks that no handler is left. The derived fixtures below add their own rows and ports on top
// of this one.
class FattureDifferiteFinestra : public ::testing::Test {
protected:
    // The order matters: the resource folder and ZELVORA_DIR are in place before any window is
    // created, the seed rows are committed before a window reads them, and the report module is
    // installed last, once its environment is complete.
    void SetUp() override {
        // The main window's pictures and settings: the program folder's "Res", linked.
        namespace fs = std::filesystem;
        const fs::path root = azienda.DataRoot();
        fs::create_directories(root / "Res");
        // Entries are linked one by one and a name already present in the copy is left alone,
        // because create_symlink throws when its target name exists.
        for (const auto& e : fs::directory_iterator(ZEL_DOCUMENTS_RES_DIR))
            if (!fs::exists(root / "Res" / e.path().filename()))
                fs::create_symlink(e.path(), root / "Res" / e.path().filename());
        // An empty settings file is made only when the linked folder did not bring one, so an
        // existing one is not truncated.
        if (!fs::exists(root / "Res/Data.ini")) std::ofstream(root / "Res/Data.ini").close();
        ::setenv("ZELVORA_DIR", root.c_str(), 1);
        dati.SetDatabase(azienda.Params(0).database);
        zelvora::TTransazioneDati t(dati);
        // Customer 7 has RAGGB = 1, which makes the run group its notes in one invoice. The two
        // notes are worth 100 and 50 net, 122 and 61 with 22 % VAT, so together they show 150 and
        // 183. Their rows have ID_AAA = -1, the mark of free text, and FLAG = 0, a note not
        // invoiced yet.
        for (const char* s : {
                 // The template's DDT (1), invoiced as its "Fattura differita" (43, series 2, whose
                 // counter and suffix are the firm's), transport reason 1 and VAT 7 at 22 %.
                 "UPDATE NUMERAZIONE SET NUM = 15, CAR = '/D' WHERE ID_NUM = 2",
                 "INSERT INTO CCC (ID_CLI, RAG, URAG, CCON, ID_PAG, RAGGB) VALUES (7, 'Rossi', 'ROSSI', '3000000007', 0, 1)",
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, ID_CT, ID_IVA, FLAG, TOTIMPONIBILE, TOTALEFATTURA) VALUES (101, 0, 1, 7, 1, '2026-03-02', 1, 0, 0, 100, 122)",
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, ID_CT, ID_IVA, FLAG, TOTIMPONIBILE, TOTALEFATTURA) VALUES (102, 0, 1, 7, 2, '2026-03-09', 1, 0, 0, 50, 61)",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, ID_IVA, IMPONIBILE, IMPORTO) VALUES (1010, 101, -1, 'a', 1, 7, 100, 100)",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, ID_IVA, IMPONIBILE, IMPORTO) VALUES (1020, 102, -1, 'b', 1, 7, 50, 50)",
             })
            t.Tr().Execute(s);
        // Without this commit the rows would stay private to this transaction, and neither the
        // windows nor Intero would find them.
        t.Commit();
        a.Documento.Rec.Dati = &dati;
        // Notices are collected rather than shown. Many assertions print the last one, so a
        // refused save explains itself in the test output.
        a.Documento.Rec.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        a.Documento.Rec.Messaggio = a.Documento.Rec.Avviso;
        a.Documento.Attenzione = a.Documento.Rec.Avviso;
        // Questions put through this hook are answered yes and their text is kept in order. The
        // title is dropped here; a test that needs it installs its own hook and hands the
        // environment over again.
        a.Documento.Domanda = [this](const std::string&, const std::string& t) {
            domande.push_back(t);
            return true;
        };
        // The working date is pinned to 31 March 2026, after the notes of 2 and 9 March, so the
        // results do not depend on the day the tests run.
        a.Oggi = [] { return zel::EncodeDate(2026, 3, 31); };
        zelvora::ImpostaAmbienteDocumenti(a);
        zelvora::RegistraFinestreDocumenti();
        // The program's report host, its report folder holding the shipped templates these windows print.
        reportDir = (root / "Report").string() + "/";
        for (const char* t : {"42-Ricevute bancarie/Ricevute Bancarie.zrp", "12-Riepilogo scontrini/Riepilogo scontrini.zrp"}) {
            // The parent folder is made first because copy_file does not create it. With its
            // default options copy_file also throws if the template is already there, so the
            // company copy must not bring its own.
            fs::create_directories((fs::path(reportDir) / t).parent_path());
            fs::copy_file(fs::path(ZEL_DOCUMENTS_REPORT_DIR) / t, fs::path(reportDir) / t);
        }
        // The module's environment is filled before the report view is built, since the view
        // receives it in its constructor below.
        modulo.Amb = {&dati, nullptr, a.Documento.Rec.Avviso, a.Documento.Rec.Avviso};
        zelvora::TRepView::Porte porte;
        porte.Avviso = a.Documento.Rec.Avviso;
        // Printing is diverted: the PDF is turned into text by the external pdftotext tool, which
        // must be installed, and the text is appended to stampe. The -layout option keeps the
        // columns in place, so the tests can search for words and amounts.
        porte.Stampa = [this](const std::string& pdf, const std::string&, int) {
            stampe.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
        };
        // The report data is produced by a callback that reads reportDir when called, so the
        // fixture has to outlive the view. It does, because the view belongs to the member modulo.
        modulo.RepView = std::make_unique<zelvora::TRepView>(
            modulo.Amb, [this] { zelvora::TDatiReport d; d.ReportDir = reportDir; return d; }, porte);
        // The program's report host now points into this fixture, and TearDown has to clear that
        // pointer before the fixture is destroyed.
        zelvora::ImpostaModuloReport(&modulo);
    }
    // Undoes what outlives the fixture: the report host pointer, which would otherwise dangle into
    // the next test, and the environment variable.
    void TearDown() override {
        zelvora::ImpostaModuloReport(nullptr);
        ::unsetenv("ZELVORA_DIR");
    }
    // The window as the main window's "Vendite" command "Fatture differite" opens it.
    zelvora::TFFattureDifferite* Apri() {
        // The main window is created on first use and kept, so a test can open the same command
        // twice, as the trial run test does. The fixture does not delete it.
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->ApriFinestraNew("FFattureDifferite");
        // The command is opened by its name without the leading T, while the instance is looked up
        // by its class name with it. If the window did not open the result is null, which is why
        // callers assert on it before going on.
        return dynamic_cast<zelvora::TFFattureDifferite*>(zelvora::IstanzaFinestra("TFFattureDifferite"));
    }
    // Reads one whole number in a transaction of its own, so it sees what the windows have
    // committed and not what a run still holds open. No row and NULL both come back as -1, so
    // testing an id for being above 0 is enough to know that the record exists.
    std::int64_t Intero(const std::string& sql) {
        zel::db::Transaction tr(dati.Connessione());
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetInt64(0) : -1;
    }
    // The next n message boxes: their texts kept, each answered with its first button.
    void Messaggi(int n, std::vector<std::string>& testi) {
        // Handlers are used in the order they were queued, so the n boxes must be the next dialogs
        // to appear. The texts are appended without clearing the vector, and the vector must live
        // until the boxes have been shown.
        for (int i = 0; i < n; ++i)
            ScriptedModals().Expect([&testi](TForm& m) {
                // The cast is to a reference, so a dialog of another kind throws instead of being
                // answered by mistake.
                auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
                testi.push_back(d.Msg->Caption());
                d.Ok->Click();
            });
    }
    // The next message box: its caption and text kept, answered OK.
    void Messaggio(std::string& caption, std::string& testo) {
        // Both strings are captured by reference and filled when the box appears, which is after
        // this method has returned. The caller therefore declares them in the test body and reads
        // them after the click.
        ScriptedModals().Expect([&](TForm& m) {
            auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
            caption = d.Caption();
            testo = d.Msg->Caption();
            d.Ok->Click();
        });
    }

    // The run's editor, when it shows: `guarda` looks and works in it, then it is closed.
    void Editor(std::function<void(zelvora::TFFattureDifferiteD&)> guarda) {
        // The function is captured by copy because the parameter is gone by the time the editor
        // opens. The locals that the function itself refers to belong to the test, which is still
        // waiting in the click at that moment.
        ScriptedModals().Expect([guarda](TForm& m) {
            auto& e = dynamic_cast<zelvora::TFFattureDifferiteD&>(m);
            guarda(e);
            // An ASSERT that fails inside the function returns from that function alone, so the
            // editor is still closed here and the run can end. Closing while a document is being
            // edited asks whether to save it, which one test uses on purpose.
            e.Close();
        });
    }
    // The grid's row (as shown) whose "Articolo" reads `testo`; -1 when none.
    static int RigaGriglia(const TDBGrid& g, const std::string& testo) {
        // The column is found by its field name and the comparison is with the text shown. The
        // first match wins, so the tests give their rows distinct texts.
        int col = -1;
        for (int c = 0; c < g.ColumnCount(); ++c)
            if (g.Columns(c).FieldName == "MEMO") col = c;
        for (int r = 0; r < g.RowCount(); ++r)
            if (g.CellText(r, col) == testo) return r;
        return -1;
    }
    // Cells are addressed by field, which keeps the tests independent of the column order. The
    // result is -1 for an unknown field; the grid's style calls also use -1, for the indicator at
    // the left of a row.
    static int Colonna(const TDBGrid& g, const std::string& campo) {
        for (int c = 0; c < g.ColumnCount(); ++c)
            if (g.Columns(c).FieldName == campo) return c;
        return -1;
    }

    // Members are destroyed in reverse order, so the report module and the application go before
    // the connection, and the connection goes before the company copy that holds its database.
    zel::testing::CompanyCopy azienda{{0}};
    zelvora::TSQLConnection dati;
    TApplication app;
    zelvora::TFormMain* main = nullptr;
    // The environment is kept as a member so that a test or derived fixture can change single
    // hooks and pass it to ImpostaAmbienteDocumenti again.
    zelvora::TAmbienteDocumenti a;
    std::vector<std::string> avvisi, domande;
    std::string reportDir;
    zelvora::TModuloReport modulo;
    std::vector<std::string> stampe;
};

// The whole definitive path: two notes ticked and grouped in one invoice, its rows changed, added
// and refused deletion in the editor, then the saved records compared with what was typed. Values
// seen in the editor are copied into locals and checked afterwards, because the editor is closed
// before the click on Ok returns.
TEST_F(FattureDifferiteFinestra, ADefinitiveRunOpensItsInvoiceInTheEditorWhereItIsChangedAndSaved) {
    {
        zelvora::TTransazioneDati t(dati);  // a customer the save does not ask a VAT number of
        t.Tr().Execute("UPDATE CCC SET PIVA = '01234567897' WHERE ID_CLI = 7");
        t.Commit();
    }
    // The program's document printing, with a second template in the type's folder.
    a.Stampa = zelvora::StampaDocumentoReport(a.Documento.Rec, [this] { return modulo.RepView.get(); });
    std::vector<std::string> titoli;
    // This replaces the fixture's hook to keep the titles as well as the texts, still answering
    // yes. The environment is handed over again below so that the windows use it.
    a.Documento.Domanda = [this, &titoli](const std::string& titolo, const std::string& t) {
        titoli.push_back(titolo);
        domande.push_back(t);
        return true;
    };
    zelvora::ImpostaAmbienteDocumenti(a);
    const std::filesystem::path cartella = std::filesystem::path(reportDir) / "10-Fatture differite";
    std::filesystem::create_directories(cartella);
    // The template is an empty file: the test needs its name in the list of reports and does not
    // print the invoice.
    std::ofstream(cartella / "Altra.zrp").close();
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->cxTR->Items().Count(), 3);  // Rossi and its two notes
    EXPECT_EQ(f->cxTR->Items()[0], "Rossi");
    f->cxGestioneCantieri->Click();  // by work site: the customer, its one site, the notes
    ASSERT_EQ(f->cxTR->Items().Count(), 4);
    EXPECT_EQ(f->cxTR->Items()[1], "      (sede)");
    f->cxGestioneCantieri->Click();
    ASSERT_EQ(f->cxTR->Items().Count(), 3);
    // Ticking the customer's line ticks its notes too, as the two checks that follow show.
    f->cxTR->UserToggle(0);
    EXPECT_TRUE(f->cxTR->Checked(1));
    EXPECT_TRUE(f->cxTR->Checked(2));
    // The sum of the ticked notes: 100 + 50 net and 122 + 61 with VAT.
    EXPECT_EQ(f->lblTotali->Caption(), "Imponibile 150,00   Totale 183,00");
    f->rgFattura->SetItemIndex(1);  // "Definitiva"
    std::string contatore, rb, ddt, totale, iva, report;
    int righe = 0;
    bool verde = false, cassetto = false;
    Editor([&](zelvora::TFFattureDifferiteD& e) {
        contatore = e.labContatore->Caption();
        rb = e.labRB->Caption();
        // The name is taken only if exactly one template is listed; with any other count the
        // string stays empty and the later comparison with "Altra.zrp" fails.
        report = e.cxReport->Items().Count() == 1 ? e.cxReport->Items()[0] : "";
        // Choosing a template in the editor also stores it on the document name 43, which is
        // checked in NOMEDOC after the run.
        e.cxReport->UserSelect(0);
        righe = e.DEFAULT->RowCount();
        const int a = RigaGriglia(*e.DEFAULT, "a");
        ASSERT_GE(a, 0);
        ddt = e.DEFAULT->CellText(a, Colonna(*e.DEFAULT, "NUMDDT"));
        verde = e.DEFAULT->CellStyle(a, -1).Color == clGreen;
        // The workstation's colours (its defaults here): browse, then edit, then browse again.
        constexpr TColor modifica = 14155007, naviga = 13619151, rigaModifica = 65280;
        const int m = Colonna(*e.DEFAULT, "MEMO");
        // The current row is painted in a focus colour of its own, so the plain browse and edit
        // colours are read from the other row.
        const int altra = a == 0 ? 1 : 0;
        EXPECT_EQ(e.NUMDOC->Color(), naviga);
        EXPECT_EQ(e.DEFAULT->CellStyle(altra, m).Color, naviga);
        e.NAV1->Edit->Click();
        ASSERT_EQ(e.Documento().Stato(), zelvora::TStatoDoc::stEdit) << (avvisi.empty() ? "" : avvisi.back());
        EXPECT_EQ(e.NUMDOC->Color(), modifica);
        EXPECT_EQ(e.BANCA->Color(), modifica);
        // Makes row a the current one, so that in the next checks altra is a row without the focus
        // and a is the row with it.
        e.DEFAULT->SetRow(a);
        EXPECT_EQ(e.DEFAULT->CellStyle(altra, m).Color, modifica);
        EXPECT_EQ(e.DEFAULT->CellStyle(a, m).Color, rigaModifica) << "the current row in the focused colour";
        EXPECT_EQ(e.DEFAULT->CellStyle(a, -1).Color, clGreen) << "the free-text row's indicator stays green";
        e.DATDOC->SetFocus();
        EXPECT_EQ(e.DATDOC->Color(), rigaModifica) << "a focused editor in the edit focus colour";
        // The amounts follow the cells as they are typed: 3 at 20 makes 60, and with the other
        // note's 50 the net total becomes 110. The caption is read here, before the row of 5 is
        // added.
        ASSERT_TRUE(e.DEFAULT->UserEditCell(a, Colonna(*e.DEFAULT, "PREZZO"), "20"));
        ASSERT_TRUE(e.DEFAULT->UserEditCell(a, Colonna(*e.DEFAULT, "QUANTITA"), "3"));
        totale = e.TOTIMPONIBILE->Caption();
        // F5 on the other free-text row: asked, it waits for an item; again, free text.
        const int b = RigaGriglia(*e.DEFAULT, "b");
        ASSERT_GE(b, 0);
        e.DEFAULT->SetRow(b);
        e.DEFAULT->SetFocus();
        // The first F5 asks whether to drop the free text and turns the row into one that waits
        // for an item. The second turns it back and asks nothing: two questions are recorded in
        // the whole test, and the other one is about a deletion.
        e.PressKey(VK_F5);
        e.PressKey(VK_F5);
        // Insert: a row of the invoice alone, typed in the grid.
        e.PressKey(VK_INSERT);
        // The inserted row becomes the current one, so its number is taken from the grid rather
        // than assumed to be the last.
        const int nuova = e.DEFAULT->Row();
        ASSERT_EQ(e.DEFAULT->RowCount(), 3);
        ASSERT_TRUE(e.DEFAULT->UserEditCell(nuova, Colonna(*e.DEFAULT, "MEMO"), "trasporto"));
        // The VAT cell accepts the code as a number, 7, and then displays the description of that
        // code.
        ASSERT_TRUE(e.DEFAULT->UserEditCell(nuova, Colonna(*e.DEFAULT, "IVA"), "7"));
        iva = e.DEFAULT->CellText(nuova, Colonna(*e.DEFAULT, "IVA"));
        ASSERT_TRUE(e.DEFAULT->UserEditCell(nuova, Colonna(*e.DEFAULT, "QUANTITA"), "1"));
        ASSERT_TRUE(e.DEFAULT->UserEditCell(nuova, Colonna(*e.DEFAULT, "PREZZO"), "5"));
        // Ctrl+Del: a note's row is refused without a question; a row of the invoice
        // alone goes once the question is answered.
        e.DEFAULT->SetRow(RigaGriglia(*e.DEFAULT, "a"));
        // Row a belongs to note 1, so the deletion is refused with a notice and the count stays at
        // 3.
        e.PressKey(VK_DELETE, ssCtrl);
        ASSERT_EQ(e.DEFAULT->RowCount(), 3);
        ASSERT_FALSE(avvisi.empty());
        EXPECT_EQ(avvisi.back(), "Impossibile cancellare riga che proviene da un DDT");
        // A second row typed on the invoice alone shows the opposite case: the count goes from 3
        // to 4, and back to 3 once the question has been answered yes.
        e.PressKey(VK_INSERT);
        ASSERT_TRUE(e.DEFAULT->UserEditCell(e.DEFAULT->Row(), Colonna(*e.DEFAULT, "MEMO"), "di troppo"));
        ASSERT_EQ(e.DEFAULT->RowCount(), 4);
        e.PressKey(VK_DELETE, ssCtrl);
        EXPECT_EQ(e.DEFAULT->RowCount(), 3);
        EXPECT_EQ(RigaGriglia(*e.DEFAULT, "di troppo"), -1);
        e.NAV1->Salva->Click();
        EXPECT_EQ(e.Documento().Stato(), zelvora::TStatoDoc::stBrowse) << (avvisi.empty() ? "" : avvisi.back());
        EXPECT_EQ(e.NUMDOC->Color(), naviga);
        // Back in browse, the check again picks a row other than the current one, since saving may
        // leave any row selected.
        EXPECT_EQ(e.DEFAULT->CellStyle(e.DEFAULT->Row() == 0 ? 1 : 0, m).Color, naviga);
        EXPECT_EQ(e.DEFAULT->CellStyle(e.DEFAULT->Row(), m).Color, TColor(16711680)) << "the browse focus colour";
        e.NAV1->cassetto->Click();
        cassetto = zelvora::IstanzaFinestra("TFCassettoDocAcc") != nullptr;
    });
    // The run happens inside this click: the editor opens as a modal, the queued handler works in
    // it and closes it, and only then does the call return.
    f->Ok->Click();
    app.ProcessMessages();
    // No handler left means the editor really appeared. Otherwise the checks below would be
    // reading the initial values of the locals.
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(contatore, "Fattura 1 di 1");
    EXPECT_EQ(rb, "Ragg.Bolle Sì");
    EXPECT_EQ(righe, 2);
    EXPECT_EQ(ddt, "DDT N° 1 del 02/03/2026");
    EXPECT_TRUE(verde) << "a free-text row's indicator is green";
    EXPECT_EQ(totale, "110,00");  // 3 at 20.00 and the other note's 50.00
    ASSERT_EQ(domande.size(), 2u);
    EXPECT_EQ(domande[0], "in questa riga è presente una riga libera\r\nvuoi cancellarla ed inserire un articolo");
    EXPECT_EQ(titoli[1], "Attenzione");
    EXPECT_EQ(domande[1], "Cancellare la riga selezionata?");
    EXPECT_TRUE(cassetto) << "the drawer is the sales preferences";
    EXPECT_EQ(iva, "Iva 22%") << "a VAT code typed as its number shows as its description";
    EXPECT_EQ(report, "Altra.zrp");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM NOMEDOC WHERE ID_NOMEDOC = 43 AND REPORT = 'Altra.zrp'"), 1)
        << "the template chosen is the name's";
    const std::int64_t fattura = Intero("SELECT ID_DOC FROM DOCMAST WHERE ID_TIPODOC = 10");
    ASSERT_GT(fattura, 0) << (avvisi.empty() ? "" : avvisi.back());
    // Each invoiced note carries the id of its invoice in FLAG, so both notes must point at the
    // one just made.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE FLAG = " + std::to_string(fattura)), 2);
    // The counter holds the next number to give: the invoice took 15 and left 16.
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 16);
    // The save kept each row in its note and wrote what the grid changed.
    EXPECT_EQ(Intero("SELECT ID_DOC FROM DOCDET WHERE ID_DOCDET = 1010"), 101);
    EXPECT_EQ(Intero("SELECT CAST(QUANTITA AS INTEGER) FROM DOCDET WHERE ID_DOCDET = 1010"), 3);
    // Row 1020 went through F5 twice, so it must be saved as free text, exactly as it started.
    EXPECT_EQ(Intero("SELECT ID_AAA FROM DOCDET WHERE ID_DOCDET = 1020"), -1);
    // A row that comes from a note has its ID_DOC; one typed on the invoice has none and is tied
    // to it by ID_FATT alone.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_FATT = " + std::to_string(fattura) +
                     " AND ID_DOC IS NULL AND MEMO = 'trasporto' AND PREZZO = 5"), 1) << "the added row is the invoice's alone";
    // The stored total includes the added row: 3 at 20, plus 50, plus 5, makes 115.
    EXPECT_EQ(Intero("SELECT CAST(TOTIMPONIBILE AS INTEGER) FROM DOCMAST WHERE ID_DOC = " + std::to_string(fattura)), 115);
    EXPECT_EQ(zelvora::IstanzaFinestra("TFFattureDifferite"), nullptr) << "the run ends with its editor";
}

// The option of the run is left as it opens, which is the trial. With RAGGB = 0 the three notes
// give three invoices, and everything the run does, corrections and deletion included, has to
// disappear when its editor is closed.
TEST_F(FattureDifferiteFinestra, ATrialRunShowsItsThreeInvoicesOneByOneAndLeavesNothing) {
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("UPDATE CCC SET RAGGB = 0, PIVA = '01234567897' WHERE ID_CLI = 7");
        // A note of a charge alone: its invoice has no rows.
        t.Tr().Execute("INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, ID_CT, ID_IVA, FLAG, SP1) "
                       "VALUES (103, 0, 1, 7, 3, '2026-03-10', 1, 0, 0, 5)");
        t.Commit();
    }
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->cxTR->UserToggle(0);  // a customer that does not group: one invoice per note
    // The template may already hold journal entries, so they are counted before the run and
    // compared afterwards instead of being expected to be zero.
    const std::int64_t pn = Intero("SELECT COUNT(*) FROM PN");
    std::vector<std::string> contatori;
    std::string rb, quantita, totale;
    // The flags start at the value that fails the test, so a step that is never reached cannot
    // pass for a success.
    bool nuovaOCancella = true, salvata = false, vuota = false;
    std::string vuotaChiesta;
    std::int64_t durante = 0;
    Editor([&](zelvora::TFFattureDifferiteD& e) {
        contatori.push_back(e.labContatore->Caption());
        e.NAV1->seguente->Click();
        contatori.push_back(e.labContatore->Caption());
        e.NAV1->ultimo->Click();
        contatori.push_back(e.labContatore->Caption());
        e.NAV1->seguente->Click();  // past the last: stays
        contatori.push_back(e.labContatore->Caption());
        e.NAV1->Primo->Click();
        // The text of the first row is added to the counter to show that the invoice itself
        // changed and not just its label: the first invoice holds row "a".
        contatori.push_back(e.labContatore->Caption() + " " + e.DEFAULT->CellText(0, Colonna(*e.DEFAULT, "MEMO")));
        rb = e.labRB->Caption();
        nuovaOCancella = e.NAV1->new_->Enabled() || e.NAV1->cancella->Enabled();
        // A trial invoice is corrected and saved inside its run.
        e.NAV1->Edit->Click();
        ASSERT_EQ(e.Documento().Stato(), zelvora::TStatoDoc::stEdit) << (avvisi.empty() ? "" : avvisi.back());
        // The buttons are checked again while editing. The flag gathers both readings, so it stays
        // false only if new and delete were disabled in both states.
        nuovaOCancella = nuovaOCancella || e.NAV1->new_->Enabled() || e.NAV1->cancella->Enabled();
        ASSERT_TRUE(e.DEFAULT->UserEditCell(0, Colonna(*e.DEFAULT, "PREZZO"), "20"));
        ASSERT_TRUE(e.DEFAULT->UserEditCell(0, Colonna(*e.DEFAULT, "QUANTITA"), "3"));
        e.NAV1->Salva->Click();
        salvata = e.Documento().Stato() == zelvora::TStatoDoc::stBrowse;
        e.NAV1->seguente->Click();
        e.NAV1->Primo->Click();  // read again from the run
        quantita = e.DEFAULT->CellText(0, Colonna(*e.DEFAULT, "QUANTITA"));
        totale = e.TOTIMPONIBILE->Caption();
        // Two outside readings are packed in one number: invoices seen, plus 100 times the
        // quantity of row 1010. Nothing visible gives 0 + 1 * 100 = 100; three visible invoices
        // would give 103, and a visible correction to 3 would give 300.
        durante = Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 10") +
                  Intero("SELECT CAST(QUANTITA AS INTEGER) FROM DOCDET WHERE ID_DOCDET = 1010") * 100;
        // The invoice without rows, saved, is deleted on asking, inside the run too.
        e.NAV1->ultimo->Click();
        e.NAV1->Edit->Click();
        // The number of questions is noted before saving, so the one asked by this save can be
        // picked out by its index.
        const std::size_t chieste = domande.size();
        // The third invoice comes from the note with a charge and no rows. The save asks whether
        // to delete it instead, the hook answers yes, and the editor returns to browse with two
        // invoices left.
        e.NAV1->Salva->Click();
        vuota = e.Documento().Stato() == zelvora::TStatoDoc::stBrowse;
        if (domande.size() > chieste) vuotaChiesta = domande[chieste];
        // If the save did not go through, the change is abandoned here so that closing the editor
        // does not bring up the question about saving.
        if (!vuota) e.Documento().Annulla();
        contatori.push_back(e.labContatore->Caption() + " " + e.DEFAULT->CellText(0, Colonna(*e.DEFAULT, "MEMO")));
        e.NAV1->ultimo->Click();
        contatori.push_back(e.labContatore->Caption());
    });
    f->Ok->Click();
    app.ProcessMessages();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    // The counters in order: first, second, last, one step past the last, back to the first with
    // its row; then, after the empty invoice has been deleted, the second of two with row "b", and
    // the same again from the last button.
    EXPECT_EQ(contatori, (std::vector<std::string>{"Fattura 1 di 3", "Fattura 2 di 3", "Fattura 3 di 3", "Fattura 3 di 3",
                                                   "Fattura 1 di 3 a", "Fattura 2 di 2 b", "Fattura 2 di 2"}));
    EXPECT_EQ(rb, "Ragg.Bolle No");
    EXPECT_FALSE(nuovaOCancella) << "a trial's invoices are neither made nor deleted one by one";
    EXPECT_TRUE(salvata) << (avvisi.empty() ? "" : avvisi.back());
    // The quantity is compared by its first character after trimming, so the decimals or padding
    // of the grid do not matter.
    EXPECT_EQ(zel::Trim(quantita).substr(0, 1), "3");
    // The correction of 3 at 20 is read back from the run after moving away and returning, which
    // shows that it was saved there and not just kept on screen.
    EXPECT_EQ(totale, "60,00");
    EXPECT_EQ(durante, 100) << "outside its run a trial is never seen, nor its correction";
    EXPECT_TRUE(vuota) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(vuotaChiesta, "Non è possibile salvare un documento senza dettaglio! Cancellare il documento?");
    // Closed, the trial is gone: no invoice, no note flagged, the series as it was.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 10"), 0);
    // FLAG would hold an invoice id in a note that was still tied to the trial; all notes have to
    // be back at 0.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE FLAG <> 0"), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_FATT IS NOT NULL"), 0);
    EXPECT_EQ(Intero("SELECT CAST(QUANTITA AS INTEGER) FROM DOCDET WHERE ID_DOCDET = 1010"), 1) << "the correction went too";
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN"), pn) << "a trial is never posted";
    // The trial invoices used no number of the series, which still stands at 15.
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 15);
    EXPECT_EQ(zelvora::IstanzaFinestra("TFFattureDifferite"), nullptr);

    // A second window opened from the same main window, this time with nothing ticked: the run
    // answers with a message and the window closes.
    f = Apri();
    ASSERT_NE(f, nullptr);
    std::string caption, testo;
    Messaggio(caption, testo);
    f->Ok->Click();
    app.ProcessMessages();
    EXPECT_EQ(testo, "Non sono state selezionate fatture !");
    EXPECT_EQ(zelvora::IstanzaFinestra("TFFattureDifferite"), nullptr);
}

// With the shared searches the program builds after connecting, a row F5 emptied
// takes an item typed by its code in "Articolo", and keeps its place in its note.
class FattureDifferiteRicerche : public FattureDifferiteFinestra {
protected:
    // The base fixture runs first, because the rows below need its connection and customer 7. The
    // item has VAT code 7, so a row that takes it shows 22 %.
    void SetUp() override {
        FattureDifferiteFinestra::SetUp();
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_IVA, D) VALUES (501, 501, 'VITE0001', 'Vite', 7, 0)");
        t.Tr().Execute("UPDATE CCC SET PIVA = '01234567897' WHERE ID_CLI = 7");
        t.Commit();
        // The application gets the virtual clock before the searches are built on it.
        app.SetTimerService(tempo);
        // The searches' program folder of their own: the fixture's "Res" holds links.
        const std::filesystem::path dir = azienda.DataRoot() / "ricerche";
        std::filesystem::create_directories(dir);
        ricerche = std::make_unique<zelvora::test::TRicercheDiProva>(dati, app, dir.string() + "/");
        if (!std::filesystem::exists(dir / "Res/Data.ini")) std::ofstream(dir / "Res/Data.ini").close();
    }
    // The searches were built on the connection and the application, so they are released first,
    // while the rest of the fixture is still standing.
    void TearDown() override {
        ricerche.reset();
        FattureDifferiteFinestra::TearDown();
    }
    // The clock is shared with the application, and the fixture's own pointer keeps it alive for
    // the length of the test.
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    std::unique_ptr<zelvora::test::TRicercheDiProva> ricerche;
};

// Follows one row from free text to item: F5 empties it, the code typed in its cell fills it with
// the item's description and VAT, and the save writes the item's id without moving the row to
// another document.
TEST_F(FattureDifferiteRicerche, ARowEmptiedByF5TakesAnItemTypedByItsCode) {
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->cxTR->UserToggle(0);
    f->rgFattura->SetItemIndex(1);
    std::string articolo, iva;
    Editor([&](zelvora::TFFattureDifferiteD& e) {
        ASSERT_NE(e.cxPopAAA, nullptr);
        e.NAV1->Edit->Click();
        const int a = RigaGriglia(*e.DEFAULT, "a");
        ASSERT_GE(a, 0);
        e.DEFAULT->SetRow(a);
        e.DEFAULT->SetFocus();
        e.PressKey(VK_F5);  // asked, answered OK: the row waits for its item
        const int memo = Colonna(*e.DEFAULT, "MEMO");
        // A click on the cell opens its in-place editor. The row is read from the grid again
        // instead of reusing the number found before F5.
        e.DEFAULT->UserCellClick(e.DEFAULT->Row(), memo);
        ASSERT_NE(e.DEFAULT->InplaceEditor(), nullptr) << "an item row's Articolo is the item search";
        e.TypeText("VITE0001");  // the company's code length: the item, not the search
        // Enter confirms the typed code. The cell then shows the item's description "Vite", and
        // the VAT column shows the one taken from the item.
        e.PressKey(VK_RETURN);
        articolo = e.DEFAULT->CellText(e.DEFAULT->Row(), memo);
        iva = e.DEFAULT->CellText(e.DEFAULT->Row(), Colonna(*e.DEFAULT, "IVA"));
        e.NAV1->Salva->Click();
        EXPECT_EQ(e.Documento().Stato(), zelvora::TStatoDoc::stBrowse) << (avvisi.empty() ? "" : avvisi.back());
    });
    f->Ok->Click();
    app.ProcessMessages();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_EQ(articolo, "Vite");
    EXPECT_EQ(iva, "Iva 22%");
    EXPECT_EQ(Intero("SELECT ID_AAA FROM DOCDET WHERE ID_DOCDET = 1010"), 501);
    EXPECT_EQ(Intero("SELECT ID_DOC FROM DOCDET WHERE ID_DOCDET = 1010"), 101) << "the row stays in its note";
}

// Two saves are tested in one editor: the first by the navigator, with payment, currency, price
// list, bank and charge; the second by closing the editor with the VAT treatment just changed. The
// last two checks on the database can be met only by the second save.
TEST_F(FattureDifferiteRicerche, TheHeadsListsBankAndExpenseVatAreChosenAndClosingWhileEditingAsksToSave) {
    {
        zelvora::TTransazioneDati t(dati);
        // The same id, 9101, is used in four tables. Each is checked later in its own column of
        // the invoice, so a choice that was not stored still shows up.
        for (const char* s : {
                 // The firm's own term, bank, currency and price list, and the template's 10 %.
                 "INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE) VALUES (9101, 'Bonifico 60 gg', 1)",
                 "INSERT INTO BAN (ID_BAN, AGE, ABI, CAB, D) VALUES (9101, 'Banca Differita', '03069', '32960', 0)",
                 "INSERT INTO VALUTE (ID_VAL, DIVISA, CAMBIO) VALUES (9101, 'Dollaro', 1)",
                 "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO) VALUES (9101, 'Listino differite')",
                 "UPDATE DOCDET SET ID_AAA = 501, MEMO = 'Vite' WHERE ID_DOCDET = 1010",  // an item row, at 22 %
             })
            t.Tr().Execute(s);
        t.Commit();
    }
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->cxTR->UserToggle(0);
    f->rgFattura->SetItemIndex(1);
    // Typing a name is not enough: the field takes its value when it is left, so the exit is
    // called after the text is set.
    const auto scegli = [](TLookupEdit* e, const std::string& nome) {
        e->UserSetText(nome);
        e->DoExit();
    };
    bool spentiInVisione = false;
    std::string banca, ivaRiga, ivaSpesa, pagamento;
    Editor([&](zelvora::TFFattureDifferiteD& e) {
        // Read before Modifica is pressed, when the three fields must all be disabled.
        spentiInVisione = !e.PAGAMENTO->Enabled() && !e.BANCA->Enabled() && !e.SP1_IVA->Enabled();
        e.NAV1->Edit->Click();
        ASSERT_EQ(e.Documento().Stato(), zelvora::TStatoDoc::stEdit) << (avvisi.empty() ? "" : avvisi.back());
        scegli(e.PAGAMENTO, "Bonifico 60 gg");
        scegli(e.VALUTA, "Dollaro");
        scegli(e.LISTINO, "Listino differite");
        // The bank is entered by its number and not by name. On leaving the field, the label
        // beside it shows the branch with its ABI and CAB codes.
        e.BANCA->UserSetText("9101");
        e.BANCA->DoExit();
        banca = e.BANCA_DES->Caption();
        e.SP1->SetText("10");
        scegli(e.SP1_IVA, "Iva 10%");
        e.NAV1->Salva->Click();
        ASSERT_EQ(e.Documento().Stato(), zelvora::TStatoDoc::stBrowse) << (avvisi.empty() ? "" : avvisi.back());
        // These texts are read after the save, so they show what the editor displays for the
        // stored invoice.
        pagamento = e.PAGAMENTO->Text();
        ivaSpesa = e.SP1_IVA->Text();
        // The VAT treatment moves the item row's code; closing unsaved asks, and "OK" saves.
        e.NAV1->Edit->Click();
        // Row 1010 was made an item row above, at 22 %. Choosing the 10 % treatment in the head
        // moves its code from 7 to 8. Nothing saves it here: the function ends and the editor is
        // closed while still editing.
        scegli(e.TIPOIVA, "Iva 10%");
        const int vite = RigaGriglia(*e.DEFAULT, "Vite");
        ASSERT_GE(vite, 0);
        ivaRiga = e.DEFAULT->CellText(vite, Colonna(*e.DEFAULT, "IVA"));
    });
    f->Ok->Click();
    app.ProcessMessages();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_TRUE(spentiInVisione) << "the head's lists wait for Modifica";
    EXPECT_EQ(banca, "Banca Differita  ABI 03069  CAB 32960");
    EXPECT_EQ(pagamento, "Bonifico 60 gg");
    EXPECT_EQ(ivaSpesa, "Iva 10%") << "the saved invoice shows its expense's VAT";
    EXPECT_EQ(ivaRiga, "Iva 10%");
    ASSERT_FALSE(domande.empty());
    // The last question recorded is the one raised by closing; the hook answered yes, so the
    // change of VAT was saved.
    EXPECT_EQ(domande.back(), "Si è in modifica di un documento di vendita salvare le modifiche?");
    const std::string fattura = std::to_string(Intero("SELECT ID_DOC FROM DOCMAST WHERE ID_TIPODOC = 10"));
    EXPECT_EQ(Intero("SELECT ID_PAG FROM DOCMAST WHERE ID_DOC = " + fattura), 9101);
    EXPECT_EQ(Intero("SELECT ID_BAN FROM DOCMAST WHERE ID_DOC = " + fattura), 9101);
    EXPECT_EQ(Intero("SELECT ID_VAL FROM DOCMAST WHERE ID_DOC = " + fattura), 9101);
    EXPECT_EQ(Intero("SELECT ID_LISTINO FROM DOCMAST WHERE ID_DOC = " + fattura), 9101);
    EXPECT_EQ(Intero("SELECT CAST(SP1 AS INTEGER) FROM DOCMAST WHERE ID_DOC = " + fattura), 10);
    EXPECT_EQ(Intero("SELECT ID_IVA FROM DOCMAST WHERE ID_DOC = " + fattura), 8) << "saved when closing";
    EXPECT_EQ(Intero("SELECT ID_IVA FROM DOCDET WHERE ID_DOCDET = 1010"), 8);
}

// The navigator's "Nuovo" makes an invoice of the run's name for a customer chosen in
// the head, with a row of its own; "Cancella" deletes the run's invoice: its notes are
// invoiceable again with their rows, and the row typed on it alone goes with it.
TEST_F(FattureDifferiteRicerche, TheNavigatorMakesANewInvoiceAndDeletesOneGivingItsNotesBack) {
    {
        zelvora::TTransazioneDati t(dati);
        // Customer 8 has no notes of its own, so the run still makes one invoice, for customer 7,
        // and the new invoice is the only one that can belong to Bianchi.
        t.Tr().Execute("INSERT INTO CCC (ID_CLI, RAG, URAG, CCON, ID_PAG, RAGGB, PIVA) VALUES (8, 'Bianchi', 'BIANCHI', "
                       "'3000000008', 0, 0, '01234567897')");
        t.Commit();
    }
    auto* f = Apri();
    ASSERT_NE(f, nullptr);
    f->cxTR->UserToggle(0);
    f->rgFattura->SetItemIndex(1);
    // A row of the invoice alone, typed in the grid.
    const auto riga = [](zelvora::TFFattureDifferiteD& e, const std::string& testo, const std::string& q,
                         const std::string& prezzo) {
        // The grid takes the focus first because the Insert key goes to the control that has it.
        // An ASSERT failing in this helper leaves the helper alone; the caller carries on with its
        // own checks.
        e.DEFAULT->SetFocus();
        e.PressKey(VK_INSERT);
        const int r = e.DEFAULT->Row();
        ASSERT_TRUE(e.DEFAULT->UserEditCell(r, Colonna(*e.DEFAULT, "MEMO"), testo));
        ASSERT_TRUE(e.DEFAULT->UserEditCell(r, Colonna(*e.DEFAULT, "IVA"), "7"));
        ASSERT_TRUE(e.DEFAULT->UserEditCell(r, Colonna(*e.DEFAULT, "QUANTITA"), q));
        ASSERT_TRUE(e.DEFAULT->UserEditCell(r, Colonna(*e.DEFAULT, "PREZZO"), prezzo));
    };
    int prima = 0, restante = 0, righeNuova = -1;
    bool clienteInVisione = true, clienteNuova = false;
    std::vector<std::string> contatori;
    std::string cliente, numero;
    Editor([&](zelvora::TFFattureDifferiteD& e) {
        // The id of the run's invoice is kept to make sure later that this is the one deleted,
        // since the counter alone would not tell the two apart.
        prima = e.Documento().Testa().ID_DOC();
        clienteInVisione = e.CLIENTE->Enabled();
        e.NAV1->Edit->Click();
        // This row exists on the invoice alone and is saved, so that the deletion has something to
        // remove besides the notes it must give back.
        riga(e, "trasporto", "1", "5");
        e.NAV1->Salva->Click();
        ASSERT_EQ(e.Documento().Stato(), zelvora::TStatoDoc::stBrowse) << (avvisi.empty() ? "" : avvisi.back());
        e.NAV1->new_->Click();
        ASSERT_EQ(e.Documento().Stato(), zelvora::TStatoDoc::stInsert) << (avvisi.empty() ? "" : avvisi.back());
        // The new invoice is counted even before it is saved, so the label already reads 2 of 2
        // and does not change with the save.
        contatori.push_back(e.labContatore->Caption());
        clienteNuova = e.CLIENTE->Enabled();
        righeNuova = e.DEFAULT->RowCount();
        numero = e.NUMDOC->Text();
        // The customer is typed by id and accepted when the field is left; its name then appears
        // in the label.
        e.CLIENTE->UserSetText("8");
        e.CLIENTE->DoExit();
        cliente = e.RAGIONE->Caption();
        riga(e, "consulenza", "2", "30");
        e.NAV1->Salva->Click();
        ASSERT_EQ(e.Documento().Stato(), zelvora::TStatoDoc::stBrowse) << (avvisi.empty() ? "" : avvisi.back());
        contatori.push_back(e.labContatore->Caption());
        e.NAV1->Primo->Click();
        // Stops here if the navigator is not back on the run's invoice, because the next click
        // deletes whatever document is shown.
        ASSERT_EQ(e.Documento().Testa().ID_DOC(), prima);
        e.NAV1->cancella->Click();
        contatori.push_back(e.labContatore->Caption());
        // After the deletion the editor shows the invoice that is left, and its id is used for the
        // checks on the database.
        restante = e.Documento().Testa().ID_DOC();
    });
    f->Ok->Click();
    app.ProcessMessages();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_FALSE(clienteInVisione);
    EXPECT_TRUE(clienteNuova) << "a new invoice chooses its customer";
    EXPECT_EQ(righeNuova, 0);
    EXPECT_EQ(numero, "16") << "the series' next number, after the run's invoice";
    EXPECT_EQ(cliente, "Bianchi");
    EXPECT_EQ(contatori, (std::vector<std::string>{"Fattura 2 di 2", "Fattura 2 di 2", "Fattura 1 di 1"}));
    ASSERT_FALSE(domande.empty());
    // rfind with position 0 tests whether the text starts with this phrase. Number 15 identifies
    // the run's invoice; the rest of the question is not compared.
    EXPECT_EQ(domande.back().rfind("Cancellare il documento: n° 15", 0), 0u) << domande.back();
    // The deleted invoice: gone with its entry and its own row; its notes free, their rows theirs.
    const std::string p = std::to_string(prima), r = std::to_string(restante);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_DOC = " + p), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN WHERE ID_DOC = " + p), 0);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_DOC IN (101, 102) AND FLAG = 0"), 2);
    // Both rows must have lost their tie to the invoice and kept their note, which is what makes
    // the notes ready to be invoiced again.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_DOCDET IN (1010, 1020) AND ID_FATT IS NULL AND ID_DOC IN (101, 102)"), 2);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE MEMO = 'trasporto'"), 0);
    // The new invoice: its customer, its number, its row (no note's) in its totals, posted.
    ASSERT_GT(restante, 0);
    EXPECT_NE(restante, prima);
    // The id comes back only if the record is also definitive and numbered 16. If any condition
    // fails, Intero gives -1 and not 8.
    EXPECT_EQ(Intero("SELECT ID_CLI FROM DOCMAST WHERE ID_TIPODOC = 10 AND COALESCE(PROVA, 0) = 0 AND NUMDOC = 16 AND ID_DOC = " + r), 8);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCDET WHERE ID_FATT = " + r + " AND ID_DOC IS NULL AND MEMO = 'consulenza'"), 1);
    // The only row is 2 at 30, so the net total is 60.
    EXPECT_EQ(Intero("SELECT CAST(TOTIMPONIBILE AS INTEGER) FROM DOCMAST WHERE ID_DOC = " + r), 60);
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM PN WHERE ID_DOC = " + r), 1);
    // Numbers 15 and 16 were given out and the next is 17: deleting number 15 does not move the
    // counter back.
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 17);
}

// "Gestione effetti" from the main window's command: bills ticked, the CBI file
// saved where the user says, the bills marked presented to the chosen bank.
class GestioneEffettiFinestra : public FattureDifferiteFinestra {
protected:
    // Adds two banks, two customers and three bills. Bills 1 and 2 are both Verdi's with the same
    // due date, so they can be joined in one receipt of 1.05 + 2 = 3.05. Bianchi has no tax code,
    // which is the error case. ID_BAN = 0 marks a bill not presented yet.
    void SetUp() override {
        FattureDifferiteFinestra::SetUp();
        zelvora::TTransazioneDati t(dati);
        for (const char* s : {
                 "INSERT INTO BAN (ID_BAN, AGE, ABI, CAB, CCORR, D) VALUES (1, 'Banca Uno', '3069', '9400', '1000/1', 0)",
                 "INSERT INTO BAN (ID_BAN, AGE, ABI, CAB, CCORR, D) VALUES (2, 'Banca del cliente', '5034', '11701', '', 0)",
                 "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_BAN, CFIS, CAP) VALUES (17, 'Verdi', '3000000017', 2, 'VRDMRA80A01H501U', '10121')",
                 "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_BAN, CAP) VALUES (18, 'Bianchi', '3000000018', 2, '10121')",
                 "INSERT INTO SCADFA (ID_SCADFA, ANNO, SCAD, CF, IMPOR, ID_BAN, ID_CHI, ID_PAG, NDOC) VALUES (1, 0, '2025-01-31', 0, 1.05, 0, 17, 3, '12')",
                 "INSERT INTO SCADFA (ID_SCADFA, ANNO, SCAD, CF, IMPOR, ID_BAN, ID_CHI, ID_PAG, NDOC) VALUES (2, 0, '2025-01-31', 0, 2, 0, 17, 3, '13')",
                 "INSERT INTO SCADFA (ID_SCADFA, ANNO, SCAD, CF, IMPOR, ID_BAN, ID_CHI, ID_PAG, NDOC) VALUES (3, 0, '2025-02-28', 0, 7, 0, 18, 3, '14')",
             })
            t.Tr().Execute(s);
        t.Commit();
        // The firm's data is fixed by the test. The last two values are the ones the window
        // proposes: bank 1, shown as "Banca Uno", and the code "A1B2C".
        a.AziendaRiba = [] {
            return zelvora::TAziendaRiba{"Zelvora Demo Srl", "Via Roma 1", "20100 Milano", "MI", "Italia", "01234567890",
                                         "1", "A1B2C"};
        };
        // Keeps the bank and code that the window asks to remember, so the test can compare them
        // after the run.
        a.SalvaBancaRiba = [this](const std::string& b, const std::string& s) { salvati = {b, s}; };
        zelvora::ImpostaAmbienteDocumenti(a);
        // The journal's due-date windows, for the collection entry of the presented bills.
        zelvora::TAmbienteScadenzario s;
        s.Record = a.Documento.Rec;
        // The due-date windows have their own environment. Their notices go in the same list as
        // the others, while their questions are answered yes without being recorded.
        s.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        s.Domanda = [](const std::string&) { return true; };
        zelvora::ImpostaAmbienteScadenzario(s);
        file = azienda.DataRoot() / "Riba.txt";
        // The file dialog is replaced by a script. The fixture keeps a pointer to it, to queue the
        // answers beforehand and read afterwards what was asked.
        dialoghi = std::make_shared<ScriptedFileDialogs>();
        SetFileDialogPort(dialoghi);
    }
    void TearDown() override {
        // The port is set outside the fixture, so a fresh script takes its place and no leftover
        // answer reaches a later test.
        SetFileDialogPort(std::make_shared<ScriptedFileDialogs>());
        FattureDifferiteFinestra::TearDown();
    }
    zelvora::TFGestioneEffetti* ApriEffetti() {
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->ApriFinestraNew("FGestioneEffetti");
        return dynamic_cast<zelvora::TFGestioneEffetti*>(zelvora::IstanzaFinestra("TFGestioneEffetti"));
    }
    std::filesystem::path file;
    std::shared_ptr<ScriptedFileDialogs> dialoghi;
    // Filled by SalvaBancaRiba: the bank first, then the code.
    std::pair<std::string, std::string> salvati;
};

// Covers the complete presentation: account message, file, printed list, confirmation, marking of
// the bills, and the journal's window that follows. The three modal handlers are queued in the
// order in which the dialogs appear.
TEST_F(GestioneEffettiFinestra, TickedBillsBecomeTheFileAndArePresentedToTheBank) {
    auto* f = ApriEffetti();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->gRiBa->RowCount(), 3);
    EXPECT_EQ(f->cxID_BAN->Text(), "Banca Uno");
    EXPECT_EQ(f->cxSIA->Text(), "A1B2C");
    // Column 6 is the tick column; the total and the number of bills follow the ticks.
    f->gRiBa->UserCellClick(0, 6);
    f->gRiBa->UserCellClick(1, 6);
    EXPECT_EQ(f->gRiBa->CellText(1, 6), "X");
    EXPECT_EQ(f->lblTotale->Caption(), "3,05");
    EXPECT_EQ(f->lblEffetti->Caption(), "Effetti 2");

    // The answer to the save dialog is queued before the click, since the dialog is opened in the
    // middle of the run.
    dialoghi->Answers.push_back(file.string());
    std::vector<std::string> testi;
    Messaggi(2, testi);  // the account, "La stampa ..." OK
    std::string pagamenti;  // then the journal's collection entry of the presented bills, its RiBa causal first
    ScriptedModals().Expect([&pagamenti](TForm& m) {
        pagamenti = m.Caption();
        // Cancelled on purpose: the test needs to see the journal's window arrive and makes no
        // entry in it.
        m.SetModalResult(mrCancel);
    });
    f->BtnStampa->Click();
    app.ProcessMessages();
    EXPECT_EQ(ScriptedModals().Pending(), 0) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(pagamenti, "Opzioni Ri.Ba");
    ASSERT_EQ(testi.size(), 2u) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_EQ(testi[0], "Il conto corrente dove verranno accreditate le riba è : 1000/1");
    EXPECT_EQ(testi[1], "La stampa è andata a buon fine ?");
    ASSERT_EQ(stampe.size(), 1u) << "the presentation list";
    EXPECT_NE(stampe[0].find("Distinta Ri.Ba."), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("Banca Uno"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("Verdi"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("3,05"), std::string::npos) << stampe[0];
    ASSERT_EQ(dialoghi->Asked.size(), 1u);
    EXPECT_EQ(dialoghi->Asked[0].FileName, "Riba.txt");
    // Opened in binary mode so that the line ends count in the size just as they were written.
    std::ifstream in(file, std::ios::binary);
    const std::string testo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file has nine records of 122 bytes, 1098 in all. Two ticked bills give a single set of
    // seven records because they share debtor and due date.
    EXPECT_EQ(testo.size(), 9u * 122u) << "one grouped receipt: IB, seven records, EF";
    // The second record starts at byte 122, and the amount is found 33 bytes into it, on 13 digits
    // and in cents: 3.05 is written as 305 with zeros in front.
    EXPECT_EQ(testo.substr(122 + 33, 13), "0000000000305");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SCADFA WHERE ID_BAN = 1"), 2);
    // Bill 3 was not ticked, so it must still be without a bank.
    EXPECT_EQ(Intero("SELECT ID_BAN FROM SCADFA WHERE ID_SCADFA = 3"), 0);
    EXPECT_EQ(zelvora::IstanzaFinestra("TFGestioneEffetti"), nullptr);
    EXPECT_EQ(salvati, (std::pair<std::string, std::string>{"1", "A1B2C"}));
}

// Goes through three ways in which no file is written: a debtor without tax code, a save dialog
// that is cancelled, and a bill taken off the list. In the first two the bills stay unpresented as
// well.
TEST_F(GestioneEffettiFinestra, ABadDebtorOrACancelledSaveWritesNothingAndEliminaParks) {
    auto* f = ApriEffetti();
    ASSERT_NE(f, nullptr);
    f->gRiBa->UserCellClick(2, 6);  // Bianchi: no tax code
    std::vector<std::string> testi;
    Messaggi(1, testi);
    f->BtnStampa->Click();
    ASSERT_EQ(testi.size(), 1u);
    EXPECT_EQ(testi[0], "Manca il codice fiscale del cliente Bianchi!");
    // The debtor is checked before the save dialog, which must not have been opened.
    EXPECT_TRUE(dialoghi->Asked.empty());

    f->gRiBa->UserCellClick(2, 6);  // untick
    f->gRiBa->UserCellClick(0, 6);
    dialoghi->Answers.push_back(std::nullopt);  // the save dialog cancelled
    // Just one box is expected this time, the account message. After the cancelled dialog the
    // question about the print must not follow, and a box without a handler would not be answered.
    Messaggi(1, testi);
    f->BtnStampa->Click();
    EXPECT_EQ(ScriptedModals().Pending(), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM SCADFA WHERE ID_BAN <> 0"), 0);

    Messaggi(1, testi);  // "Elimino la scadenza dall'elenco ?" OK
    // Column 7 takes the bill off the list after a confirmation. The bill is not deleted: its
    // ID_BAN becomes -1, so it leaves the list of bills to present and still appears under
    // "Tutte".
    f->gRiBa->UserCellClick(2, 7);
    EXPECT_EQ(testi.back(), "Elimino la scadenza dall'elenco ?");
    EXPECT_EQ(Intero("SELECT ID_BAN FROM SCADFA WHERE ID_SCADFA = 3"), -1);
    EXPECT_EQ(f->gRiBa->RowCount(), 2);
    f->flt->UserSelect(1);  // "Tutte": the parked bill shows as issued, no printing
    EXPECT_EQ(f->gRiBa->RowCount(), 3);
    // In this view the tick column turns into "Emesso" and printing is disabled, so a bill already
    // issued cannot be presented from here.
    EXPECT_FALSE(f->BtnStampa->Enabled());
    EXPECT_EQ(f->gRiBa->Columns(6).Title, "Emesso");
}

// A customer whose bank lacks a code is painted in the shared error style, the others
// as the grid paints them; "Refresh" first has the due dates carried from earlier
// years take their subjects again, then reads the list anew.
TEST_F(GestioneEffettiFinestra, ABillWithoutTheBankCodesStandsOutAndRefreshRepairsTheCarriedDueDates) {
    {
        zelvora::TTransazioneDati t(dati);
        // The bank has its ABI but an empty CAB: one missing code is enough for the customer's
        // bill to be marked.
        t.Tr().Execute("INSERT INTO BAN (ID_BAN, AGE, ABI, CAB, D) VALUES (4, 'Banca senza CAB', '5034', '', 0)");
        t.Tr().Execute("INSERT INTO CCC (ID_CLI, RAG, CCON, ID_BAN, CAP) VALUES (19, 'Neri', '3000000019', 4, '10121')");
        t.Tr().Execute("INSERT INTO SCADFA (ID_SCADFA, ANNO, SCAD, CF, IMPOR, ID_BAN, ID_CHI, ID_PAG, NDOC) "
                       "VALUES (4, 0, '2025-03-31', 0, 3, 0, 19, 3, '15')");
        // A due date carried from the year before: its subject is read from that year.
        t.Tr().Execute("INSERT INTO SCADFA (ID_SCADFA, ANNO, SCAD, CF, IMPOR, ID_BAN, ID_CHI, ID_PAG, NDOC) "
                       "VALUES (5, 1, '2025-04-30', 0, 4, 0, 17, 3, '9')");
        t.Commit();
    }
    std::vector<int> anni;
    // Starts from the environment already installed and changes one hook, so the notices and
    // answers set by the fixture stay as they are.
    zelvora::TAmbienteScadenzario s = zelvora::AmbienteScadenzario();
    // The hook records which year was asked for and does not run the function it is given, so the
    // refresh is followed without any data of an earlier year.
    s.Anno = [&anni](int cartella, const std::function<void(zel::db::Transaction&)>&) { anni.push_back(cartella); };
    zelvora::ImpostaAmbienteScadenzario(s);
    auto* f = ApriEffetti();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->gRiBa->RowCount(), 5);
    // The expected colour is looked up as the shared style itself, so the test does not repeat a
    // colour value that could change there.
    const auto stile = zelvora::StileComune("StileErrore", zelvora::TColoriGriglia{});
    ASSERT_TRUE(stile);
    int neri = -1;
    // The row is found by the customer's name because the test does not rely on the order of the
    // list.
    for (int r = 0; r < f->gRiBa->RowCount(); ++r)
        if (f->gRiBa->CellText(r, 1) == "Neri") neri = r;
    ASSERT_GE(neri, 0);
    EXPECT_EQ(f->gRiBa->CellStyle(neri, 1).Color, stile->Sfondo);
    for (int r = 0; r < f->gRiBa->RowCount(); ++r)
        if (f->gRiBa->CellText(r, 1) == "Verdi")
            EXPECT_EQ(f->gRiBa->CellStyle(r, 1), TCellStyle{});  // a bank with both codes
    EXPECT_EQ(f->lblErrore->Color(), stile->Sfondo);  // the legend in the same style

    std::vector<std::string> testi;
    Messaggi(1, testi);
    f->btnRefresh->Click();
    // Bill 5 alone has ANNO = 1, the other four have 0, so exactly one year is asked for.
    EXPECT_EQ(anni.size(), 1u) << "the year the due date was carried from";
    ASSERT_EQ(testi.size(), 1u);
    EXPECT_EQ(testi[0], "Dati rinfrescati");
    EXPECT_EQ(f->gRiBa->RowCount(), 5);
    f->Close();
}

// "Riepilogo scontrini" from the main window's command: a definitive summary, its
// reprint and one receipt taken back out; a trial that leaves everything free.
class RiepilogoScontriniFinestra : public FattureDifferiteFinestra {
protected:
    // Customer 7 gets two receipts, of 10 and 5, so a summary of both is worth 15. Setting the
    // series to 20 makes the first number predictable.
    void SetUp() override {
        FattureDifferiteFinestra::SetUp();
        zelvora::TTransazioneDati t(dati);
        for (const char* s : {
                 // The template's "Riepilogo scontrini" (42) on series 1, at 20 with the firm's summaries.
                 "UPDATE NUMERAZIONE SET NUM = 20 WHERE ID_NUM = 1",
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, CS, FLAG, TOTALEFATTURA) VALUES (201, 1, 7, 1, '2026-03-02', 'S', 0, 10)",
                 "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC, CS, FLAG, TOTALEFATTURA) VALUES (202, 1, 7, 2, '2026-03-03', 'S', 0, 5)",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, IMPORTO) VALUES (2010, 201, -1, 'r', 1, 10)",
                 "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, IMPORTO) VALUES (2020, 202, -1, 'r', 1, 5)",
             })
            t.Tr().Execute(s);
        t.Commit();
    }
    // Uses the same main window as the other openers, so the summary can be opened more than once
    // in a test.
    zelvora::TFRiepilogoScontrini* ApriRiepilogo() {
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->ApriFinestraNew("FRiepilogoScontrini");
        return dynamic_cast<zelvora::TFRiepilogoScontrini*>(zelvora::IstanzaFinestra("TFRiepilogoScontrini"));
    }
};

// After a definitive summary the receipts are tied to its number. The test prints it, finds it
// again through the reprint list and frees one receipt, checking that the other remains in it.
TEST_F(RiepilogoScontriniFinestra, ADefinitiveSummaryIsReprintedAndAReceiptTakenBackOut) {
    auto* f = ApriRiepilogo();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->cxTR->Items().Count(), 3);  // Rossi and its two receipts
    f->cxTR->UserToggle(0);
    f->rgTipo->SetItemIndex(1);  // "Definitivo"
    f->Ok->Click();
    app.ProcessMessages();
    // The preview is looked up among the open windows, not met through a modal handler: it stays
    // open while the test works in it and is closed explicitly.
    auto* p = dynamic_cast<zelvora::TFRiepilogoScontriniAnteprima*>(
        zelvora::IstanzaFinestra("TFRiepilogoScontriniAnteprima"));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->gDocmast->RowCount(), 1);
    EXPECT_EQ(p->gDocmast->CellText(0, 1), "20");
    p->NAV1Stampa->Click();
    ASSERT_EQ(stampe.size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_NE(stampe[0].find("Riepilogo scontrini n. 20"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("15,00"), std::string::npos) << stampe[0];
    p->Chiudi->Click();
    app.ProcessMessages();
    // Here FLAG holds the number of the summary, 20, whereas an invoiced note holds the id of its
    // invoice.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 1 AND FLAG = 20"), 2);
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 1"), 21);

    f = ApriRiepilogo();
    ASSERT_NE(f, nullptr);
    f->botRistampa->Click();
    ASSERT_EQ(f->gEmessi->RowCount(), 2);
    // One click on the first receipt's tick marks the second as well, since both belong to summary
    // 20.
    f->gEmessi->UserCellClick(0, 4);
    EXPECT_EQ(f->gEmessi->CellText(1, 4), "X") << "the whole summary is reprinted";
    f->botOkR->Click();
    p = dynamic_cast<zelvora::TFRiepilogoScontriniAnteprima*>(zelvora::IstanzaFinestra("TFRiepilogoScontriniAnteprima"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->gDocmast->CellText(0, 2), "15,00");
    p->Chiudi->Click();
    app.ProcessMessages();
    std::vector<std::string> testi;
    Messaggi(1, testi);
    // Column 5 takes back a single receipt. Its FLAG returns to 0, the other keeps 20, and the
    // list goes from two rows to one.
    f->gEmessi->UserCellClick(0, 5);
    EXPECT_EQ(testi.back(), "Recuperare lo scontrino\nn° 1 Del: 02/03/2026");
    EXPECT_EQ(Intero("SELECT FLAG FROM DOCMAST WHERE ID_DOC = 201"), 0);
    EXPECT_EQ(Intero("SELECT FLAG FROM DOCMAST WHERE ID_DOC = 202"), 20);
    EXPECT_EQ(f->gEmessi->RowCount(), 1);
}

// The type is left as the window opens, which is the trial. The preview prints the same total of
// 15, and closing it is the step that undoes the run.
TEST_F(RiepilogoScontriniFinestra, ATrialSummaryLeavesTheReceiptsFreeAndTheSeriesAsItWas) {
    auto* f = ApriRiepilogo();
    ASSERT_NE(f, nullptr);
    f->cxTR->UserToggle(0);
    f->Ok->Click();
    app.ProcessMessages();
    auto* p = dynamic_cast<zelvora::TFRiepilogoScontriniAnteprima*>(
        zelvora::IstanzaFinestra("TFRiepilogoScontriniAnteprima"));
    ASSERT_NE(p, nullptr);
    p->NAV1Stampa->Click();
    ASSERT_EQ(stampe.size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_NE(stampe[0].find("15,00"), std::string::npos) << "the trial's receipts\n" << stampe[0];
    // Unlike a trial invoice, a trial summary can be seen from outside while its preview is open:
    // the receipts are marked with PROVA = 1 in committed data.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 1 AND PROVA = 1"), 2);
    p->Chiudi->Click();
    app.ProcessMessages();
    // Closing the preview has to remove that mark and leave FLAG at 0, so the receipts can enter a
    // later summary.
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 1 AND (FLAG <> 0 OR PROVA = 1)"), 0);
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 1"), 20);
}

}  // namespace
