// The production windows headless on a template copy, opened through the window
// registry as the main window's "Produzione" does: an order takes its number when
// first stored, the single-item dialog writes the produced row and its components,
// deleting a produced row or the order asks first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_NotaCliente.h"
#include "app/reports/windows/U_Stampa.h"
#include "app/stock/windows/U_FCTRLLotto.h"
#include "app/stock/windows/U_FDistinta.h"
#include "app/stock/windows/U_FGeneraNumeroSerie.h"
#include "app/stock/windows/U_FProduzione.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"
#include "platform/core/ScopeGuard.h"
#include "platform/os/Process.h"

using namespace zel::ui;

namespace {

// Builds the settings objects the production windows read, over a database holding one shelf whose
// bill takes 8 screws at 2 each. Tests open a window through the registry, drive its controls and
// handlers as a user would, then compare the window's rows with the tables. Warnings gather in
// avvisi, messages in messaggi and questions in domande; tests that expect no warning end by
// turning whatever is left in avvisi into failures. Modal dialogs are answered by a callback
// queued with runner->Expect before the click that opens them.
class ProduzioneFinestre : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        // The numbers that the tests below rely on: item 10 (screw) costs 2, item 30 (shelf) has a
        // bill of 8 screws, and both start with no stock. One shelf therefore costs 16 and takes
        // the screws to -8. These rows must be in place before CaricaValori runs further down.
        Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D, DISTBASE, GIACENZA) VALUES (10, 10, 'Vite', 1, -1, 2, 0, 0, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D, DISTBASE, GIACENZA) VALUES (30, 30, 'Scaffale', 1, -1, 0, 0, 1, 0)",
                   "INSERT INTO DISTINTA (ID_AAAP, ID_AAA, QUAN, ID_M) VALUES (30, 10, 8, 1)",
                   // the template's production series, the setting's own: the firm's orders reached 41
                   "UPDATE NUMERAZIONE SET NUM = 41 WHERE ID_NUM = 12",
                   "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30) VALUES (8, 'Rossi Srl', '3000000008', 0, 0)",
                   "UPDATE APP SET VARIE = '01/01/2026' WHERE ID = 8"});  // the year's start, read with the settings
        Ambiente(messaggi);
        const std::filesystem::path cartella = azienda.DataRoot() / "programma";
        std::filesystem::create_directories(cartella / "Res");
        // The temporary stream is closed by the end of the statement, so the file can be read when
        // TVarGlob is built on this folder.
        std::ofstream(cartella / "Res" / "Data.ini") << "[Aziende]\n1=Azienda 1\n";
        zelvora::TAmbienteVarGlob ag;
        // Warnings of both settings objects go to the same list as those of the windows, so a
        // problem while loading settings also fails the tests that check avvisi at their end.
        ag.MessaggioAttenzione = [this](const std::string& t) { avvisi.push_back(t); };
        vg = std::make_unique<zelvora::TVarGlob>(cartella.string() + "/", ag);
        zelvora::TAmbienteDati ad;
        ad.Dati = &dati;
        // The settings of the database keep a plain pointer to the object owned by vg, so vg has
        // to be built first and outlive them.
        ad.VarGlob = vg.get();
        ad.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        vdb = std::make_unique<zelvora::TVariabiliDB>(ad);
        vdb->CaricaValori();
        // The lambda reads vdb at each call instead of holding a copied pointer, so it gives
        // whatever object vdb owns at that moment.
        a.VarDB = [this] { return vdb.get(); };
        // A question never blocks: its text is recorded and the current value of risposta is the
        // answer. A test sets risposta to false to refuse.
        a.Chiedi = [this](const std::string& d) { domande.push_back(d); return risposta; };
        // The environment is handed over again here, after VarDB and Chiedi have been filled in; a
        // window created earlier could miss them.
        zelvora::ImpostaAmbienteMagazzino(a);
    }
    // A new order with one shelf produced from its bill (its screws consumed), without serials.
    zelvora::TFProduzione_nuova* OrdineConUnoScaffale() {
        // A missing window is reported by returning null, because the ASSERT macros return without
        // a value and cannot be used in a function that returns a pointer. Callers assert on the
        // result.
        auto* o = dynamic_cast<zelvora::TFProduzione_nuova*>(zelvora::CreaFinestraUnaVolta("TFProduzione_nuova"));
        if (!o) return nullptr;
        o->Show();
        o->BtnInserisciProdotto->Click();
        auto* p = dynamic_cast<zelvora::TFProduzioneArticolo*>(zelvora::IstanzaFinestra("TFProduzioneArticolo"));
        if (!p) return nullptr;
        // Serials are switched off before the item is chosen, so the shelf is produced as one row
        // with one consumed row of -8, and not unit by unit.
        p->chkSeriali->SetChecked(false);
        p->ScegliArticolo(30);
        p->Quantita->SetText("1");
        // SetText puts the text in place; calling the exit handler stands for the user leaving the
        // field, which is when the quantity is taken over.
        p->QuantitaExit();
        p->BtnProduci->Click();
        return o;
    }
    // Declared before vdb on purpose: members are destroyed in reverse order, so vdb goes while
    // the object it points to still exists.
    std::unique_ptr<zelvora::TVarGlob> vg;
    std::unique_ptr<zelvora::TVariabiliDB> vdb;
    // The answer given to the next questions; true means the user agrees.
    bool risposta = true;
};

// Follows one order through its whole life: numbering, production, a consumed row by hand,
// printing, saving again, and deletion of the row and then of the order. The steps build on each
// other, so the figures expected later depend on the earlier ones.
TEST_F(ProduzioneFinestre, AnOrderIsNumberedOnceAndItsItemProducedFromItsBill) {
    ASSERT_TRUE(zelvora::FinestraRegistrata("TFProduzione_nuova"));
    auto* o = dynamic_cast<zelvora::TFProduzione_nuova*>(zelvora::CreaFinestraUnaVolta("TFProduzione_nuova"));
    ASSERT_NE(o, nullptr);
    o->Show();
    EXPECT_EQ(o->N->Text(), "41") << "a preview";
    // Showing the number must not use it up: the series still stands at 41, so an order opened and
    // abandoned leaves no gap.
    EXPECT_EQ(Valore(0, "SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 12"), "41");
    o->DESCRIZIONE->SetText("Scaffali per Rossi");
    {
        auto* c = o->DsCliente->DataSet();
        // A field can be set only while its dataset is being edited, and a dataset already in edit
        // or insert state must not be put in edit again.
        if (c->State() == zel::db::DataSetState::Browse) c->Edit();
        c->FieldByName("ID_CLI").SetValue(8);
        // Setting the customer's key alone is enough to bring the name into the field beside it.
        EXPECT_EQ(o->RAG->Text(), "Rossi Srl");
    }

    o->BtnInserisciProdotto->Click();
    auto* p = dynamic_cast<zelvora::TFProduzioneArticolo*>(zelvora::IstanzaFinestra("TFProduzioneArticolo"));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->chkSeriali->Checked()) << "serials asked by default";
    p->chkSeriali->SetChecked(false);
    p->ScegliArticolo(30);
    p->Quantita->SetText("2");
    p->QuantitaExit();
    ASSERT_EQ(p->Nodi().size(), 1u);
    // The price stays that of one unit although the quantity is 2; the price of both would be
    // 32,00.
    EXPECT_EQ(p->Prezzo->Text(), "16,00") << "8 screws at 2 for one shelf";
    p->LOTTO->SetText("P-1");
    p->BtnProduci->Click();

    // Producing stores the order, and at that moment the number shown becomes its own and the
    // series moves on to the next free one.
    EXPECT_EQ(o->Testa().N, 41);
    EXPECT_EQ(Valore(0, "SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 12"), "42");
    ASSERT_EQ(o->Prodotti().size(), 1u);
    ASSERT_EQ(o->Scaricati().size(), 1u);
    // Consumed quantities are kept negative: 2 shelves at 8 screws give -16.
    EXPECT_EQ(o->Scaricati()[0].QUAN, zel::Currency::FromInt(-16));
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 30"), "2");
    // Stock starts at zero and nothing was received, so it goes below zero; this window does not
    // refuse to produce when components are short.
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "-16");
    // The inner join gives a row only if the produced row points to a stored batch, so this proves
    // both the batch and its link.
    EXPECT_EQ(Valore(0, "SELECT L.LOTTO FROM PRODUZIONE_CARICO P JOIN LOTTO L ON L.ID_LOTTO = P.ID_LOTTO"), "P-1");
    // A consumed row by hand under the produced row, typed positive, stored negative; deleted again.
    {
        auto* ds = o->DsSceltaScarico->DataSet();
        if (ds->State() == zel::db::DataSetState::Browse) ds->Edit();
        ds->FieldByName("ID_AAA").SetValue(10);
        o->QuanScarico->SetText("3");
        o->BtnAggiungiScarico->Click();
        ASSERT_EQ(o->Scaricati().size(), 2u);
        EXPECT_EQ(o->Scaricati()[1].QUAN, zel::Currency::FromInt(-3));
        // The row typed by hand belongs to the produced row, which is why deleting that row later
        // takes its components along.
        EXPECT_EQ(o->Scaricati()[1].ID_PRO_CA, o->Prodotti()[0].ID_PRO_CA);
        // The 3 screws by hand come on top of the 16 of the bill: -16 - 3 = -19.
        EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "-19");
        // The deletion acts on the current row, so the cursor goes to the last one, just added;
        // the row of the bill has to stay.
        o->DsScaricati->DataSet()->Last();
        o->BtnCancellaScarico->Click();
        ASSERT_EQ(o->Scaricati().size(), 1u);
        EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "-16");
    }
    // A serial scanned in "N° di serie": the unknown one is told, the field emptied.
    o->NSERIE->SetText("XX1");
    zel::ui::Word invio = VK_RETURN;
    o->NSERIEKeyDown(invio, {});
    EXPECT_EQ(messaggi.back(), "Il n° di serie: XX1 non esiste !");
    EXPECT_EQ(o->NSERIE->Text(), "");
    o->BtnStampa->Click();
    zelvora::TFStampa* stampa = nullptr;
    // The print window is found by its type and caption among the open forms. It has to be told
    // which order to print, and that is the single variable checked below.
    for (TForm* f : Screen().FormList())
        if (auto* st = dynamic_cast<zelvora::TFStampa*>(f); st && st->Caption() == "Report Produzione") stampa = st;
    ASSERT_NE(stampa, nullptr);
    EXPECT_EQ(stampa->Variabili(), (std::vector<std::string>{"ID_PRO=" + std::to_string(o->Testa().ID_PRO)}));
    // Saved again: same number, the series stays.
    o->BtnSalva->Click();
    // The three columns are joined into one text: number 41, the description, customer 8. In SQL a
    // null in any of them would make the whole text null, so a lost value shows up as well.
    EXPECT_EQ(Valore(0, "SELECT N || DESCRIZIONE || ID_CLI FROM PRODUZIONE_TESTA"), "41Scaffali per Rossi8");
    EXPECT_EQ(Valore(0, "SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 12"), "42");

    // Deleting the produced row asks, then takes its components and every movement.
    o->BtnCancellaProdotto->Click();
    // Exactly one question so far also shows that deleting the consumed row by hand, further up,
    // asked nothing.
    ASSERT_EQ(domande.size(), 1u);
    EXPECT_EQ(domande[0], "Cancellare l'articolo: Scaffale?\r\n Verranno cancellati anche tutti gli articoli scaricati "
                          "per produrre questo articolo");
    EXPECT_TRUE(o->Prodotti().empty());
    // A movement refers to its produced row through ID_PRO_CA or to its consumed row through
    // ID_PRO_SCA; neither kind may be left behind.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM CARICO_DET WHERE ID_PRO_CA > 0 OR ID_PRO_SCA > 0"), "0");
    // With the movements gone the 16 screws are back: -16 + 16 = 0.
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "0");

    // Deleting the order asks first; refused, nothing goes.
    risposta = false;
    o->BtnCancella->Click();
    EXPECT_EQ(domande.back(), "Cancellare la produzione n° 41 ?");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM PRODUZIONE_TESTA"), "1");
    risposta = true;
    o->BtnCancella->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM PRODUZIONE_TESTA"), "0");
    // Number 41 is not handed out again after its order is deleted: the series stays at 42 and the
    // new order previews that.
    EXPECT_EQ(o->N->Text(), "42") << "none left: a new order";
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// A stored row's batch chosen in its grid through the shared batch drop-down: the
// produced row's and the consumed row's batch written at once, their movements with them.
// "Principale", "Report" and "Altro" switch the pages; the chooser at the bottom lists
// the production templates and previews, prints or edits the chosen one for the order
// shown; a template gone since the listing is told.
TEST_F(ProduzioneFinestre, ThePagesSwitchAndTheChooserPrintsTheOrderShownOnTheChosenTemplate) {
    namespace fs = std::filesystem;
    const std::string root = azienda.DataRoot().string() + "/";
    zelvora::test::CopiaRisorse(root);
    const std::string reportDir = root + "Report/";
    fs::create_directories(reportDir);
    fs::copy(fs::path(ZEL_STOCK_REPORT_DIR) / "48-Produzione", reportDir + "48-Produzione");
    // The second template, from another folder, is there to be left out: the chooser must list
    // just the one of the production folder.
    fs::copy(fs::path(ZEL_STOCK_REPORT_DIR) / "08-Ordine Fornitore", reportDir + "08-Ordine Fornitore");
    // What the three outputs received. The callbacks hold references to these lists, so they are
    // declared before the report module and outlive it.
    std::vector<std::string> anteprime, stampe, progettati;
    zelvora::TModuloReport modulo;
    modulo.Amb = {&dati, nullptr, a.Record.Avviso, a.Record.Avviso};
    zelvora::TRepView::Porte porte;
    porte.Avviso = a.Record.Avviso;
    // Questions from the report code are answered yes at once, without being recorded in domande.
    porte.Domanda = [](const std::string&) { return true; };
    porte.Anteprima = [&](std::shared_ptr<zel::report::PreparedReport>, const zelvora::TOpzioniAnteprima& o) {
        anteprime.push_back(o.Titolo);
    };
    // The printed PDF is turned into text by the pdftotext program, so the checks below can look
    // at what is really on the page. The program must be installed where the tests run.
    porte.Stampa = [&](const std::string& pdf, const std::string&, int) {
        stampe.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
    };
    porte.Designer = [&](std::shared_ptr<zel::report::Template>, const std::string& path) { progettati.push_back(path); };
    // The callbacks are handed over here, so they have to be filled in before. The report folder
    // is captured by value and keeps its trailing slash, since paths are made by appending to it.
    modulo.RepView = std::make_unique<zelvora::TRepView>(
        modulo.Amb, [reportDir] { zelvora::TDatiReport d; d.ReportDir = reportDir; return d; }, porte);
    zelvora::ImpostaModuloReport(&modulo);
    // The module is registered globally by address while it is a local object. Declared after it,
    // the guard runs first at the end of the test, also when an ASSERT leaves early, so no pointer
    // to a destroyed module remains.
    zel::ScopeGuard via([] { zelvora::ImpostaModuloReport(nullptr); });
    // The order is written straight into the tables, with ids and number known in advance: order 5
    // is number 7, made of 2 shelves at 16 with 16 screws consumed.
    Esegui(0, {"INSERT INTO PRODUZIONE_TESTA (ID_PRO, DATA, N, DESCRIZIONE, ID_CLI) VALUES (5, '2026-03-02', 7, 'Scaffali', 8)",
               "INSERT INTO PRODUZIONE_CARICO (ID_PRO_CA, ID_PRO, ID_AAA, ID_M, QUAN, PREZZO) VALUES (50, 5, 30, 1, 2, 16)",
               "INSERT INTO PRODUZIONE_SCARICO (ID_PRO_SCA, ID_PRO_CA, ID_PRO, ID_AAA, ID_PADRE, ID_M, QUAN, PREZZO, CS) "
               "VALUES (51, 50, 5, 10, -1, 1, -16, 2, 'PS')"});

    auto* o = dynamic_cast<zelvora::TFProduzione_nuova*>(zelvora::CreaFinestraUnaVolta("TFProduzione_nuova"));
    ASSERT_NE(o, nullptr);
    o->Show();
    // The window opens on a stored order when there is one, so no search is needed to reach it.
    ASSERT_EQ(o->Testa().ID_PRO, 5);

    EXPECT_TRUE(o->PaginaPrincipale->Visible());
    // Each switch is checked from both sides: the chosen page appears and the one left disappears.
    o->BtnPagReport->Click();
    EXPECT_TRUE(o->BtnPagReport->Down());
    EXPECT_TRUE(o->PaginaReport->Visible());
    EXPECT_FALSE(o->PaginaPrincipale->Visible());
    ASSERT_EQ(o->GrigliaReportAggiuntivi->ColumnCount(), 2);
    EXPECT_EQ(o->GrigliaReportAggiuntivi->Columns(0).TitleCaption(), "Report aggiuntivi");
    EXPECT_EQ(o->GrigliaReportAggiuntivi->Columns(1).TitleCaption(), "Stampa");
    o->BtnPagAltro->Click();
    EXPECT_TRUE(o->PaginaAltro->Visible());
    EXPECT_FALSE(o->PaginaReport->Visible());
    o->BtnPagPrincipale->Click();
    EXPECT_TRUE(o->PaginaPrincipale->Visible());
    EXPECT_FALSE(o->PaginaAltro->Visible());

    EXPECT_EQ(o->Report(), std::vector<std::string>{"Produzione.zrp"}) << "only the production folder's";
    EXPECT_EQ(o->cxReport->Text(), "Produzione.zrp") << "the first one chosen";
    o->BtnReportStampa->Click();
    ASSERT_EQ(stampe.size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    // The page must carry data from the order's head, its customer and both kinds of rows, so a
    // query of the template that finds nothing is noticed here.
    EXPECT_NE(stampe[0].find("Produzione n. 7"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("Rossi Srl"), std::string::npos) << stampe[0];
    EXPECT_NE(stampe[0].find("Scaffale"), std::string::npos) << "the item made";
    EXPECT_NE(stampe[0].find("Vite"), std::string::npos) << "the component consumed";
    o->BtnReportAnteprima->Click();
    // The title of the preview is built from the order's number, 7, and not from its key, 5.
    EXPECT_EQ(anteprime, std::vector<std::string>{"Produzione 7"});
    o->BtnReportModifica->Click();
    EXPECT_EQ(progettati, std::vector<std::string>{reportDir + "48-Produzione/Produzione.zrp"});
    // Emptied so that the comparison after the next click sees just the warning about the missing
    // template.
    avvisi.clear();

    // The file goes after the window has listed it, so the chooser still offers a name with no
    // file behind it. The click must warn and print nothing, which is why the count of prints
    // stays at 1.
    fs::remove(reportDir + "48-Produzione/Produzione.zrp");
    o->BtnReportStampa->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{"Il report selezionato non esiste !\r\nSelezionane un altro"});
    EXPECT_EQ(stampe.size(), 1u);
}

// A batch is picked in the cell of each grid, then checked in the window, in the production tables
// and in the stock movements. The two grids use different lists: produced rows see the batches of
// the item, consumed rows just those with stock left.
TEST_F(ProduzioneFinestre, TheBatchColumnsTakeAProducedBatchFromTheSharedDropDownAConsumedOneAmongThoseInStock) {
    // Kept for the whole test: it supplies the shared drop-downs that the batch cells open.
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    // Stock by batch: 801 has 20 screws, 812 has 1 shelf, and 802 has 1 - 1 = 0 screws. With 802
    // at zero, the list for consumed rows can be told apart from a list of every batch of the
    // item.
    Esegui(0, {"INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, NSERIE, ALTRO, DATA) VALUES (801, 10, 'V-1', 'SV1', 'AV1', '2026-02-03')",
               "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, NSERIE) VALUES (812, 30, 'S-A', 'SS1')",
               "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'CM', '2026-01-10')",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 801, 'CM', 20, 2, 1)",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 30, 812, 'CM', 1, 16, 1)",
               // A screws' batch used up: never offered to a consumed row.
               "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, NSERIE) VALUES (802, 10, 'V-0', 'SV0')",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 802, 'CM', 1, 2, 1)",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 802, 'CM', -1, 2, 1)"});
    zelvora::TFProduzione_nuova* o = OrdineConUnoScaffale();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Prodotti().size(), 1u);
    ASSERT_EQ(o->Scaricati().size(), 1u);
    // Starting without a batch matters: the value found after the choice must come from the
    // choice.
    ASSERT_EQ(o->Prodotti()[0].ID_LOTTO, 0);
    zelvora::TFComuniForm* c = zelvora::FComuni();
    ASSERT_NE(c, nullptr);
    // Columns are looked up by field name because their position can differ between the grids; -1
    // means there is no such column.
    auto Colonna = [](TDBGrid& g) {
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).FieldName == "LOTTO") return i;
        return -1;
    };
    // Both grids go through the same steps: place the row, open the cell's editor, drop down its
    // list, confirm with Return. Only the list that opens differs.
    for (TDBGrid* g : {o->GrigliaProdotti, o->GrigliaScaricati}) {
        const int col = Colonna(*g);
        ASSERT_GE(col, 0);
        EXPECT_FALSE(g->UserEditCell(0, 0, "X")) << "only the batch columns are edited";
        g->SetRow(0);
        ASSERT_TRUE(g->ShowEditor(col));
        ASSERT_TRUE(g->InplaceEditor()->DropDown());
        Word invio = VK_RETURN;
        if (g == o->GrigliaProdotti) {
            // Of the three batches stored here just 812 belongs to the shelf, so one row means
            // that the list is limited to the item.
            ASSERT_EQ(c->gLottiPop->RowCount(), 1) << "the row's item's batches";
            c->gLottiPopKeyDown(invio, {});
        } else {
            zelvora::TFCTRLLotto* l = o->LottiScaricati;
            EXPECT_TRUE(l->cxLottiPositivi->Checked());
            // Batch 802 belongs to the same item but has nothing left, so 801 stands alone.
            ASSERT_EQ(l->GLotto_Serie->RowCount(), 1) << "only the batch in stock";
            l->GLotto_SerieKeyDown(invio, {});
        }
        // Closing the editor comes before reading the cell, so the text compared is the grid's own
        // and no longer that of the editor.
        g->HideEditor();
        EXPECT_EQ(g->CellText(0, col), g == o->GrigliaProdotti ? "S-A" : "V-1");
    }
    EXPECT_EQ(o->Prodotti()[0].ID_LOTTO, 812);
    EXPECT_EQ(o->Scaricati()[0].ID_LOTTO, 801);
    auto Cella = [](TDBGrid& g, const std::string& campo) {
        // Reads a cell of the first row by field name; a missing column gives a question mark,
        // which matches none of the expected texts and so fails the comparison.
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).FieldName == campo) return g.CellText(0, i);
        return std::string("?");
    };
    EXPECT_EQ(Cella(*o->GrigliaScaricati, "ALTRO_LOTTO"), "AV1") << "the batch's other text and date beside it";
    EXPECT_EQ(Cella(*o->GrigliaProdotti, "ID_M"), "Magazzino") << "the warehouse by its name";
    EXPECT_EQ(Cella(*o->GrigliaScaricati, "ID_M"), "Magazzino");
    EXPECT_EQ(Cella(*o->GrigliaScaricati, "DATA_LOTTO"), "03/02/2026");
    EXPECT_EQ(Valore(0, "SELECT ID_LOTTO FROM PRODUZIONE_CARICO"), "812");
    EXPECT_EQ(Valore(0, "SELECT ID_LOTTO FROM PRODUZIONE_SCARICO"), "801");
    // The movement must carry the same batch as its row, since stock by batch is summed from the
    // movements.
    EXPECT_EQ(Valore(0, "SELECT ID_LOTTO FROM CARICO_DET WHERE ID_PRO_CA > 0"), "812");
    EXPECT_EQ(Valore(0, "SELECT ID_LOTTO FROM CARICO_DET WHERE ID_PRO_SCA > 0"), "801");
    // The 20 received less the 8 consumed by one shelf leave 12; a movement left without its batch
    // would still give 20.
    EXPECT_EQ(Valore(0, "SELECT CAST(SUM(QUAN) AS INTEGER) FROM CARICO_DET WHERE ID_LOTTO = 801"), "12")
        << "the batch gave the 8 screws";
    // Shown again from the database: the batches stay; the consumed row's emptied, its batch unlinked.
    o->Mostra(o->Testa().ID_PRO);
    EXPECT_EQ(o->GrigliaProdotti->CellText(0, Colonna(*o->GrigliaProdotti)), "S-A");
    EXPECT_EQ(Cella(*o->GrigliaScaricati, "DATA_LOTTO"), "03/02/2026") << "read back";
    // An empty text in the batch cell means no batch. The link is removed from the row and from
    // its movement, and the date shown beside it goes as well.
    ASSERT_TRUE(o->GrigliaScaricati->UserEditCell(0, Colonna(*o->GrigliaScaricati), ""));
    EXPECT_EQ(o->Scaricati()[0].ID_LOTTO, 0);
    EXPECT_EQ(Valore(0, "SELECT COALESCE(ID_LOTTO, 0) FROM CARICO_DET WHERE ID_PRO_SCA > 0"), "0");
    EXPECT_EQ(o->GrigliaScaricati->CellText(0, Colonna(*o->GrigliaScaricati)), "");
    EXPECT_EQ(Cella(*o->GrigliaScaricati, "DATA_LOTTO"), "");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// A stored row's item replaced in its cell: by a code confirmed (consumed row) or a pick in
// the drop-down of the text typed (produced row); the row takes the item's warehouse, loses
// the old item's batch, and its movement follows.
TEST_F(ProduzioneFinestre, AnItemChosenInAStoredRowsItemCellReplacesItAndItsMovementFollows) {
    // The search in the cell waits on a timer before it opens. A virtual clock lets the test move
    // time forward by itself, without real waiting and with the same result on each run.
    auto tempo = std::make_shared<VirtualTimerService>();
    app.SetTimerService(tempo);
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    // The replacement items live in warehouse 2 while the originals live in 1, so a change of item
    // shows in the warehouse too.
    Esegui(0, {"INSERT INTO MAGAZZINO (ID_M, MAGAZZINO, PREDEFINITO) VALUES (2, 'Retro', 0)",
               "INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D, DISTBASE, GIACENZA) VALUES (11, 11, 'Dado', 'DA', 2, -1, 1, 0, 0, 0)",
               "INSERT INTO AAA (ID_AAA, N, DES, CODA, ID_M, ID_PADRE, ACQ, D, DISTBASE, GIACENZA) VALUES (31, 31, 'Tavolo', 'TV', 2, -1, 0, 0, 0, 0)",
               "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO) VALUES (812, 30, 'S-A')"});
    zelvora::TFProduzione_nuova* o = OrdineConUnoScaffale();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Prodotti().size(), 1u);
    ASSERT_EQ(o->Scaricati().size(), 1u);
    // The batch is put into the table directly, so the order has to be shown again for the window
    // to know of it. It is there to be lost later, when the produced item changes.
    Esegui(0, {"UPDATE PRODUZIONE_CARICO SET ID_LOTTO = 812"});
    o->Mostra(o->Testa().ID_PRO);
    ASSERT_NE(o->RicercaProdotti, nullptr);
    ASSERT_NE(o->RicercaScaricati, nullptr);
    const auto Colonna = [](const TDBGrid& g, const std::string& campo) {
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).FieldName == campo) return i;
        return -1;
    };
    // Describes a row and its movement in one text: item:warehouse:batch /
    // item:warehouse:quantity. COALESCE turns a missing batch into 0, because joining a null would
    // empty the whole text. It expects one row in the table and one movement with the given key.
    const auto Riga = [this](const char* tabella, const char* chiave) {
        return Valore(0, std::string("SELECT ID_AAA || ':' || ID_M || ':' || COALESCE(ID_LOTTO, 0) FROM ") + tabella) + " / " +
               Valore(0, std::string("SELECT ID_AAA || ':' || ID_M || ':' || CAST(QUAN AS INTEGER) FROM CARICO_DET WHERE ") +
                             chiave + " > 0");
    };

    // The consumed row: a code confirmed in the cell.
    TDBGrid* g = o->GrigliaScaricati;
    const int des = Colonna(*g, "DES");
    g->SetFocus();
    g->UserCellClick(0, des);
    ASSERT_NE(g->InplaceEditor(), nullptr) << "a click on the item cell opens its editor";
    // Delete empties the old text first; typing without it could add to the old description.
    o->PressKey(VK_DELETE);
    o->TypeText("DA");
    o->PressKey(VK_RETURN);
    // Row and movement move together from item 10 to item 11 and from warehouse 1 to 2, while the
    // 8 consumed stay -8.
    EXPECT_EQ(Riga("PRODUZIONE_SCARICO", "ID_PRO_SCA"), "11:2:0 / 11:2:-8") << "the quantity kept, the item's warehouse";
    EXPECT_EQ(g->CellText(0, des), "Dado");
    EXPECT_EQ(g->CellText(0, Colonna(*g, "CODA")), "DA");
    EXPECT_EQ(o->Scaricati()[0].ID_AAA, 11);
    // A weighed item's label (its code, then the weight): the rows have no quantity to take it,
    // the item alone is taken.
    Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, CODN, TCOD, ID_M, ID_PADRE, ACQ, D, DISTBASE, GIACENZA) "
               "VALUES (12, 12, 'Farina', '2000001', 1, 1, -1, 1, 0, 0, 0)"});
    g->UserCellClick(0, des);
    o->PressKey(VK_DELETE);
    o->TypeText("2000001012345");
    o->PressKey(VK_RETURN);
    // The item changed to 12 but the quantity is still -8: the digits after the code were not
    // taken as a quantity.
    EXPECT_EQ(Riga("PRODUZIONE_SCARICO", "ID_PRO_SCA"), "12:1:0 / 12:1:-8");
    // Back to item 11, which the last check of the test expects to find in the consumed row.
    g->UserCellClick(0, des);
    o->PressKey(VK_DELETE);
    o->TypeText("DA");
    o->PressKey(VK_RETURN);
    ASSERT_EQ(o->Scaricati()[0].ID_AAA, 11);

    // The produced row: picked in the drop-down of the text typed; the old item's batch goes.
    ASSERT_EQ(Riga("PRODUZIONE_CARICO", "ID_PRO_CA"), "30:1:812 / 30:1:1");
    g = o->GrigliaProdotti;
    g->SetFocus();
    g->UserCellClick(0, Colonna(*g, "DES"));
    TGridPopupEdit* cella = g->InplaceEditor();
    ASSERT_NE(cella, nullptr);
    o->PressKey(VK_DELETE);
    // The letters are sent one at a time, as from the keyboard, so the search starts from key
    // presses.
    for (char k : {'T', 'A', 'V'}) o->PressKey(k);
    // Runs the delay of the search; before the clock moves, the drop-down has no reason to be
    // open.
    tempo->Advance(100);
    ASSERT_TRUE(cella->DroppedDown());
    // TAV fits only the table, so row 0 is known to be item 31.
    ASSERT_EQ(o->RicercaProdotti->innerGrid->RowCount(), 1);
    zelvora::test::TRicercheDiProva::Scegli(*o->RicercaProdotti, 0);
    o->PressKey(VK_RETURN);
    // The picked item brings its warehouse 2, the quantity 1 stays, and batch 812 goes because it
    // belongs to the old item.
    EXPECT_EQ(Riga("PRODUZIONE_CARICO", "ID_PRO_CA"), "31:2:0 / 31:2:1");
    EXPECT_EQ(g->CellText(0, Colonna(*g, "DES")), "Tavolo");
    EXPECT_EQ(g->CellText(0, Colonna(*g, "LOTTO")), "");
    EXPECT_EQ(o->Prodotti()[0].ID_LOTTO, 0);
    EXPECT_EQ(Riga("PRODUZIONE_SCARICO", "ID_PRO_SCA"), "11:2:0 / 11:2:-8") << "the components stay";
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// Every batch column of a consumed row opens the chooser, which lists the batches in the
// order of that column; a date emptied in its cell unlinks the batch as a text does.
TEST_F(ProduzioneFinestre, EachConsumedBatchColumnOpensTheChooserInItsOwnOrder) {
    // The two batches are laid out so that the order by batch text starts with 801 (V-1 before
    // V-9), while serial (SV1), other text (AA) and date (1 January) each start with 803. Both
    // have stock, so both are always listed.
    Esegui(0, {"INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, NSERIE, ALTRO, DATA) VALUES (801, 10, 'V-1', 'SV2', 'AV1', '2026-02-03')",
               "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, NSERIE, ALTRO, DATA) VALUES (803, 10, 'V-9', 'SV1', 'AA', '2026-01-01')",
               "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'CM', '2026-01-10')",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 801, 'CM', 20, 2, 1)",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 803, 'CM', 20, 2, 1)"});
    zelvora::TFProduzione_nuova* o = OrdineConUnoScaffale();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Scaricati().size(), 1u);
    TDBGrid* g = o->GrigliaScaricati;
    const auto Colonna = [g](const std::string& campo) {
        for (int i = 0; i < g->ColumnCount(); ++i)
            if (g->Columns(i).FieldName == campo) return i;
        return -1;
    };
    // One column to try: its field in the grid, the field the chooser must sort by, and the id of
    // the batch that must come first.
    struct Caso {
        const char *campo, *ordine;
        int primo;
    };
    // The expected first batch goes 803, 801, 803 along the first three cases, so each of those
    // choices really changes the stored batch.
    for (const Caso& c : {Caso{"ALTRO_LOTTO", "ALTRO", 803}, Caso{"LOTTO", "LOTTO", 801}, Caso{"DATA_LOTTO", "DATA", 803},
                          Caso{"NSERIE", "NSERIE", 803}}) {
        // Adds the column's name to a failure message; without it a failure in the loop would not
        // tell which case it was.
        SCOPED_TRACE(c.campo);
        const int col = Colonna(c.campo);
        ASSERT_GE(col, 0);
        g->SetRow(0);
        ASSERT_TRUE(g->ShowEditor(col));
        ASSERT_TRUE(g->InplaceEditor()->DropDown());
        EXPECT_EQ(o->LottiScaricati->CampoOrdine, c.ordine);
        zel::db::Dataset& lotti = *o->LottiScaricati->DsLotti->DataSet();
        std::vector<int> elenco;
        for (lotti.First(); !lotti.Eof(); lotti.Next()) elenco.push_back(lotti.FieldByName("ID_LOTTO").AsInteger());
        // Both batches must be present, and in this order; the second is simply the one that is
        // not first.
        EXPECT_EQ(elenco, (std::vector<int>{c.primo, c.primo == 801 ? 803 : 801}));
        // The reading loop left the cursor past the end. Return takes the current row, so the
        // cursor goes back to the first.
        lotti.First();
        Word invio = VK_RETURN;
        o->LottiScaricati->GLotto_SerieKeyDown(invio, {});
        g->HideEditor();
        EXPECT_EQ(o->Scaricati()[0].ID_LOTTO, c.primo) << "the first of the list is taken";
        EXPECT_EQ(Valore(0, "SELECT ID_LOTTO FROM CARICO_DET WHERE ID_PRO_SCA > 0"), std::to_string(c.primo));
    }
    // Emptying the date lets the whole batch go: the key becomes 0 in the row and the other text
    // disappears with it.
    ASSERT_TRUE(g->UserEditCell(0, Colonna("DATA_LOTTO"), ""));
    EXPECT_EQ(o->Scaricati()[0].ID_LOTTO, 0);
    EXPECT_EQ(Valore(0, "SELECT COALESCE(ID_LOTTO, 0) FROM PRODUZIONE_SCARICO"), "0");
    EXPECT_EQ(g->CellText(0, Colonna("ALTRO_LOTTO")), "");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// Values typed into the cells of stored rows are written at once, with no click on "Salva". Each
// change is read from the production table and from the movement, which must agree, and at the end
// from the order loaded again.
TEST_F(ProduzioneFinestre, QuantityAndCostTypedIntoStoredRowsAreWrittenAndTheirMovementsFollow) {
    zelvora::TFProduzione_nuova* o = OrdineConUnoScaffale();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Prodotti().size(), 1u);
    ASSERT_EQ(o->Scaricati().size(), 1u);
    auto Colonna = [](TDBGrid& g, const std::string& campo) {
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).FieldName == campo) return i;
        return -1;
    };
    TDBGrid& s = *o->GrigliaScaricati;
    // A positive quantity typed on a consumed row is stored negative, with its movement.
    ASSERT_TRUE(s.UserEditCell(0, Colonna(s, "QUAN"), "3"));
    ASSERT_TRUE(s.UserEditCell(0, Colonna(s, "PREZZO"), "2,5"));
    // Multiplying by 100 keeps two decimals while comparing integers, which avoids any question of
    // how decimals are printed: -3 becomes -300 and 2,5 becomes 250.
    EXPECT_EQ(Valore(0, "SELECT CAST(QUAN * 100 AS INTEGER) || ' ' || CAST(PREZZO * 100 AS INTEGER) FROM PRODUZIONE_SCARICO"),
              "-300 250");
    EXPECT_EQ(Valore(0, "SELECT CAST(QUAN * 100 AS INTEGER) || ' ' || CAST(PREZZO * 100 AS INTEGER) FROM CARICO_DET "
                        "WHERE ID_PRO_SCA > 0"),
              "-300 250");
    EXPECT_EQ(o->Scaricati()[0].QUAN, zel::Currency::FromInt(-3));
    // The amount of a consumed row is shown positive although its quantity is negative: 3 at 2,5
    // is 7,5.
    EXPECT_EQ(s.CellText(0, Colonna(s, "IMPONIBILE")), "7,5");
    // With a single component the total equals its amount; the caption has four decimals where the
    // cell shows as many as needed.
    EXPECT_EQ(o->TOTALE->Caption(), "7,5000");
    TDBGrid& g = *o->GrigliaProdotti;
    ASSERT_TRUE(g.UserEditCell(0, Colonna(g, "QUAN"), "2"));
    ASSERT_TRUE(g.UserEditCell(0, Colonna(g, "PREZZO"), "4"));
    EXPECT_EQ(Valore(0, "SELECT CAST(QUAN AS INTEGER) || ' ' || CAST(PREZZO AS INTEGER) FROM PRODUZIONE_CARICO"), "2 4");
    EXPECT_EQ(Valore(0, "SELECT CAST(QUAN AS INTEGER) || ' ' || CAST(PREZZO AS INTEGER) FROM CARICO_DET "
                        "WHERE ID_PRO_CA > 0"),
              "2 4");
    EXPECT_FALSE(g.UserEditCell(0, Colonna(g, "DES"), "X")) << "the item is not typed over";
    // A warehouse chosen in its cell moves the movement; an emptied one keeps the stored.
    Esegui(0, {"INSERT INTO MAGAZZINO (ID_M, MAGAZZINO, PREDEFINITO) VALUES (2, 'Retro', 0)"});
    for (TDBGrid* griglia : {&g, &s})
        for (const zel::db::Value& m : {zel::db::Value(2), zel::db::Value()}) {
            zel::db::Dataset& ds = *griglia->DataSource()->DataSet();
            // The edit goes through the dataset behind the grid, on its first row; Post is what
            // hands the new value over to be stored.
            ds.First();
            ds.Edit();
            ds.FieldByName("ID_M").SetValue(m);
            ds.Post();
        }
    // LIST joins the values of both tables into one text. Both are expected to be 2, so the order
    // in which they are joined does not matter.
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_M) FROM (SELECT ID_M FROM PRODUZIONE_CARICO UNION ALL SELECT ID_M FROM PRODUZIONE_SCARICO)"),
              "2,2");
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_M) FROM CARICO_DET WHERE ID_PRO_CA > 0 OR ID_PRO_SCA > 0"), "2,2");
    EXPECT_EQ(o->Scaricati()[0].ID_M, 2);
    // Shown again from the database: the stored values.
    o->Mostra(o->Testa().ID_PRO);
    EXPECT_EQ(o->Prodotti()[0].QUAN, zel::Currency::FromInt(2));
    EXPECT_EQ(o->Prodotti()[0].ID_M, 2);
    EXPECT_EQ(o->Scaricati()[0].PREZZO, zel::Currency::Parse("2.5"));
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// The note window appears by itself for a customer with the production flag set, and stores what
// was changed in it when it is closed. The button opens it whatever the flag says.
TEST_F(ProduzioneFinestre, ACustomerWithAProductionNoteShowsItWhenChosenAndNOpensIt) {
    // The two flags start with different values, 1 for production and -1 for selling, so a write
    // to the wrong one cannot pass unnoticed.
    Esegui(0, {"INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30, ALARM_PRODUZIONE, ALARM, MEMORAN) "
               "VALUES (9, 'Bianchi Spa', '3000000009', 0, 0, 1, -1, 'Imballo in legno')"});
    auto* o = dynamic_cast<zelvora::TFProduzione_nuova*>(zelvora::CreaFinestraUnaVolta("TFProduzione_nuova"));
    ASSERT_NE(o, nullptr);
    o->Show();
    // Looks the note up by component name each time, since it may not exist before the first
    // customer that needs it.
    auto Nota = [] { return dynamic_cast<zelvora::TFNotaCliente*>(Application().FindComponent("FNotaProduzione")); };
    auto Scegli = [o](int id) {
        auto* c = o->DsCliente->DataSet();
        if (c->State() == zel::db::DataSetState::Browse) c->Edit();
        c->FieldByName("ID_CLI").SetValue(id);
    };
    // A customer without the flag: no note.
    Scegli(8);
    // Both states are accepted: a note window never created, or one that exists but is hidden.
    EXPECT_TRUE(Nota() == nullptr || !Nota()->Visible());
    Scegli(9);
    zelvora::TFNotaCliente* n = Nota();
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->Visible());
    EXPECT_EQ(n->cxVisualizza->Caption(), "Visualizza nota in produzione");
    EXPECT_TRUE(n->cxVisualizza->Checked());
    EXPECT_EQ(n->cxNota->Text(), "Imballo in legno");
    // Edited and closed: the production flag and the memo are stored, the selling flag untouched.
    n->cxNota->SetText("Imballo in cartone");
    n->cxVisualizza->SetChecked(false);
    // Closing is what stores the changes. The same window is used again through this pointer
    // afterwards, so closing it must hide it and not destroy it.
    n->Close();
    EXPECT_EQ(Valore(0, "SELECT ALARM_PRODUZIONE || ' ' || ALARM || ' ' || MEMORAN FROM CCC WHERE ID_CLI = 9"),
              "0 -1 Imballo in cartone");
    // Flag off: choosing the customer again shows nothing; "N" opens the note anyway.
    Scegli(8);
    Scegli(9);
    EXPECT_FALSE(n->Visible());
    o->BtnNotaCliente->Click();
    EXPECT_TRUE(n->Visible());
    EXPECT_EQ(n->cxNota->Text(), "Imballo in cartone");
    n->Close();
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// Both kinds of document sit in the table CARICO, told apart by CS. The receipt 902 lies between
// the productions 901 and 903, so each step has to jump over it.
TEST_F(ProduzioneFinestre, TheOlderWindowsNavigatorWalksOnlyTheProductions) {
    Esegui(0, {"INSERT INTO CARICO (ID_CARICO, NDOC, CS, DATDOC, NOTE) VALUES (901, 901, 'PR', '2026-02-01', 'prima')",
               "INSERT INTO CARICO (ID_CARICO, NDOC, CS, DATDOC, NOTE) VALUES (902, 902, 'CM', '2026-02-02', 'carico')",
               "INSERT INTO CARICO (ID_CARICO, NDOC, CS, DATDOC, NOTE) VALUES (903, 903, 'PR', '2026-02-03', 'seconda')"});
    auto* w = dynamic_cast<zelvora::TFProduzione*>(zelvora::CreaFinestraUnaVolta("TFProduzione"));
    ASSERT_NE(w, nullptr);
    w->Show();
    w->BtnPrimo->Click();
    EXPECT_EQ(w->Corrente(), 901);
    w->BtnSucc->Click();
    // Moving by key alone would have stopped at 902.
    EXPECT_EQ(w->Corrente(), 903) << "the goods receipt is no production";
    w->BtnSucc->Click();
    EXPECT_EQ(w->Corrente(), 903) << "the last stays";
    w->BtnPrec->Click();
    EXPECT_EQ(w->Corrente(), 901);
    w->BtnPrec->Click();
    EXPECT_EQ(w->Corrente(), 901) << "the first stays";
    w->BtnUltimo->Click();
    EXPECT_EQ(w->Corrente(), 903);
    EXPECT_EQ(w->NOTE->Text(), "seconda");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// Covers three moments of a preference: read when the window opens, applied to the open window
// while the drawer is still up, and written to the settings when the window closes.
TEST_F(ProduzioneFinestre, TheOlderWindowsPreferencesApplyAtOnceAndAreWrittenAtClosing) {
    // The shelf gets two different codes, SCA-1 and 030, so the text in the field tells which one
    // the preference has selected.
    Esegui(0, {"UPDATE AAA SET CODA = 'SCA-1', CODN = '030' WHERE ID_AAA = 30",
               "INSERT INTO CARICO (ID_CARICO, NDOC, CS, DATDOC) VALUES (901, 901, 'PR', '2026-02-01')",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (901, 30, 'PR', 1, 16, 1)"});
    // The main window, for the workstation's file, over the program folder's resources.
    CartellaProgramma();
    // Runs its destructor when the test ends, also when an ASSERT leaves early, so the variable
    // does not reach the tests that follow.
    struct Ripristina {
        ~Ripristina() { ::unsetenv("ZELVORA_DIR"); }
    } ripristina;
    auto* main = app.CreateForm<zelvora::TFormMain>();
    zelvora::TVariabiliINI& ini = *main->VariabiliINI();
    // Set before the window is created, because the window takes its preferences from here when it
    // opens. The value 1 stands for the numeric code, as the label checked below shows.
    ini.SetCodiceArticoloProduzione(1);
    auto* w = dynamic_cast<zelvora::TFProduzione*>(zelvora::CreaFinestraUnaVolta("TFProduzione"));
    ASSERT_NE(w, nullptr);
    w->Show();
    ASSERT_EQ(w->Corrente(), 901);
    EXPECT_EQ(w->LabCodice->Caption(), "Cod.Numerico");
    EXPECT_EQ(w->CodiceArticolo->Text(), "030");
    EXPECT_EQ(w->QtaDefault, 1);
    EXPECT_TRUE(w->Bloccante);
    // The answer is queued before the click: the drawer is modal, and the click returns only after
    // the drawer has been closed from inside this callback.
    runner->Expect([w](TForm& f) {
        auto& d = dynamic_cast<zelvora::TFCassettoProduzione&>(f);
        EXPECT_EQ(d.Caption(), "Preferenze produzione");
        EXPECT_EQ(d.rgCodice->ItemIndex(), 1);
        EXPECT_TRUE(d.chkBloccante->Checked());
        d.rgCodice->SetItemIndex(0);
        // Checked while the drawer is still open, so the change cannot have come from closing it.
        EXPECT_EQ(w->LabCodice->Caption(), "Cod. Alfanumerico") << "at once";
        EXPECT_EQ(w->CodiceArticolo->Text(), "SCA-1");
        d.chkBloccante->SetChecked(false);
        d.Quantita->SetText("x");
        // A text that is no number is refused when the field is left: the previous 1 comes back
        // and one warning is given, which the end of the test expects.
        d.QuantitaExit();
        EXPECT_EQ(d.Quantita->Text(), "1") << "refused";
        d.Quantita->SetText("3");
        d.QuantitaExit();
        d.Close();
    });
    w->BtnCassetto->Click();
    EXPECT_FALSE(w->Bloccante);
    EXPECT_EQ(w->QtaDefault, 3);
    // The window already works without the block, but the settings still hold the old value until
    // it closes.
    EXPECT_EQ(ini.BloccanteProduzione(), 1) << "written at closing";
    w->Close();
    EXPECT_EQ(ini.BloccanteProduzione(), 0);
    EXPECT_EQ(ini.CodiceArticoloProduzione(), 0);
    EXPECT_EQ(ini.QtaProduzione(), 3);
    // The file itself is read, to show that the values went to disk and not just into the object
    // in memory.
    std::ifstream in(ini.Zelvora_ini());
    const std::string testo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(testo.find("QtaProduzione=3"), std::string::npos) << testo;
    // This test ends with exactly one warning, the refused text; another one would mean that the
    // valid 3 was refused too.
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Valore non valido per Quantità default: x");
}

// Two attempts at the same production with no screws in stock: with the block on the picker
// refuses and fills nothing, with it off it warns but goes on. Saving then writes both sides of
// the movement, and deleting removes them.
TEST_F(ProduzioneFinestre, TheOlderWindowFillsTheBillsLeavesAndRefusesWhenShort) {
    ASSERT_TRUE(zelvora::FinestraRegistrata("TFProduzione"));
    auto* w = dynamic_cast<zelvora::TFProduzione*>(zelvora::CreaFinestraUnaVolta("TFProduzione"));
    ASSERT_NE(w, nullptr);
    w->Show();
    // Set before the item is chosen, because choosing an item with a bill opens the picker at once
    // with this quantity.
    w->Quantita->SetText("2");
    // The industrial item opens the bill picker with its quantity; a short screw keeps it open.
    runner->Expect([this](TForm& f) {
        auto& p = dynamic_cast<zelvora::TFArticoloDistinta&>(f);
        EXPECT_EQ(p.Articolo->Text(), "Scaffale");
        EXPECT_EQ(p.Quantita->Text(), "2,00");
        EXPECT_TRUE(p.Albero->Columns()[2].Visible) << "with the stock";
        p.BtnOk->Click();
        EXPECT_EQ(avvisi, std::vector<std::string>{"Non ci sono abbastanza Vite per produrre la quantità desiderata"});
        // The result is still none, so OK did not end the dialog; Cancel has to, otherwise the
        // modal call would never return.
        EXPECT_EQ(p.ModalResult(), mrNone) << "blocked: still open";
        p.BtnAnnulla->Click();
    });
    w->ScegliArticolo(30);
    // Shows that the picker really opened: had it not, the checks inside the callback would have
    // been skipped without a failure.
    EXPECT_EQ(runner->Pending(), 0);
    EXPECT_TRUE(w->Componenti().empty()) << "short and blocking: nothing filled";
    avvisi.clear();
    w->Bloccante = false;
    runner->Expect([](TForm& f) { dynamic_cast<zelvora::TFArticoloDistinta&>(f).BtnOk->Click(); });
    // Opens the picker again for the item already chosen, this time with the block off.
    w->DistintaClick();
    EXPECT_EQ(avvisi.size(), 1u) << "told again, produced anyway";
    avvisi.clear();
    ASSERT_EQ(w->Componenti().size(), 1u);
    EXPECT_EQ(w->NOTE->Text(), "Produzione di 2 Scaffale");
    // The total is for the whole quantity: 2 shelves at 8 screws at 2 make 32,00.
    EXPECT_EQ(w->TOT->Caption(), "32,00");
    w->BtnSalva->Click();
    ASSERT_GT(w->Corrente(), 0);
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM QPRODUZIONE"), "1");
    // The same document holds the item made, PR with a positive quantity, and its component, PS
    // with a negative one: 2 shelves, -16 screws.
    EXPECT_EQ(Valore(0, "SELECT LIST(ID_AAA || ':' || TRIM(CS) || ':' || CAST(QUAN AS INTEGER)) FROM CARICO_DET WHERE ID_CARICO = " +
                            std::to_string(w->Corrente())),
              "30:PR:2,10:PS:-16");
    w->BtnCancella->Click();
    EXPECT_EQ(domande.back(), "Cancellare la produzione di: Scaffale?");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM CARICO_DET WHERE CS IN ('PR', 'PS')"), "0");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// Components by hand in the older window: added with the preference's quantity and the
// item's cost, quantity typed in its cell kept negative, the batch chosen among those
// in stock; held until "Salva" on a new production, written at once on a stored one.
TEST_F(ProduzioneFinestre, TheOlderWindowsComponentsByHandTakeTheirQuantityCostAndABatchInStock) {
    // Batch 601 has 4 screws left and batch 602 has 1 - 1 = 0, so just 601 may be offered. Item 40
    // has no bill, and item 11 costs 0.5, which later makes its share of the total easy to tell.
    Esegui(0, {"INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D, DISTBASE, GIACENZA) VALUES (11, 11, 'Dado', 1, -1, 0.5, 0, 0, 0)",
               "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, ACQ, D, DISTBASE, GIACENZA) VALUES (40, 40, 'Banco', 1, -1, 0, 0, 0, 0)",
               "INSERT INTO LOTTO (ID_LOTTO, LOTTO) VALUES (601, 'L1')",
               "INSERT INTO LOTTO (ID_LOTTO, LOTTO) VALUES (602, 'L0')",
               "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'CM', '2026-01-10')",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 601, 'CM', 4, 1, 1)",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 602, 'CM', 1, 1, 1)",
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, ID_LOTTO, CS, QUAN, PREZZO, ID_M) VALUES (900, 10, 602, 'CM', -1, 1, 1)"});
    auto* w = dynamic_cast<zelvora::TFProduzione*>(zelvora::CreaFinestraUnaVolta("TFProduzione"));
    ASSERT_NE(w, nullptr);
    w->Show();
    // Different from the usual 1, so the quantity of an added component can be traced back to the
    // preference.
    w->QtaDefault = 3;
    w->ScegliArticolo(40);  // no bill: the components are entered by hand
    w->Quantita->SetText("1");
    TDBGrid* g = w->GrigliaScaricati;
    auto Colonna = [g](const std::string& campo) {
        for (int i = 0; i < g->ColumnCount(); ++i)
            if (g->Columns(i).FieldName == campo) return i;
        return -1;
    };
    // Chooses an item in the entry row and adds it. Going through the dataset spares the search,
    // and editing starts only if the dataset is not being edited already.
    auto Aggiungi = [w](int id) {
        auto* ds = w->DsSceltaScarico->DataSet();
        if (ds->State() == zel::db::DataSetState::Browse) ds->Edit();
        ds->FieldByName("ID_AAA").SetValue(id);
        w->BtnAggiungiScarico->Click();
    };
    // The stored components as item:quantity:batch, in the order they were written; the inner
    // query sorts by key so that the text is predictable. With nothing stored the result is an
    // empty text.
    auto Scarichi = [&] {
        return Valore(0, "SELECT LIST(ID_AAA || ':' || CAST(QUAN AS INTEGER) || ':' || COALESCE(ID_LOTTO, 0), ',') FROM "
                         "(SELECT * FROM CARICO_DET WHERE CS = 'PS' ORDER BY ID_CARICO_DET)");
    };
    // With no item chosen the click warns and adds no row, which is why the next addition finds
    // exactly one.
    w->BtnAggiungiScarico->Click();
    EXPECT_EQ(avvisi, std::vector<std::string>{"scegliere un articolo"});
    avvisi.clear();
    Aggiungi(10);
    ASSERT_EQ(w->Componenti().size(), 1u);
    EXPECT_EQ(g->CellText(0, Colonna("QUAN")), "-3") << "the preference's quantity, consumed";
    EXPECT_EQ(w->TOT->Caption(), "6,00") << "3 at 2";
    EXPECT_EQ(w->ArticoloScarico->Text(), "") << "the choice is emptied for the next one";

    // The batch chooser lists only the batches with stock.
    g->SetRow(0);
    ASSERT_TRUE(g->ShowEditor(Colonna("LOTTOLOTTO")));
    ASSERT_TRUE(g->InplaceEditor()->DropDown());
    zelvora::TFCTRLLotto* l = w->LottiScarico;
    EXPECT_TRUE(l->cxLottiPositivi->Checked());
    ASSERT_EQ(l->GLotto_Serie->RowCount(), 1);
    Word invio = VK_RETURN;
    l->GLotto_SerieKeyDown(invio, {});
    g->HideEditor();
    EXPECT_EQ(w->Componenti()[0].ID_LOTTO, 601);
    EXPECT_EQ(g->CellText(0, Colonna("LOTTOLOTTO")), "L1");
    ASSERT_TRUE(g->UserEditCell(0, Colonna("QUAN"), "5"));
    EXPECT_EQ(g->CellText(0, Colonna("QUAN")), "-5") << "typed positive, kept negative";
    // The total follows the cell at once: 5 at 2 instead of 3 at 2.
    EXPECT_EQ(w->TOT->Caption(), "10,00");
    EXPECT_EQ(Scarichi(), "") << "a new production is written by Salva";
    w->BtnSalva->Click();
    ASSERT_GT(w->Corrente(), 0);
    EXPECT_EQ(Scarichi(), "10:-5:601");
    // The movements of the screws add up to 4 + 1 - 1 - 5 = -1.
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 10"), "-1") << "4 in stock, 5 consumed";

    // On the stored production each change is written at once.
    Aggiungi(11);
    EXPECT_EQ(Scarichi(), "10:-5:601,11:-3:0");
    // A quantity typed already negative is kept as it is and not turned round: -4 stays -4.
    ASSERT_TRUE(g->UserEditCell(1, Colonna("QUAN"), "-4"));
    EXPECT_EQ(Scarichi(), "10:-5:601,11:-4:0");
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 11"), "-4");
    // Two components now: 5 screws at 2 and 4 nuts at 0,5 make 12.
    EXPECT_EQ(w->TOT->Caption(), "12,00");
    // The deletion takes the current row, so the row of the nuts is selected first and the screws
    // stay.
    g->SetRow(1);
    w->BtnCancellaScarico->Click();
    EXPECT_EQ(Scarichi(), "10:-5:601");
    EXPECT_EQ(Valore(0, "SELECT CAST(GIACENZA AS INTEGER) FROM AAA WHERE ID_AAA = 11"), "0");
    w->Mostra(w->Corrente());
    ASSERT_EQ(w->Componenti().size(), 1u);
    EXPECT_EQ(g->CellText(0, Colonna("LOTTOLOTTO")), "L1") << "read back with its batch";
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// Tries each filter of the search on two orders, opens a result in the order window, then changes
// the number series and an option in the drawer of settings.
TEST_F(ProduzioneFinestre, TheSearchFindsByDescriptionPatternAndTheDrawerSetsTheSeries) {
    Esegui(0, {"INSERT INTO PRODUZIONE_TESTA (ID_PRO, DATA, N, DESCRIZIONE) VALUES (1, '2026-03-01', 5, 'Scaffali per Rossi')",
               "INSERT INTO PRODUZIONE_TESTA (ID_PRO, DATA, N, DESCRIZIONE) VALUES (2, '2026-03-02', 6, 'Tavoli Rossi')"});
    auto* o = dynamic_cast<zelvora::TFProduzione_nuova*>(zelvora::CreaFinestraUnaVolta("TFProduzione_nuova"));
    ASSERT_NE(o, nullptr);
    o->Show();
    EXPECT_EQ(o->Testa().N, 6) << "opens on the last order";
    o->BtnCerca->Click();
    auto* r = dynamic_cast<zelvora::TFRicercaProduzioneNuova*>(zelvora::IstanzaFinestra("TFRicercaProduzioneNuova"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Trovate().size(), 2u);
    // Case does not count, and the star stands for any text in between. "Tavoli Rossi" also
    // contains ROS but does not start with SC, so it drops out.
    r->Descrizione->SetText("sc*ros");
    ASSERT_EQ(r->Trovate().size(), 1u) << "starts with SC, ROS further on";
    EXPECT_EQ(r->Trovate()[0].N, 5);
    // Each filter is emptied before the next is tried, because filters add up: a leftover text
    // could hide the order looked for.
    r->Descrizione->SetText("");
    r->Numero->SetText("6");
    ASSERT_EQ(r->Trovate().size(), 1u);
    r->Numero->SetText("");
    r->Data->SetText("01/03/2026");
    ASSERT_EQ(r->Trovate().size(), 1u);
    // The button of the result's row, not a selection in the list, is what brings that order into
    // the window behind.
    r->Risultati->ButtonClick(r->Risultati->Root().Items(0), 0, 0);
    EXPECT_EQ(o->Testa().N, 5);

    runner->Expect([](TForm& f) {
        auto& c = dynamic_cast<zelvora::TFCassettoProduzioneNuova&>(f);
        EXPECT_EQ(c.Caption(), "Impostazioni");
        EXPECT_EQ(c.Serie->Text(), "Produzione");
        EXPECT_EQ(c.Prossimo->Text(), "41");
        c.Prossimo->SetText("100");
        c.ScaricaLotti->SetChecked(true);
        c.BtnOk->Click();
    });
    // The next number typed in the drawer goes straight to the series: 41 becomes 100 although the
    // orders stored here are numbered 5 and 6.
    o->BtnCassetto->Click();
    EXPECT_EQ(runner->Pending(), 0);
    EXPECT_EQ(Valore(0, "SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 12"), "100");
    EXPECT_EQ(Valore(0, "SELECT TRIM(VARIE) FROM APP WHERE ID = 101"), "1");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// The customer, item and batch lists offer what the orders hold, each once; a choice
// filters at once, the empty entry lets it go.
// The search's pop-ups offer only what the orders hold; a choice shows its text and
// filters at once, an emptied text lifts its filter.
TEST_F(ProduzioneFinestre, TheSearchsPopUpsOfferWhatTheOrdersHoldAndFilterByIt) {
    // Batch 703 and customer 9 are in no order, so they must not be offered. Item 30 is produced
    // in both orders and must still appear once. Order 5 has the customer and the produced batch,
    // order 6 the consumed item and its batch, so each filter has its own answer.
    Esegui(0, {"INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, NSERIE) VALUES (701, 30, 'S-1', 'SN1')",
               "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, ALTRO) VALUES (702, 10, 'V-2', 'inox')",
               "INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO) VALUES (703, 10, 'V-3')",
               "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG, ID_PAG30) VALUES (9, 'Verdi Spa', '3000000009', 0, 0)",
               "INSERT INTO PRODUZIONE_TESTA (ID_PRO, DATA, N, DESCRIZIONE, ID_CLI) VALUES (1, '2026-03-01', 5, 'Per Rossi', 8)",
               "INSERT INTO PRODUZIONE_TESTA (ID_PRO, DATA, N, DESCRIZIONE) VALUES (2, '2026-03-02', 6, 'Magazzino')",
               "INSERT INTO PRODUZIONE_CARICO (ID_PRO_CA, ID_PRO, ID_AAA, ID_M, QUAN, PREZZO, ID_LOTTO) VALUES (10, 1, 30, 1, 1, 16, 701)",
               "INSERT INTO PRODUZIONE_CARICO (ID_PRO_CA, ID_PRO, ID_AAA, ID_M, QUAN, PREZZO) VALUES (20, 2, 30, 1, 1, 16)",
               "INSERT INTO PRODUZIONE_SCARICO (ID_PRO_SCA, ID_PRO_CA, ID_PRO, ID_AAA, ID_PADRE, ID_M, QUAN, PREZZO, CS, ID_LOTTO) "
               "VALUES (21, 20, 2, 10, -1, 1, -8, 2, 'PS', 702)"});
    auto* o = dynamic_cast<zelvora::TFProduzione_nuova*>(zelvora::CreaFinestraUnaVolta("TFProduzione_nuova"));
    ASSERT_NE(o, nullptr);
    o->Show();
    o->BtnCerca->Click();
    auto* r = dynamic_cast<zelvora::TFRicercaProduzioneNuova*>(zelvora::IstanzaFinestra("TFRicercaProduzioneNuova"));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Trovate().size(), 2u);
    // The numbers of the orders found, in the order of the list.
    auto Numeri = [r] {
        std::vector<int> v;
        for (const auto& t : r->Trovate()) v.push_back(t.N);
        return v;
    };
    using V = zelvora::TVoceRicercaProduzione;
    // One pop-up: which search it is, the box it fills, its key field, the keys it must offer, the
    // one to choose, the text then shown and the orders left.
    struct Caso {
        V voce;
        TPopupEdit* casella;
        const char* chiave;
        std::vector<std::int64_t> offerti;
        std::int64_t scelto;
        const char* testo;
        std::vector<int> trovate;
    };
    const Caso casi[] = {{V::Cliente, r->Cliente, "ID_CLI", {8}, 8, "Rossi Srl", {5}},
                         {V::ArticoloProdotto, r->ArticoloProdotto, "ID_AAA", {30}, 30, "Scaffale", {5, 6}},
                         {V::LottoProdotto, r->LottoProdotto, "ID_LOTTO", {701}, 701, "S-1 SN1", {5}},
                         {V::ArticoloScaricato, r->ArticoloScaricato, "ID_AAA", {10}, 10, "Vite", {6}},
                         {V::LottoScaricato, r->LottoScaricato, "ID_LOTTO", {702}, 702, "V-2 inox", {6}}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.testo);
        zelvora::TRicerca& ricerca = r->RicercaDi(c.voce);
        ricerca.Open();
        std::vector<std::int64_t> offerti;
        zel::db::Dataset& ds = ricerca.Risultati();
        for (ds.First(); !ds.Eof(); ds.Next()) offerti.push_back(ds.FieldByName(c.chiave).AsInteger());
        EXPECT_EQ(offerti, c.offerti) << "only what the orders hold, once";
        // The loop above ended past the last row, so the cursor is placed on the wanted key;
        // Seleziona takes the current row.
        ASSERT_TRUE(ds.Locate(c.chiave, zel::db::Value(c.scelto)));
        ricerca.Seleziona();
        EXPECT_EQ(c.casella->Text(), c.testo);
        EXPECT_EQ(Numeri(), c.trovate);
        // Emptying the box before the next case keeps the filters apart and brings both orders
        // back.
        c.casella->UserSetText("");
        EXPECT_EQ(Numeri(), (std::vector<int>{5, 6})) << "an emptied text filters nothing";
    }
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// With serials on, producing 2 shelves makes 2 rows, each with its own serial and its own
// components, and the series of serials moves on by 2.
TEST_F(ProduzioneFinestre, WithSerialsEachUnitIsItsOwnProducedRow) {
    // A serial is the fixed text SC filled with zeros up to 6 characters. With the counter at 7
    // the two units get SC0007 and SC0008, and the counter ends at 9.
    Esegui(0, {"INSERT INTO NSERIE (ID_NSERIE, FISSA, LUNG, RIEMP, N, DES) VALUES (5, 'SC', 6, '0', 7, 'Scaffali')",
               "UPDATE AAA SET ID_NSERIE = 5 WHERE ID_AAA = 30"});
    auto* o = dynamic_cast<zelvora::TFProduzione_nuova*>(zelvora::CreaFinestraUnaVolta("TFProduzione_nuova"));
    ASSERT_NE(o, nullptr);
    o->BtnInserisciProdotto->Click();
    auto* p = dynamic_cast<zelvora::TFProduzioneArticolo*>(zelvora::IstanzaFinestra("TFProduzioneArticolo"));
    ASSERT_NE(p, nullptr);
    p->chkSeriali->SetChecked(true);
    EXPECT_EQ(Valore(0, "SELECT TRIM(VARIE) FROM APP WHERE ID = 74"), "1") << "stored at once";
    p->ScegliArticolo(30);
    p->Quantita->SetText("2");
    p->QuantitaExit();
    // The serials are prepared when the quantity is left, before anything is produced.
    ASSERT_EQ(p->Seriali().size(), 2u);
    EXPECT_EQ(p->Seriali()[1].NSERIE, "SC0008");
    p->BtnProduci->Click();
    ASSERT_EQ(o->Prodotti().size(), 2u);
    EXPECT_EQ(o->Prodotti()[1].NSERIE, "SC0008");
    // Components are kept piece by piece as well: 2 shelves at 8 screws give 16 rows, not 2 rows
    // of -8.
    EXPECT_EQ(o->Scaricati().size(), 16u) << "16 screws as rows of 1";
    EXPECT_EQ(Valore(0, "SELECT N FROM NSERIE WHERE ID_NSERIE = 5"), "9");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

}  // namespace

namespace {

// "Lotto data" starts empty: a batch produced without a date has none, not today's.
TEST_F(ProduzioneFinestre, TheBatchDateStartsEmptyAndAnEmptyOneStoresNoDate) {
    auto* o = dynamic_cast<zelvora::TFProduzione_nuova*>(zelvora::CreaFinestraUnaVolta("TFProduzione_nuova"));
    ASSERT_NE(o, nullptr);
    // A batch, the date to enter if there is one, and the stored text expected in the form
    // batch:date.
    struct Caso {
        const char* lotto;
        std::optional<zel::TDateTime> data;
        const char* atteso;
    };
    const Caso casi[] = {{"P-1", std::nullopt, "P-1:"}, {"P-2", zel::EncodeDate(2026, 3, 14), "P-2:2026-03-14"}};
    for (const Caso& c : casi) {
        o->BtnInserisciProdotto->Click();
        auto* p = dynamic_cast<zelvora::TFProduzioneArticolo*>(zelvora::IstanzaFinestra("TFProduzioneArticolo"));
        ASSERT_NE(p, nullptr);
        p->chkSeriali->SetChecked(false);
        // The option for the date is on in both cases, so the missing date of the first batch
        // comes from the empty field and not from the option.
        ASSERT_TRUE(p->chkData->Checked());
        EXPECT_TRUE(p->DATA->IsNull()) << c.lotto;
        EXPECT_EQ(p->DATA->Text(), "");
        p->ScegliArticolo(30);
        p->Quantita->SetText("1");
        p->QuantitaExit();
        p->LOTTO->SetText(c.lotto);
        // Left untouched in the first case; setting it as the user would is what gives the second
        // batch its date.
        if (c.data) p->DATA->UserSetDateTime(*c.data);
        p->BtnProduci->Click();
        // A null date becomes an empty text after the colon, so "P-1:" means no date. Without
        // COALESCE the null would empty the whole text and hide whether the batch exists.
        EXPECT_EQ(Valore(0, std::string("SELECT TRIM(LOTTO) || ':' || COALESCE(CAST(DATA AS VARCHAR(10)), '') FROM LOTTO "
                                        "WHERE LOTTO = '") + c.lotto + "'"),
                  c.atteso);
    }
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

}  // namespace

namespace {

// The older window's produced row takes a batch of its item from the shared batch
// drop-down: the four batch fields show it, "Salva" stores it, "*" hands its texts to
// the serial generator, and emptying one of the four lets it go.
TEST_F(ProduzioneFinestre, TheOlderWindowsProducedRowTakesABatchAndHandsItToTheSerialGenerator) {
    zelvora::test::TRicercheDiProva ricerche(dati, app, azienda.DataRoot().string() + "/");
    Esegui(0, {"INSERT INTO LOTTO (ID_LOTTO, ID_AAA, LOTTO, NSERIE, ALTRO, DATA) VALUES (812, 30, 'S-A', 'SS1', 'Rovere', "
               "'2026-03-14')"});
    auto* w = dynamic_cast<zelvora::TFProduzione*>(zelvora::CreaFinestraUnaVolta("TFProduzione"));
    ASSERT_NE(w, nullptr);
    w->Show();
    // There are no screws in stock, so with the block on the picker would refuse and no production
    // could be saved.
    w->Bloccante = false;
    // Queued before the item is chosen, since choosing the shelf opens the picker of its bill.
    runner->Expect([](TForm& f) { dynamic_cast<zelvora::TFArticoloDistinta&>(f).BtnOk->Click(); });
    w->ScegliArticolo(30);
    avvisi.clear();  // the short screws, produced anyway
    EXPECT_TRUE(w->LOTTODATA->IsNull());

    zelvora::TFComuniForm* c = zelvora::FComuni();
    ASSERT_NE(c, nullptr);
    // The drop-down belongs to the batch field itself; the rows come from the shared list, limited
    // to the item already chosen.
    ASSERT_TRUE(w->LOTTOLOTTO->DropDown());
    ASSERT_EQ(c->gLottiPop->RowCount(), 1) << "the produced item's batches";
    Word invio = VK_RETURN;
    c->gLottiPopKeyDown(invio, {});
    EXPECT_EQ(w->Lotto(), 812);
    EXPECT_EQ(w->LOTTOLOTTO->Text(), "S-A");
    EXPECT_EQ(w->LOTTONSERIE->Text(), "SS1");
    EXPECT_EQ(w->LOTTOALTRO->Text(), "Rovere");
    EXPECT_EQ(w->LOTTODATA->NullableDate(), zel::EncodeDate(2026, 3, 14));
    w->BtnSalva->Click();
    ASSERT_GT(w->Corrente(), 0);
    EXPECT_EQ(Valore(0, "SELECT ID_LOTTO FROM CARICO_DET WHERE CS = 'PR'"), "812");
    // A new production must start without the batch of the previous one; going to the last one
    // then shows that the batch is read from the table.
    w->NuovoClick();
    EXPECT_EQ(w->LOTTOLOTTO->Text(), "");
    w->UltimoClick();
    EXPECT_EQ(w->LOTTOLOTTO->Text(), "S-A") << "read back with the production";

    w->BtnSerie->Click();
    auto* g = dynamic_cast<zelvora::TFGeneraNumeroSerie*>(zelvora::IstanzaFinestra("TFGeneraNumeroSerie"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->LOTTO->Text(), "S-A");
    EXPECT_EQ(g->ALTRO->Text(), "Rovere");
    EXPECT_EQ(g->DATA->Text(), "14/03/2026");

    // The serial emptied: the batch is let go, and so stored.
    w->LOTTONSERIE->UserSetText(" ");
    w->LOTTONSERIE->UpdateRecord();
    // The serial is just one of the four fields, yet emptying it clears the key and the other
    // three: they are one batch, not four separate values.
    EXPECT_EQ(w->Lotto(), 0);
    EXPECT_EQ(w->LOTTOLOTTO->Text(), "");
    EXPECT_EQ(w->LOTTOALTRO->Text(), "");
    EXPECT_TRUE(w->LOTTODATA->IsNull());
    // Letting the batch go changes the window alone; the movement loses its link with this save.
    w->BtnSalva->Click();
    EXPECT_EQ(Valore(0, "SELECT COALESCE(ID_LOTTO, 0) FROM CARICO_DET WHERE CS = 'PR'"), "0");
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

}  // namespace

namespace {

// Both grids of the order window come back as the user left them: a column hidden, another moved.
TEST_F(ProduzioneFinestre, TheOrderWindowsGridsKeepTheColumnsTheUserChose) {
    const std::filesystem::path ini = azienda.DataRoot() / "griglie.ini";
    // The file of the grids is set after SetUp has already installed the environment, so the
    // environment is installed again before a window is created.
    a.FileGriglie = [ini] { return ini.string(); };
    zelvora::ImpostaAmbienteMagazzino(a);
    auto* w = dynamic_cast<zelvora::TFProduzione_nuova*>(zelvora::CreaFinestraUnaVolta("TFProduzione_nuova"));
    ASSERT_NE(w, nullptr);
    w->Show();
    const auto Colonna = [](const TDBGrid& g, const std::string& campo) {
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).FieldName == campo) return i;
        return -1;
    };
    ASSERT_GE(Colonna(*w->GrigliaProdotti, "PREZZO"), 0);
    EXPECT_TRUE(w->GrigliaProdotti->UserSetColumnVisible(Colonna(*w->GrigliaProdotti, "PREZZO"), false));
    // Greater than zero, not just found: a column already in first place would make the move below
    // change nothing.
    ASSERT_GT(Colonna(*w->GrigliaScaricati, "DES"), 0);
    w->GrigliaScaricati->MoveColumn(Colonna(*w->GrigliaScaricati, "DES"), 0);
    // The layout is written when the window closes, so the file is read after this line. Each grid
    // has its own section.
    w->Close();
    std::ifstream f(ini);
    const std::string testo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(testo.find("[gProduzioneNuovaCarico]"), std::string::npos);
    EXPECT_NE(testo.find("[gProduzioneNuovaScarico]"), std::string::npos);

    // A second window built directly, not through the registry, so that it is surely a new object;
    // what it shows can come only from the file.
    Owned<zelvora::TFProduzione_nuova> altra(new zelvora::TFProduzione_nuova(nullptr, a));
    EXPECT_FALSE(altra->GrigliaProdotti->Columns(Colonna(*altra->GrigliaProdotti, "PREZZO")).Visible);
    // A neighbouring column is checked too: just the hidden one may be missing.
    EXPECT_TRUE(altra->GrigliaProdotti->Columns(Colonna(*altra->GrigliaProdotti, "QUAN")).Visible);
    EXPECT_EQ(Colonna(*altra->GrigliaScaricati, "DES"), 0);
    // DES moved to the front pushes CODA to second place, so the rest of the order is kept and not
    // only the moved column.
    EXPECT_EQ(Colonna(*altra->GrigliaScaricati, "CODA"), 1);
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// The same round trip for the single grid of the older window, which keeps its layout in a section
// of its own.
TEST_F(ProduzioneFinestre, TheOlderWindowsComponentGridKeepsTheColumnsTheUserChose) {
    const std::filesystem::path ini = azienda.DataRoot() / "griglie.ini";
    a.FileGriglie = [ini] { return ini.string(); };
    zelvora::ImpostaAmbienteMagazzino(a);
    auto* w = dynamic_cast<zelvora::TFProduzione*>(zelvora::CreaFinestraUnaVolta("TFProduzione"));
    ASSERT_NE(w, nullptr);
    w->Show();
    int costo = -1;
    // The column is found by its title, and its index is used again on the second window; that
    // works because no column was moved.
    for (int i = 0; i < w->GrigliaScaricati->ColumnCount(); ++i)
        if (w->GrigliaScaricati->Columns(i).Title == "Costo") costo = i;
    ASSERT_GE(costo, 0);
    EXPECT_TRUE(w->GrigliaScaricati->UserSetColumnVisible(costo, false));
    w->Close();
    std::ifstream f(ini);
    const std::string testo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(testo.find("[gProduzioneScarico]"), std::string::npos);

    // A new object again, so the hidden column must come from the file and not from the window
    // just closed.
    Owned<zelvora::TFProduzione> altra(new zelvora::TFProduzione(nullptr, a));
    EXPECT_FALSE(altra->GrigliaScaricati->Columns(costo).Visible);
    EXPECT_TRUE(altra->GrigliaScaricati->Columns(0).Visible);
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

}  // namespace
