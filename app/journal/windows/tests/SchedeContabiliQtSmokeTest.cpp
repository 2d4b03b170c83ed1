// The chart of accounts, causals and currency windows through the Qt backend on
// the offscreen platform, opened from the window registry as the dispatcher
// opens them, on a company copied from the template: each shows its data and a
// screenshot of it is saved beside the test executable.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/windows/U_CausaliContabiliFinestra.h"
#include "app/journal/windows/U_PianoDeiContiAmbiente.h"
#include "app/journal/windows/U_PianoDeiContiFinestra.h"
#include "app/journal/windows/U_ValuteFinestra.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "platform/db/Transaction.h"
#include "platform/ui-qt/QtPlatform.h"
#include "testing/CompanyTemplate.h"
#include "testing/qt/QtTestPlatform.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {

TEST(SchedeContabiliQt, ChartCausalsAndCurrenciesOpenFromTheRegistryAndShowTheirData) {
    zel::testing::CompanyCopy azienda({0});
    const fs::path root = azienda.DataRoot();
    zelvora::test::UsaCartellaProgramma(root);
    {
        zelvora::TSQLConnection dati;
        dati.SetDatabase(azienda.Params(0).database);
        std::vector<std::string> avvisi;
        TApplication app;
        zel::testing::QtTestPlatform platform{app};
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        zelvora::TAmbienteSchedeContabili a;
        a.Record.Dati = &dati;
        a.Record.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
        a.Record.Messaggio = a.Record.Avviso;
        a.Chiedi = [](const std::string&) { return true; };
        a.ChiediSiNo = [](const std::string&) { return false; };
        zelvora::ImpostaAmbienteSchedeContabili(a);
        zelvora::RegistraFinestreSchedeContabili();
        const std::string dir = ZEL_JOURNAL_ARTIFACT_DIR;
        auto foto = [&](TForm& f, const std::string& nome) {
            platform.ProcessEvents();
            const std::string file = dir + "/contabilita_" + nome + ".png";
            zel::ui::qt::GrabToPng(platform, f, file);
            EXPECT_FALSE(QImage(QString::fromStdString(file)).isNull()) << nome;
        };

        // "FPianoDeiConti" opens class TFPianoDeiConti: the tree with the generic sub-account under its group.
        auto* pdc = dynamic_cast<zelvora::TFPianoDeiConti*>(zelvora::CreaFinestraUnaVolta("TFPianoDeiConti"));
        ASSERT_NE(pdc, nullptr);
        pdc->Show();
        ASSERT_TRUE(pdc->VaiA("3000xx"));
        EXPECT_EQ(pdc->cxAlbero->FocusedNode()->Parent()->Text(), "30 - Crediti verso clienti");
        EXPECT_EQ(pdc->TipoConto->Caption(), "Patrimoniale");
        foto(*pdc, "FPianoDeiConti");
        EXPECT_EQ(zelvora::CreaFinestraUnaVolta("TFPianoDeiConti"), pdc);  // shown again, not created twice

        // "FCausali": the template's last causal, the quick purchase invoice, with its rows.
        auto* cau = dynamic_cast<zelvora::TFCausali*>(zelvora::CreaFinestraUnaVolta("TFCausali"));
        ASSERT_NE(cau, nullptr);
        cau->Show();
        EXPECT_EQ(cau->DESCON->Text(), "Fattura di acquisto veloce");
        EXPECT_EQ(cau->G->RowCount(), 4);
        EXPECT_EQ(cau->G->CellText(2, 1), "Merci c/acquisti");
        foto(*cau, "FCausali");

        // "FValute": a new currency saved.
        auto* val = dynamic_cast<zelvora::TFValute*>(zelvora::CreaFinestraUnaVolta("TFValute"));
        ASSERT_NE(val, nullptr);
        val->Show();
        val->NAV->new_->Click();
        val->DIVISA->SetText("Dollaro USA");
        val->CODICE->SetText("USD");
        val->CAMBIO->SetText("1,0854");
        val->NAV->Salva->Click();
        EXPECT_EQ(val->Valuta().CODICE, "USD");
        foto(*val, "FValute");

        for (const std::string& t : avvisi) ADD_FAILURE() << t;
        val->Close();
        cau->Close();
        pdc->Close();
        app.ProcessPosted();
        // Closing frees them: the next command creates them anew.
        for (const char* c : {"TFValute", "TFCausali", "TFPianoDeiConti"}) EXPECT_EQ(zelvora::IstanzaFinestra(c), nullptr) << c;
        dati.Close();
    }
    ::unsetenv("ZELVORA_DIR");
}

}  // namespace
