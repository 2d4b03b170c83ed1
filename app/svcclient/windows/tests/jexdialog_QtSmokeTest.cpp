// The structured error dialog through the Qt backend on the offscreen platform:
// the widgets follow the model, "Copia dettagli" reaches the desktop's clipboard,
// and a screenshot is saved beside the test executable.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>
#include <cstdlib>

#include "app/svcclient/windows/ZelXDK.Json.Dialog.Window.h"
#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"
#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Headless.h"
#include "testing/qt/QtTestPlatform.h"

using namespace ZelXDK::Json;
using namespace ZelXDK::Json::Dialog;
using namespace zel::ui;

TEST(JexDialogQt, RendersAndCopiesToTheDesktopClipboard) {
    // The footer text and the inner exception's HelpLink are needed here: they make LabPiede and
    // BtnAiuto visible, and the loop below checks both.
    const auto jex = ZelXDK::Text::Json::Serialization::JsonSerializer::Deserialize<std::shared_ptr<IJsonInterpolatedException>>(
        R"({"ClassHierarchy":["Zel.EOrdine"],"Message":"L'ordine 1042 non è stato importato.","Source":"e-Commerce",)"
        R"("Data":{"$ui.footer":"Il programma in background ha risposto con un errore."},)"
        R"("InnerException":{"ClassHierarchy":["Zel.EArticolo"],"Message":"Articolo ABC-1 inesistente",)"
        R"("HelpLink":"https://aiuto.example/articoli"}})");
    TApplication app;
    zel::testing::QtTestPlatform platform{app};
    // Copying ends in a modal notice, which a scripted answer closes because nobody can click it
    // here.
    auto dialogs = std::make_shared<ScriptedDialogs>();
    app.SetDialogPort(dialogs);
    {
        // The launcher does nothing, so no link can start a program. The inner scope destroys the
        // form before the platform and the application.
        Owned<TJexDialogForm> f(new TJexDialogForm(nullptr, TRJexDialogOptions::Create(jex), [](const auto&) {}));
        // The expandable area starts hidden, so it must be opened before its widget is checked for
        // visibility.
        f->BtnEspandi->Click();
        f->Show();
        platform.ProcessEvents();
        QWidget* top = platform.WidgetFor(*f);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->size(), QSize(f->ClientWidth(), f->ClientHeight()));
        for (TControl* c : std::initializer_list<TControl*>{f->LabTitolo, f->LabContenuto, f->Espanso, f->LabPiede,
                                                            f->BtnAiuto, f->BtnChiudi}) {
            // The search goes through all descendants by object name, so the backend must name
            // each widget after its component.
            auto* w = top->findChild<QWidget*>(QString::fromStdString(c->Name()));
            ASSERT_NE(w, nullptr) << c->Name();
            EXPECT_TRUE(w->isVisible()) << c->Name();
        }
        // The answer is queued first because the notice runs inside ClickLink.
        dialogs->Answer(mrOk);
        f->Espanso->ClickLink("about:copy");
        // Reading Qt's own clipboard shows that the text left the toolkit's model.
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), f->Details());

        const std::string png = std::string(ZEL_JEXDIALOG_ARTIFACT_DIR) + "/jexdialog_JexDialog.png";
        zel::ui::qt::GrabToPng(platform, *f, png);
        // QImage is null when the file is missing or unreadable, so the next check also proves
        // that the picture was written.
        QImage img(QString::fromStdString(png));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(f->ClientWidth(), f->ClientHeight()));
        f->Hide();
    }
}
