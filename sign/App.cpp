/*
 * Runs the signing window as a program and turns its outcome into an exit code. The window comes
 * in through SetWindow as two callbacks, which must be set before Main runs. ConfigureProviders
 * adds the ini file to the configuration sources.
 */
#include "sign/App.h"

#include <filesystem>

#include "libs/foundation/core/ZelXDK.Exceptions.h"
#include "libs/foundation/hosting/ZelXDK.Configuration.Providers.h"

namespace ZelSign::App {

namespace {
CRunWindow g_run;
CShowError g_showError;
}  // namespace

void SetWindow(CRunWindow run, CShowError showError) {
    g_run = std::move(run);
    g_showError = std::move(showError);
}

void TProgram::ConfigureProviders(ZelXDK::Hosting::TProviderList& providers) {
    // "conf" as the command line and the environment give it, else ZelSign.ini beside the program.
    auto probe = ZelXDK::Configuration::TRConfiguration::Create(providers);
    // The file's own path is a setting, so it is looked up in the providers gathered so far.
    std::string ini = probe.GetValue("conf");
    if (ini.empty()) ini = (std::filesystem::path(ZelXDK::Hosting::ProgramDir()) / "ZelSign.ini").string();
    providers.push_back(std::make_shared<ZelXDK::Configuration::Providers::TIIniFileConfigurationProvider>(ini));
}

int TProgram::Main(const std::vector<std::string>&) {
    try {
        Logger().LogInformation("%s %s", ProgramId, Version);
        Logger().LogInformation("  %s", BuildStamp);
        if (!g_run) throw ZelXDK::SysUtils::EInvalidOperation("Finestra di firma non disponibile.");
        // A false result becomes an abort exception, so cancelling shares the logging below and
        // ends with 2.
        if (!g_run(Configuration(), Logger())) throw ZelXDK::SysUtils::EAbort("Operazione annullata dall'utente");
        return 0;
    } catch (const std::exception& e) {
        Logger().LogError(std::current_exception(), "Sequenza di firma interrotta");
        // Tested before the error callback, so a cancelled run shows no error; other failures show
        // one if possible and return 1.
        if (zel::SysUtils::IsAbort(std::current_exception())) return 2;
        if (g_showError) g_showError(ZelXDK::Exceptions::ExceptionToString(std::current_exception(), true));
        (void)e;
        return 1;
    }
}

}  // namespace ZelSign::App
