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
        {
            zelvora::TTransazioneDati t(dati);
            for (const char* s :
                 {"INSERT INTO PDC_IT (CCO, DES) VALUES ('3', 'Crediti')",
                  "INSERT INTO PDC_IT (CCO, DES) VALUES ('30', 'Crediti verso clienti')",
                  "INSERT INTO PDC_IT (CCO, DES) VALUES ('3000xx', 'Clienti Italia')",
                  "INSERT INTO PDC_IT (CCO, DES) VALUES ('9', 'Ricavi')",
                  "INSERT INTO PDC_IT (CCO, DES) VALUES ('90', 'Ricavi delle vendite')",
                  "INSERT INTO PDC_IT (CCO, DES) VALUES ('9001', 'Vendite')",
                  "INSERT INTO PDC_IT (CCO, DES) VALUES ('900101', 'Merci c/vendite')",
                  "INSERT INTO PDC_IT (CCO, DES) VALUES ('250101', 'IVA c/vendite')",
                  "UPDATE OR INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA) VALUES (900, 'Fattura di vendita', 0, 0) MATCHING (ID_CAUS)",
                  "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9001, 900, '3000xx', 'D') MATCHING (ID_CAUSCOL)",
                  "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9002, 900, '900101', 'A') MATCHING (ID_CAUSCOL)",
                  "UPDATE OR INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA) VALUES (9003, 900, '250101', 'A') MATCHING (ID_CAUSCOL)"})
                t.Tr().Execute(s);
            t.Commit();
        }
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

        // "FCausali": the last causal with its template.
        auto* cau = dynamic_cast<zelvora::TFCausali*>(zelvora::CreaFinestraUnaVolta("TFCausali"));
        ASSERT_NE(cau, nullptr);
        cau->Show();
        EXPECT_EQ(cau->DESCON->Text(), "Fattura di vendita");
        EXPECT_EQ(cau->G->RowCount(), 3);
        EXPECT_EQ(cau->G->CellText(2, 1), "IVA c/vendite");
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
