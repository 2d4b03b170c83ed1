// The customer card and the payment-term card through the Qt backend on the
// offscreen platform, opened from the window registry on a company copied from
// the template; a screenshot of each is saved beside the test executable.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_Clienti.h"
#include "app/records/windows/U_Pagamenti.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Clipboard.h"
#include "testing/CompanyTemplate.h"
#include "testing/qt/QtTestPlatform.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {

// Rows are written and committed first, then both cards are opened on them, so the expected texts
// and the three instalments come straight from the two INSERTs. The inner block destroys the
// connection, application and platform before the company copy they work on goes away.
TEST(SchedeQt, CustomerAndPaymentTermCardsScreenshots) {
    zel::testing::CompanyCopy azienda({0});
    const fs::path root = azienda.DataRoot();
    zelvora::test::UsaCartellaProgramma(root);
    {
        zelvora::TSQLConnection dati;
        dati.SetDatabase(azienda.Params(0).database);
        {
            // The transaction has its own scope, so it is committed and gone before a card reads
            // the tables.
            zelvora::TTransazioneDati t(dati);
            t.Tr().Execute("INSERT INTO CCC (ID_CLI, N, RAG, URAG, INDI, LOCALITA, CAP, PROV, NAZIONE, PIVA, CCON, D) "
                           "VALUES (25, 25, 'Rossi Forniture Srl', 'ROSSI FORNITURE SRL', 'Via Roma 1', 'Milano', "
                           "'20100', 'MI', 'ITALIA', 'IT  01234567890', '3000000025', 0)");
            // The firm's own three-instalment term.
            t.Tr().Execute("INSERT INTO PAGAMEN (ID_PAG, N, PAGAME, RATE, PAGIVA, INIZ_GG, INT_GG, D) "
                           "VALUES (900, 900, 'Ri.Ba. 30-60-90', 3, 2, 30, 30, 0)");
            t.Commit();
        }
        std::vector<std::string> avvisi;
        TApplication app;
        zel::testing::QtTestPlatform platform{app};
        // Fixed metrics give the cards the same screen size on each run, whatever the machine.
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        zelvora::TAmbienteComuni a;
        a.Record.Dati = &dati;
        // Both callbacks append to avvisi by reference, so it is declared before the objects that
        // hold them and outlives them.
        a.Record.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
        a.Record.Messaggio = a.Record.Avviso;
        zelvora::TModuliCondivisi moduli(a);
        // This registers the address of a local object. It must be set before the cards are
        // created and reset to null before moduli is destroyed.
        zelvora::ImpostaModuliCondivisi(&moduli);
        const std::string dir = ZEL_RECORDS_ARTIFACT_DIR;

        auto* c = dynamic_cast<zelvora::TFClienti*>(zelvora::CreaFinestraUnaVolta("TFClienti"));
        ASSERT_NE(c, nullptr);
        c->Show();
        // Qt delivers show and paint work through its event queue, so events are processed before
        // the card is grabbed.
        platform.ProcessEvents();
        EXPECT_EQ(c->CodiceCliente->Text(), "3000000025 - Clienti");
        zel::ui::qt::GrabToPng(platform, *c, dir + "/schede_FClienti.png");
        // QImage is null when the file is missing or cannot be decoded, so this proves a readable
        // picture was saved, not what it shows.
        EXPECT_FALSE(QImage(QString::fromStdString(dir + "/schede_FClienti.png")).isNull());
        c->Pagine->SetActivePageIndex(4);
        platform.ProcessEvents();
        zel::ui::qt::GrabToPng(platform, *c, dir + "/schede_FClienti_Destinazioni.png");
        EXPECT_FALSE(QImage(QString::fromStdString(dir + "/schede_FClienti_Destinazioni.png")).isNull());

        auto* p = dynamic_cast<zelvora::TFPagamenti*>(zelvora::CreaFinestraUnaVolta("TFPagamenti"));
        ASSERT_NE(p, nullptr);
        p->Show();
        platform.ProcessEvents();
        EXPECT_EQ(p->PAGAME->Text(), "Ri.Ba. 30-60-90");
        zel::ui::qt::GrabToPng(platform, *p, dir + "/schede_FPagamenti.png");
        p->btnTest->Click();
        p->CalcolaClick();
        platform.ProcessEvents();
        // The seeded term has RATE 3, hence three rows.
        EXPECT_EQ(p->lbRate->Items().Count(), 3);
        zel::ui::qt::GrabToPng(platform, *p, dir + "/schede_FPagamenti_Test.png");
        EXPECT_FALSE(QImage(QString::fromStdString(dir + "/schede_FPagamenti_Test.png")).isNull());
        // The photo's copy goes through the desktop's clipboard and comes back as a bitmap.
        c->imgFoto->Picture().Assign(TBitmap(6, 4, 0xFF00FF00u));
        c->NAV->Edit->Click();
        c->CopiaFotoClick();
        const TPicture letta = Clipboard().AsPicture();
        // The format is asserted first because the checks below read the picture as a bitmap.
        ASSERT_EQ(letta.Format(), TPictureFormat::Bitmap);
        EXPECT_EQ(letta.Bitmap().Width(), 6);
        EXPECT_EQ(letta.Bitmap().Pixel(0, 0), 0xFF00FF00u);
        // Ends the edit begun for the copy before the card is deleted.
        c->NAV->Salva->Click();
        // The cards are deleted while the application, platform and shared modules still exist,
        // and only then is the shared pointer cleared.
        delete c;
        delete p;
        zelvora::ImpostaModuliCondivisi(nullptr);
    }
    ::unsetenv("ZELVORA_DIR");
}

}  // namespace
