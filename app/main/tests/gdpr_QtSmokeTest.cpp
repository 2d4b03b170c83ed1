// The privacy wizard's first page through the Qt backend on the offscreen
// platform; the screenshot is saved beside the test executable.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "app/core/windows/S_gdpr.h"
#include "app/core/windows/WindowsForms.h"
#include "platform/ui-qt/QtPlatform.h"
#include "testing/TempDir.h"
#include "testing/qt/QtTestPlatform.h"

namespace fs = std::filesystem;
using namespace zel::ui;

namespace {

// Checks the wizard through pictures saved to disk and read back, so drawing and PNG export are
// both exercised. The first page is tied to the model by its active index and by the picture's
// width. The later page is searched for the colours that the form's own verdicts call for.
TEST(GdprQt, PrimaPagina) {
    zel::testing::TempDir dir;
    fs::create_directories(dir.Path() / "Res");
    for (const auto& e : fs::directory_iterator(ZEL_MAINWIN_RES_DIR))
        fs::copy_file(e.path(), dir.Path() / "Res" / e.path().filename());
    ::setenv("ZELVORA_DIR", dir.Path().c_str(), 1);
    {
        TApplication app;
        zel::testing::QtTestPlatform platform{app};
        app.Screen().SetMetrics(1280, 1024, {0, 0, 1280, 984});
        auto* f = app.CreateForm<zelvora::TFGdpr>();
        f->Show();
        platform.ProcessEvents();
        EXPECT_EQ(f->Pagine->ActivePageIndex(), 0);
        const std::string png = std::string(ZEL_MAINWIN_ARTIFACT_DIR) + "/gdpr_PrimaPagina.png";
        qt::GrabToPng(platform, *f, png);
        QImage img(QString::fromStdString(png));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), f->Width());
        // The operating-system page once its three checks ran: the result pictures are drawn.
        f->BtnSuccessivoClick();
        // The timer handler is called directly, once for each check, so the test doesn't wait on a
        // real clock.
        for (int i = 0; i < 3; ++i) f->Timer1Timer(f->Timer1);
        platform.ProcessEvents();
        const std::string png2 = std::string(ZEL_MAINWIN_ARTIFACT_DIR) + "/gdpr_SistemaOperativo.png";
        qt::GrabToPng(platform, *f, png2);
        QImage pagina(QString::fromStdString(png2));
        ASSERT_FALSE(pagina.isNull());
        // The mask drops the alpha byte: an opaque 0xFF43A047 compares equal to 0x43A047. The
        // match is exact, so blended edge pixels don't count, but one solid pixel is enough.
        const auto contiene = [&](QRgb colore) {
            for (int y = 0; y < pagina.height(); ++y)
                for (int x = 0; x < pagina.width(); ++x)
                    if ((pagina.pixel(x, y) & 0xFFFFFF) == colore) return true;
            return false;
        };
        const zelvora::TStatoGdpr& s = f->Verifica().Stato();
        // The test doesn't fix the verdicts, so a colour is required only when one of the three
        // results has it. With two Ok and one Ko, 0x43A047 and 0xE53935 must be found and 0xFBC02D
        // is not looked for.
        for (auto [v, colore] : {std::pair{zelvora::TVerdetto::Ok, 0x43A047u}, {zelvora::TVerdetto::Ko, 0xE53935u},
                                 {zelvora::TVerdetto::Attenzione, 0xFBC02Du}})
            if (s.Sistema == v || s.Password == v || s.Blocco == v) EXPECT_TRUE(contiene(colore)) << std::hex << colore;
        f->Free();
        platform.ProcessEvents();
    }
    zelvora::TZelForm::Rilascia();
    ::unsetenv("ZELVORA_DIR");
}

}  // namespace
