// The notifications window on the model and through the Qt backend (offscreen):
// three notices listed, the detail pane, showing and hiding, and a screenshot.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "platform/ui-qt/QtPlatform.h"
#include "service/windows/ZelSvcV.Notifications.h"
#include "testing/qt/QtTestPlatform.h"

using namespace ZelSvc::App;
using namespace ZelSvc::API::Notifications;
using ZelSvc::Views::TWNotifications;
using namespace zel::ui;

namespace {

// A notice as the parser hands it over, with a command that has nothing to do.
TRZelSvcUNotif Notice(const ZelSvc::Host::TIZelSvc& svc, const IZelSvcMainLoopPtr& loop, std::int8_t sev,
                      const std::string& title, const std::string& subtitle, const std::string& body,
                      std::vector<std::string> persist = {}) {
    auto tpl = TRZelSvcNotifTemplate::Create(sev, title, subtitle, body);
    TRZelSvcUNotif n;
    n.Notif = TIZelSvcNotification::Create(tpl);
    n.ActivationCommand =
        std::make_shared<TIZelSvcUNotifActivationCmd>(Zel::Logging::Impl::TIZelRootLogger::Create("test")->GetLogger(), svc, loop);
    n.ActivationCommand->CalculateEnableState();
    auto list = [](std::vector<std::string> v) { return Zel::Core::Impl::TIZelList<std::string>::Create(v)->AsReadOnly(); };
    n.PersistAdd = list(persist);
    n.PersistDel = list({});
    n.Once = list({});
    return n;
}

}  // namespace

TEST(NotificationsWindowTest, ThreeNoticesListedShownAndCaptured) {
    TApplication app;
    zel::testing::QtTestPlatform platform{app, "ZelSvcU"};
    app.Screen().SetMetrics(1920, 1080, {0, 0, 1920, 1040});

    ZelSvc::Host::TIZelSvc svc;
    svc._localShtcClientFactory = [] { return Zel::SHTC::Client::IZelSHTCClientPtr(); };
    auto loop = std::make_shared<TZelSvcQueueLoop>();
    auto tray = std::make_shared<TIZelSvcSysNotifierRecorder>();
    TIZelSvcNotificationsP presenter;
    presenter.SetSysNotifier(tray);
    auto* win = app.CreateForm<TWNotifications>(presenter);

    presenter.DisplayNotif(Notice(svc, loop, 4, "Errore interno (EZelSvcException)", "Modulo TIZelSvcSDIViaPec",
                                  "Casella PEC non raggiungibile: autenticazione rifiutata.", {"mod-TIZelSvcSDIViaPec-error"}));
    presenter.DisplayNotif(Notice(svc, loop, 2, "Fattura 12/2026 consegnata", "SdI - Azienda 1",
                                  "Il sistema di interscambio ha consegnato la fattura al destinatario."));
    presenter.DisplayNotif(Notice(svc, loop, 1, "Nuovo aggiornamento disponibile", "Novità",
                                  "È disponibile la versione 4.1 di Zelvora."));
    EXPECT_EQ(tray->Icon(), TEZelSvcTrayIcon::Crit);  // warning or above only rises
    EXPECT_EQ(tray->Balloons().size(), 3u);
    const auto& items = win->lstNotifications->Items();
    ASSERT_EQ(items.Count(), 4);
    EXPECT_EQ(items[0], "Errore interno (EZelSvcException)  —  Modulo TIZelSvcSDIViaPec");
    EXPECT_EQ(items[1], "Notifiche");
    EXPECT_EQ(items[2], "Nuovo aggiornamento disponibile  —  Novità");

    // Shown (GET /ui): placed in the work area's corner, the tray back to neutral.
    presenter.Show();
    EXPECT_TRUE(win->Visible());
    EXPECT_TRUE(presenter.Visible());
    EXPECT_EQ(win->Width(), 480);
    EXPECT_EQ(win->Height(), 346);
    EXPECT_EQ(win->Left(), 1920 - 480);
    EXPECT_EQ(win->Top(), 1040 - 346);
    EXPECT_EQ(tray->Icon(), TEZelSvcTrayIcon::Normal);
    platform.ProcessEvents();
    const std::string png = std::string(ZEL_SVCU_ARTIFACT_DIR) + "/svcu_WNotifications.png";
    qt::GrabToPng(platform, *win, png);
    EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());

    // A new notice with the window open: listed, no balloon.
    presenter.DisplayNotif(Notice(svc, loop, 3, "Casella quasi piena", "SdI", "Liberare spazio."));
    EXPECT_EQ(tray->Balloons().size(), 3u);

    // The detail pane of an entry, and back.
    win->lstNotifications->UserSelect(4);  // below the header: the new one, the news, the invoice
    EXPECT_TRUE(win->ltDetails->Visible());
    EXPECT_FALSE(win->lstNotifications->Visible());
    EXPECT_EQ(win->abcTitle->Caption(), "Fattura 12/2026 consegnata");
    EXPECT_EQ(win->lnkActivate->Caption(), "Apri");
    EXPECT_FALSE(win->btnActivate->Enabled());  // nothing to do for this notice
    win->lstNotifications->UserSelect(1);  // the header does nothing
    platform.ProcessEvents();
    qt::GrabToPng(platform, *win, std::string(ZEL_SVCU_ARTIFACT_DIR) + "/svcu_WNotifications_detail.png");
    win->FormDeactivate();  // losing the focus hides it, on the list again
    EXPECT_FALSE(win->Visible());
    EXPECT_FALSE(presenter.Visible());
    EXPECT_TRUE(win->lstNotifications->Visible());
    EXPECT_FALSE(win->btnBack->Enabled());
    presenter.Toggle();  // the tray icon's click
    EXPECT_TRUE(win->Visible());
    presenter.Toggle();
    EXPECT_FALSE(win->Visible());
}
