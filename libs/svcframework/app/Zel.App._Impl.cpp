/*
 * Builds the application object from facts of the running process and drives a list of extensions
 * through one run of the program. Extensions first prepare the object while it can still be
 * changed; then come the start hooks, the main callback and the end hooks. An error in those later
 * steps is held until the finalizers have run in reverse order, then logged and thrown again. The
 * hooks share one skip flag and the finalizers one error slot, both passed by reference.
 */
#include "libs/svcframework/app/Zel.App._Impl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "libs/svcframework/app/Zel.Conf.Impl.h"
#include "libs/svcframework/core/Zel.IO.ArgsParsing.Impl.h"
#include "libs/svcframework/logging/Zel.Logging.Impl.h"
#include "platform/core/Format.h"
#include "platform/os/Environment.h"

#ifndef ZEL_APP_VERSION_MAJOR
#define ZEL_APP_VERSION_MAJOR 0
#endif
#ifndef ZEL_APP_VERSION_MINOR
#define ZEL_APP_VERSION_MINOR 0
#endif

namespace fs = std::filesystem;

namespace Zel::App {

namespace Core_ {

std::string ZelQualifiedClassName(const std::type_info& type) {
    // Unit names such as "_Impl" live in namespaces spelt "Impl_" (a leading
    // underscore before a capital is reserved in C++): give the unit's spelling back.
    std::string dotted = SysUtils::TypeQualifiedName(type);
    std::string out;
    std::size_t start = 0;
    while (start <= dotted.size()) {
        std::size_t dot = dotted.find('.', start);
        if (dot == std::string::npos) dot = dotted.size();
        std::string part = dotted.substr(start, dot - start);
        // The test on dot leaves the last part, the class name itself, as it is:
        // "Zel.App.Impl_.TIZelApp" becomes "Zel.App._Impl.TIZelApp". A lone "_" stays too.
        if (dot < dotted.size() && part.size() > 1 && part.back() == '_') part = "_" + part.substr(0, part.size() - 1);
        if (!out.empty()) out += '.';
        out += part;
        start = dot + 1;
    }
    return out;
}

}  // namespace Core_

namespace Impl_ {

// Throwing the stored exception again is how its type is reached. The pointer must not be null,
// which holds for the results of current_exception passed in by Run.
std::string ExceptionMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "?";
    }
}

// ---- Application ------------------------------------------------------------

TIZelApp::TIZelApp(std::string id)
    : _exts(Core::Impl::TIZelDict<std::string, std::shared_ptr<IZelAppExtension>>::Create()), _id(std::move(id)) {}

std::int64_t TIZelApp::GetRunningProcessID() const { return TTZelAppHelper::GetPID(); }

std::string TIZelApp::GetTempDir() const {
    if (!_tempDir.empty()) {
        // A failure to create the folder is left to whoever uses it.
        std::error_code ec;
        // create_directories returns true only when it made the folder, so the owner-only mode
        // goes on a new folder and an existing one keeps its mode.
        if (fs::create_directories(_tempDir, ec)) fs::permissions(_tempDir, fs::perms::owner_all, ec);
    }
    return _tempDir;
}

std::shared_ptr<Logging::IZelLogger> TIZelApp::GetLogger() const { return _logger ? _logger->GetLogger() : nullptr; }

std::shared_ptr<IZelAppExtension> TIZelApp::GetExtension(const std::string& id) const {
    std::shared_ptr<IZelAppExtension> ext;
    // The id must be the qualified class name under which RegisterExtension stored the object; an
    // unknown one raises instead of giving null.
    if (!_exts->TryGetValue(id, ext)) throw Core_::EZelAppException("Richiesta un'estensione non caricata nell'app.");
    return ext;
}

void TIZelApp::SetRunningBinFile(const std::string& value) {
    _binPath = value;
    _binDir = fs::path(value).parent_path().string();
}

void TIZelApp::RegisterExtension(std::shared_ptr<IZelAppExtension> extension) {
    if (!extension) throw Core::EZelArgumentException::CreateBecauseNull("extension");
    // The reference still names the object after the pointer is moved, so the order in which the
    // two arguments below are evaluated does not matter. The key is the dynamic class, so a second
    // extension of the same class replaces the first.
    auto& ext = *extension;
    _exts->AddOrSetValue(Core_::ZelQualifiedClassName(typeid(ext)), std::move(extension));
}

// ---- Entry point ------------------------------------------------------------

void TIZelAppEntryPoint::BeforeRun(const IZelAppPtr& app, bool& skipMain) {
    if (_opts.BeforeRun) _opts.BeforeRun(app, skipMain);
}

void TIZelAppEntryPoint::AfterRun(const IZelAppPtr& app) {
    if (_opts.AfterRun) _opts.AfterRun(app);
}

void TIZelAppEntryPoint::OnFinalizer(const IZelAppPtr& app, std::exception_ptr& error) {
    if (_opts.OnFinalize) _opts.OnFinalize(app, error);
}

// ---- Builder ----------------------------------------------------------------

TIZelAppBuilder::TIZelAppBuilder(const std::string& appId)
    : _appId(appId.empty() ? fs::path(TTZelAppHelper::GetRunningBinFile()).stem().string() : appId),
      _exts(Core::Impl::TIZelList<std::shared_ptr<IZelAppBuilderExtension>>::Create()) {}

std::shared_ptr<IZelAppWriter> TIZelAppBuilder::Build() {
    auto app = std::make_shared<TIZelApp>(_appId);
    app->SetRunningBinFile(TTZelAppHelper::GetRunningBinFile());
    app->SetVersion(TTZelAppHelper::GetVersion());
    app->SetVersionBuild(TTZelAppHelper::GetVersionBuild());
    app->SetTitle(_appId);
    // With the id "tool" and no XDG_CONFIG_HOME this gives ~/.config/tool; only the path is formed
    // here, not the folder.
    app->SetWorkspaceDir((fs::path(TTZelAppHelper::GetUserAppDataDir()) / _appId).string());
    app->SetTempDir((fs::path(TTZelAppHelper::GetSystemTempDir()) / _appId).string());
    app->SetConfig(Conf::Impl::TIZelConfPool::Create());
    auto root = Logging::Impl::TIZelRootLogger::Create("app");
    app->SetRootLogger(root);
    // The configuration pool must be set before this step, because the logger's settings come from
    // its section "log".
    root->AttachConfig(std::make_shared<TIZelConfLogSource>(app->GetConfig()->Select("log")));
    app->SetArgs(IO::ArgsParsing::Impl::TIZelArgs::Create(TTZelAppHelper::GetCommandLineArgs()));
    return app;
}

void TIZelAppBuilder::Use(std::shared_ptr<IZelAppBuilderExtension> extension) {
    if (!extension) throw Core::EZelArgumentException::CreateBecauseNull("extension");
    _exts->Add(std::move(extension));
}

namespace {

std::string ClassNameOf(const IZelAppBuilderExtension& ext) { return SysUtils::TypeClassName(typeid(ext)); }

// Reporting a failure must not replace it: an error of the logger is dropped.
void LogCritical(const std::shared_ptr<Logging::IZelLogger>& logger, const std::exception_ptr& error) noexcept {
    try {
        if (logger) logger->LogCritical(Core::DescribeException(error, true));
    } catch (...) {
    }
}

}  // namespace

void TIZelAppBuilder::Run(const TRZelAppRunOptions& options) {
    std::shared_ptr<IZelAppWriter> app = Build();
    std::vector<std::shared_ptr<IZelAppBuilderExtension>> runList;
    // Being first in the list, the program's own callbacks run before the other extensions in the
    // forward phases and after them in the finalizers.
    runList.push_back(std::make_shared<TIZelAppEntryPoint>(options));
    for (const auto& ext : *_exts) runList.push_back(ext);

    // Outside the guarded part: a failure here leaves at once, unwrapped.
    for (const auto& ext : runList) ext->OnPrep(app);

    const IZelAppPtr reader = app;
    // Fetched after OnPrep, so a root logger that an extension has put in is the one used.
    const auto logger = app->GetLogger();
    std::exception_ptr error;
    try {
        if (!logger) throw Core_::EZelAppException("TIZelAppBuilder.Run: logger non impostato.");
        logger->Log(Logging::ZelLogNorm, "%s/%s @ %s", {app->GetTitle(), app->GetVersion(), app->GetVersionBuild()});
        // One flag for all extensions: a later one can set or clear what an earlier one chose. It
        // skips only Main; the AfterRun calls still happen.
        bool skipMain = false;
        for (const auto& ext : runList) {
            try {
                ext->BeforeRun(reader, skipMain);
            } catch (...) {
                auto caught = std::current_exception();
                // The first failure ends the loop, so later extensions get no BeforeRun, and
                // neither Main nor any AfterRun is reached. The finalizers still run for the whole
                // list, even for extensions that never started.
                throw Core_::EZelAppException(
                    "Errore durante l'inizializzazione dell'applicazione causato del modulo %s: %s",
                    {ClassNameOf(*ext), ExceptionMessage(caught)}, caught);
            }
        }
        // An exception from Main reaches the outer handler unwrapped, with its own type.
        if (!skipMain && options.Main) options.Main(reader);
        for (const auto& ext : runList) {
            try {
                ext->AfterRun(reader);
            } catch (...) {
                auto caught = std::current_exception();
                throw Core_::EZelAppException("Errore dell'applicazione sollevato dal modulo %s: %s",
                                              {ClassNameOf(*ext), ExceptionMessage(caught)}, caught);
            }
        }
    } catch (...) {
        error = std::current_exception();
    }

    // A finalizer may replace the error or set it to null, and those that follow see the change.
    // One that throws is logged and the loop goes on, so its exception does not take the place of
    // the error.
    for (auto it = runList.rbegin(); it != runList.rend(); ++it) {
        try {
            (*it)->OnFinalizer(reader, error);
        } catch (...) {
            auto caught = std::current_exception();
            std::shared_ptr<Logging::IZelLogger> sub;
            try {
                if (logger) sub = logger->GetSubLogger("~finalizer")->GetSubLogger(ClassNameOf(**it));
            } catch (...) {
            }
            LogCritical(sub, caught);
        }
    }

    // Null when nothing failed or when a finalizer cleared it; Run then returns normally.
    if (!error) return;
    std::shared_ptr<Logging::IZelLogger> crash;
    try {
        if (logger) crash = logger->GetSubLogger("APPCRASH");
    } catch (...) {
    }
    LogCritical(crash, error);
    std::rethrow_exception(error);
}

// ---- Helper -----------------------------------------------------------------

std::int64_t TTZelAppHelper::GetPID() { return static_cast<std::int64_t>(::getpid()); }

std::string TTZelAppHelper::GetRunningBinFile() { return fs::read_symlink("/proc/self/exe").string(); }

std::string TTZelAppHelper::GetVersion() {
    return zel::Format("%d.%d", {ZEL_APP_VERSION_MAJOR, ZEL_APP_VERSION_MINOR});
}

std::string TTZelAppHelper::GetVersionBuild() {
    // ELF files carry no link time stamp; the linker's write time stands for it.
    struct stat st {};
    const std::string bin = GetRunningBinFile();
    if (::stat(bin.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), bin);
    std::tm tm{};
    const std::time_t seconds = st.st_mtime;
    ::gmtime_r(&seconds, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 5 print as "2024-03-05".
    return zel::Format("%.4d%s%.2d%s%.2d%s%.2d%s%.2d%s%.2d",
                       {tm.tm_year + 1900, "-", tm.tm_mon + 1, "-", tm.tm_mday, " ", tm.tm_hour, ":", tm.tm_min, ":",
                        tm.tm_sec});
}

std::vector<std::string> TTZelAppHelper::GetCommandLineArgs() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    // Arguments are split at zero bytes, so an empty one survives as an empty string. The first is
    // the program's name; the list is already empty when the file cannot be read.
    if (!args.empty()) args.erase(args.begin());
    return args;
}

std::string TTZelAppHelper::GetUserAppDataDir() { return zel::os::UserConfigFolder().string(); }

std::string TTZelAppHelper::GetSystemTempDir() {
    // An unset or relative value is passed over: with TMPDIR=tmp the next name is tried.
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        auto value = zel::os::GetEnv(name);
        if (value && fs::path(*value).is_absolute()) return *value;
    }
    return "/tmp";
}

}  // namespace Impl_
}  // namespace Zel::App
