#pragma once
// The application object, its extensions and the application builder that
// runs a framework program through its phases: preparation (OnPrep),
// BeforeRun, the main procedure, AfterRun and the finalizers.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#include "libs/svcframework/app/Zel.Conf.h"
#include "libs/svcframework/core/Zel.Core.h"
#include "libs/svcframework/core/Zel.IO.ArgsParsing.h"
#include "libs/svcframework/logging/Zel.Logging.h"

namespace Zel::App::Core_ {

class EZelAppException : public Core::EZelException {
public:
    using Core::EZelException::EZelException;
};

// The stable name an application extension class is registered under: its
// unit path and class name joined by dots ("Zel.App._Impl.CoreExts.TIZelAppDataExtension").
std::string ZelQualifiedClassName(const std::type_info& type);
template <class T>
std::string ZelQualifiedClassName() {
    return ZelQualifiedClassName(typeid(T));
}

// An application extension has no operations of its own: callers fetch it by
// its class's qualified name and use the class's public operations.
class IZelAppExtension {
public:
    virtual ~IZelAppExtension() = default;
};

class IZelApp {
public:
    virtual ~IZelApp() = default;
    virtual std::string GetID() const = 0;
    virtual std::string GetTitle() const = 0;
    virtual std::int64_t GetRunningProcessID() const = 0;
    virtual std::string GetRunningBinFile() const = 0;
    virtual std::string GetRunningBinDir() const = 0;
    virtual std::string GetVersion() const = 0;
    virtual std::string GetVersionBuild() const = 0;
    // Not created by the framework.
    virtual std::string GetWorkspaceDir() const = 0;
    // Created (with its missing parents) on every call.
    virtual std::string GetTempDir() const = 0;
    virtual std::shared_ptr<Logging::IZelRootLogger> GetRootLogger() const = 0;
    virtual std::shared_ptr<Logging::IZelLogger> GetLogger() const = 0;
    virtual std::shared_ptr<Conf::IZelConfPool> GetConfig() const = 0;
    virtual std::shared_ptr<IO::ArgsParsing::IZelArgs> GetArgs() const = 0;
    // EZelAppException "Richiesta un'estensione non caricata nell'app." when
    // nothing is registered under the id.
    virtual std::shared_ptr<IZelAppExtension> GetExtension(const std::string& id) const = 0;

    // The extension of class T (registered under its qualified name).
    template <class T>
    std::shared_ptr<T> GetExtension() const {
        return std::dynamic_pointer_cast<T>(GetExtension(ZelQualifiedClassName<T>()));
    }
};

// The setters only store; they are meant for the preparation phase.
class IZelAppWriter : public IZelApp {
public:
    virtual void SetTitle(const std::string& value) = 0;
    // Also sets the running folder to the folder part of the path.
    virtual void SetRunningBinFile(const std::string& value) = 0;
    virtual void SetVersion(const std::string& value) = 0;
    virtual void SetVersionBuild(const std::string& value) = 0;
    virtual void SetWorkspaceDir(const std::string& value) = 0;
    virtual void SetTempDir(const std::string& value) = 0;
    virtual void SetRootLogger(std::shared_ptr<Logging::IZelRootLogger> value) = 0;
    virtual void SetConfig(std::shared_ptr<Conf::IZelConfPool> value) = 0;
    virtual void SetArgs(std::shared_ptr<IO::ArgsParsing::IZelArgs> value) = 0;
    // Under the qualified name of the extension's class; a second extension of
    // the same class replaces the first.
    virtual void RegisterExtension(std::shared_ptr<IZelAppExtension> extension) = 0;
};

using IZelAppPtr = std::shared_ptr<IZelApp>;

class IZelAppBuilderExtension {
public:
    virtual ~IZelAppBuilderExtension() = default;
    virtual void OnPrep(const std::shared_ptr<IZelAppWriter>& app) = 0;
    virtual void BeforeRun(const IZelAppPtr& app, bool& skipMain) = 0;
    virtual void AfterRun(const IZelAppPtr& app) = 0;
    // The pending error (empty when none); the finalizer may replace or clear it.
    virtual void OnFinalizer(const IZelAppPtr& app, std::exception_ptr& error) = 0;
};

// Any of the callbacks may be empty.
struct TRZelAppRunOptions {
    Core::CZelProc<const IZelAppPtr&> Main;
    Core::CZelProcV1<const IZelAppPtr&, bool> BeforeRun;
    Core::CZelProc<const IZelAppPtr&> AfterRun;
    Core::CZelProcV1<const IZelAppPtr&, std::exception_ptr> OnFinalize;
};

class IZelAppBuilder {
public:
    virtual ~IZelAppBuilder() = default;
    virtual void Use(std::shared_ptr<IZelAppBuilderExtension> extension) = 0;
    // Returns when the run ended without a pending error; else raises it.
    virtual void Run(const TRZelAppRunOptions& options) = 0;
};

}  // namespace Zel::App::Core_
