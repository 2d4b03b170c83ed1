#pragma once
// The application object, the bases of the two kinds of extension, the entry
// point that runs the program's callbacks, and the application builder.
#include <memory>
#include <string>
#include <vector>

#include "libs/svcframework/app/Zel.App._Core.h"
#include "libs/svcframework/core/Zel.Core.Impl.h"

namespace Zel::App::Impl_ {

using Core_::IZelApp;
using Core_::IZelAppBuilderExtension;
using Core_::IZelAppExtension;
using Core_::IZelAppPtr;
using Core_::IZelAppWriter;
using Core_::TRZelAppRunOptions;

class TIZelApp final : public Core::TIZelBase, public IZelAppWriter {
public:
    explicit TIZelApp(std::string id);

    std::string GetID() const override { return _id; }
    std::string GetTitle() const override { return _title; }
    std::int64_t GetRunningProcessID() const override;
    std::string GetRunningBinFile() const override { return _binPath; }
    std::string GetRunningBinDir() const override { return _binDir; }
    std::string GetVersion() const override { return _ver; }
    std::string GetVersionBuild() const override { return _verBuild; }
    std::string GetWorkspaceDir() const override { return _wsDir; }
    std::string GetTempDir() const override;
    std::shared_ptr<Logging::IZelRootLogger> GetRootLogger() const override { return _logger; }
    std::shared_ptr<Logging::IZelLogger> GetLogger() const override;
    std::shared_ptr<Conf::IZelConfPool> GetConfig() const override { return _config; }
    std::shared_ptr<IO::ArgsParsing::IZelArgs> GetArgs() const override { return _args; }
    std::shared_ptr<IZelAppExtension> GetExtension(const std::string& id) const override;
    using IZelApp::GetExtension;

    void SetTitle(const std::string& value) override { _title = value; }
    void SetRunningBinFile(const std::string& value) override;
    void SetVersion(const std::string& value) override { _ver = value; }
    void SetVersionBuild(const std::string& value) override { _verBuild = value; }
    void SetWorkspaceDir(const std::string& value) override { _wsDir = value; }
    void SetTempDir(const std::string& value) override { _tempDir = value; }
    void SetRootLogger(std::shared_ptr<Logging::IZelRootLogger> value) override { _logger = std::move(value); }
    void SetConfig(std::shared_ptr<Conf::IZelConfPool> value) override { _config = std::move(value); }
    void SetArgs(std::shared_ptr<IO::ArgsParsing::IZelArgs> value) override { _args = std::move(value); }
    void RegisterExtension(std::shared_ptr<IZelAppExtension> extension) override;

private:
    std::shared_ptr<Core::IZelDict<std::string, std::shared_ptr<IZelAppExtension>>> _exts;
    std::string _id, _title, _binPath, _binDir, _ver, _verBuild, _wsDir, _tempDir;
    std::shared_ptr<IO::ArgsParsing::IZelArgs> _args;
    std::shared_ptr<Logging::IZelRootLogger> _logger;
    std::shared_ptr<Conf::IZelConfPool> _config;
};

class TIZelAppExtensionBase : public Core::TIZelBase, public IZelAppExtension {};

// Every phase does nothing; extensions override the ones they need.
class TIZelAppBuilderExtensionBase : public Core::TIZelBase, public IZelAppBuilderExtension {
public:
    void OnPrep(const std::shared_ptr<IZelAppWriter>&) override {}
    void BeforeRun(const IZelAppPtr&, bool&) override {}
    void AfterRun(const IZelAppPtr&) override {}
    void OnFinalizer(const IZelAppPtr&, std::exception_ptr&) override {}
};

// Runs the program's own callbacks as the first extension of every run.
class TIZelAppEntryPoint final : public TIZelAppBuilderExtensionBase {
public:
    explicit TIZelAppEntryPoint(TRZelAppRunOptions opts) : _opts(std::move(opts)) {}
    void BeforeRun(const IZelAppPtr& app, bool& skipMain) override;
    void AfterRun(const IZelAppPtr& app) override;
    void OnFinalizer(const IZelAppPtr& app, std::exception_ptr& error) override;

private:
    TRZelAppRunOptions _opts;
};

class TIZelAppBuilder : public Core::TIZelCtorlessBase, public Core_::IZelAppBuilder {
public:
    // An empty id becomes the running program's file name without folder and
    // extension.
    explicit TIZelAppBuilder(const std::string& appId);
    static std::shared_ptr<TIZelAppBuilder> Create(const std::string& appId) {
        return std::make_shared<TIZelAppBuilder>(appId);
    }

    // A new application: running file, version, title, XDG folders, a new
    // configuration pool, the root logger "app" reading the section "log",
    // and the process's arguments.
    virtual std::shared_ptr<IZelAppWriter> Build();
    void Use(std::shared_ptr<IZelAppBuilderExtension> extension) override;
    void Run(const TRZelAppRunOptions& options) override;

    const std::string& GetAppId() const { return _appId; }

private:
    std::string _appId;
    std::shared_ptr<Core::IZelList<std::shared_ptr<IZelAppBuilderExtension>>> _exts;
};

class TTZelAppHelper final : Core::TTZelStaticBase<TTZelAppHelper> {
public:
    static std::int64_t GetPID();
    // The full path of the running program.
    static std::string GetRunningBinFile();
    // "major.minor" of the program's version.
    static std::string GetVersion();
    // The time the running program was linked (its file's modification time,
    // UTC fields as they are): "yyyy-mm-dd hh:nn:ss".
    static std::string GetVersionBuild();
    // The process's arguments without the program path.
    static std::vector<std::string> GetCommandLineArgs();
    // The user's application-data folder ($XDG_CONFIG_HOME, else ~/.config).
    static std::string GetUserAppDataDir();
    // $TMPDIR, else $XDG_RUNTIME_DIR (per user), else /tmp.
    static std::string GetSystemTempDir();
};

// The configuration section that the root logger's filter reads.
class TIZelConfLogSource final : public Core::TIZelBase, public Logging::IZelLogConfigSource {
public:
    explicit TIZelConfLogSource(std::shared_ptr<Conf::IZelConfSection> section) : _section(std::move(section)) {}
    bool GetBoolValue(const std::string& key, bool def) override { return _section->GetValue(key, def); }
    std::int64_t GetInt64Value(const std::string& key, std::int64_t def) override {
        return _section->GetValue(key, def);
    }

private:
    std::shared_ptr<Conf::IZelConfSection> _section;
};

// The text of an exception's message (its what()), or "?" for a non-standard one.
std::string ExceptionMessage(const std::exception_ptr& error);

}  // namespace Zel::App::Impl_
