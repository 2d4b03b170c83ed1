// ZWH.UI: its standard streams carry the pipe to the background worker.
#include <QApplication>

#include "libs/foundation/hosting/ZelXDK.Logging.Sinks.h"
#include "windowhost/qt/ZWH.UI.App.h"

int main(int argc, char** argv) {
    ZelXDK::Logging::Sinks::SetIsConsole(true);  // log lines go to standard error, never stdout
    QApplication app(argc, argv);
    QApplication::setApplicationName("ZelWorkhorse");
    QApplication::setQuitOnLastWindowClosed(false);  // the pipe decides when we end
    auto host = ZelXDK::Hosting::TProgramBase::Run<ZWH::UI::App::TProgram>(argc, argv);
    host.reset();
    return ZelXDK::Hosting::TProgramBase::ExitCode();
}
