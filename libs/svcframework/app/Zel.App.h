#pragma once
// What a framework program uses to start itself: a builder record with the
// operations that add the ready-made extensions, the program's run options and
// a weak view of the application that its callbacks receive.
#include <memory>
#include <string>

#include "libs/svcframework/app/Zel.App._Core.h"

namespace Zel::App::Impl_::CoreExts {
class TIZelAppBuilderSecureBlackboxExtension;
class TIZelAppBuilderConsoleExtension;
class TIZelAppBuilderDebugExtension;
class TIZelAppBuilderDaemonModeExtension;
class TIZelAppBuilderPersistConfExtension;
class TIZelAppBuilderPersistLogsExtension;
class TIZelAppBuilderDataExtension;
}  // namespace Zel::App::Impl_::CoreExts

namespace Zel::App {

using Core_::EZelAppException;

// A view of the application that does not keep it alive. Once the application
// is gone, IsEmpty() is true and the getters raise EInvalidOperation.
class TRZelApp {
public:
    TRZelApp() = default;
    explicit TRZelApp(const std::shared_ptr<Core_::IZelApp>& app) : _app(app) {}

    bool IsEmpty() const { return _app.expired(); }
    // The application, or empty.
    std::shared_ptr<Core_::IZelApp> Lock() const { return _app.lock(); }

    std::string GetID() const { return App()->GetID(); }
    std::string GetTitle() const { return App()->GetTitle(); }
    std::int64_t GetRunningProcessID() const { return App()->GetRunningProcessID(); }
    std::string GetRunningBinFile() const { return App()->GetRunningBinFile(); }
    std::string GetRunningBinDir() const { return App()->GetRunningBinDir(); }
    std::string GetVersion() const { return App()->GetVersion(); }
    std::string GetVersionBuild() const { return App()->GetVersionBuild(); }
    std::string GetWorkspaceDir() const { return App()->GetWorkspaceDir(); }
    std::string GetTempDir() const { return App()->GetTempDir(); }
    std::shared_ptr<Logging::IZelRootLogger> GetRootLogger() const { return App()->GetRootLogger(); }
    std::shared_ptr<Logging::IZelLogger> GetLogger() const { return App()->GetLogger(); }
    std::shared_ptr<Conf::IZelConfPool> GetConfig() const { return App()->GetConfig(); }
    std::shared_ptr<IO::ArgsParsing::IZelArgs> GetArgs() const { return App()->GetArgs(); }

private:
    std::shared_ptr<Core_::IZelApp> App() const;
    std::weak_ptr<Core_::IZelApp> _app;
};

// The program's run options; any callback may be empty.
struct TRZelAppRunOptions {
    Core::CZelProcV1<const TRZelApp&, bool> BeforeRun;
    Core::CZelProc<const TRZelApp&> AfterRun;
    Core::CZelProc<const TRZelApp&> Main;
    Core::CZelProcV1<const TRZelApp&, std::exception_ptr> OnFinalize;

    static TRZelAppRunOptions Create(Core::CZelProc<const TRZelApp&> main,
                                     Core::CZelProcV1<const TRZelApp&, std::exception_ptr> onFinalize);
    // The core options that call these with a TRZelApp of the application.
    Core_::TRZelAppRunOptions Wrap() const;
};

class TRZelAppBuilder {
public:
    TRZelAppBuilder() = default;
    explicit TRZelAppBuilder(std::shared_ptr<Core_::IZelAppBuilder> builder) : _builder(std::move(builder)) {}

    // A builder for the id whose first extension is the certificate
    // validator's (AddSecureBlackboxExtension).
    static TRZelAppBuilder CreateAppBuilder(const std::string& appId);

    const std::shared_ptr<Core_::IZelAppBuilder>& GetBuilder() const { return _builder; }
    void Use(std::shared_ptr<Core_::IZelAppBuilderExtension> extension) const;
    void Run(const TRZelAppRunOptions& options) const;
    void Run(Core::CZelProc<const TRZelApp&> main) const;

    // Each adds a new extension and hands it back for further setting up.
    std::shared_ptr<Impl_::CoreExts::TIZelAppBuilderSecureBlackboxExtension> AddSecureBlackboxExtension() const;
    std::shared_ptr<Impl_::CoreExts::TIZelAppBuilderConsoleExtension> AddConsoleExtension() const;
    std::shared_ptr<Impl_::CoreExts::TIZelAppBuilderDebugExtension> AddDebugExtension() const;
    std::shared_ptr<Impl_::CoreExts::TIZelAppBuilderDaemonModeExtension> AddDaemonModeExtension() const;
    std::shared_ptr<Impl_::CoreExts::TIZelAppBuilderPersistConfExtension> AddPersistConfExtension(
        const std::string& path) const;
    std::shared_ptr<Impl_::CoreExts::TIZelAppBuilderPersistLogsExtension> AddPersistLogsExtension(
        const std::string& path) const;
    std::shared_ptr<Impl_::CoreExts::TIZelAppBuilderDataExtension> AddDataExtension() const;

private:
    std::shared_ptr<Core_::IZelAppBuilder> _builder;
};

}  // namespace Zel::App
