// "Ordini fornitori" reached as the user reaches it: the main window's command and
// toolbar button on a copy of the template company; an order entered with a
// supplier and a line is saved with its number, an order without supplier leaves
// nothing, and a deleted order takes its quantity on order with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/U_ZelRisorseGrafiche.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_FOrdiniFornitori.h"
#include "app/stock/windows/U_FPopColori.h"
#include "app/stock/windows/U_FPreOrdineFornitoreNew.h"
#include "app/stock/windows/U_FRicercaOrdiniFor.h"
#include "app/stock/windows/U_FCassettoOrdini.h"
#include "app/stock/U_CassettoOrdini.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_IndyMail.h"
#include "platform/os/Process.h"
#include "app/records/windows/U_MarcatoriLotti.h"
#include "app/records/windows/U_MyClipBoard.h"
#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliZel.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"

using namespace zel::ui;

namespace {

// Shared ground of the editor's tests: a company with supplier 7 and item 10, the windows
// registered, and helpers that open the editor, type a line and read back cells or numbering. Most
// helpers work on `f`, so a test assigns it from Apri() before it uses them.
class OrdiniFornitoriFinestra : public FinestreMagazzinoDiProva {
protected:
    // The order matters: the program folder and ZELVORA_DIR come first, then the rows, and the
    // environment last, since Ambiente expects the test's rows to be in. Item 10 is an ordinary
    // one with purchase price 2 and nothing on order.
    void SetUp() override {
        CartellaProgramma();
        Esegui(0, {"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
                   "INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_M, ID_PADRE, ACQ, D) VALUES (10, 10, 'VITE', 'Vite', 1, -1, 2, 0)"});
        Ambiente(messaggi);
    }
    void TearDown() override {
        // The global keeps a raw pointer to `modulo`, which dies with the fixture. It is cleared
        // first, so nothing reaches the module while the windows and the connection go away.
        zelvora::ImpostaModuloReport(nullptr);
        FinestreMagazzinoDiProva::TearDown();
        ::unsetenv("ZELVORA_DIR");
    }
    // The report host over the company's report folder holding the shipped
    // supplier-order templates: previews give their title, prints their text, the
    // designer the template it opened.
    std::string ModuloReport() {
        namespace fs = std::filesystem;
        // The final "/" is needed, because folder and file names are appended to this string
        // directly.
        const std::string reportDir = (azienda.DataRoot() / "Report").string() + "/";
        fs::create_directories(reportDir);
        // Without options, copying a folder creates the target and copies the files directly
        // inside it, but not its subfolders.
        fs::copy(fs::path(ZEL_STOCK_REPORT_DIR) / "08-Ordine Fornitore", reportDir + "08-Ordine Fornitore");
        modulo = std::make_unique<zelvora::TModuloReport>();
        // Both callbacks are the recorder that SetUp put in the environment, so whatever the
        // report module says ends up in `avvisi`.
        modulo->Amb = {&dati, nullptr, a.Record.Avviso, a.Record.Avviso};
        zelvora::TRepView::Porte porte;
        porte.Avviso = a.Record.Avviso;
        porte.Domanda = [](const std::string&) { return true; };
        porte.Anteprima = [this](std::shared_ptr<zel::report::PreparedReport> p, const zelvora::TOpzioniAnteprima& o) {
            EXPECT_NE(p, nullptr);
            anteprime.push_back(o.Titolo);
        };
        // Turns the printed PDF back into text, so that tests can search it for words. "-layout"
        // keeps the text placed as on the page and "-" sends it to standard output. The pdftotext
        // program must be installed where the tests run.
        porte.Stampa = [this](const std::string& pdf, const std::string&, int copie) {
            EXPECT_EQ(copie, 1);
            stampe.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
        };
        porte.Designer = [this](std::shared_ptr<zel::report::Template>, const std::string& path) {
            progettati.push_back(path);
        };
        // The folder is captured by value, because the function object outlives this call.
        modulo->RepView = std::make_unique<zelvora::TRepView>(
            modulo->Amb, [reportDir] { zelvora::TDatiReport d; d.ReportDir = reportDir; return d; }, porte);
        // Only a raw pointer is handed over. The fixture stays the owner, and TearDown withdraws
        // it.
        zelvora::ImpostaModuloReport(modulo.get());
        return reportDir;
    }
    std::unique_ptr<zelvora::TModuloReport> modulo;
    std::vector<std::string> anteprime, stampe, progettati;
    // The main window is created on the first call and reused afterwards, so a test may close the
    // editor and call this again. The result is null when the command opened no such window, which
    // is why callers assert on it.
    zelvora::TFOrdiniFornitori* Apri() {
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->Azione("OrdiniFornitori")->Execute();
        return dynamic_cast<zelvora::TFOrdiniFornitori*>(zelvora::IstanzaFinestra("TFOrdiniFornitori"));
    }
    // The next number to be issued, read from the database through the document name of the order
    // now in the editor. It follows the order shown, so `f` must be set and hold an order.
    std::string Numerazione() {
        return Valore(0, "SELECT U.NUM FROM NOMEDOC N JOIN NUMERAZIONE U ON U.ID_NUM = N.ID_NUM WHERE N.ID_NOMEDOC = " +
                             std::to_string(f->Ordine().Testata().ID_NOMEDOC));
    }
    // Types a line into the entry fields and adds it to the order in memory; nothing is written
    // before the save. Empty price and discount leave the values to the editor, which takes the
    // item's purchase price, as the test on parents and children shows.
    void Riga(const char* codice, const char* q, const char* listino, const char* sconto) {
        f->Articolo->SetText(codice);
        f->Quantita->SetText(q);
        f->Listino->SetText(listino);
        f->Sconto->SetText(sconto);
        f->BtnAggiungi->Click();
    }
    // A line's cell by its field.
    std::string Cella(int riga, const std::string& campo) {
        // Looks the column up by field name, so that a change in the columns' order does not break
        // the tests.
        for (int c = 0; c < f->Griglia->ColumnCount(); ++c)
            if (f->Griglia->Columns(c).FieldName == campo) return f->Griglia->CellText(riga, c);
        // An unknown field counts as a failure but does not stop the test: the empty text returned
        // lets the following checks run.
        ADD_FAILURE() << "no column " << campo;
        return {};
    }
    zelvora::TFormMain* main = nullptr;
    zelvora::TFOrdiniFornitori* f = nullptr;
};

TEST_F(OrdiniFornitoriFinestra, TheCommandOpensANewOrderThatIsSavedWithItsNumber) {
    f = Apri();
    ASSERT_NE(f, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Caption(), "Ordini Fornitori");
    ASSERT_TRUE(f->Ordine().IsNuovo());  // no order yet: a new one
    // Read before the save, to compare both the number the order receives and the step the
    // numbering then takes.
    const std::string n = Numerazione();
    EXPECT_EQ(f->NUMORD->Text(), n);
    EXPECT_EQ(f->Documento->Text(), "Ordine fornitore");
    // The names drop down with their numbering beside them.
    EXPECT_EQ(f->Documento->ListFieldNames(), (std::vector<std::string>{"NOMEDOC", "NUM"}));
    EXPECT_EQ(f->Documento->ListCaption(0), "Nome");
    EXPECT_EQ(f->Documento->ListCaption(1), "Numero");
    ASSERT_GE(f->Documento->ItemIndex(), 0);
    EXPECT_EQ(f->Documento->ListRow(f->Documento->ItemIndex()), (std::vector<std::string>{"Ordine fornitore", n}));

    f->ID_FOR->SetText("7");
    f->FornitoreExit();
    EXPECT_EQ(f->FORNITORE->Text(), "Ferramenta Srl");
    // The lower-case code must find 'VITE'. The discounts apply one after the other: 10 less 10%
    // is 9, and 9 less 5% is 8,55. Three pieces make the total 25,65. Adding them to 15% would
    // give 8,50 instead.
    Riga("vite", "3", "10", "10+5");
    ASSERT_EQ(f->Griglia->RowCount(), 1);
    EXPECT_EQ(Cella(0, "PREZZO"), "8,55");
    EXPECT_EQ(f->TOTORD->Text(), "25,65");
    // The line exists only in the editor until the save.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDFDET"), "0");
    f->BtnSalva->Click();
    // The streamed text is evaluated only when the check fails, that is when the list has at least
    // one entry, so front() never meets an empty list.
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    EXPECT_EQ(Valore(0, "SELECT NUMORD FROM ORDF"), n);
    // The number is used up by the save. Opening a new order only shows it.
    EXPECT_EQ(Numerazione(), std::to_string(std::stoi(n) + 1));
    // Saving moves the three pieces into the item's quantity on order.
    EXPECT_EQ(Valore(0, "SELECT CAST(ORD_FOR AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "3");
    EXPECT_EQ(f->StatusBar1->SimpleText(), "Ordine n° " + n + " salvato");
    EXPECT_FALSE(f->Ordine().IsNuovo());

    // The toolbar button shows the same window.
    f->Close();
    // `f` may still be used after Close: the window is hidden, and the button must bring back the
    // same instance.
    main->Pulsante("ZelBitBtnOrdiniFornitori")->Click();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFOrdiniFornitori"), f);
    EXPECT_TRUE(f->Visible());
}

// Saves the same order twice, first without and then with the self-invoice box ticked. The
// callback must come from the second save alone and carry the order's key, its number and the
// supplier.
TEST_F(OrdiniFornitoriFinestra, SavingAFarmersOrderIssuesItsSelfInvoiceAndOnlyThen) {
    std::vector<std::vector<int>> chiamate;
    a.Autofattura = [&chiamate](int idOrd, int numOrd, int idFor) { chiamate.push_back({idOrd, numOrd, idFor}); };
    // SetUp has already handed the environment over, so after adding the callback it is handed
    // over again, before the window opens.
    zelvora::ImpostaAmbienteMagazzino(a);
    f = Apri();
    ASSERT_NE(f, nullptr);
    f->ID_FOR->SetText("7");
    f->FornitoreExit();
    Riga("vite", "3", "10", "");
    f->BtnSalva->Click();
    EXPECT_TRUE(chiamate.empty());  // not a farmer's order
    f->AUTOFATTURA->SetChecked(true);
    f->BtnSalva->Click();
    // An ASSERT, because the next checks read the first element.
    ASSERT_EQ(chiamate.size(), 1u);
    const auto& t = f->Ordine().Testata();
    EXPECT_EQ(chiamate[0], (std::vector<int>{t.ID_ORD, t.NUMORD, 7}));
    EXPECT_EQ(Valore(0, "SELECT AUTOFATTURA FROM ORDF WHERE ID_ORD = " + std::to_string(t.ID_ORD)), "1");
}

TEST_F(OrdiniFornitoriFinestra, AnOrderWithoutSupplierIsAbandonedAndADeletedOneTakesItsLines) {
    // Written straight into the tables, so that the editor finds an existing order when it opens,
    // in place of starting a new one.
    Esegui(0, {"INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (900, 7, 41, '2026-04-01', 0, 0)",
               "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (901, 900, 10, 5, 0, 0)"});
    f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Ordine().Testata().ID_ORD, 900);  // the last order
    EXPECT_EQ(f->NUMORD->Text(), "41");
    EXPECT_EQ(f->FORNITORE->Text(), "Ferramenta Srl");
    // Kept to show below that an abandoned order uses up no number.
    const std::string n = Numerazione();

    f->BtnNuovo->Click();
    Riga("VITE", "2", "", "");
    // No supplier was given, so the save drops the order: no header, no line, and the numbering is
    // not moved. The editor then goes back to order 900.
    f->BtnSalva->Click();
    EXPECT_EQ(f->Ordine().Testata().ID_ORD, 900);  // back on the last order
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDF"), "1");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDFDET"), "1");
    EXPECT_EQ(Numerazione(), n);

    f->BtnCancella->Click();
    // One question in all, the one about deleting: giving up the order without supplier asked
    // nothing.
    ASSERT_EQ(domande.size(), 1u);
    // The stored date 2026-04-01 is shown with day, month and year.
    EXPECT_EQ(domande[0], "Cancellare l'ordine: n° 41 del 01/04/2026 ?");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDF"), "0");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDFDET"), "0");
    EXPECT_EQ(Valore(0, "SELECT CAST(ORD_FOR AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "0");
    EXPECT_TRUE(f->Ordine().IsNuovo());  // none left: a new one
    f->Close();
}

// Closing asks to save an order being entered, and only then.
TEST_F(OrdiniFornitoriFinestra, ClosingAnOrderBeingEnteredAsksToSaveIt) {
    f = Apri();
    ASSERT_NE(f, nullptr);
    f->Close();
    EXPECT_TRUE(domande.empty());  // an untouched new order goes without a word
    f = Apri();
    f->ID_FOR->SetText("7");
    f->FornitoreExit();
    Riga("VITE", "5", "", "");
    // The fixture answers yes to every question, so closing saves the order. The quantity on order
    // and the header row below prove that the save really took place.
    f->Close();
    EXPECT_EQ(domande, (std::vector<std::string>{"Si è in modifica di un Ordine salvare le modifiche?"}));
    EXPECT_EQ(Valore(0, "SELECT CAST(ORD_FOR AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "5");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDF"), "1");
}

// "Genera ordini" from the editor: the proposal, a supplier ticked and a quantity
// changed, "Ordina" writes the order and the editor shows it.
TEST_F(OrdiniFornitoriFinestra, GeneraOrdiniWritesTheProposedOrderAndTheEditorShowsIt) {
    // Item 10 gets a preferred supplier and a minimum stock of 5. No stock was ever entered for
    // it, so the proposal below is for 5 and not for the 3 of RIORD.
    Esegui(0, {"UPDATE AAA SET FOR_PRE = 7, SCORTA = 5, RIORD = 3 WHERE ID_AAA = 10"});
    f = Apri();
    ASSERT_NE(f, nullptr);
    const std::string n = Numerazione();
    f->BtnGeneraOrdini->Click();
    auto* p = dynamic_cast<zelvora::TFPreOrdineFornitoreNew*>(zelvora::IstanzaFinestra("TFPreOrdineFornitoreNew"));
    ASSERT_NE(p, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(p->Visible());
    EXPECT_EQ(p->Caption(), "Importa ordine fornitore");
    ASSERT_EQ(p->cxGFornitori->RowCount(), 1);
    EXPECT_EQ(p->cxGFornitori->CellText(0, 0), "Ferramenta Srl");
    ASSERT_EQ(p->cxG_ARTICOLI_DA_ORDINARE->RowCount(), 1);
    EXPECT_EQ(p->cxG_ARTICOLI_DA_ORDINARE->CellText(0, 2), "Vite");
    using B = std::vector<std::pair<std::string, std::vector<std::string>>>;
    // Compares whole bands, so a column added, renamed, hidden with its band or moved elsewhere
    // makes this fail.
    EXPECT_EQ(BandeDi(*p->cxG_ARTICOLI_DA_ORDINARE),
              (B{{"Articolo", {"Cod. num", "Cod. alfa", "Descrizione", "Taglia", "Colore", "Altra var."}},
                 {"Dettaglio", {"P.zzo acq.", "Ord. Cli", "Ord. forn", "Giacenza", "Scorta", "Q.ta riord."}},
                 {"Ordine", {"Q.ta", "Ordina"}}}));
    // The tick goes through the data set behind the grid. The change has to be posted before the
    // list of items is read, as the user leaving the row would do.
    zel::db::Dataset& forn = *p->DsFornitori->DataSet();
    forn.Edit();
    forn.FieldByName("SCEGLI").SetValue(1);
    forn.Post();
    zel::db::Dataset& art = *p->DsArticoli->DataSet();
    EXPECT_EQ(art.FieldByName("DA_ORDINARE").AsCurrency(), zel::Currency::FromInt(5));
    EXPECT_EQ(art.FieldByName("ORDINA").AsInteger(), 1);
    // Raises the proposed 5 to 8. The label must follow as soon as the row is posted, and the
    // order written later must carry 8.
    art.Edit();
    art.FieldByName("DA_ORDINARE").SetValue(zel::Currency::FromInt(8));
    art.Post();
    EXPECT_EQ(p->LabQ->Caption(), "8,00");
    // The row's supplier orders and stock, beside the proposal, from the buttons of its cells.
    TDBGrid& ga = *p->cxG_ARTICOLI_DA_ORDINARE;
    // Clicks the button inside the first row's cell for a given field. The column must have
    // exactly one button; if no column has that field, the end of the loop is reached and recorded
    // as a failure.
    const auto pulsante = [&](const std::string& campo) {
        for (int c = 0; c < ga.ColumnCount(); ++c)
            if (ga.Columns(c).FieldName == campo) {
                EXPECT_EQ(ga.Columns(c).Buttons.size(), 1u) << campo;
                ga.UserButtonClick(0, c, 0);
                return;
            }
        ADD_FAILURE() << campo;
    };
    pulsante("ORD_FOR");
    TForm* of = zelvora::IstanzaFinestra("TFRiepilogoOrdineFornitore");
    ASSERT_NE(of, nullptr);
    EXPECT_TRUE(of->Visible());
    pulsante("ORD_CLI");
    TForm* oc = zelvora::IstanzaFinestra("TFRiepilogoOrdineCliente");
    ASSERT_NE(oc, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(oc->Visible());
    pulsante("GIACENZA");
    TForm* gi = zelvora::IstanzaFinestra("TFRiepilogoGiacenza");
    ASSERT_NE(gi, nullptr);
    EXPECT_TRUE(gi->Visible());
    // The three summaries are closed before ordering, so only the proposal and the editor are
    // left.
    of->Close();
    oc->Close();
    gi->Close();
    p->Bordina->Click();
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    // The proposal is freed when the messages are processed, not during the click. From here on
    // `p` points to nothing usable until it is assigned again.
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFPreOrdineFornitoreNew"), nullptr);  // closed and freed
    EXPECT_EQ(Valore(0, "SELECT NUMORD FROM ORDF"), n);
    // The generated order draws its number from the same numbering as one typed by hand, and moves
    // it on by one.
    EXPECT_EQ(Numerazione(), std::to_string(std::stoi(n) + 1));
    EXPECT_EQ(Valore(0, "SELECT CAST(ORD_FOR AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "8");
    // The editor must have moved to the order just written, which is the only one in the table.
    EXPECT_EQ(f->Ordine().Testata().ID_ORD, std::stoi(Valore(0, "SELECT ID_ORD FROM ORDF")));
    EXPECT_EQ(f->NUMORD->Text(), n);
    ASSERT_EQ(f->Griglia->RowCount(), 1);

    // Esc closes the proposal without writing anything.
    const std::string ordini = Valore(0, "SELECT COUNT(*) FROM ORDF");
    f->BtnGeneraOrdini->Click();
    p = dynamic_cast<zelvora::TFPreOrdineFornitoreNew*>(zelvora::IstanzaFinestra("TFPreOrdineFornitoreNew"));
    ASSERT_NE(p, nullptr);
    p->PressKey(VK_ESCAPE);
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFPreOrdineFornitoreNew"), nullptr);
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDF"), ordini);
    f->Close();
}

// "Cerca" from the editor: an order received in part is listed as to be received
// and as received; choosing it shows it in the editor.
TEST_F(OrdiniFornitoriFinestra, TheSearchListsAHalfReceivedOrderUnderBothStatesAndShowsTheChosenOne) {
    // Order 41 has one line received in full (5 of 5) and one in part (1 of 4), so it belongs to
    // both states. Order 42 is received in full (2 of 2) and belongs to one only.
    Esegui(0, {"INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_M, ID_PADRE, ACQ, D) VALUES (11, 11, 'DADO', 'Dado', 1, -1, 1, 0)",
               "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (900, 7, 41, '2026-04-01', 0, 0)",
               "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (901, 900, 10, 5, 5, 0)",
               "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (902, 900, 11, 4, 1, 0)",
               "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (910, 7, 42, '2026-04-02', 0, 0)",
               "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (911, 910, 10, 2, 2, 0)"});
    f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Ordine().Testata().ID_ORD, 910);
    f->BtnCerca->Click();
    auto* r = dynamic_cast<zelvora::TFRicercaOrdiniFor*>(zelvora::IstanzaFinestra("TFRicercaOrdiniFor"));
    ASSERT_NE(r, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(r->Visible());
    EXPECT_EQ(r->Caption(), "Cerca ordini fornitori");
    EXPECT_EQ(r->gCerca->RowCount(), 0);  // empty until a filter changes
    // Sorting is off while the list is filled by filters. Loading everything turns it on, together
    // with the footer.
    EXPECT_FALSE(r->gCerca->ColumnSorting());
    r->cbCaricaTutti->Click();
    EXPECT_TRUE(r->gCerca->ColumnSorting());
    EXPECT_TRUE(r->gCerca->FooterVisible());
    // Collects the order numbers from top to bottom. The comparisons depend on the order of the
    // rows too: the highest number comes first.
    const auto numeri = [r] {
        std::vector<std::string> v;
        for (int i = 0; i < r->gCerca->RowCount(); ++i) v.push_back(r->gCerca->CellText(i, 1));
        return v;
    };
    r->cTipoOrdine->UserSelect(1);  // "Da ricevere"
    EXPECT_EQ(numeri(), (std::vector<std::string>{"41"}));
    r->cTipoOrdine->UserSelect(2);  // "Ricevuti"
    EXPECT_EQ(numeri(), (std::vector<std::string>{"42", "41"}));
    // A supplier chosen shows its name and narrows the list; an emptied one clears it.
    zel::db::Dataset& filtri = *r->DsFiltri->DataSet();
    // No order belongs to supplier 8, so the list must become empty rather than keep its earlier
    // rows.
    filtri.FieldByName("ID_FOR").SetValue(8);
    EXPECT_EQ(numeri(), (std::vector<std::string>{}));
    filtri.FieldByName("ID_FOR").SetValue(7);
    EXPECT_EQ(r->NomeFornitore->Caption(), "Ferramenta Srl");
    EXPECT_EQ(numeri(), (std::vector<std::string>{"42", "41"}));
    filtri.FieldByName("ID_FOR").Clear();
    EXPECT_EQ(r->NomeFornitore->Caption(), "");
    // The state filter goes back to its first entry, so that the number alone narrows the list.
    r->cTipoOrdine->UserSelect(0);
    r->cNumero->UserSelect(2);  // the list runs from the highest: "", 42, 41
    ASSERT_EQ(numeri(), (std::vector<std::string>{"41"}));
    // With the box cleared, choosing an order also closes the search. The setting must survive
    // until the next opening, which is tested further down.
    r->cbRimaniAperto->SetChecked(false);
    r->BtnScegli->Click();
    EXPECT_EQ(f->Ordine().Testata().ID_ORD, 900);
    EXPECT_EQ(f->NUMORD->Text(), "41");
    // As for the proposal, the window is freed only when messages are processed, so `r` has to be
    // looked up again afterwards.
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRicercaOrdiniFor"), nullptr);  // closed after the choice
    // The box's state is kept for the next opening; the editor closing closes the search.
    f->BtnCerca->Click();
    r = dynamic_cast<zelvora::TFRicercaOrdiniFor*>(zelvora::IstanzaFinestra("TFRicercaOrdiniFor"));
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->cbRimaniAperto->Checked());
    f->Close();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRicercaOrdiniFor"), nullptr);
}

// The option drawer from the editor: a second document name on the same numbering
// is written at its post, the next number changed on one shows on both, the
// default name and the price list go to the company settings.
TEST_F(OrdiniFornitoriFinestra, TheDrawerKeepsTheDocumentNamesTheirSharedNumberingAndThePriceList) {
    // The settings are built from the bottom up: the program's globals first, then the data
    // environment that points to them and to the connection, then the company's variables. All are
    // locals that the windows reach through pointers, so the drawer and the editor are closed
    // before the test ends.
    zelvora::TAmbienteVarGlob ag;
    ag.MessaggioAttenzione = [&](const std::string& t) { avvisi.push_back(t); };
    zelvora::TVarGlob g(azienda.DataRoot().string() + "/", ag);
    zelvora::TAmbienteDati ad;
    ad.Dati = &dati;
    ad.VarGlob = &g;
    ad.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
    ad.Messaggio = ad.Avviso;
    // These rows must be in before CaricaValori reads the settings a few lines below.
    Esegui(0, {"UPDATE APP SET VARIE = '01/01/2026' WHERE ID = 8",  // the year's start, read with the settings
               "INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, PREDEFINITO) VALUES (901, 'Fornitori', 1)"});
    zelvora::TVariabiliDB v(ad);
    v.CaricaValori();
    // Takes the lowest name of document type 8, the supplier orders, from the template rather than
    // assuming its key.
    const int doc = std::stoi(Valore(0, "SELECT FIRST 1 ID_NOMEDOC FROM NOMEDOC WHERE ID_TIPODOC = 8 ORDER BY ID_NOMEDOC"));
    const std::string num = Valore(0, "SELECT ID_NUM FROM NOMEDOC WHERE ID_NOMEDOC = " + std::to_string(doc));
    v.SetDOC_FOR(doc);
    // No price list has this key. The drawer must then fall back to its first entry, which is
    // verified on the last page.
    v.SetListinoFornitore(9999);
    // The environment returns the address of a local, valid as long as this test runs.
    a.VarDB = [&v] { return &v; };
    zelvora::ImpostaAmbienteMagazzino(a);
    f = Apri();
    ASSERT_NE(f, nullptr);
    f->BtnCassetto->Click();
    auto* c = dynamic_cast<zelvora::TFCassettoOrdini*>(zelvora::IstanzaFinestra("TFCassettoOrdini"));
    ASSERT_NE(c, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(c->Visible());
    EXPECT_EQ(c->Caption(), "Opzioni ordini fornitori");
    EXPECT_TRUE(c->PanelNomeDocumento->Visible());
    zel::db::Dataset& nomi = *c->DsNomeDocumenti->DataSet();
    ASSERT_EQ(nomi.RecordCount(), 1);
    // PRE marks the default name. It reads 1 here because DOC_FOR was set to this name above.
    EXPECT_EQ(nomi.FieldByName("PRE").AsInteger(), 1);
    EXPECT_EQ(nomi.FieldByName("TipoDoc").AsString(), "Ordine fornitore");
    const int prossimo = nomi.FieldByName("ProsNum").AsInteger();
    EXPECT_EQ(std::to_string(prossimo), Valore(0, "SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = " + num));

    // "Serie numerica" shows the numbering's name.
    const std::string serie = Valore(0, "SELECT NOME FROM NUMERAZIONE WHERE ID_NUM = " + num);
    ASSERT_FALSE(serie.empty());
    EXPECT_EQ(c->NomeDocumenti->CellText(0, 3), serie);

    c->BtnAggiungi->Click();
    nomi.FieldByName("NOMEDOC").SetValue(std::string("Ordine bis"));
    // Choosing the numbering must fill in its next number at once, before the row is posted.
    nomi.FieldByName("ID_NUM").SetValue(std::stoi(num));
    EXPECT_EQ(nomi.FieldByName("ProsNum").AsInteger(), prossimo);
    c->BtnConferma->Click();
    const std::string bis = Valore(0, "SELECT ID_NOMEDOC FROM NOMEDOC WHERE NOMEDOC = 'Ordine bis'");
    ASSERT_FALSE(bis.empty());
    EXPECT_EQ(Valore(0, "SELECT ID_TIPODOC || ',' || ID_NUM FROM NOMEDOC WHERE ID_NOMEDOC = " + bis), "8," + num);
    // Joining an existing numbering must leave its counter where it was.
    EXPECT_EQ(Valore(0, "SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = " + num), std::to_string(prossimo));

    nomi.First();
    nomi.Edit();
    // The next number belongs to the shared numbering and not to the name. Posting 50 on the first
    // name writes it to NUMERAZIONE, and the second name must then read 50 as well.
    nomi.FieldByName("ProsNum").SetValue(50);
    nomi.Post();
    EXPECT_EQ(Valore(0, "SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = " + num), "50");
    ASSERT_EQ(nomi.RecordCount(), 2);
    nomi.Last();
    EXPECT_EQ(nomi.FieldByName("ProsNum").AsInteger(), 50);  // the same numbering

    nomi.Edit();
    // There is one default at a time: ticking the second name moves DOC_FOR to it, and the first
    // must read 0 when the test goes back to it.
    nomi.FieldByName("PRE").SetValue(1);
    nomi.Post();
    EXPECT_EQ(v.DOC_FOR(), std::stoi(bis));
    nomi.First();
    EXPECT_EQ(nomi.FieldByName("PRE").AsInteger(), 0);

    // A name no order uses is deleted, after the question.
    c->BtnAggiungi->Click();
    nomi.FieldByName("NOMEDOC").SetValue(std::string("Ordine ter"));
    c->BtnConferma->Click();
    ASSERT_EQ(Valore(0, "SELECT COUNT(*) FROM NOMEDOC WHERE NOMEDOC = 'Ordine ter'"), "1");
    c->BtnElimina->Click();
    EXPECT_EQ(domande.back(), "Cancellare la riga selezionata?");
    // The fixture answered yes, so the row must be gone from the table as well as from the list.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM NOMEDOC WHERE NOMEDOC = 'Ordine ter'"), "0");
    EXPECT_EQ(nomi.RecordCount(), 2);

    c->BtnVarie->Click();
    EXPECT_TRUE(c->PanelVarie->Visible());
    EXPECT_FALSE(c->PanelNomeDocumento->Visible());
    ASSERT_GE(c->cListino->Items().Count(), 1);
    EXPECT_EQ(c->cListino->Items()[0], "P.zzo acquisto");
    EXPECT_EQ(c->cListino->ItemIndex(), 0);  // a list no longer there: the purchase price
    // The position is looked up by name, because the template may bring price lists of its own. It
    // must be at least 1, as entry 0 is the purchase price.
    const int fornitori = c->cListino->Items().IndexOf("Fornitori");
    ASSERT_GE(fornitori, 1);
    c->cListino->UserSelect(fornitori);
    // The setting stores the list's key, 901, and not its position. The first entry, the purchase
    // price, is stored as 0.
    EXPECT_EQ(v.ListinoFornitore(), 901);
    c->cListino->UserSelect(0);
    EXPECT_EQ(v.ListinoFornitore(), 0);
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    c->Close();
    f->Close();
}

}  // namespace

// A line's batch through the shared batch drop-down: one of the item's batches
// chosen, "Nuovo lotto" at once for an item without any, "+" for another one.
TEST_F(OrdiniFornitoriFinestra, ALinesBatchComesFromTheSharedBatchDropDown) {
    // Sets up the shared searches whose form FComuni() returns further down. It has to stay alive
    // for the whole test.
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    // Batch 801 is tied to item 10 only through the receipt line, since its own row names no item.
    // Item 11 has no batch at all, which gives the second case of the test.
    Esegui(0, {"INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_M, ID_PADRE, ACQ, D) VALUES (11, 11, 'DADO', 'Dado', 1, -1, 1, 0)",
               "INSERT INTO LOTTO (ID_LOTTO, LOTTO, NSERIE) VALUES (801, 'L1', 'S1')",
               "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'CM', '2026-01-10')",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 801, 'CM', 4, 1, 1)"});
    f = Apri();
    ASSERT_NE(f, nullptr);
    f->ID_FOR->SetText("7");
    f->FornitoreExit();
    Riga("vite", "3", "10", "");
    Riga("dado", "1", "5", "");
    ASSERT_EQ(f->Griglia->RowCount(), 2);
    // The batch column is found by field and then made visible as the user would do it, because
    // the editor is opened on it by position.
    int col = -1;
    for (int i = 0; i < f->Griglia->ColumnCount(); ++i)
        if (f->Griglia->Columns(i).FieldName == "LOTTO") col = i;
    ASSERT_GE(col, 0);
    ASSERT_TRUE(f->Griglia->UserSetColumnVisible(col, true));
    zelvora::TFComuniForm* c = zelvora::FComuni();
    ASSERT_NE(c, nullptr);

    f->Griglia->SetRow(0);
    ASSERT_TRUE(f->Griglia->ShowEditor(col));
    ASSERT_TRUE(f->Griglia->InplaceEditor()->DropDown());
    ASSERT_EQ(c->gLottiPop->RowCount(), 1) << "the item's batches";
    // The key handler takes the key by reference, so it needs a variable and not the bare
    // constant.
    Word invio = VK_RETURN;
    c->gLottiPopKeyDown(invio, {});
    // The chosen batch is read from the order's line after the cell's editor has been closed.
    f->Griglia->HideEditor();
    EXPECT_EQ(f->Ordine().Righe()[0].ID_LOTTO, 801);
    EXPECT_EQ(f->Griglia->CellText(0, col), "L1");

    // An item without batches: "Nuovo lotto" at once, its key into the line.
    runner->Expect([](TForm& form) {
        // The cast to a reference throws if another dialog comes up, so a wrong window can't go
        // unnoticed.
        auto& n = dynamic_cast<zelvora::TFNewLotto&>(form);
        EXPECT_EQ(n.lblArticolo->Caption(), "Articolo: Dado");
        n.LOTTO->SetText("N-1");
        n.OkClick();
    });
    f->Griglia->SetRow(1);
    ASSERT_TRUE(f->Griglia->ShowEditor(col));
    // The dialog runs inside DropDown, which is why its script had to be queued before. The call
    // returns false because no list is opened.
    EXPECT_FALSE(f->Griglia->InplaceEditor()->DropDown()) << "nothing to list";
    // Zero pending scripts prove that the dialog was really shown.
    EXPECT_EQ(runner->Pending(), 0);
    f->Griglia->HideEditor();
    const int nuovo = f->Ordine().Righe()[1].ID_LOTTO;
    ASSERT_GT(nuovo, 0);
    // The new batch must carry the key of the item on the line, 11, besides the name typed.
    EXPECT_EQ(Valore(0, "SELECT LOTTO || ' ' || ID_AAA FROM LOTTO WHERE ID_LOTTO = " + std::to_string(nuovo)), "N-1 11");
    EXPECT_EQ(f->Griglia->CellText(1, col), "N-1");

    // "+" beside the list: another batch of the item.
    f->Griglia->SetRow(0);
    ASSERT_TRUE(f->Griglia->ShowEditor(col));
    ASSERT_TRUE(f->Griglia->InplaceEditor()->DropDown());
    runner->Expect([](TForm& form) {
        auto& n = dynamic_cast<zelvora::TFNewLotto&>(form);
        n.NSERIE->SetText("S2");
        n.OkClick();
    });
    // The script queued just above fills in the dialog this click opens. The batch it creates must
    // replace 801 on the first line.
    c->BtnNuovoLotto->Click();
    EXPECT_EQ(runner->Pending(), 0);
    f->Griglia->HideEditor();
    const int altro = f->Ordine().Righe()[0].ID_LOTTO;
    EXPECT_NE(altro, 801);

    f->BtnSalva->Click();
    // The inner query sorts by the line's key, so the list gives the batches in the order in which
    // the lines were saved.
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_LOTTO) FROM (SELECT ID_LOTTO FROM ORDFDET ORDER BY ID_ORDFDET)"),
              std::to_string(altro) + "," + std::to_string(nuovo));
}

// ID_PADRE tells the kinds of item apart in these rows: -1 for an ordinary item, 0 for a parent,
// and the parent's key for a child. Ordering the parent must end in lines for its children only,
// each with its own quantity and price.
TEST_F(OrdiniFornitoriFinestra, AParentsLineBecomesALinePerChildQuantityTypedInThePicker) {
    // The two children share a colour and differ in size, so the picker shows one row with a
    // column for each size, S before M by their ORD. The second child costs 7 and the parent 6,
    // which shows whose price is used.
    Esegui(0, {"INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA, ORD) VALUES (31, 'S', 1)",
               "INSERT INTO TAGLIE (ID_TAGLIA, TAGLIA, ORD) VALUES (32, 'M', 2)",
               "INSERT INTO COLORI (ID_COLORI, COLORE) VALUES (41, 'Rosso')",
               "INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_M, ID_PADRE, ACQ, D) VALUES (20, 20, 'MAGLIA', 'Maglia', 1, 0, 6, 0)",
               "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, ACQ, D) "
               "VALUES (21, 21, 'Maglia', 1, 20, 31, 41, 0, 6, 0)",
               "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, ACQ, D) "
               "VALUES (22, 22, 'Maglia', 1, 20, 32, 41, 0, 7, 0)"});
    f = Apri();
    ASSERT_NE(f, nullptr);
    f->ID_FOR->SetText("7");
    f->FornitoreExit();
    Riga("vite", "2", "", "");
    EXPECT_EQ(zelvora::IstanzaFinestra("TFPopColori"), nullptr) << "an ordinary item opens no picker";
    Riga("maglia", "1", "", "");
    auto* p = dynamic_cast<zelvora::TFPopColori*>(zelvora::IstanzaFinestra("TFPopColori"));
    ASSERT_NE(p, nullptr) << "a parent opens the picker";
    EXPECT_EQ(p->LabNota->Caption(), "Inserire le quantità di carico nelle caselle");
    // Column 0 holds the colour, column 1 size S and column 2 size M. The 4 therefore goes to item
    // 21 and the 1 to item 22.
    ASSERT_TRUE(p->Griglia->UserEditCell(0, 1, "4"));
    ASSERT_TRUE(p->Griglia->UserEditCell(0, 2, "1"));
    p->cxBOK->Click();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFPopColori"), nullptr);
    EXPECT_TRUE(f->Active()) << "the order has the focus back";
    // The ordinary item's line stays first and the parent's single line gives way to two, which
    // makes three.
    ASSERT_EQ(f->Ordine().Righe().size(), 3u) << "the parent's line replaced by the children's";
    EXPECT_EQ(f->Ordine().Righe()[0].ID_AAA, 10);
    EXPECT_EQ(f->Ordine().Righe()[2].PREZZO, zel::Currency::FromInt(7)) << "each child priced as typed alone";

    f->BtnSalva->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    // Each line is written as key and quantity, so one comparison covers the lines, their order
    // and their quantities.
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_AAA || ':' || CAST(QUAN AS INTEGER)) FROM "
                        "(SELECT * FROM ORDFDET ORDER BY ID_ORDFDET)"),
              "10:2,21:4,22:1");
    // The quantity on order goes to the children. The parent must stay at 0.
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_AAA || ':' || CAST(ORD_FOR AS INTEGER)) FROM "
                        "(SELECT * FROM AAA WHERE ID_AAA IN (20, 21, 22) ORDER BY ID_AAA)"),
              "20:0,21:4,22:1");
}

// The order prints on the template its document name chose, from the shipped
// supplier-order folder: the preview and the printer get the saved order.
TEST_F(OrdiniFornitoriFinestra, ASavedOrderPrintsOnItsDocumentNamesTemplate) {
    // Called after SetUp, whose connection and warning recorder it uses, and before the editor is
    // opened.
    const std::string reportDir = ModuloReport();
    EXPECT_EQ(zelvora::ReportOrdineFornitore(reportDir), std::vector<std::string>{"Ordine.zrp"});  // the drawer's list

    f = Apri();
    ASSERT_NE(f, nullptr);
    f->ID_FOR->SetText("7");
    f->FornitoreExit();
    // 10 less 10% is 9, and three pieces make the 27,00 looked for in the printed text.
    Riga("vite", "3", "10", "10");
    f->BtnStampa->Click();  // not saved yet: the template would read nothing
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi.back(), "Salvare l'ordine prima di stamparlo !");
    f->BtnSalva->Click();
    const std::string id = std::to_string(f->Ordine().Testata().ID_ORD);
    const std::string doc = std::to_string(f->Ordine().Testata().ID_NOMEDOC);

    // A new company's supplier-order name prints on the shipped template.
    EXPECT_EQ(Valore(0, "SELECT REPORT FROM NOMEDOC WHERE ID_NOMEDOC = " + doc), "Ordine.zrp");
    // The template's name is read from the document name at each print, so changing it in the
    // table is enough. A file that does not exist and, further down, a null name must give the
    // same warning, and nothing may reach the preview or the printer.
    Esegui(0, {"UPDATE NOMEDOC SET REPORT = 'Manca.zrp' WHERE ID_NOMEDOC = " + doc});
    f->BtnStampa->Click();
    ASSERT_EQ(avvisi.size(), 2u);
    EXPECT_EQ(avvisi.back(), "il report selezionato non esiste !");
    Esegui(0, {"UPDATE NOMEDOC SET REPORT = NULL WHERE ID_NOMEDOC = " + doc});
    f->BtnAnteprima->Click();
    ASSERT_EQ(avvisi.size(), 3u);
    EXPECT_EQ(avvisi.back(), "il report selezionato non esiste !");
    EXPECT_TRUE(stampe.empty());
    EXPECT_TRUE(anteprime.empty());

    // The supplier's address is added after the order was saved. The print must still show it,
    // with postcode, town and province joined on one line.
    Esegui(0, {"UPDATE NOMEDOC SET REPORT = 'Ordine.zrp' WHERE ID_NOMEDOC = " + doc,
               "UPDATE FORN SET INDI = 'Via Roma 1', CAP = '20100', LOCALITA = 'Milano', PROV = 'MI' WHERE ID_FOR = 7"});
    f->BtnAnteprima->Click();
    EXPECT_EQ(anteprime.size(), 1u);
    f->BtnStampa->Click();
    // Still the three earlier warnings: the preview and the print added none.
    EXPECT_EQ(avvisi.size(), 3u) << avvisi.back();
    ASSERT_EQ(stampe.size(), 1u);
    const std::string& t = stampe[0];
    // The elements are spelled out as strings because the braced list needs a single type for the
    // loop to take it.
    for (const std::string atteso : {"Ordine fornitore n. " + f->NUMORD->Text(), std::string("Ferramenta Srl"),
                                     std::string("Via Roma 1"), std::string("20100 Milano (MI)"), std::string("VITE"),
                                     std::string("Totale ordine"), std::string("27,00")})
        EXPECT_NE(t.find(atteso), std::string::npos) << atteso << "\n" << t;
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ORDF WHERE ID_ORD = " + id), "1");
}

namespace {

// The "Report" page lists the supplier-order templates with the document name's
// chosen; a choice there is the name's for every order. Its buttons preview, print
// or edit the template chosen; "Email" mails the saved order as a PDF of it to the
// supplier, under a name that stays in the exchange folder, and never a farmer's
// self-invoice order.
TEST_F(OrdiniFornitoriFinestra, TheReportPageChoosesTheTemplateAndEmailSendsTheOrderAsPdf) {
    namespace fs = std::filesystem;
    const std::string reportDir = ModuloReport();
    const std::string cartella = reportDir + "08-Ordine Fornitore/";
    // A second template under another name, so that the page has a choice to offer.
    fs::copy_file(cartella + "Ordine.zrp", cartella + "Ridotto.zrp");
    const std::string scambio = (azienda.DataRoot() / "Scambio").string() + "/";
    a.ScambioDir = [scambio] { return scambio; };
    zelvora::ImpostaAmbienteMagazzino(a);
    // The document name holds a parent step and separators. Titles and subjects must show it as it
    // is, while the name of the PDF must not keep them. The address is tied to supplier 7.
    Esegui(0, {"UPDATE NOMEDOC SET NOMEDOC = 'Ordine ../a/b' WHERE ID_TIPODOC = 8",
               "INSERT INTO EMAIL (ID_EMAIL, EMAIL, CHI, ID_CHI, PRE) VALUES (70, 'ordini@ferramenta.example', 'F', 7, 1)"});
    f = Apri();
    ASSERT_NE(f, nullptr);
    f->ID_FOR->SetText("7");
    f->FornitoreExit();
    Riga("vite", "3", "10", "");
    f->BtnEmail->Click();  // a new order: nothing to send
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    f->BtnSalva->Click();
    const std::string doc = std::to_string(f->Ordine().Testata().ID_NOMEDOC);
    const std::string numero = f->NUMORD->Text();

    EXPECT_FALSE(f->PannelloReport->Visible());
    f->BtnPagReport->Click();
    EXPECT_TRUE(f->BtnPagReport->Down());
    EXPECT_TRUE(f->PannelloReport->Visible());
    EXPECT_FALSE(f->Griglia->Visible());
    ASSERT_EQ(f->cxReport->Items().Count(), 2);
    EXPECT_EQ(f->cxReport->Items()[0], "Ordine.zrp");
    EXPECT_EQ(f->cxReport->Text(), "Ordine.zrp");
    // The choice is written to the document name at once, without saving the order.
    f->cxReport->UserSelect(1);
    EXPECT_EQ(Valore(0, "SELECT REPORT FROM NOMEDOC WHERE ID_NOMEDOC = " + doc), "Ridotto.zrp");
    f->BtnReportAnteprima->Click();
    ASSERT_EQ(anteprime.size(), 1u);
    EXPECT_EQ(anteprime[0], "Ordine ../a/b " + numero);
    f->BtnReportStampa->Click();
    ASSERT_EQ(stampe.size(), 1u);
    // The text of the print carries the name unchanged, followed by the order's number.
    EXPECT_NE(stampe[0].find("Ordine ../a/b n. " + numero), std::string::npos) << stampe[0];
    f->BtnReportModifica->Click();
    EXPECT_EQ(progettati, std::vector<std::string>{cartella + "Ridotto.zrp"});
    ASSERT_EQ(avvisi.size(), 1u);  // the designer's own warning on the program's templates
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the text and ignores the rest.
    EXPECT_EQ(avvisi[0].rfind("Questa è una stampa fiscale", 0), 0u) << avvisi[0];
    // Emptied so that the last check of the test sees only what comes after.
    avvisi.clear();
    f->BtnPagArticoli->Click();
    EXPECT_TRUE(f->Griglia->Visible());
    EXPECT_FALSE(f->PannelloReport->Visible());

    // Looks for the mail window among the application's components and keeps the last one found,
    // or null if there is none.
    const auto mail = [this]() -> zelvora::TFIndyMail* {
        zelvora::TFIndyMail* m = nullptr;
        for (int i = 0; i < app.ComponentCount(); ++i)
            if (auto* x = dynamic_cast<zelvora::TFIndyMail*>(app.Components(i))) m = x;
        return m;
    };
    ASSERT_EQ(mail(), nullptr);
    f->BtnEmail->Click();
    zelvora::TFIndyMail* m = mail();
    ASSERT_NE(m, nullptr) << (avvisi.empty() ? "" : avvisi.back());
    EXPECT_TRUE(m->Visible());
    EXPECT_EQ(m->cxOggetto->Text(), "Ordine ../a/b " + numero);
    EXPECT_EQ(zelvora::TFIndyMail::TestoLista(*m->cxA), "ordini@ferramenta.example");
    ASSERT_EQ(m->cxAllegati->Items().Count(), 1);
    const std::string pdf = m->cxAllegati->Items()[0];
    // The number follows the cleaned name: "../a/b" becomes ".-a-b", with the two dots reduced to
    // one and each slash turned into a dash.
    EXPECT_EQ(pdf, scambio + "Ordine .-a-b " + numero + ".pdf");
    ASSERT_TRUE(fs::exists(pdf));
    // Reads the attached PDF back, to show that it holds the order and is not just an existing
    // file.
    EXPECT_NE(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText.find("Totale ordine"), std::string::npos);
    m->Close();

    // A farmer's self-invoice order goes to the exchange system only.
    m = nullptr;
    f->AUTOFATTURA->SetChecked(true);
    f->BtnSalva->Click();
    // The number of components is compared because the mail window closed above may still be among
    // them. An equal count means that no new one was created.
    const int finestre = app.ComponentCount();
    f->BtnEmail->Click();
    EXPECT_EQ(app.ComponentCount(), finestre);
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}

// Sent as a file name, a subject stays one plain name.
TEST(NomeFilePdfOrdine, KeepsNoPathSeparatorsNorParentSteps) {
    // Both kinds of slash become a dash and two dots in a row become one. A subject that is empty
    // or made only of dots leaves no name, so "Ordine" is used.
    for (const auto& [oggetto, atteso] : std::vector<std::pair<std::string, std::string>>{
             {"Ordine fornitore 12", "Ordine fornitore 12"},
             {"Ordine ../../etc/passwd 3", "Ordine .-.-etc-passwd 3"},
             {"a\\b 4", "a-b 4"},
             {"..", "Ordine"},
             {"", "Ordine"}})
        EXPECT_EQ(zelvora::NomeFilePdfOrdine(oggetto), atteso) << oggetto;
}


// The editor's header reaches the customer of a direct shipment and, on "Dati
// aggiuntivi", the bank, payment terms, carriage, carrier and notes; the lines show
// unit, stock and VAT code, and a free-text line (added, or an item line switched
// with F5) keeps its text in RL. A saved order copied to the clipboard is pasted
// into a new one, free line included, once the new order has its supplier.
TEST_F(OrdiniFornitoriFinestra, CustomerExtraDataFreeLinesAndCopyPasteOfAnOrder) {
    // Needed for the shared form that later supplies the memo drop-down. It must live as long as
    // the test uses that form.
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    // Customer, bank and carrier have different keys, 5, 3 and 4, so a value stored in the wrong
    // column shows up in the comparison after the save.
    Esegui(0, {"INSERT INTO CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV) VALUES (5, 'Rossi Spa', 'Via Po 3', '10100', 'Torino', 'TO')",
               "INSERT INTO BAN (ID_BAN, AGE, D) VALUES (3, 'Banca Uno', 0)",
               "INSERT INTO SPED (ID_SPE, RAG) VALUES (4, 'Corriere Veloce')",
               "UPDATE AAA SET GIACENZA = 12, ID_IVA = (SELECT MIN(ID_IVA) FROM IVA), "
               "ID_UM = (SELECT MIN(ID_UM) FROM UM) WHERE ID_AAA = 10"});
    // The payment terms come from the template, so the test takes the lowest key instead of
    // assuming one.
    const std::string pagamento = Valore(0, "SELECT MIN(ID_PAG) FROM PAGAMEN");
    f = Apri();
    ASSERT_NE(f, nullptr);
    // The navigator, drawer, preview and print buttons wear the standard faces.
    ASSERT_NE(main->ZelBmp(), nullptr);
    zelvora::TZelBmp& bmp = *main->ZelBmp();
    for (auto [b, figura] : {std::pair{f->BtnPrimo, &bmp.Primo()}, {f->BtnPrecedente, &bmp.Precedente()},
                             {f->BtnSuccessivo, &bmp.Seguente()}, {f->BtnUltimo, &bmp.Ultimo()},
                             {f->BtnAggiorna, &bmp.BtnRefresh()}, {f->BtnCassetto, &bmp.BtnCassetto()},
                             {f->BtnAnteprima, &bmp.StampaVideo()}, {f->BtnStampa, &bmp.BtnStampa()}}) {
        // Both checks are needed: two empty pictures would also compare as equal.
        EXPECT_FALSE(figura->Empty()) << b->Name();
        EXPECT_EQ(b->AnimGlyph(), *figura) << b->Name();
    }
    f->ID_FOR->SetText("7");
    f->FornitoreExit();
    zel::db::Dataset& scelte = *f->DsScelte->DataSet();
    // Ticked before the customer is set, to show that filling in the customer does not clear it.
    f->DIRET->SetChecked(true);
    scelte.FieldByName("ID_CLI").SetValue(5);  // what the customer search writes
    EXPECT_EQ(f->CCC_RAG->Text(), "Rossi Spa");
    EXPECT_EQ(f->CCC_INDIRIZZO->Caption(), "Via Po 3 - 10100 Torino (TO)");
    EXPECT_TRUE(f->DIRET->Checked()) << "the tick given before the customer stays";

    f->BtnPagDati->Click();
    EXPECT_TRUE(f->PannelloDati->Visible());
    EXPECT_FALSE(f->Griglia->Visible());
    // Writing a key into the choices must bring its description into the edit beside it, here the
    // bank and then the carrier.
    scelte.FieldByName("ID_BAN").SetValue(3);
    EXPECT_EQ(f->BAN_AGE->Text(), "Banca Uno");
    scelte.FieldByName("ID_SPE").SetValue(4);
    EXPECT_EQ(f->VETTORE->Text(), "Corriere Veloce");
    scelte.FieldByName("ID_PAG").SetValue(std::stoi(pagamento));
    scelte.FieldByName("PORTO").SetValue(1);
    f->NOTE->SetText("Consegnare al cliente");
    f->BtnPagArticoli->Click();
    EXPECT_TRUE(f->Griglia->Visible());

    Riga("VITE", "3", "", "");
    // Looks for the digits only, so the decimals shown do not matter.
    EXPECT_NE(Cella(0, "GIACENZA").find("12"), std::string::npos);
    EXPECT_FALSE(Cella(0, "ID_UM").empty());
    EXPECT_FALSE(Cella(0, "ID_IVA").empty());
    f->BtnRigaLibera->Click();
    ASSERT_EQ(f->Griglia->RowCount(), 2);
    zel::db::Dataset& righe = *f->DsRighe->DataSet();
    // Record numbers start at 1: the added line is the second and is already the current one, so
    // the style and the editor below refer to it.
    EXPECT_EQ(righe.RecNo(), 2);
    TCellStyle stile;
    f->Griglia->OnGetContentStyle(righe, nullptr, stile);
    EXPECT_EQ(stile.Color, 0x008000);  // a free line's indicator is green
    // Its text is typed at once in the memo drop-down of its description.
    ASSERT_NE(f->Griglia->InplaceEditor(), nullptr);
    EXPECT_EQ(f->Griglia->Columns(f->Griglia->EditorColumn()).FieldName, "DES");
    zelvora::TFComuniForm* comuni = zelvora::FComuni();
    ASSERT_NE(comuni, nullptr);
    comuni->MemoX->SetText("Imballo in cassa di legno");
    comuni->OkMemoClick();
    f->Griglia->HideEditor();
    EXPECT_EQ(f->Ordine().Righe()[1].DES, "Imballo in cassa di legno");
    // F5 on the item line asks, then makes it a free line keeping the item's description.
    righe.First();
    // A variable again, since the handler takes the key by reference and may change it. That is
    // why it is set once more before the second call.
    Word f5 = VK_F5;
    f->GrigliaKeyDown(f5, {});
    EXPECT_EQ(domande.back(), "in questa riga è presente un articolo\r\ncambiarlo con una riga libere?");
    EXPECT_TRUE(f->Ordine().Righe()[0].LIBERA);
    f5 = VK_F5;
    f->GrigliaKeyDown(f5, {});  // and back: the line waits for an item again
    EXPECT_EQ(domande.back(), "in questa riga è presente una riga libera\r\nvuoi cancellarla ed inserire un articolo");
    EXPECT_FALSE(f->Ordine().Righe()[0].LIBERA);
    // Back from a free line, the first row has no item, so it is deleted and the item typed again.
    // The free line thus becomes the first and the item the second, the order that the checks
    // after the reload rely on.
    f->CancellaRigaClick();
    Riga("VITE", "3", "", "");

    f->BtnSalva->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    const std::string id = std::to_string(f->Ordine().Testata().ID_ORD);
    // The fields are joined into one text. In SQL a null in any of them makes the whole result
    // null, which Valore gives back as empty, so an unsaved field fails the comparison too.
    EXPECT_EQ(Valore(0, "SELECT ID_CLI || '/' || DIRET || '/' || ID_BAN || '/' || ID_SPE || '/' || ID_PAG || '/' || PORTO "
                        "|| '/' || NOTE FROM ORDF WHERE ID_ORD = " + id),
              "5/1/3/4/" + pagamento + "/1/Consegnare al cliente");
    // A free line has a negative ID_AAA, which is also the key of its text in RL.
    EXPECT_EQ(Valore(0, "SELECT RL.RL FROM ORDFDET D JOIN RL ON RL.ID_RL = D.ID_AAA WHERE D.ID_AAA < 0 AND D.ID_ORD = " + id),
              "Imballo in cassa di legno");
    EXPECT_EQ(Valore(0, "SELECT CAST(ORD_FOR AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "3");
    // Reads the order again from the database, so the checks below concern what was stored and not
    // what the editor still held.
    f->BtnAggiorna->Click();
    ASSERT_EQ(f->Griglia->RowCount(), 2);
    EXPECT_TRUE(f->Ordine().Righe()[0].LIBERA);
    EXPECT_EQ(f->Ordine().Righe()[0].DES, "Imballo in cassa di legno");
    EXPECT_EQ(f->CCC_RAG->Text(), "Rossi Spa");
    EXPECT_EQ(f->VETTORE->Text(), "Corriere Veloce");

    // Copy, then paste into a new order: refused until it has its supplier.
    f->BtnCopia->Click();
    f->BtnNuovo->Click();
    f->BtnIncolla->Click();
    EXPECT_EQ(avvisi.back(), "Inserire il fornitore prima di incollare il documento");
    // Drops the expected refusal, so that the loop after the next save reports only new warnings.
    avvisi.clear();
    f->ID_FOR->SetText("7");
    f->FornitoreExit();
    // Queued before the click, because pasting opens this dialog and waits for its answer.
    runner->Expect([](TForm& form) { dynamic_cast<zelvora::TFClipboardMSG&>(form).BtnOk->Click(); });
    f->BtnIncolla->Click();
    ASSERT_EQ(f->Ordine().Righe().size(), 2u);
    EXPECT_TRUE(f->Ordine().Righe()[0].LIBERA);
    EXPECT_EQ(f->Ordine().Righe()[1].ID_AAA, 10);
    f->BtnSalva->Click();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
    // Counts the different RL rows holding that text. A paste that reused the copied line's key
    // would give 1.
    EXPECT_EQ(Valore(0, "SELECT COUNT(DISTINCT D.ID_AAA) FROM ORDFDET D JOIN RL ON RL.ID_RL = D.ID_AAA "
                        "WHERE RL.RL = 'Imballo in cassa di legno'"),
              "2");  // each order its own text row
    // Three pieces from each of the two orders.
    EXPECT_EQ(Valore(0, "SELECT CAST(ORD_FOR AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "6");

    // The navigator: first and last; a change not saved is asked about first.
    f->BtnPrimo->Click();
    EXPECT_EQ(std::to_string(f->Ordine().Testata().ID_ORD), id);
    // A change left unsaved on the first order. Moving to the last asks about it, the fixture
    // answers yes, and the note must then be found on the first order while the editor shows the
    // other.
    f->NOTE->SetText("Consegna entro venerdì");
    f->BtnUltimo->Click();
    EXPECT_EQ(domande.back(), "Si è in modifica di un Ordine salvare le modifiche?");
    EXPECT_NE(std::to_string(f->Ordine().Testata().ID_ORD), id);
    EXPECT_EQ(Valore(0, "SELECT NOTE FROM ORDF WHERE ID_ORD = " + id), "Consegna entro venerdì");
    f->Close();
}

}  // namespace
