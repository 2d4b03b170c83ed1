// "Riepilogo movimenti" reached as the user reaches it: the main window's command
// on a copy of the template company with a receipt and a sale; the filters narrow
// the rows, a customer chosen in its search shows the sale, emptying the box brings
// every row back, the buttons open the print and export windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_RepView.h"
#include "app/reports/windows/U_EsportaGriglia.h"
#include "app/reports/windows/U_FinestreReport.h"
#include "app/reports/windows/U_Stampa.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/stock/windows/U_FRiepilogoCarico.h"
#include "app/stock/windows/tests/MagazzinoDiProva.h"
#include "platform/core/ScopeGuard.h"
#include "platform/os/Process.h"

using namespace zel::ui;

namespace {

class RiepilogoMovimenti : public FinestreMagazzinoDiProva {
protected:
    void SetUp() override {
        const std::string root = CartellaProgramma();
        griglie = root + "griglie.ini";
        Esegui(0, {"INSERT INTO MAGAZZINO (ID_M, MAGAZZINO, PREDEFINITO) VALUES (2, 'Negozio', 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (10, 10, 'Vite', 1, -1, 0)",
                   "INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
                   "INSERT INTO CCC (ID_CLI, RAG) VALUES (8, 'Rossi')",
                   "INSERT INTO CARICO (ID_CARICO, ID_FOR, NDOC, NDOCALFA, DATDOC, CS) VALUES (100, 7, 12, 'A', '2026-03-01', 'C')",
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (100, 10, 'C', 5, 2.5, 2)",
                   "INSERT INTO DOCMAST (ID_DOC, ID_CLI, NUMDOC, ALFADOC, DATDOC, CS) VALUES (500, 8, 12, 'a', '2026-03-10', 'S')",
                   "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, CS, QUANTITA, PREZZO, ID_M) VALUES (501, 500, 10, 'S', 2, 4, 1)"});
        if (Valore(0, "SELECT COUNT(*) FROM CARICO_DET WHERE ID_DOCDET = 501") == "0")
            Esegui(0, {"INSERT INTO CARICO_DET (ID_CARICO, ID_DOCDET, ID_AAA, CS, QUAN, PREZZO, ID_M) "
                       "VALUES (0, 501, 10, 'S', -2, 4, 1)"});
        a.FileGriglie = [this] { return griglie; };
        Ambiente(messaggi);
        zelvora::RegistraFinestreReport();
    }
    void TearDown() override {
        FinestreMagazzinoDiProva::TearDown();
        ::unsetenv("ZELVORA_DIR");
    }
    // The window as the "Magazzino" menu's "Riepilogo movimenti" opens it.
    zelvora::TFRiepilogoCarico* Apri() {
        if (!main) main = app.CreateForm<zelvora::TFormMain>();
        main->Azione("RiepilogoCarico")->Execute();
        return dynamic_cast<zelvora::TFRiepilogoCarico*>(zelvora::IstanzaFinestra("TFRiepilogoCarico"));
    }
    std::vector<std::string> Colonna(zelvora::TFRiepilogoCarico& f, const std::string& titolo) {
        TDBGrid& g = *f.gRiepilogoCarico;
        int c = -1;
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).TitleCaption() == titolo) c = i;
        std::vector<std::string> v;
        for (int r = 0; r < g.RowCount(); ++r) v.push_back(g.CellText(r, c));
        return v;
    }

    std::string griglie;
    zelvora::TFormMain* main = nullptr;
};

TEST_F(RiepilogoMovimenti, TheMenuCommandListsEveryMovementAndTheFiltersNarrowIt) {
    zelvora::TFRiepilogoCarico* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Riepilogo movimenti");
    EXPECT_EQ(f->CS->Text(), "Tutti");
    EXPECT_EQ(f->Magazzino->Items().Count(), 2);
    // Newest first; the sale shows its customer, the receipt its supplier.
    EXPECT_EQ(Colonna(*f, "N°doc"), (std::vector<std::string>{"12a", "12A"}));
    EXPECT_EQ(Colonna(*f, "Cliente\\Fornitore"), (std::vector<std::string>{"Rossi", "Ferramenta Srl"}));
    EXPECT_EQ(Colonna(*f, "Imponibile"), (std::vector<std::string>{"-8,00", "12,50"}));

    f->NDOC->UserSetText("12A");
    EXPECT_EQ(f->gRiepilogoCarico->RowCount(), 2);
    f->NDOC->UserSetText("12");
    EXPECT_EQ(f->gRiepilogoCarico->RowCount(), 0);
    f->NDOC->UserSetText("");
    f->Magazzino->UserSelect(1);  // Negozio
    EXPECT_EQ(Colonna(*f, "N°doc"), (std::vector<std::string>{"12A"}));
    f->SetActiveControl(f->Magazzino);
    f->PressKey(VK_DELETE);
    EXPECT_EQ(f->Magazzino->ItemIndex(), -1);
    EXPECT_EQ(f->gRiepilogoCarico->RowCount(), 2);
    f->CS->UserSelect(2);  // Scarico da vendita
    EXPECT_EQ(Colonna(*f, "N°doc"), (std::vector<std::string>{"12a"}));
    f->CS->UserSelect(0);

    // The customer chosen in its search: the box shows the name, only the sale is left.
    zelvora::TRicerca& r = f->RicercaDi(zelvora::TFiltroScelto::Cliente);
    r.Open();
    ASSERT_TRUE(r.Risultati().Locate("ID_CLI", zel::db::Value(8)));
    r.Seleziona();
    EXPECT_EQ(f->Cliente->Text(), "Rossi");
    EXPECT_EQ(f->Filtri().ID_CLI, 8);
    EXPECT_EQ(Colonna(*f, "Cliente\\Fornitore"), (std::vector<std::string>{"Rossi"}));
    f->Cliente->UserSetText("");
    EXPECT_EQ(f->Filtri().ID_CLI, std::nullopt);
    EXPECT_EQ(f->gRiepilogoCarico->RowCount(), 2);

    // Print and export: the report host's window of group 47, the grid export under the window's name.
    f->BtnStampa->Click();
    TForm* stampa = nullptr;
    for (TForm* x : Screen().FormList())
        if (dynamic_cast<zelvora::TFStampa*>(x) && x->Caption() == "Report Riepilogo movimenti") stampa = x;
    EXPECT_NE(stampa, nullptr);
    f->BtnEsporta->Click();
    auto* esporta = dynamic_cast<zelvora::TFEsportaGriglia*>(zelvora::IstanzaFinestra("TFEsportaGriglia"));
    ASSERT_NE(esporta, nullptr);
    EXPECT_EQ(esporta->Nome, "Riepilogo movimenti");

    // Closing keeps the grid's layout under its view name.
    f->Close();
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFRiepilogoCarico"), nullptr);
    EXPECT_NE(std::ifstream(griglie).peek(), EOF);
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

TEST_F(RiepilogoMovimenti, TheCarryOverButtonsOpenTheirWindows) {
    zelvora::TFRiepilogoCarico* f = Apri();
    ASSERT_NE(f, nullptr);
    f->BtnRimanenze->Click();
    f->BtnLotti->Click();
    EXPECT_NE(zelvora::IstanzaFinestra("TFRecuperaRimanenze"), nullptr);
    EXPECT_NE(zelvora::IstanzaFinestra("TFLottiAnnoPrecedente"), nullptr);
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

// "Stampa" lists the shipped template of the movement summary's area, which
// prints every movement as the window lists them.
TEST_F(RiepilogoMovimenti, ThePrintWindowListsTheShippedTemplateThatPrintsEveryMovement) {
    namespace fs = std::filesystem;
    const std::string reportDir = azienda.DataRoot().string() + "/Report/";
    fs::create_directories(reportDir);
    fs::copy(fs::path(ZEL_STOCK_REPORT_DIR) / "47-Riepilogo movimenti", reportDir + "47-Riepilogo movimenti");
    std::vector<std::string> stampe;
    zelvora::TModuloReport modulo;
    modulo.Amb = {&dati, nullptr, a.Record.Avviso, a.Record.Avviso};
    zelvora::TRepView::Porte porte;
    porte.Avviso = a.Record.Avviso;
    porte.Stampa = [&](const std::string& pdf, const std::string&, int) {
        stampe.push_back(zel::os::Run({"pdftotext", "-layout", pdf, "-"}).stdoutText);
    };
    modulo.RepView = std::make_unique<zelvora::TRepView>(
        modulo.Amb, [reportDir] { zelvora::TDatiReport d; d.ReportDir = reportDir; return d; }, porte);
    zelvora::ImpostaModuloReport(&modulo);
    zel::ScopeGuard via([] { zelvora::ImpostaModuloReport(nullptr); });

    zelvora::TFRiepilogoCarico* f = Apri();
    ASSERT_NE(f, nullptr);
    f->BtnStampa->Click();
    zelvora::TFStampa* stampa = nullptr;
    for (TForm* x : Screen().FormList())
        if (auto* s = dynamic_cast<zelvora::TFStampa*>(x); s && x->Caption() == "Report Riepilogo movimenti") stampa = s;
    ASSERT_NE(stampa, nullptr);
    ASSERT_EQ(stampa->ListaReport->Items().Count(), 1);
    EXPECT_EQ(stampa->ListaReport->Items()[0], "Riepilogo movimenti.zrp");
    stampa->BtnStampa->Click();
    ASSERT_EQ(stampe.size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    const std::string& t = stampe[0];
    for (const char* atteso : {"Riepilogo movimenti", "12a", "12A", "Rossi", "Ferramenta Srl", "Negozio", "Vite",
                               "Movimenti: 2", "4,50"})
        EXPECT_NE(t.find(atteso), std::string::npos) << atteso << "\n" << t;
    EXPECT_LT(t.find("Rossi"), t.find("Ferramenta Srl")) << "newest first";
    stampa->Close();
    app.ProcessMessages();
    for (const std::string& x : avvisi) ADD_FAILURE() << x;
}

// Not read whole, the list reads 50 rows at a time as the grid asks for more,
// without sorting or filtering, and every filter change starts from the first
// page; read whole, every row at once with both.
TEST_F(RiepilogoMovimenti, UntickedTheListReadsFiftyRowsAtATimeAsTheGridAsks) {
    Esegui(0, {"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 120) DO BEGIN "
               "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, CS, QUAN, PREZZO, ID_M) VALUES (100, 10, 'C', 1, 1, 2); "
               "I = I + 1; END END"});
    constexpr int tutte = 122;
    const int pagina = zelvora::TFRiepilogoCarico::kPagina;
    zelvora::TFRiepilogoCarico* f = Apri();
    ASSERT_NE(f, nullptr);
    TDBGrid& g = *f->gRiepilogoCarico;
    ASSERT_FALSE(f->CaricaTutti->Checked());
    EXPECT_EQ(g.RowCount(), pagina);
    EXPECT_FALSE(g.ColumnSorting());
    EXPECT_FALSE(g.ColumnFiltering());
    ASSERT_TRUE(g.CanFetchMore());
    g.SetRow(10);
    EXPECT_TRUE(g.FetchMore());
    EXPECT_EQ(g.RowCount(), 2 * pagina);
    EXPECT_EQ(g.Row(), 10) << "the user stays on the row";
    while (g.CanFetchMore()) g.FetchMore();
    ASSERT_EQ(g.RowCount(), tutte);
    EXPECT_EQ(Colonna(*f, "N°doc").front(), "12a") << "newest first";
    // One receipt's rows share a date: the key keeps pages from repeating or skipping.
    std::set<std::int64_t> chiavi;
    for (int r = 1; r <= f->Righe().RecordCount(); ++r)
        if (const auto* id = f->Righe().RowValue(r, "ID_CARICO_DET").GetIf<std::int64_t>()) chiavi.insert(*id);
    EXPECT_EQ(static_cast<int>(chiavi.size()), tutte) << "no row read twice";

    f->CS->UserSelect(2);  // Scarico da vendita
    EXPECT_EQ(g.RowCount(), 1);
    EXPECT_FALSE(g.CanFetchMore());
    f->CS->UserSelect(0);
    EXPECT_EQ(g.RowCount(), pagina);
    EXPECT_TRUE(g.CanFetchMore());

    f->CaricaTutti->Click();
    EXPECT_EQ(g.RowCount(), tutte);
    EXPECT_FALSE(g.CanFetchMore());
    EXPECT_TRUE(g.ColumnSorting());
    EXPECT_TRUE(g.ColumnFiltering());
    f->CaricaTutti->Click();
    EXPECT_EQ(g.RowCount(), pagina);
    EXPECT_TRUE(g.CanFetchMore());
    EXPECT_FALSE(g.ColumnSorting());
    EXPECT_FALSE(g.ColumnFiltering());
    for (const std::string& t : avvisi) ADD_FAILURE() << t;
}

}  // namespace
