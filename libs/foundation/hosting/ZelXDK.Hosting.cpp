/*
 * Takes a program object through Build and then Execute: Build turns the provider list into the
 * root configuration, makes the logger and registers the entry host, and Execute turns Main's
 * result or its exception into the exit code. The arguments must be set before Build, which reads
 * them for the command line provider. One mutex guards the entry host; the exit code is a separate
 * atomic, so it can still be read once the host is gone.
 */
#include "libs/foundation/hosting/ZelXDK.Hosting.h"

#include <atomic>
#include <filesystem>

#include "libs/foundation/hosting/ZelXDK.Configuration.Providers.h"
#include "libs/foundation/hosting/ZelXDK.Logging.Sinks.h"

namespace ZelXDK::Hosting {

namespace fs = std::filesystem;

namespace {
std::mutex g_hostLock;
std::weak_ptr<TProgramBase> g_entryHost;
const TProgramBase* g_entryHostRaw = nullptr;
std::atomic<int> g_exitCode{0};

std::string ReadExe() {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    // An unreadable link gives an empty path instead of an exception, and ProgramDir is then empty
    // too.
    return ec ? std::string() : p.string();
}
}  // namespace

const std::string& ProgramPath() {
    static const std::string path = ReadExe();
    return path;
}
const std::string& ProgramDir() {
    static const std::string dir = fs::path(ProgramPath()).parent_path().string();
    return dir;
}
const std::vector<std::string>& ProgramArgs() { return Configuration::Providers::ProcessArguments(); }

void TProgramBase::SetArguments(int argc, const char* const* argv) {
    if (argv) Configuration::Providers::SetProcessArguments(argc, argv);
}

int TProgramBase::ExitCode() { return g_exitCode.load(); }
void TProgramBase::SetExitCode(int code) { g_exitCode.store(code); }

IHostPtr TProgramBase::TryGetEntryHost() {
    std::lock_guard lock(g_hostLock);
    return g_entryHostRaw ? IHostPtr(g_entryHost.lock()) : nullptr;
}

IHostPtr TProgramBase::GetEntryHost() {
    if (auto host = TryGetEntryHost()) return host;
    throw SysUtils::EInvalidOperation(
        "Tentativo di accesso a TProgramBase.EntryHost prima dell'inizializzazione del programma.");
}

TProgramBase::~TProgramBase() {
    std::lock_guard lock(g_hostLock);
    // The weak pointer has already expired during destruction, so the raw address tells whether
    // this object is the registered one.
    if (g_entryHostRaw == this) {
        g_entryHostRaw = nullptr;
        g_entryHost.reset();
    }
}

void TProgramBase::ConfigureProviders(TProviderList&) {}

TRZelLogger TProgramBase::CreateLogger() {
    return Logging::Sinks::CreateDefaultLogger(SysUtils::TypeQualifiedName(typeid(*this)));
}

int TProgramBase::Main(const std::vector<std::string>& args) { return MainAsync(args).Wait(); }

Threading::Task<int> TProgramBase::MainAsync(const std::vector<std::string>&) { return Threading::Task<int>::FromResult(0); }

void TProgramBase::Build() {
    TProviderList providers;
    providers.push_back(std::make_shared<Configuration::Providers::TICommandLineConfigurationProvider>(ProgramArgs()));
    providers.push_back(std::make_shared<Configuration::Providers::TIEnvironmentConfigurationProvider>());
    // Position is precedence: a source appended here loses to the command line and the
    // environment, one inserted at the front beats both.
    ConfigureProviders(providers);
    _rootConf = TRConfiguration::Create(providers);
    _rootLog = CreateLogger();
    std::lock_guard lock(g_hostLock);
    // Registered last, so other code cannot find a host without configuration and logger. A later
    // program leaves the first in place.
    if (!g_entryHostRaw) {
        g_entryHostRaw = this;
        g_entryHost = shared_from_this();
    }
}

void TProgramBase::Execute() {
    try {
        SetExitCode(Main(ProgramArgs()));
    } catch (const std::exception&) {
        _rootLog.LogCritical(std::current_exception(), "");
        // A program that failed says so to whoever started it.
        if (ExitCode() == 0) SetExitCode(1);
    }
}

}  // namespace ZelXDK::Hosting
