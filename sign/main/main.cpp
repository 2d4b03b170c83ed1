// ZelSign: the signing window on the Qt backend.
#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Dialogs.h"
#include "sign/App.h"
#include "sign/ZelSign.Elevation.h"
#include "sign/windows/ZelSign.Views.SigningView.h"

int main(int argc, char** argv) {
    zel::ui::TApplication app;
    app.SetTitle("ZelSign");
    zel::ui::qt::QtPlatform qt(app, argc, argv);
    // Both callbacks are set before Run starts the program. The first one's result tells whether
    // the window closed with mrOk.
    ZelSign::App::SetWindow(
        [&app](const ZelXDK::Configuration::TRConfiguration& conf, const ZelXDK::Logging::TRZelLogger& log) {
            auto elevation = std::make_shared<ZelSign::TPkexecElevation>([&app] { app.ProcessMessages(); });
            auto* view = new ZelSign::Views::TSigningView(nullptr, conf, log, elevation);
            const bool ok = view->ShowModal() == zel::ui::mrOk;
            // The result was taken from ShowModal beforehand; view must not be touched after this.
            view->Free();
            return ok;
        },
        [](const std::string& text) { zel::ui::MessageDlg(text, zel::ui::mtError, zel::ui::mbOK); });
    auto host = ZelXDK::Hosting::TProgramBase::Run<ZelSign::App::TProgram>(argc, argv);
    // Released while app and qt still exist, since the window callback holds app by reference.
    host.reset();
    return ZelXDK::Hosting::TProgramBase::ExitCode();
}
