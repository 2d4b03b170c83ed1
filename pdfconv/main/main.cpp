// The HTML-to-PDF converter child: its standard streams carry the SeTC pipe.
#include "libs/foundation/hosting/ZelXDK.Logging.Sinks.h"
#include "pdfconv/App.h"

int main(int argc, char** argv) {
    ZelXDK::Logging::Sinks::SetIsConsole(true);  // log lines go to standard error, never stdout
    auto host = ZelXDK::Hosting::TProgramBase::Run<Zel::WkHtmlToX::App::TProgram>(argc, argv);
    host.reset();
    return ZelXDK::Hosting::TProgramBase::ExitCode();
}
