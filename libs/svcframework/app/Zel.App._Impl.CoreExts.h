#pragma once
// The ready-made builder extensions. Each acts only while the application is
// prepared (OnPrep): folders, a log emitter, the configuration pool, the
// certificate validator, the database driver links.
#include <atomic>
#include <memory>
#include <string>

#include "libs/svcframework/app/Zel.App._Impl.h"
#include "libs/svcframework/app/Zel.Data._AppExt.h"

namespace Zel::App::Impl_::CoreExts {

// Makes sure the process-wide certificate validator exists, with the system's
// trusted certificates loaded, before the later extensions and the program run.
class TIZelAppBuilderSecureBlackboxExtension final : public TIZelAppBuilderExtensionBase {
public:
    void OnPrep(const std::shared_ptr<IZelAppWriter>& app) override;
};

// Registers a console emitter.
class TIZelAppBuilderConsoleExtension final : public TIZelAppBuilderExtensionBase {
public:
    void OnPrep(const std::shared_ptr<IZelAppWriter>& app) override;
    Logging::TRZelLogConsoleEmitterOptions& EmitterOptions() { return _lemOpts; }
    std::string& EmitterId() { return _lemId; }

private:
    Logging::TRZelLogConsoleEmitterOptions _lemOpts;
    std::string _lemId = "console";
};

// Workspace and temporary folder beside the program ("_debug-ws",
// "_debug-temp") and a debug emitter.
class TIZelAppBuilderDebugExtension final : public TIZelAppBuilderExtensionBase {
public:
    void OnPrep(const std::shared_ptr<IZelAppWriter>& app) override;
    std::string& EmitterId() { return _lemId; }

private:
    std::string _lemId = "debug";
};

// The workspace is the program's folder joined with the application id.
class TIZelAppBuilderDaemonModeExtension final : public TIZelAppBuilderExtensionBase {
public:
    void OnPrep(const std::shared_ptr<IZelAppWriter>& app) override;
};

// Registers the compressed log archive emitter; an empty path becomes the
// program's name with ".logz", a relative one lies in the workspace.
class TIZelAppBuilderPersistLogsExtension final : public TIZelAppBuilderExtensionBase {
public:
    void OnPrep(const std::shared_ptr<IZelAppWriter>& app) override;
    Logging::TRZelLogFilesystemEmitterOptions& EmitterOptions() { return _lemOpts; }
    std::string& EmitterId() { return _lemId; }

private:
    Logging::TRZelLogFilesystemEmitterOptions _lemOpts = Logging::TRZelLogFilesystemEmitterOptions::Default("");
    std::string _lemId = "file";
};

// Fills the configuration pool from JSON files (a file, or every *.json of a
// folder tree) and from the options --c-<key>, --conf key=value and
// --conf-from <file>, and logs every change of the pool ("%s = %s" on the
// logger "conf"; secrets masked).
class TIZelAppBuilderPersistConfExtension final : public TIZelAppBuilderExtensionBase {
public:
    TIZelAppBuilderPersistConfExtension();
    void OnPrep(const std::shared_ptr<IZelAppWriter>& app) override;

    const std::shared_ptr<Conf::IZelConfJsonSerializer>& GetSerializer() const { return _ser; }
    const std::string& GetPath() const { return _path; }
    void SetPath(const std::string& path) { _path = path; }

    // "c-log-emitter-file-minLevel" → "log.emitter.file.minLevel", "c-a--b" → "a-b".
    static std::string KeyOfOption(const std::string& optionName);

private:
    void LoadFile(const std::shared_ptr<IZelAppWriter>& app, const std::string& path);
    void LoadPath(const std::shared_ptr<IZelAppWriter>& app, const std::string& path);

    std::shared_ptr<Conf::IZelConfJsonSerializer> _ser;
    std::shared_ptr<Logging::IZelLogger> _log;
    // Read by the change logger on whichever thread writes the pool.
    std::shared_ptr<std::atomic<Logging::TZelLogSeverity>> _logWriteSev;
    std::string _path;
};

// Holds the database driver links of a program; registered by
// TIZelAppBuilderDataExtension and fetched with GetExtension.
class TIZelAppDataExtension final : public TIZelAppExtensionBase {
public:
    TIZelAppDataExtension();
    void LinkFB25Client(const std::string& path);
    void LinkFB25Embedded(const std::string& path);
    void LinkFB3(const std::string& path);
    // Not implemented: always raises.
    void LinkIBToGo(const std::string& path);

    const std::shared_ptr<Data::AppExt_::IZelDataDriverLink>& GetFB25Client() const { return _fb25c; }
    const std::shared_ptr<Data::AppExt_::IZelDataDriverLink>& GetFB25Embedded() const { return _fb25e; }
    const std::shared_ptr<Data::AppExt_::IZelDataDriverLink>& GetFB3() const { return _fb3; }

private:
    std::shared_ptr<Data::AppExt_::IZelDataDriverLink> _fb25c;
    std::shared_ptr<Data::AppExt_::IZelDataDriverLink> _fb25e;
    std::shared_ptr<Data::AppExt_::IZelDataDriverLink> _fb3;
};

class TIZelAppBuilderDataExtension final : public TIZelAppBuilderExtensionBase {
public:
    void OnPrep(const std::shared_ptr<IZelAppWriter>& app) override;
};

// A path made absolute against the workspace, or against the current folder
// when the workspace does not exist; an absolute path stays as it is.
std::string ResolveAgainstWorkspace(const IZelApp& app, const std::string& path);

}  // namespace Zel::App::Impl_::CoreExts
