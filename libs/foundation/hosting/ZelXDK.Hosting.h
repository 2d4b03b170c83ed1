#pragma once
// The base of every small hosted program (window host, signing program,
// converter, e-shop sync): before the program's own code runs it gets a root
// configuration (command line, then environment, then the program's own
// sources) and a root logger (the default sinks); its Main's result becomes the
// process exit code. Code far from the program class reaches both through the
// entry host.
//
//   int main(int argc, char** argv) {
//       auto host = TProgramBase::Run<TProgram>(argc, argv);
//       host.reset();
//       return TProgramBase::ExitCode();
//   }
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/foundation/core/ZelXDK.Logging.h"
#include "libs/foundation/hosting/ZelXDK.Configuration.h"
#include "libs/foundation/threading/ZelXDK.Threading.h"

namespace ZelXDK::Hosting {

using Configuration::TProviderList;
using Configuration::TRConfiguration;
using Logging::TRZelLogger;

class IHost {
public:
    virtual ~IHost() = default;
    virtual TRZelLogger GetLogger() const = 0;
    virtual TRConfiguration GetConfiguration() const = 0;
};
using IHostPtr = std::shared_ptr<IHost>;

// The running executable, its folder and its arguments 1..n.
const std::string& ProgramPath();
const std::string& ProgramDir();
const std::vector<std::string>& ProgramArgs();

class TProgramBase : public IHost, public std::enable_shared_from_this<TProgramBase> {
public:
    ~TProgramBase() override;
    TProgramBase(const TProgramBase&) = delete;
    TProgramBase& operator=(const TProgramBase&) = delete;

    // Creates the program, builds its configuration and logger, runs Main and
    // sets the exit code. The caller holds the returned host until it is done.
    template <class TProgram>
    static IHostPtr Run(int argc, const char* const* argv) {
        SetArguments(argc, argv);
        std::shared_ptr<TProgramBase> program = std::make_shared<TProgram>();
        program->Build();
        program->Execute();
        return program;
    }
    // Raises EInvalidOperation before a program exists (or after it is gone).
    static IHostPtr GetEntryHost();
    static IHostPtr TryGetEntryHost();
    static int ExitCode();
    static void SetExitCode(int code);

    TRZelLogger GetLogger() const override { return _rootLog; }
    TRConfiguration GetConfiguration() const override { return _rootConf; }
    const TRZelLogger& Logger() const { return _rootLog; }
    const TRConfiguration& Configuration() const { return _rootConf; }

protected:
    TProgramBase() = default;
    // Appends (or inserts) the program's own sources after command line and environment.
    virtual void ConfigureProviders(TProviderList& providers);
    // Source "<namespace>.<class>" of the program class, the default sinks.
    virtual TRZelLogger CreateLogger();
    virtual int Main(const std::vector<std::string>& args);
    virtual Threading::Task<int> MainAsync(const std::vector<std::string>& args);

private:
    static void SetArguments(int argc, const char* const* argv);
    void Build();
    void Execute();

    TRZelLogger _rootLog;
    TRConfiguration _rootConf;
};

}  // namespace ZelXDK::Hosting
