// The company data window through the Qt backend on the offscreen platform, on
// a company copied from the template: the widgets follow the model and a
// screenshot of each page is saved beside the test executable.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/U_DatiAzienda.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_Informazioni.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/U_ZelRisorseGrafiche.h"
#include "platform/ui-qt/QtPlatform.h"
#include "testing/CompanyTemplate.h"
#include "testing/qt/QtTestPlatform.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {

// Left and Top are taken as relative to the parent, as QWidget::geometry is, so the two rectangles
// compare directly even for a nested control.
QRect ModelRect(const TControl* c) { return QRect(c->Left(), c->Top(), c->Width(), c->Height()); }

// Writes the company record first, then opens the window on it and compares widgets with model
// controls, page by page. Bot5 and Bot6 switch what is shown, and BtnOk ends the window. Warnings
// from the globals, the data layer and the pictures all land in one list, which must still be
// empty at the end.
TEST(InfoFormQt, RendersAsTheModelSays) {
    zel::testing::CompanyCopy azienda({0, 1});
    const fs::path root = azienda.DataRoot();
    fs::create_directories(root / "Res");
    for (const auto& e : fs::directory_iterator(ZEL_MAINWIN_RES_DIR))
        fs::copy_file(e.path(), root / "Res" / e.path().filename());
    // Written after the copy, because opening the stream truncates a Data.ini that came with the
    // pictures. The temporary stream is flushed and closed at the end of the statement, before
    // anything reads the file.
    std::ofstream(root / "Res/Data.ini") << "[Aziende]\n1=Azienda 1\n";
    ::setenv("ZELVORA_DIR", root.c_str(), 1);
    zelvora::TZelForm::Rilascia();
    {
        // The callbacks below hold this vector by reference. Being declared first in the block, it
        // is destroyed last and outlives them.
        std::vector<std::string> avvisi;
        zelvora::TAmbienteVarGlob ag;
        ag.MessaggioAttenzione = [&](const std::string& t) { avvisi.push_back(t); };
        zelvora::TVarGlob g(root.string(), ag);
        zelvora::TSQLConnection dati;
        zelvora::ConfiguraDati(dati, g);
        dati.SetDatabase(g.dbPath(zelvora::cdDati));
        zelvora::TAmbienteDati amb;
        amb.Dati = &dati;
        amb.VarGlob = &g;
        amb.Avviso = [&](const std::string& t) { avvisi.push_back(t); };
        // Copies the function just assigned, so it has to follow that line. Both channels then
        // append to the same list.
        amb.Messaggio = amb.Avviso;
        {
            // The inner block ends this object's life before the window is created, so the window
            // is not sharing the record with a second live editor.
            zelvora::TDatiAzienda az(amb, zelvora::cdDati);
            az.SetRAG_SOC("Rossi Forniture S.r.l.");
            az.SetINDIRIZZO("Via Roma 1");
            az.SetCAP("00100 Roma");
            az.SetPROV("RM");
            // The two spaces are deliberate test data: the Piva widget is later expected to show
            // the text with both of them intact.
            az.SetPIVA("IT  01234567897");
            az.SetPecRicezione("rossi@pec.it");
        }

        TApplication app;
        zel::testing::QtTestPlatform platform{app};
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        zelvora::TZelBmp bmp((root / "Res").string() + "/", amb.Avviso);
        zelvora::TAmbienteInformazioni ai;
        ai.Dati = amb;
        ai.Bmp = &bmp;
        // A function that does nothing, not an unset one: calling an empty std::function would
        // throw std::bad_function_call.
        ai.Termina = [] {};
        // The window is created from its class name alone and gets no argument for its
        // environment, so this must be in place first.
        zelvora::ImpostaAmbienteInformazioni(ai);
        auto* f = dynamic_cast<zelvora::TFInformazioni*>(zelvora::CreaFinestraUnaVolta("TFInformazioni"));
        // The cast yields null both when no window comes back and when it is of another class, so
        // this one check covers the two cases.
        ASSERT_NE(f, nullptr);
        f->Show();
        platform.ProcessEvents();

        QWidget* top = platform.WidgetFor(*f);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->size(), QSize(f->Width(), f->Height()));
        for (TControl* c : std::initializer_list<TControl*>{f->RagSoc, f->Indirizzo, f->Piva, f->BtnOk, f->BtnAnnulla,
                                                            f->Bot2, f->Bot6}) {
            // The widget's object name is the link between the two trees. findChild searches all
            // levels, so a control inside a panel is found as well.
            auto* w = top->findChild<QWidget*>(QString::fromStdString(c->Name()));
            ASSERT_NE(w, nullptr) << c->Name();
            EXPECT_EQ(w->geometry(), ModelRect(c)) << c->Name();
            // Qt reports a widget as visible only if its ancestors are shown too, so this also
            // proves that the control's containers are showing.
            EXPECT_TRUE(w->isVisible()) << c->Name();
        }
        auto* indirizzo = top->findChild<QLineEdit*>("Indirizzo");
        ASSERT_NE(indirizzo, nullptr);
        EXPECT_EQ(indirizzo->text().toStdString(), "Via Roma 1");
        EXPECT_EQ(top->findChild<QLineEdit*>("Piva")->text().toStdString(), "IT  01234567897");

        const std::string dir = ZEL_MAINWIN_ARTIFACT_DIR;
        zel::ui::qt::GrabToPng(platform, *f, dir + "/infoform_FInformazioni.png");
        QImage img(QString::fromStdString(dir + "/infoform_FInformazioni.png"));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(f->Width(), f->Height()));

        f->Bot5->Click();
        platform.ProcessEvents();
        EXPECT_TRUE(top->findChild<QWidget*>("cxREACapitaleSociale")->isVisible());
        EXPECT_FALSE(top->findChild<QWidget*>("cxNome")->isEnabled());
        zel::ui::qt::GrabToPng(platform, *f, dir + "/infoform_FInformazioni_Persona.png");

        f->Bot6->Click();
        platform.ProcessEvents();
        auto* pec = top->findChild<QLineEdit*>("PecRicezione");
        ASSERT_NE(pec, nullptr);
        EXPECT_TRUE(pec->isVisible());
        EXPECT_EQ(pec->text().toStdString(), "rossi@pec.it");
        // Nothing in this test sets a port, so 465 has to reach the field without help from the
        // record written above.
        EXPECT_EQ(top->findChild<QLineEdit*>("PecSMTP_PORT")->text().toStdString(), "465");
        zel::ui::qt::GrabToPng(platform, *f, dir + "/infoform_FInformazioni_SdI.png");
        EXPECT_FALSE(QImage(QString::fromStdString(dir + "/infoform_FInformazioni_SdI.png")).isNull());

        f->BtnOk->Click();
        // Work posted by the click is run before the Qt events. After this step the global window
        // pointer is expected to be null, so neither f nor top is used again.
        app.ProcessPosted();
        platform.ProcessEvents();
        EXPECT_EQ(zelvora::FInformazioni, nullptr);
        EXPECT_TRUE(fs::exists(zelvora::FileSdiIni(g)));
        // Every picture the window uses ships with the program: no warning at all.
        for (const std::string& a : avvisi) ADD_FAILURE() << a;
        dati.Close();
    }
    zelvora::TZelForm::Rilascia();
    ::unsetenv("ZELVORA_DIR");
}

}  // namespace
