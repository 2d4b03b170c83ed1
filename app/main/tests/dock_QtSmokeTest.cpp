// The dock main window through the Qt backend on the offscreen platform: one
// tool button per dock item; the screenshot is saved beside the test executable.
#include <gtest/gtest.h>

#include <QImage>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_MainNew.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui-qt/QtPlatform.h"
#include "testing/TempDir.h"
#include "testing/qt/QtTestPlatform.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {

// Shows the dock window over a main form and checks the widgets Qt built for it. The program
// folder is a temporary one with the resource files and an empty Data.ini, and ZELVORA_DIR names
// it before any form is created. The inner block ends the platform and the application before the
// shared form data is released and the variable removed.
TEST(DockQt, FinestraDock) {
    zel::testing::TempDir dir;
    fs::create_directories(dir.Path() / "Res");
    for (const auto& e : fs::directory_iterator(ZEL_MAINWIN_RES_DIR))
        fs::copy_file(e.path(), dir.Path() / "Res" / e.path().filename());
    { std::FILE* f = std::fopen((dir.Path() / "Res/Data.ini").c_str(), "w"); std::fclose(f); }
    ::setenv("ZELVORA_DIR", dir.Path().c_str(), 1);
    {
        TApplication app;
        // Declared after app, which it refers to, so it is also destroyed first.
        zel::testing::QtTestPlatform platform{app};
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        auto* main = app.CreateForm<zelvora::TFormMain>(zelvora::TAmbienteMain{});
        auto* dock = CreateForm<zelvora::TFormMainNew>(&app, main);
        dock->Show();
        platform.ProcessEvents();
        QWidget* top = platform.WidgetFor(*dock);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->findChildren<QToolButton*>().size(), 12);
        // Looked up by Qt object name, which must therefore match the dock item's name.
        auto* primaNota = top->findChild<QToolButton*>("PrimaNota");
        ASSERT_NE(primaNota, nullptr);
        EXPECT_EQ(primaNota->toolTip().toStdString(), "PrimaNota");
        const std::string png = std::string(ZEL_MAINWIN_ARTIFACT_DIR) + "/dock_FormMainNew.png";
        qt::GrabToPng(platform, *dock, png);
        // QImage is null when the file is absent or unreadable, so this proves a valid picture was
        // written.
        EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
        dock->Free();
        main->Free();
        platform.ProcessEvents();
    }
    zelvora::TZelForm::Rilascia();
    ::unsetenv("ZELVORA_DIR");
}

}  // namespace
