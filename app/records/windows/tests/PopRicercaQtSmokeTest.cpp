// The customer search drop-down through the Qt backend on the offscreen
// platform, on a company copied from the template: the panel of the shared
// repository drops down under the editor of a window, lists the customers, and
// a picture of it is saved beside the test executable.
#include <gtest/gtest.h>

#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTableView>
#include <cstdlib>

#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/records/windows/testing/RicercheDiProva.h"
#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/qt/QtTestPlatform.h"

using namespace zel::ui;

TEST(PopRicercaQt, TheCustomerDropDownShowsUnderTheEditorWithItsRows) {
    // Declared before the connection, so the copied company is still there when the connection is
    // destroyed.
    zel::testing::CompanyCopy azienda({0});
    const std::string dir = azienda.DataRoot().string() + "/";
    ::setenv("ZELVORA_DIR", dir.c_str(), 1);
    zelvora::test::CopiaRisorse(dir);
    zelvora::TSQLConnection dati;
    dati.SetDatabase(azienda.Params(0).database);
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO CCC (ID_CLI, N, RAG, URAG, PROV, D) VALUES (1, 1, 'Rossi Forniture', 'ROSSI FORNITURE', 'MI', 0)");
        t.Tr().Execute("INSERT INTO CCC (ID_CLI, N, RAG, URAG, PROV, D) VALUES (2, 2, 'Bianchi Srl', 'BIANCHI SRL', 'TO', 0)");
        t.Commit();
    }
    {
        // Everything that reaches the connection through a.Record.Dati lives in this inner block,
        // so it is gone before dati.Close() runs.
        TApplication app;
        zel::testing::QtTestPlatform platform{app};
        // Virtual time is never advanced in this test, so the rows checked below come from opening
        // the drop-down, not from a timed search.
        auto tempo = std::make_shared<VirtualTimerService>();
        app.SetTimerService(tempo);
        zelvora::TAmbienteComuni a;
        a.Record.Dati = &dati;
        a.Timer.Avvia = [&app](unsigned ms, std::function<void()> tick) { return app.TimerService().Start(ms, std::move(tick)); };
        a.Timer.Ferma = [&app](int id) { app.TimerService().Stop(id); };
        zelvora::TModuliCondivisi moduli(a);
        // Built on moduli and declared after it, so it is destroyed first. It also has to exist
        // before CreaPopRicerca, which hangs the drop-downs on its items.
        Owned<zelvora::TFComuniForm> comuni(zelvora::CreaFComuni(nullptr, moduli, dir));
        zelvora::TAmbienteDopoConnessione passi;
        moduli.Collega(passi);
        passi.CreaPopRicerca();

        zel::db::Dataset riga(zel::db::FieldDefs{{"ID_CLI", zel::db::FieldType::Integer}});
        // Append without Post leaves the row in insert state, so the editor opens on a record that
        // is already being edited.
        riga.Append();
        auto* f = app.CreateForm<TForm>();
        f->SetBounds(60, 60, 420, 360);
        f->SetCaption("Documento");
        auto* src = new TDataSource(f);
        src->SetDataSet(&riga);
        auto* e = new TDBPopupEdit(f);
        e->SetName("Cliente");
        e->SetParent(f);
        e->SetBounds(10, 10, 200, 21);
        e->SetDataSource(src);
        e->SetDataField("ID_CLI");
        e->SetRepositoryItem(comuni->Item("cxPopCCC"));
        f->Show();
        // Qt handles the pending show events here, before the drop-down opens, and again after it,
        // before the widgets are inspected.
        platform.ProcessEvents();
        ASSERT_TRUE(e->DropDown());
        platform.ProcessEvents();

        // The popup is looked up among the children of the editor's own widget, by object name, so
        // a frame that belonged to another widget would not satisfy the test.
        QWidget* w = platform.WidgetFor(*e);
        auto* popup = w->findChild<QFrame*>("popup");
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->size(), QSize(300, 260));
        auto* grid = popup->findChild<QTableView*>("innerGrid");
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->model()->rowCount(), 2);
        EXPECT_NE(popup->findChild<QLineEdit*>("innerXXX"), nullptr);

        const std::string png = std::string(ZEL_RECORDS_ARTIFACT_DIR) + "/ricerca_PopCCC.png";
        ASSERT_TRUE(popup->grab().save(QString::fromStdString(png)));
        // Reading the file back shows that it decodes as an image, which a successful save alone
        // would not prove.
        EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
        e->CloseUp();
        platform.ProcessEvents();
        EXPECT_FALSE(popup->isVisible());
        // Release only posts the destruction of the form. ProcessPosted carries it out while riga
        // and the shared items its editor uses still exist.
        f->Release();
        app.ProcessPosted();
    }
    dati.Close();
    ::unsetenv("ZELVORA_DIR");
}
