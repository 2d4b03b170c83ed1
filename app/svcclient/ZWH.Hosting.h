#pragma once
// The background worker (ZWH.bin, not ours) as the main program hosts it: the
// connection options, how the child is started, and the connection that owns
// the restartable pipe and boots every new worker with the pre-boot parameters.
// Credentials reach the worker by the pre-boot message only: never in its
// environment, arguments or the log.
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "app/core/U_GlobaliZel.h"
#include "app/svcclient/ZWH.Bootstrap.Internals.h"
#include "app/svcclient/ZWH.Zel2Commerce.h"
#include "libs/foundation/setc/ZelXDK.SeTC.Resettable.h"

namespace ZWH::Hosting {

class TIZwhConnectionOptions {
public:
    // Raises EArgumentException for company 0.
    TIZwhConnectionOptions(int zelAz, std::string fbUser, std::string fbPassword, std::string zelSrvAddress);
    // The workstation is itself the database server.
    static TIZwhConnectionOptions CreateServer(int zelAz, std::string fbDbaPassword);

    std::map<std::string, std::string> AdditionalOptions;  // "ZwhBin" replaces the executable
    ZelXDK::Logging::TRZelLogger Logger;

    int GetZelAz() const { return _zelAz; }
    void SetZelAz(int value);
    const std::string& GetZelRoot() const { return _zelRoot; }
    // Empty: the main program's folder; an unset client library gets its default from it.
    void SetZelRoot(const std::string& value);
    const std::string& GetFbLib() const { return _fbLib; }
    void SetFbLib(const std::string& value);

    std::string ZelSrvAddress, ZelPiva, FbSrvAddress, FbSrvUser, FbSrvPassword, FbSrvSysPassword;

private:
    int _zelAz = 0;
    std::string _zelRoot, _fbLib;
};

// The worker's executable: "ZwhBin" of the options, else ZWH.bin of the
// company root's folder when there, else the installed one.
std::string WorkerProgram(const TIZwhConnectionOptions& o);
// The child's command, arguments, environment and folder (no credentials).
ZelXDK::Threading::Processes::TRProcessStartupOptions ProcessStartupOptions(const TIZwhConnectionOptions& o);
// The pre-boot parameters of a new worker.
Bootstrap::Internals::TIZwhPreBootParams PreBootParams(const TIZwhConnectionOptions& o);

// The restartable pipe to the worker; every new child is booted before use.
class TIZwhConnection {
public:
    using CConfigurePipe = std::function<void(ZelXDK::SeTC::IPC::TIParentProcessSetcPipeOptions&)>;
    TIZwhConnection(TIZwhConnectionOptions options, CConfigurePipe configurePipe = nullptr);
    ~TIZwhConnection();
    TIZwhConnection(const TIZwhConnection&) = delete;
    TIZwhConnection& operator=(const TIZwhConnection&) = delete;

    const TIZwhConnectionOptions& GetOptions() const { return _opts; }
    // The writer every worker request goes through (restarts a dead worker first).
    ZelXDK::SeTC::TRSetcPipeWriter Writer() const;
    std::shared_ptr<ZelXDK::SeTC::IPC::TIResettableSetcPipe> Pipe() const { return _pipe; }
    // Workers started so far, booted or not (diagnostics).
    int Starts() const { return _starts.load(); }

private:
    ZelXDK::SeTC::ISetcPipePtr CreatePipe();

    TIZwhConnectionOptions _opts;
    std::atomic<int> _starts{0};
    ZelXDK::SeTC::IPC::IParentProcessSetcPipeOptionsPtr _pipeOptions;
    std::shared_ptr<ZelXDK::SeTC::IPC::TIResettableSetcPipe> _pipe;
};

// The program-wide connection: empty until a company database is connected.
class TRZwhConnection {
public:
    TRZwhConnection() = default;
    // `guiPoster` hands the worker's order notices to the GUI thread (empty: run at once).
    static TRZwhConnection Create(TIZwhConnectionOptions options, Zel2Commerce::CGuiPoster guiPoster = nullptr);
    // Raises EInvalidContainer on an empty record.
    TIZwhConnection& Get() const;
    ZWH::Threading::ZwhTask<Bootstrap::Internals::TIZwhBootInfo> GetBootInfo(
        const ZelXDK::Threading::CancellationToken& ct = {}) const;
    bool IsEmpty() const { return !_asIntf; }
    // The e-commerce entry point; raises EInvalidContainer on an empty record.
    Zel2Commerce::TIZel2CommerceEntrypoint& GetCommerce() const;

    static TRZwhConnection& Program();

private:
    std::shared_ptr<TIZwhConnection> _asIntf;
    std::shared_ptr<Zel2Commerce::TIZel2CommerceEntrypoint> _zel2Commerce;
};

// The options for the open company from the workstation's role: the database
// server (roles 1, 2, 6) as its own server, a lone workstation (0, 5) locally,
// any other as a client of the configured server; the administrator password
// always for the worker's own maintenance.
TIZwhConnectionOptions OptionsForCompany(const zelvora::TVarGlob& g);
// Fills the program-wide connection after the company database connected; a
// worker program that is not installed leaves it empty, logged once.
void ConnectProgramWorker(const zelvora::TVarGlob& g, Zel2Commerce::CGuiPoster guiPoster = nullptr);
// The worker program the last connection found missing (empty: none).
std::string MissingWorker();
// Asks `worker` for its boot information and, once it answered, posts `then`
// through `guiPoster`; when the worker fails, `then` never runs and the task's
// default report tells the user. An empty connection raises EInvalidContainer.
void AfterBootInfo(const TRZwhConnection& worker, const Zel2Commerce::CGuiPoster& guiPoster, std::function<void()> then);

}  // namespace ZWH::Hosting
