// "Etichette" reached as the user reaches it: the "Magazzino" menu's command on a
// copy of the template company, the report host over the shipped templates. The
// list written into its label table before a print, only when it changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/reports/U_ModuloReport.h"
#include "app/stock/windows/U_Etichette.h"
#include "app/stock/windows/U_FPopColori.h"
#include "app/stock/windows/tests/MagazzinoConReport.h"

using namespace zel::ui;
using zelvora::TTipoEtichette;

namespace {

class Etichette : public FinestreMagazzinoConReport {
protected:
    void SetUp() override {
        CartellaProgramma();
        Esegui(0, {"INSERT INTO AAA (ID_AAA, N, CODA, CODN, DES, ID_M, ID_PADRE, D) "
                   "VALUES (10, 10, 'VITE-8', '8001234567897', 'Vite', 1, -1, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (11, 11, 'Dado', 1, -1, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (12, 12, 'Maglia', 1, -1, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (13, 13, 'Maglia S', 1, 12, 0)",
                   "INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (14, 14, 'Tolto', 1, -1, 1)",
                   "INSERT INTO CCC (ID_CLI, RAG, D) VALUES (8, 'Rossi', 0)"});
        Ambiente(messaggi);
        ModuloReport([this](std::shared_ptr<zel::report::PreparedReport> p, const zelvora::TOpzioniAnteprima&) {
            int n = 0;
            for (const auto& pg : p->pages)
                for (const auto& it : pg.items) n += it.kind == zel::report::ReportObject::Kind::Barcode;
            anteprime.push_back(n);
        });
    }
    zelvora::TFEtichette* Apri() { return Comando<zelvora::TFEtichette>("Etichette", "TFEtichette"); }
    void Avviso(const std::string& atteso) {
        runner->Expect([atteso](TForm& f) {
            auto& m = dynamic_cast<zelvora::TMsgDlg&>(f);
            EXPECT_EQ(m.Msg->Caption(), atteso);
            m.OkClick();
        });
    }
    std::vector<int> anteprime;
};

TEST_F(Etichette, ItemLabelsAreWrittenOncePerListAndPreviewedSideBySide) {
    zelvora::TFEtichette* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Etichette");
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagArticoli);
    ASSERT_EQ(f->FrmCaricaReport1->ListaReport->Items().Count(), 1);
    EXPECT_EQ(f->FrmCaricaReport1->ListaReport->Items()[0], "Etichette articoli EAN13.zrp");
    // No template chosen yet.
    Avviso("Selezionare un report");
    f->FrmCaricaReport1->BtnVideo->Click();
    f->FrmCaricaReport1->ListaReport->SetItemIndex(0);
    f->FrmCaricaReport1->ListaReportClick();

    // Two items, N 2 and N 0: two rows in ET_A, the preview two labels.
    f->Scegli(10);
    f->Scegli(11);
    ASSERT_EQ(f->GArticoli->RowCount(), 2);
    EXPECT_EQ(f->GArticoli->CellText(0, 0), "Vite");
    EXPECT_EQ(f->GArticoli->CellText(0, 2), "VITE-8");
    EXPECT_EQ(f->GArticoli->CellText(0, 1), "1");
    ASSERT_TRUE(f->GArticoli->UserEditCell(0, 1, "2"));
    ASSERT_TRUE(f->GArticoli->UserEditCell(1, 1, "0"));
    f->FrmCaricaReport1->BtnVideo->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ET_A"), "2");
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ET_A WHERE ID_AAA = 10"), "2");
    EXPECT_EQ(f->GArticoli->FooterText(1), "2");
    EXPECT_EQ(anteprime, std::vector<int>{2});

    // A second print with the list unchanged rewrites nothing (a row added meanwhile stays).
    Esegui(0, {"INSERT INTO ET_A (ID_AAA) VALUES (11)"});
    f->FrmCaricaReport1->BtnVideo->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ET_A"), "3");
    // Emptied and refilled: written again.
    f->btnCancellaClick();
    EXPECT_EQ(f->GArticoli->RowCount(), 0);
    f->Scegli(11);
    f->FrmCaricaReport1->BtnVideo->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ET_A"), "1");
    EXPECT_EQ(Valore(0, "SELECT ID_AAA FROM ET_A"), "11");

    // An item with sizes or colours is chosen by its variants in the modal colour x size
    // picker; "all" skips it and the deleted one.
    f->btnCancellaClick();
    runner->Expect([](TForm& w) {
        auto& p = dynamic_cast<zelvora::TFPopColori&>(w);
        p.GrigliaFocusedItemChanged(0, 1);
        p.cxBOK->Click();
    });
    f->Scegli(12);
    EXPECT_EQ(runner->Pending(), 0);
    ASSERT_EQ(f->GArticoli->RowCount(), 1);
    EXPECT_EQ(f->GArticoli->CellText(0, 0), "Maglia S") << "the child picked";
    f->btnArticoliTuttiClick();
    std::vector<std::string> tutti;
    for (int r = 0; r < f->GArticoli->RowCount(); ++r) tutti.push_back(f->GArticoli->CellText(r, 0));
    EXPECT_NE(std::find(tutti.begin(), tutti.end(), "Maglia S"), tutti.end());
    EXPECT_EQ(std::find(tutti.begin(), tutti.end(), "Maglia"), tutti.end());
    EXPECT_EQ(std::find(tutti.begin(), tutti.end(), "Tolto"), tutti.end());
    f->Close();
    app.ProcessMessages();
}

TEST_F(Etichette, CustomerLabelsUseTheirAreaAndTable) {
    auto* f = dynamic_cast<zelvora::TFEtichette*>(zelvora::CreaFinestraUnaVolta("TFEtichette"));
    ASSERT_NE(f, nullptr);
    f->PaginaClick(f->Clienti);
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagClienti);
    ASSERT_EQ(f->FrmCaricaReport1->ListaReport->Items().Count(), 1);
    EXPECT_EQ(f->FrmCaricaReport1->ListaReport->Items()[0], "Indirizzi clienti.zrp");
    f->Scegli(8);
    EXPECT_EQ(f->GClienti->CellText(0, 0), "Rossi");
    f->FrmCaricaReport1->ListaReport->SetItemIndex(0);
    f->FrmCaricaReport1->ListaReportClick();
    f->FrmCaricaReport1->BtnVideo->Click();
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ET_C WHERE ID_CLI = 8"), "1");
    EXPECT_EQ(anteprime.size(), 1u);
    // The item list is not written from the customers' page.
    EXPECT_EQ(Valore(0, "SELECT COUNT(*) FROM ET_A"), "0");
    // An area without a folder lists nothing, never the templates of the area shown before.
    f->FrmCaricaReport1->CaricaReport("98");
    EXPECT_EQ(f->FrmCaricaReport1->ListaReport->Items().Count(), 0);
    EXPECT_EQ(f->FrmCaricaReport1->Report(), "");
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
    f->Close();
    app.ProcessMessages();
}

}  // namespace
