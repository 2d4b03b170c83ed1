/*
 * Gives programs small value types in front of the core application and its builder. A program
 * creates a builder, adds extensions and then calls Run, which turns callbacks written for
 * TRZelApp into callbacks on the core pointer and passes them to the core builder. The application
 * wrapper holds only a weak reference, so keeping a TRZelApp does not keep the application alive.
 */
#include "libs/svcframework/app/Zel.App.h"

#include "libs/svcframework/app/Zel.App._Impl.CoreExts.h"

namespace Zel::App {

using namespace Impl_::CoreExts;

// The returned pointer keeps the application alive for as long as the caller holds it. Once the
// last owner is gone, the call throws instead of returning null.
std::shared_ptr<Core_::IZelApp> TRZelApp::App() const {
    auto app = _app.lock();
    if (!app) throw SysUtils::EInvalidOperation("L'applicazione non è più disponibile.");
    return app;
}

TRZelAppRunOptions TRZelAppRunOptions::Create(Core::CZelProc<const TRZelApp&> main,
                                              Core::CZelProcV1<const TRZelApp&, std::exception_ptr> onFinalize) {
    TRZelAppRunOptions options;
    options.Main = std::move(main);
    options.OnFinalize = std::move(onFinalize);
    return options;
}

// Copies the options, so the caller's object may change or go away afterwards. The wrappers can be
// called even when a callback is empty: each one tests its own and does nothing without it.
Core_::TRZelAppRunOptions TRZelAppRunOptions::Wrap() const {
    // One shared copy behind the four procedures.
    auto opts = std::make_shared<const TRZelAppRunOptions>(*this);
    Core_::TRZelAppRunOptions core;
    core.Main = [opts](const Core_::IZelAppPtr& app) {
        if (opts->Main) opts->Main(TRZelApp(app));
    };
    // skipMain is handed on by reference, so the value the callback sets reaches the core.
    core.BeforeRun = [opts](const Core_::IZelAppPtr& app, bool& skipMain) {
        if (opts->BeforeRun) opts->BeforeRun(TRZelApp(app), skipMain);
    };
    core.AfterRun = [opts](const Core_::IZelAppPtr& app) {
        if (opts->AfterRun) opts->AfterRun(TRZelApp(app));
    };
    // The error also travels by reference: the callback can replace it or clear it, and the core
    // sees the result.
    core.OnFinalize = [opts](const Core_::IZelAppPtr& app, std::exception_ptr& error) {
        if (opts->OnFinalize) opts->OnFinalize(TRZelApp(app), error);
    };
    return core;
}

// The certificate extension is added here, before the builder is returned, so it precedes those
// the caller adds.
TRZelAppBuilder TRZelAppBuilder::CreateAppBuilder(const std::string& appId) {
    TRZelAppBuilder builder(Impl_::TIZelAppBuilder::Create(appId));
    builder.AddSecureBlackboxExtension();
    return builder;
}

void TRZelAppBuilder::Use(std::shared_ptr<Core_::IZelAppBuilderExtension> extension) const {
    if (!_builder) throw SysUtils::EInvalidOperation("TRZelAppBuilder: builder non creato.");
    _builder->Use(std::move(extension));
}

void TRZelAppBuilder::Run(const TRZelAppRunOptions& options) const {
    if (!_builder) throw SysUtils::EInvalidOperation("TRZelAppBuilder: builder non creato.");
    _builder->Run(options.Wrap());
}

// The null finalizer leaves OnFinalize empty, and BeforeRun and AfterRun keep their defaults.
void TRZelAppBuilder::Run(Core::CZelProc<const TRZelApp&> main) const {
    Run(TRZelAppRunOptions::Create(std::move(main), nullptr));
}

namespace {

// Returns the same object the builder now holds, so settings the caller makes on it before Run are
// the ones the builder's extension will use. T needs a default constructor.
template <class T>
std::shared_ptr<T> AddNew(const TRZelAppBuilder& builder) {
    auto ext = std::make_shared<T>();
    builder.Use(ext);
    return ext;
}

}  // namespace

std::shared_ptr<TIZelAppBuilderSecureBlackboxExtension> TRZelAppBuilder::AddSecureBlackboxExtension() const {
    return AddNew<TIZelAppBuilderSecureBlackboxExtension>(*this);
}

std::shared_ptr<TIZelAppBuilderConsoleExtension> TRZelAppBuilder::AddConsoleExtension() const {
    return AddNew<TIZelAppBuilderConsoleExtension>(*this);
}

std::shared_ptr<TIZelAppBuilderDebugExtension> TRZelAppBuilder::AddDebugExtension() const {
    return AddNew<TIZelAppBuilderDebugExtension>(*this);
}

std::shared_ptr<TIZelAppBuilderDaemonModeExtension> TRZelAppBuilder::AddDaemonModeExtension() const {
    return AddNew<TIZelAppBuilderDaemonModeExtension>(*this);
}

std::shared_ptr<TIZelAppBuilderPersistConfExtension> TRZelAppBuilder::AddPersistConfExtension(
    const std::string& path) const {
    auto ext = AddNew<TIZelAppBuilderPersistConfExtension>(*this);
    ext->SetPath(path);
    return ext;
}

std::shared_ptr<TIZelAppBuilderPersistLogsExtension> TRZelAppBuilder::AddPersistLogsExtension(
    const std::string& path) const {
    auto ext = AddNew<TIZelAppBuilderPersistLogsExtension>(*this);
    // Assigns the whole option record, so further tuning has to come after this call, through the
    // returned extension.
    ext->EmitterOptions() = Logging::TRZelLogFilesystemEmitterOptions::Default(path);
    return ext;
}

std::shared_ptr<TIZelAppBuilderDataExtension> TRZelAppBuilder::AddDataExtension() const {
    return AddNew<TIZelAppBuilderDataExtension>(*this);
}

}  // namespace Zel::App
