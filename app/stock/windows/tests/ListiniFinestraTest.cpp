// "Listini" reached as the user reaches it: the "Magazzino" menu's command on a
// copy of the template company, the report host over the shipped templates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "app/reports/U_ModuloReport.h"
#include "app/stock/windows/U_FListini.h"
#include "app/stock/windows/tests/MagazzinoConReport.h"

using namespace zel::ui;

namespace {

// Drives the price-list window from its menu command down to the texts of the prepared report,
// with no preview on screen. SetUp seeds one list and installs a report callback that gathers the
// printed texts in anteprime, where the tests look for them. One test follows opening, preview and
// closing; the other reloads the window for an area without templates and answers the message that
// each button raises.
class Listini : public FinestreMagazzinoConReport {
protected:
    void SetUp() override {
        CartellaProgramma();
        // Both items have a price in list 901, so TOLTO-1 can be missing from the print because of
        // its D = 1, not for want of a price.
        Esegui(0, {"INSERT INTO NOME_LISTINI (ID_LISTINO, LISTINO, CASSA, ECOM, CLIENTE) VALUES (901, 'Listino prova', 0, 0, -1)",
                   "INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_M, ID_IVA, ID_PADRE, D) "
                   "VALUES (10, 10, 'VITE-8', 'Vite', 1, 7, -1, 0)",
                   "INSERT INTO AAA (ID_AAA, N, CODA, DES, ID_M, ID_IVA, ID_PADRE, D) "
                   "VALUES (11, 11, 'TOLTO-1', 'Tolto', 1, 7, -1, 1)",
                   "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9001, 10, 901, 10)",
                   "INSERT INTO LISTINI_AAA (ID_LAAA, ID_AAA, ID_LISTINO, LISTINO) VALUES (9002, 11, 901, 7)"});
        Ambiente(messaggi);
        // Each prepared report adds one flat vector with its pages joined in order: a test can
        // tell that a text was printed, not on which page.
        ModuloReport([this](std::shared_ptr<zel::report::PreparedReport> p, const zelvora::TOpzioniAnteprima&) {
            std::vector<std::string> testi;
            for (const auto& pg : p->pages)
                for (const auto& it : pg.items) testi.push_back(it.text);
            anteprime.push_back(testi);
        });
    }
    zelvora::TFListini* Apri() { return Comando<zelvora::TFListini>("Listini", "TFListini"); }
    // Matches whole texts, so "10,00" is not found inside "110,00".
    static bool Contiene(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    std::vector<std::vector<std::string>> anteprime;
};

TEST_F(Listini, TheMenuCommandListsTheShippedTemplateChosenAndPreviewsThePrices) {
    zelvora::TFListini* f = Apri();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Caption(), "Listini");
    EXPECT_TRUE(f->Visible());
    auto* lista = f->FrmCaricaReport1->ListaReport;
    ASSERT_EQ(lista->Items().Count(), 1);
    EXPECT_EQ(lista->Items()[0], "Listini.zrp");
    EXPECT_EQ(lista->ItemIndex(), 0) << "the first template is chosen";

    f->FrmCaricaReport1->BtnVideo->Click();
    ASSERT_EQ(anteprime.size(), 1u) << (avvisi.empty() ? "" : avvisi.back());
    const auto& t = anteprime.back();
    EXPECT_TRUE(Contiene(t, "Listino prova"));
    EXPECT_TRUE(Contiene(t, "VITE-8"));
    EXPECT_TRUE(Contiene(t, "10,00"));
    EXPECT_TRUE(Contiene(t, "12,20")) << "10 at 22 %";
    EXPECT_FALSE(Contiene(t, "TOLTO-1")) << "a deleted item is not printed";
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();

    f->Close();
    // The window goes while messages are processed, so f must not be used from here on.
    app.ProcessMessages();
    EXPECT_EQ(zelvora::IstanzaFinestra("TFListini"), nullptr) << "freed on closing";
}

TEST_F(Listini, AnAreaWithoutTemplatesListsNothingAndAsksForAReport) {
    zelvora::TFListini* f = Apri();
    ASSERT_NE(f, nullptr);
    // Opening has already listed a template, so this reload also has to clear the old entry.
    f->CaricaReport("98");
    EXPECT_EQ(f->FrmCaricaReport1->ListaReport->Items().Count(), 0);
    int chieste = 0;
    for (TButton* b : {f->FrmCaricaReport1->BtnStampa, f->FrmCaricaReport1->BtnVideo, f->FrmCaricaReport1->BtnDesigner}) {
        // The answer is registered before the click that raises the dialog. The checks inside it
        // run only if the dialog appears, which is why chieste must reach 3, one for each button.
        runner->Expect([&chieste](TForm& m) {
            auto& d = dynamic_cast<zelvora::TMsgDlg&>(m);
            EXPECT_EQ(d.Msg->Caption(), "Selezionare un report");
            EXPECT_EQ(d.Caption(), "Attenzione !");
            ++chieste;
            d.OkClick();
        });
        b->Click();
    }
    EXPECT_EQ(chieste, 3);
    EXPECT_TRUE(anteprime.empty());
}

}  // namespace
