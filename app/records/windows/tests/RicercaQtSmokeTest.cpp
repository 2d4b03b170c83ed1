// The generic search window through the Qt backend on the offscreen platform,
// on a company copied from the template: it lists the customers, searches as
// the user types, delivers the chosen key, and a screenshot is saved beside the
// test executable.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_Ricerca.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/qt/QtTestPlatform.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {

TEST(RicercaQt, ListsSearchesAndDeliversTheKey) {
    zel::testing::CompanyCopy azienda({0});
    const fs::path root = azienda.DataRoot();
    zelvora::test::UsaCartellaProgramma(root);
    {
        zelvora::TSQLConnection dati;
        dati.SetDatabase(azienda.Params(0).database);
        {
            zelvora::TTransazioneDati t(dati);
            t.Tr().Execute("INSERT INTO CCC (ID_CLI, N, RAG, URAG, PROV, D) VALUES (1, 1, 'Rossi Forniture', 'ROSSI FORNITURE', 'MI', 0)");
            t.Tr().Execute("INSERT INTO CCC (ID_CLI, N, RAG, URAG, PROV, D) VALUES (2, 2, 'Bianchi Srl', 'BIANCHI SRL', 'TO', 0)");
            t.Tr().Execute("INSERT INTO CCC (ID_CLI, N, RAG, URAG, PROV, D) VALUES (3, 3, 'Rossetti Spa', 'ROSSETTI SPA', 'RM', 0)");
            t.Commit();
        }
        std::vector<std::string> avvisi;
        TApplication app;
        zel::testing::QtTestPlatform platform{app};
        // Virtual time for the type-ahead.
        auto tempo = std::make_shared<VirtualTimerService>();
        app.SetTimerService(tempo);
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        zelvora::TAmbienteComuni a;
        a.Record.Dati = &dati;
        a.Record.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
        a.Record.Messaggio = a.Record.Avviso;
        a.Timer.Avvia = [&app](unsigned ms, std::function<void()> tick) { return app.TimerService().Start(ms, std::move(tick)); };
        a.Timer.Ferma = [&app](int id) { app.TimerService().Stop(id); };
        zelvora::TModuliCondivisi moduli(a);
        zelvora::ImpostaModuliCondivisi(&moduli);

        zel::db::Dataset riga(zel::db::FieldDefs{{"ID_CLI", zel::db::FieldType::Integer}});
        riga.Append();
        zelvora::TFRicerca* f = zelvora::ApriRicerca(nullptr, "CCC", 81, &riga);
        platform.ProcessEvents();
        ASSERT_NE(f->Ricerca(), nullptr);
        EXPECT_EQ(f->Griglia->RowCount(), 3);
        EXPECT_EQ(f->cxCAMPI->Items().Count(), static_cast<int>(f->Ricerca()->Scelte().size()));

        const std::string dir = ZEL_RECORDS_ARTIFACT_DIR;
        zel::ui::qt::GrabToPng(platform, *f, dir + "/ricerca_FRicerca.png");
        QImage img(QString::fromStdString(dir + "/ricerca_FRicerca.png"));
        ASSERT_FALSE(img.isNull());

        // Typing "Ross" and pausing lists the two Rossi customers.
        f->cxXXX->SetText("Ross");
        Word k = 'S';
        f->TestoTastoSu(k, {});
        tempo->Advance(100);
        platform.ProcessEvents();
        EXPECT_EQ(f->Griglia->RowCount(), 2);
        zel::ui::qt::GrabToPng(platform, *f, dir + "/ricerca_FRicerca_Ross.png");
        // The rows come in the order of the search field: Rossetti, then Rossi.
        f->Griglia->SetRow(1);
        f->Ok->Click();
        EXPECT_EQ(riga.FieldByName("ID_CLI").AsInteger(), 1);
        for (const std::string& t : avvisi) ADD_FAILURE() << t;
        f->Close();
        app.ProcessPosted();
        zelvora::ImpostaModuliCondivisi(nullptr);
        dati.Close();
    }
    ::unsetenv("ZELVORA_DIR");
}

}  // namespace
