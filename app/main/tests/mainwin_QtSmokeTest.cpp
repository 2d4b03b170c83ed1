// The main window through the Qt backend on the offscreen platform: the widget
// tree follows the model (names, captions, geometry) and a screenshot is saved
// beside the test executable.
#include <gtest/gtest.h>

#include <QImage>
#include <QToolButton>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "app/core/windows/U_Main.h"
#include "platform/ui-qt/QtPlatform.h"
#include "testing/qt/QtTestPlatform.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {

// Gives the model's position and size as Qt's own type, so that a failed comparison covers all
// four numbers at once.
QRect ModelRect(const TControl* c) { return QRect(c->Left(), c->Top(), c->Width(), c->Height()); }

// Walks the model and looks up each counterpart in the Qt tree by name, so a control that was
// never realised fails with its name in the message. Toolbars, bitmap buttons and tool buttons are
// compared on different properties, and the saved picture must match the form's full size.
TEST(MainWindowQt, RendersAsTheModelSays) {
    // The process id keeps test processes running at the same time out of each other's folder. A
    // folder left by an earlier process with the same id is removed first.
    const fs::path dir = fs::temp_directory_path() / ("mainwin_qt_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Res");
    for (const auto& e : fs::directory_iterator(ZEL_MAINWIN_RES_DIR))
        fs::copy_file(e.path(), dir / "Res" / e.path().filename());
    { std::FILE* f = std::fopen((dir / "Res/Data.ini").c_str(), "w"); std::fclose(f); }
    ::setenv("ZELVORA_DIR", dir.c_str(), 1);
    {
        TApplication app;
        zel::testing::QtTestPlatform platform{app};
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        auto* main = app.CreateForm<zelvora::TFormMain>();
        main->Show();
        platform.ProcessEvents();

        QWidget* top = platform.WidgetFor(*main);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->size(), QSize(main->Width(), main->Height()));
        // Unlike the neighbouring checks this is a fixed number: it catches a change of the model
        // itself, which the widgets would simply follow.
        EXPECT_EQ(main->ClientWidth(), 989);
        for (TToolBar* bar : main->Barre) {
            auto* w = top->findChild<QWidget*>(QString::fromStdString(bar->Name()));
            ASSERT_NE(w, nullptr) << bar->Name();
            EXPECT_EQ(w->geometry(), ModelRect(bar)) << bar->Name();
        }
        for (zelvora::ZelBitBtn* b : main->Pulsanti) {
            auto* w = top->findChild<QWidget*>(QString::fromStdString(b->Name()));
            ASSERT_NE(w, nullptr) << b->Name();
            EXPECT_EQ(w->geometry(), ModelRect(b)) << b->Name();
            // Compared with the model rather than with true, so a button the model hides must be
            // hidden in Qt as well.
            EXPECT_EQ(w->isVisible(), b->Visible());
            EXPECT_EQ(w->toolTip().toStdString(), b->Hint());
        }
        for (const char* n : {"ToolButton1", "ToolButton2", "eCommerce", "ToolButton6"}) {
            auto* tb = top->findChild<QToolButton*>(n);
            ASSERT_NE(tb, nullptr) << n;
            EXPECT_EQ(tb->text().toStdString(), main->Find<TControl>(n)->Caption());
        }
        EXPECT_FALSE(top->findChild<QToolButton*>("ToolButton7")->isVisible());

        const std::string png = std::string(ZEL_MAINWIN_ARTIFACT_DIR) + "/mainwin_FormMain.png";
        qt::GrabToPng(platform, *main, png);
        QImage img(QString::fromStdString(png));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(main->Width(), main->Height()));
        // The form is freed and the pending events are run while the application and the platform
        // still exist; both end with this block.
        main->Free();
        platform.ProcessEvents();
    }
    zelvora::TZelForm::Rilascia();
    ::unsetenv("ZELVORA_DIR");
    fs::remove_all(dir);
}

}  // namespace
