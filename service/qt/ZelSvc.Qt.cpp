/*
 * Binds the service's main loop, tray icon and message boxes to Qt. The constructor of TZelSvcQtUi
 * looks for a display once; Configure then hands the service its window factory and, when there is
 * a Qt application, the Qt loop, tray and boxes. Work for the Qt thread goes through the loop's
 * queue: Wake posts a Drain to the application object, and the theme watch queues its icon change
 * there. Clicks on the tray and its menu go back to the service through the callbacks in
 * TRZelSvcTrayActions. The window factory keeps a plain pointer into TZelSvcQtUi, which must
 * therefore outlive the options' use.
 */
#include "service/qt/ZelSvc.Qt.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <cstdlib>
#include <filesystem>

#include "platform/os/Registry.h"
#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Forms.h"
#include "service/windows/ZelSvcV.Notifications.h"
#include "service/Zel.RegMonitoring.h"

namespace ZelSvc::Qt {

namespace {

using namespace ZelSvc::App;
namespace fs = std::filesystem;

class TZelSvcQtLoop final : public TZelSvcMainLoopBase {
public:
    void Run() override {
        QApplication::exec();
        // Work queued before the quit took effect is still carried out here, before the loop is
        // closed.
        Drain();
        Close();
    }
    // Queued, so it may be called from another thread, and a quit asked for before exec has
    // started still takes effect once the loop runs.
    void Quit() override { QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, ::Qt::QueuedConnection); }

protected:
    // A wake still queued in Qt when the loop is gone does nothing.
    void Wake() override {
        QMetaObject::invokeMethod(
            qApp,
            [this, alive = std::weak_ptr<int>(_alive)] {
                // The weak pointer tells whether the loop object still exists; without the test
                // Drain would run on a destroyed one.
                if (alive.lock()) Drain();
            },
            ::Qt::QueuedConnection);
    }

private:
    // The number has no meaning; what counts is that the pointer expires together with the loop.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

const char* const ThemeKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Five icons: neutral, info, passing, warning, critical.
struct TRZelSvcIconSet {
    QIcon Icons[5];
    // Each level is looked up by itself, so a partly installed set mixes pictures and discs. With
    // prefix "ZelSvc.Dark", level 3 is the file "ZelSvc.Dark.Warn.ico".
    static TRZelSvcIconSet Create(const fs::path& res, const std::string& prefix, bool dark) {
        static const char* suffix[5] = {".ico", ".Info.ico", ".Pass.ico", ".Warn.ico", ".Crit.ico"};
        static const QColor colour[5] = {QColor(0xff3c6572), QColor(0xff2197f5), QColor(0xff1bc694),
                                         QColor(0xfffcad2c), QColor(0xfff86c69)};
        TRZelSvcIconSet set;
        for (int i = 0; i < 5; ++i) {
            const fs::path file = res / (prefix + suffix[i]);
            if (fs::exists(file)) {
                set.Icons[i] = QIcon(QString::fromStdString(file.string()));
                continue;
            }
            // Without the installation's pictures: a disc of the level's colour.
            QPixmap pix(32, 32);
            // A new pixmap has undefined contents; without the fill the corners around the disc
            // would show them.
            pix.fill(::Qt::transparent);
            QPainter p(&pix);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(colour[i]);
            p.setPen(QPen(dark ? QColor(0xffffffff) : QColor(0xff202020), 2));
            // The circle spans 3 to 29 and its 2-pixel outline reaches from 2 to 30, so it stays
            // inside the 32-pixel square.
            p.drawEllipse(3, 3, 26, 26);
            set.Icons[i] = QIcon(pix);
        }
        return set;
    }
};

class TIZelSvcSysNotifierQt final : public IZelSvcSysNotifier {
public:
    TIZelSvcSysNotifierQt(const Zel::App::Core_::IZelApp& app, TRZelSvcTrayActions actions)
        : _actions(std::move(actions)), _reg(std::make_shared<zel::os::Registry>()) {
        const fs::path res = fs::path(app.GetWorkspaceDir()) / "Res";
        _legacy = TRZelSvcIconSet::Create(res, "ZelSvc", false);
        _light = TRZelSvcIconSet::Create(res, "ZelSvc.Light", false);
        _dark = TRZelSvcIconSet::Create(res, "ZelSvc.Dark", true);
        // Without the key there is no watch, and the set picked by the ApplyTheme call below
        // stays.
        if (_reg->KeyExists(ThemeKey)) {
            auto loop = _actions.MainLoop;
            _watch = std::make_unique<TRegMonitor>(_reg, TZelRegRoot::CurrentUser, ThemeKey,
                                                   [this, loop](const std::vector<std::string>&) {
                                                       // The callback touches no Qt object itself: it
                                                       // queues the change, so that the tray is used on the
                                                       // loop's thread.
                                                       loop->Queue([this] { ApplyTheme(); });
                                                   });
            _watch->Start();
        }
        // The first call finds no set chosen yet, so it picks one and makes the tray visible.
        ApplyTheme();
        QObject::connect(&_tray, &QSystemTrayIcon::messageClicked, [this] { _actions.Show(); });
        QObject::connect(&_tray, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::Trigger) _actions.Toggle();
        });
        _tray.setToolTip(QString::fromStdString("Zelvora 4 (" + app.GetWorkspaceDir() + ")"));
        auto svc = app.GetExtension<Host::TIZelSvc>();
        _about = TrayAboutText(svc ? svc->_ver : app.GetID(), svc ? svc->_serverAddr : "", app.GetWorkspaceDir());
        QAction* show = _menu.addAction("Mostra notifiche");
        _menu.setDefaultAction(show);
        QObject::connect(show, &QAction::triggered, [this] { _actions.Show(); });
        QObject::connect(_menu.addAction("Informazioni su"), &QAction::triggered, [this] {
            QMessageBox::information(nullptr, "Zelvora", QString::fromStdString(_about));
        });
        QObject::connect(_menu.addAction("Esci"), &QAction::triggered, [this] { _actions.Close(); });
        _tray.setContextMenu(&_menu);
    }
    ~TIZelSvcSysNotifierQt() override {
        _tray.hide();
        // The watch goes first, while the registry, the icon sets and the tray that its callback
        // leads to still exist.
        _watch.reset();
    }

    void SetSeverity(std::uint8_t level) override {
        // Kept even when no icon set is chosen yet, because ApplyTheme puts the last level back
        // after it changes the set.
        _lastSeverity = level;
        if (_icons) _tray.setIcon(_icons->Icons[static_cast<int>(TrayIconOf(level))]);
    }
    void Send(const API::Notifications::IZelSvcNotificationPtr& notif) override {
        QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
        switch (BalloonKindOf(notif->GetSeverity())) {
            case TEZelSvcBalloonKind::Error: icon = QSystemTrayIcon::Critical; break;
            case TEZelSvcBalloonKind::Warning: icon = QSystemTrayIcon::Warning; break;
            case TEZelSvcBalloonKind::Info: icon = QSystemTrayIcon::Information; break;
            case TEZelSvcBalloonKind::None: break;
        }
        // Just the title comes from the notification; the body is the fixed BalloonText. A
        // severity of kind None still shows a balloon, without an icon.
        _tray.showMessage(QString::fromStdString(notif->GetTitle()), BalloonText, icon);
    }

private:
    // Picks the icon set: legacy when the value is missing, dark when it is 0, light for anything
    // else. The registry may hold the value as a number or as text, hence the two comparisons.
    void ApplyTheme() {
        const TRZelSvcIconSet* set = &_legacy;
        if (auto v = _reg->ReadValue(ThemeKey, "SystemUsesLightTheme")) {
            const bool light = std::holds_alternative<std::int64_t>(*v) ? std::get<std::int64_t>(*v) != 0
                                                                        : std::get<std::string>(*v) != "0";
            set = light ? &_light : &_dark;
        }
        // The sets are compared by address; a change in the key that leaves the theme as it was
        // ends here.
        if (set == _icons) return;
        _icons = set;
        _tray.setVisible(true);
        SetSeverity(_lastSeverity);
    }

    TRZelSvcTrayActions _actions;
    std::shared_ptr<zel::os::Registry> _reg;
    QSystemTrayIcon _tray;
    // The tray icon does not take ownership of its context menu, so the menu has to live here
    // beside it.
    QMenu _menu;
    TRZelSvcIconSet _legacy, _light, _dark;
    // Points to one of the three sets above; null until ApplyTheme has run once.
    const TRZelSvcIconSet* _icons = nullptr;
    std::uint8_t _lastSeverity = 0;
    std::string _about;
    std::unique_ptr<TRegMonitor> _watch;
};

}  // namespace

TZelSvcQtUi::TZelSvcQtUi(int& argc, char** argv) {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    _ui = std::make_unique<zel::ui::TApplication>();
    // A variable that is set but empty counts as no display.
    if ((x && *x) || (w && *w)) {
        _app = std::make_unique<QApplication>(argc, argv);
        // The service lives on in the tray, so closing the notifications window must not end the
        // loop.
        QApplication::setQuitOnLastWindowClosed(false);
        _platform = std::make_unique<zel::ui::qt::QtPlatform>(*_ui, argc, argv);
    }
}

TZelSvcQtUi::~TZelSvcQtUi() {
    // The backend holds a reference to the component application and goes before it. The
    // QApplication is declared first, so it is destroyed last.
    _platform.reset();
    _ui.reset();
}

void TZelSvcQtUi::Configure(App::TRZelSvcAppOptions& options) {
    options.Window = [ui = _ui.get()](TIZelSvcNotificationsP& presenter, const Zel::App::Core_::IZelApp&) {
        ui->CreateForm<ZelSvc::Views::TWNotifications>(presenter);
    };
    // Without a display just the window factory is set, and the loop, tray and box options keep
    // what they held.
    if (!_app) return;
    options.MainLoop = std::make_shared<TZelSvcQtLoop>();
    options.SysNotifier = [](const Zel::App::Core_::IZelApp& app,
                             const TRZelSvcTrayActions& actions) -> IZelSvcSysNotifierPtr {
        // A desktop may lack a notification area; the recorder then takes the place of the icon.
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return std::make_shared<TIZelSvcSysNotifierRecorder>();
        return std::make_shared<TIZelSvcSysNotifierQt>(app, actions);
    };
    options.ErrorBox = [](const std::string& text) {
        QMessageBox::critical(nullptr, "ZelSvcU", QString::fromStdString(text));
    };
    options.MessageBox = [](const std::string& text) {
        QMessageBox::information(nullptr, "Zelvora", QString::fromStdString(text));
    };
}

}  // namespace ZelSvc::Qt
