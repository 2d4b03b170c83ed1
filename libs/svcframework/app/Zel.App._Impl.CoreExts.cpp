/*
 * Prepares an application before its main procedure runs: the OnPrep methods register log
 * emitters, choose folders, load the configuration and add the database extension. They change one
 * shared application object, so their order counts: an extension that moves the workspace must run
 * before those that resolve relative paths against it. The configuration extension applies its own
 * path first and the command-line options after it, while a subscription on the pool logs the
 * updates.
 */
#include "libs/svcframework/app/Zel.App._Impl.CoreExts.h"

#include <filesystem>

#include "libs/svcframework/app/Zel.Conf.Impl.h"
#include "libs/svcframework/app/Zel.Data._AppExt.Impl.h"
#include "libs/svcframework/app/Zel.Security.Impl.h"
#include "libs/svcframework/core/Zel.Classes.h"
#include "libs/svcframework/logging/Zel.Logging.Impl.h"

namespace fs = std::filesystem;

namespace Zel::App::Impl_::CoreExts {

// A relative path is joined to the workspace only if that folder exists at the time of the call;
// otherwise the current directory is used. With the workspace "/srv/ws", "conf/a.json" gives
// "/srv/ws/conf/a.json". An absolute path comes back as written, without normalization.
std::string ResolveAgainstWorkspace(const IZelApp& app, const std::string& path) {
    fs::path p(path);
    if (p.is_absolute()) return path;
    std::error_code ec;
    const fs::path workspace(app.GetWorkspaceDir());
    // The error_code form makes a workspace that cannot be examined count as absent instead of
    // throwing.
    if (!workspace.empty() && fs::is_directory(workspace, ec)) return (workspace / p).lexically_normal().string();
    return fs::absolute(p).lexically_normal().string();
}

// ---- Certificate validator, console, debug, daemon mode ---------------------

void TIZelAppBuilderSecureBlackboxExtension::OnPrep(const std::shared_ptr<IZelAppWriter>&) {
    (void)Security::Impl::GetCertificateValidator();
}

void TIZelAppBuilderConsoleExtension::OnPrep(const std::shared_ptr<IZelAppWriter>& app) {
    app->GetRootLogger()->RegisterEmitter(_lemId, std::make_shared<Logging::Impl::TIZelLogConsoleEmitter>(_lemOpts));
}

void TIZelAppBuilderDebugExtension::OnPrep(const std::shared_ptr<IZelAppWriter>& app) {
    const fs::path binDir(app->GetRunningBinDir());
    // Both folders move beside the executable and replace whatever was set earlier in the
    // preparation.
    app->SetWorkspaceDir((binDir / "_debug-ws").string());
    app->SetTempDir((binDir / "_debug-temp").string());
    app->GetRootLogger()->RegisterEmitter(_lemId, std::make_shared<Logging::Impl::TIZelLogDebugEmitter>());
}

void TIZelAppBuilderDaemonModeExtension::OnPrep(const std::shared_ptr<IZelAppWriter>& app) {
    const fs::path binDir = fs::path(TTZelAppHelper::GetRunningBinFile()).parent_path();
    // For the ID "svc" and the executable "/opt/x/svcd" the workspace is "/opt/x/svc".
    app->SetWorkspaceDir((binDir / app->GetID()).string());
}

// ---- Persisted logs ---------------------------------------------------------

void TIZelAppBuilderPersistLogsExtension::OnPrep(const std::shared_ptr<IZelAppWriter>& app) {
    // stem drops the folder and the last extension: "/opt/x/service.exe" gives "service.logz".
    if (_lemOpts.FilePath.empty())
        _lemOpts.FilePath = fs::path(app->GetRunningBinFile()).stem().string() + ".logz";
    // The path is fixed at this point; a workspace set by a later extension no longer moves the
    // log file.
    _lemOpts.FilePath = ResolveAgainstWorkspace(*app, _lemOpts.FilePath);
    app->GetRootLogger()->RegisterEmitter(_lemId, std::make_shared<Logging::Impl::TIZelLogFilesystemEmitter>(_lemOpts));
}

// ---- Persisted configuration ------------------------------------------------

TIZelAppBuilderPersistConfExtension::TIZelAppBuilderPersistConfExtension()
    : _ser(Conf::Impl::TIZelConfJsonSerializer::Create()),
      _logWriteSev(std::make_shared<std::atomic<Logging::TZelLogSeverity>>(Logging::ZelLogDiag)) {}

// Turns an option name into a configuration key: a single '-' becomes '.', a double one a literal
// '-'. So "c-db-host" gives "db.host" and "c-log--level" gives "log-level". The name must have its
// two-character prefix, which the caller has checked.
std::string TIZelAppBuilderPersistConfExtension::KeyOfOption(const std::string& optionName) {
    std::string key = optionName.substr(2);
    for (char& c : key)
        if (c == '-') c = '.';
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Pairs are taken from the left, so "a---b" gives "a-.b". A dot typed in the name counts
        // like a dash.
        if (key.compare(i, 2, "..") == 0) {
            out += '-';
            ++i;
        } else {
            out += key[i];
        }
    }
    return out;
}

namespace {

// Sets the level for a scope and puts the previous one back, also on failure.
class TRSeverityScope {
public:
    // exchange stores the new level and returns the old one in a single step. The level is held by
    // reference and must outlive the scope.
    TRSeverityScope(std::atomic<Logging::TZelLogSeverity>& level, Logging::TZelLogSeverity value)
        : _level(level), _previous(level.exchange(value)) {}
    ~TRSeverityScope() { _level = _previous; }
    TRSeverityScope(const TRSeverityScope&) = delete;
    TRSeverityScope& operator=(const TRSeverityScope&) = delete;

private:
    std::atomic<Logging::TZelLogSeverity>& _level;
    Logging::TZelLogSeverity _previous;
};

bool IsJsonFileName(const fs::path& path) {
    std::string ext = path.extension().string();
    // tolower is undefined for negative values, which a plain char can have in names outside
    // ASCII, hence the cast to unsigned char first.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".json";
}

}  // namespace

// The subscription comes before any loading, so that the values set during this method are logged
// too.
void TIZelAppBuilderPersistConfExtension::OnPrep(const std::shared_ptr<IZelAppWriter>& app) {
    _log = app->GetLogger()->GetSubLogger("conf");

    // The handler keeps the logger and the level, not the extension; it stays
    // as long as the pool. Secrets never reach the log in clear.
    app->GetConfig()->GetOnUpdate()->Subscribe(
        [log = _log, level = _logWriteSev](const std::string& key, const std::string&, const std::string& newValue) {
            // The level is read at each update, which lets one handler log file contents as
            // diagnostics and single options as information.
            log->Log(level->load(), "%s = %s", {key, Logging::MaskConfValue(key, newValue)});
        });

    if (!_path.empty()) {
        _path = ResolveAgainstWorkspace(*app, _path);
        _log->LogInformation("Caricamento configurazione da %s", {_path});
        TRSeverityScope scope(*_logWriteSev, Logging::ZelLogDiag);
        LoadPath(app, _path);
    }
    *_logWriteSev = Logging::ZelLogInfo;

    const auto options = app->GetArgs()->GetOptions();
    // Options are applied in the order the argument list holds them. When two set the same key,
    // that order and the serializer's overwrite setting decide which value remains.
    for (std::size_t i = 0, n = options->Count(); i < n; ++i) {
        const auto& [name, values] = options->PairAt(i);
        if (name.rfind("c-", 0) == 0) {
            // Several values given to one option become a single configuration value, joined with
            // the serializer's glue string; an option without values sets an empty string.
            std::string joined;
            for (std::size_t v = 0; v < values->Count(); ++v) {
                if (v > 0) joined += _ser->GetGlueString();
                joined += values->Get(v);
            }
            app->GetConfig()->SetValue(KeyOfOption(name), joined, _ser->GetOverwrite());
        } else if (name == "conf") {
            for (const auto& value : *values) {
                std::vector<std::string> parts;
                // Only the first '=' divides the pair: "url=a=b" gives the key "url" and the value
                // "a=b".
                const auto eq = value.find('=');
                // Empty halves are dropped, so "key=" and "=value" leave one part and end in the
                // warning below. The npos test is needed because npos + 1 wraps to 0 and would
                // repeat the whole text as the value.
                for (auto part : {value.substr(0, eq), eq == std::string::npos ? std::string() : value.substr(eq + 1)})
                    if (!part.empty()) parts.push_back(part);
                if (parts.size() == 2) {
                    app->GetConfig()->SetValue(parts[0], parts[1], _ser->GetOverwrite());
                } else {
                    // A mistyped "key:secret" must not reach the log in clear either.
                    const std::string shown = parts.empty() ? std::string() : parts[0];
                    _log->LogWarning(
                        "Prevista una coppia \"chiave=valore\" dopo --conf, ma è stato specificato \"%s\"",
                        {Logging::MaskConfValue(shown, shown)});
                }
            }
        } else if (name == "conf-from") {
            // These values go straight to LoadFile: each must name a file, not a folder, and a
            // relative one is not resolved against the workspace.
            for (const auto& value : *values) {
                _log->LogInformation("Caricamento configurazione da %s", {value});
                // The level returns to Info after each file, even if loading throws, so options
                // that follow are logged as information again.
                TRSeverityScope scope(*_logWriteSev, Logging::ZelLogDiag);
                LoadFile(app, value);
            }
        }
    }
}

// A path that is neither a regular file nor a folder loads nothing and raises no error here.
void TIZelAppBuilderPersistConfExtension::LoadPath(const std::shared_ptr<IZelAppWriter>& app, const std::string& path) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        LoadFile(app, path);
    } else if (fs::is_directory(path, ec)) {
        // Entries in the order the file system lists them, each sub-folder
        // entered where it is met.
        for (const auto& entry : fs::recursive_directory_iterator(path)) {
            // The extension is tested only for files found in a folder; a file named directly is
            // loaded whatever its extension.
            if (entry.is_regular_file() && IsJsonFileName(entry.path())) LoadFile(app, entry.path().string());
        }
    }
}

void TIZelAppBuilderPersistConfExtension::LoadFile(const std::shared_ptr<IZelAppWriter>& app, const std::string& path) {
    std::error_code ec;
    // The warning does not end the load; the file is still opened below.
    if (!fs::exists(path, ec)) _log->LogWarning("File di configurazione inesistente o inaccessibile: %s", {path});
    std::vector<std::uint8_t> bytes;
    {
        // The inner block closes the file before its contents are parsed and applied.
        Classes::TFileStream file(path, Classes::TFileOpen::fmOpenRead);
        bytes = file.ReadToEnd();
    }
    // The whole text is parsed before the pool is touched, so a parse that throws leaves no value
    // of this file behind.
    const auto object = Conf::TJObject::parse(bytes.begin(), bytes.end());
    _ser->Deserialize(app->GetConfig(), object);
}

// ---- Data -------------------------------------------------------------------

TIZelAppDataExtension::TIZelAppDataExtension()
    : _fb25c(std::make_shared<Data::AppExt_::Impl::TIZelDataFB25ClientDriverLink>()),
      _fb25e(std::make_shared<Data::AppExt_::Impl::TIZelDataFB25EmbedDriverLink>()),
      _fb3(std::make_shared<Data::AppExt_::Impl::TIZelDataFB3DriverLink>()) {}

// The driver links exist from construction on, so these methods can be called in any order, and
// again to change a path.
void TIZelAppDataExtension::LinkFB25Client(const std::string& path) { _fb25c->SetLibPath(path); }
void TIZelAppDataExtension::LinkFB25Embedded(const std::string& path) { _fb25e->SetLibPath(path); }
void TIZelAppDataExtension::LinkFB3(const std::string& path) { _fb3->SetLibPath(path); }
void TIZelAppDataExtension::LinkIBToGo(const std::string&) {
    throw SysUtils::ENotImplemented("TIZelAppDataExtension.LinkIBToGo");
}

void TIZelAppBuilderDataExtension::OnPrep(const std::shared_ptr<IZelAppWriter>& app) {
    // Registered under its class name, so a program gets it with
    // GetExtension<TIZelAppDataExtension>() and sets the library paths there.
    app->RegisterExtension(std::make_shared<TIZelAppDataExtension>());
}

}  // namespace Zel::App::Impl_::CoreExts
