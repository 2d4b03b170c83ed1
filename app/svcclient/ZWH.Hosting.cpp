/*
 * Starts the background worker as a child process and keeps the program's connection to it.
 * ConnectProgramWorker empties the process-wide record, derives the options from the company's
 * network role, checks that the worker's file exists and stores a new TRZwhConnection. Beneath it,
 * TIZwhConnection gives a resettable pipe the factory CreatePipe, which starts the child and hands
 * over the pre-boot parameters before the pipe is used for anything else. A missing program leaves
 * the record empty and its path in g_missing, which MissingWorker returns.
 */
#include "app/svcclient/ZWH.Hosting.h"

#include <filesystem>
#include <mutex>

#include "app/core/U_GlobaliZel.h"
#include "libs/foundation/hosting/ZelXDK.Logging.Sinks.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Environment.h"

namespace ZWH::Hosting {

namespace fs = std::filesystem;
using namespace ZelXDK::SeTC;
using namespace ZelXDK::SeTC::IPC;
using Bootstrap::Internals::TIZwhPreBootParams;
using Bootstrap::Internals::TRZwhBootService;

namespace {
// The Firebird client library: the embedded one of the installation, or the
// system's client for a database server.
constexpr const char* EmbeddedClient = "Fb/fb25/libfbclient.so";
constexpr const char* ServerClient = "libfbclient.so.2";
}  // namespace

// ZelSrvAddress copies the argument that FbSrvAddress then moves from, and members are initialised
// in the order of their declaration, so ZelSrvAddress has to be declared first. The setters run
// last because the choice of library needs both FbSrvAddress and the root.
TIZwhConnectionOptions::TIZwhConnectionOptions(int zelAz, std::string fbUser, std::string fbPassword,
                                               std::string zelSrvAddress)
    : Logger(ZelXDK::Logging::Sinks::CreateDefaultLogger("ZWH.Hosting")),
      ZelSrvAddress(zelSrvAddress),
      FbSrvAddress(std::move(zelSrvAddress)),
      FbSrvUser(std::move(fbUser)),
      FbSrvPassword(std::move(fbPassword)) {
    SetZelAz(zelAz);
    SetZelRoot({});
    SetFbLib({});
}

TIZwhConnectionOptions TIZwhConnectionOptions::CreateServer(int zelAz, std::string fbDbaPassword) {
    // "localhost" makes the constructor choose the client library for a database server. Clearing
    // ZelSrvAddress afterwards leaves FbSrvAddress in place, so the worker gets ZelFbSrv but no
    // ZelSrv.
    TIZwhConnectionOptions o(zelAz, "SYSDBA", std::move(fbDbaPassword), "localhost");
    o.ZelSrvAddress.clear();
    return o;
}

// Accepts 1 to 255; 0 and 256 both throw and leave the old value in place.
void TIZwhConnectionOptions::SetZelAz(int value) {
    if (value <= 0 || value > 255)
        throw zel::SysUtils::EArgumentException("Azienda: Previsto valore maggiore di zero.");
    _zelAz = value;
}

void TIZwhConnectionOptions::SetZelRoot(const std::string& value) {
    _zelRoot = value.empty() ? zelvora::CartellaProgramma() : value;
    // With no library chosen yet, the embedded one is looked for again, as its path starts at the
    // root.
    SetFbLib(_fbLib);
}

// A given path wins. Without one, an empty server address means the embedded library: root
// "/opt/z" gives "/opt/z/Fb/fb25/libfbclient.so", taken only if that file exists, else the field
// keeps its value. With a server address the bare name is left to the system's library search.
void TIZwhConnectionOptions::SetFbLib(const std::string& value) {
    if (!value.empty()) {
        _fbLib = value;
    } else if (FbSrvAddress.empty()) {
        const fs::path embedded = fs::path(_zelRoot) / EmbeddedClient;
        std::error_code ec;
        // The error_code form makes a failed check count as "not there" instead of throwing.
        if (fs::exists(embedded, ec)) _fbLib = embedded.string();
    } else {
        _fbLib = ServerClient;
    }
}

// The "ZwhBin" option replaces the installed program. ConnectProgramWorker checks the file through
// this same function, so the path checked is the path started.
std::string WorkerProgram(const TIZwhConnectionOptions& o) {
    auto bin = o.AdditionalOptions.find("ZwhBin");
    return bin != o.AdditionalOptions.end() ? bin->second : zel::os::InstalledFile("ZWH.bin", o.GetZelRoot()).string();
}

ZelXDK::Threading::Processes::TRProcessStartupOptions ProcessStartupOptions(const TIZwhConnectionOptions& o) {
    const std::string command = WorkerProgram(o);
    auto start = ZelXDK::Threading::Processes::TRProcessStartupOptions::Create(command, {"--ZelAz", std::to_string(o.GetZelAz())});
    auto& env = start.GetEnvironment();
    env["ZelAz"] = std::to_string(o.GetZelAz());
    env["ZelRoot"] = o.GetZelRoot();
    if (!o.ZelSrvAddress.empty())
        env["ZelSrv"] = o.ZelSrvAddress;
    else
        env.erase("ZelSrv");
    env["ZelFbLib32"] = o.GetFbLib();
    env["ZelFbSrv"] = o.FbSrvAddress;
    env["LOGX"] = "ZWH.logdb";
    // Goes last so that additional options override the values above: an entry "LOGX" replaces
    // "ZWH.logdb". The --ZelAz argument is already fixed and does not follow.
    for (const auto& [k, v] : o.AdditionalOptions) env[k] = v;
    start.WorkingDir = o.GetZelRoot();
    return start;
}

TIZwhPreBootParams PreBootParams(const TIZwhConnectionOptions& o) {
    // Filled by position with four strings, so a changed order would still compile and send the
    // wrong values.
    return TIZwhPreBootParams{o.ZelPiva, o.FbSrvUser, o.FbSrvPassword, o.FbSrvSysPassword};
}

TIZwhConnection::TIZwhConnection(TIZwhConnectionOptions options, CConfigurePipe configurePipe)
    : _opts(std::move(options)) {
    const auto& log = _opts.Logger;
    log.LogInformation("Inizializzazione connessione:");
    log.LogInformation("  %s: %d", std::string("ZelAz"), _opts.GetZelAz());
    log.LogInformation("  %s: %s", std::string("ZelRoot"), _opts.GetZelRoot());
    log.LogInformation("  %s: %s", std::string("ZelSrv"), _opts.ZelSrvAddress);
    log.LogInformation("  %s: %s", std::string("ZelFbSrv"), _opts.FbSrvAddress);
    log.LogInformation("  %s: %s", std::string("ZelFbSrvUser"), _opts.FbSrvUser);
    // Only describes the start; the child is started in CreatePipe. The options are kept in a
    // member because the factory may run again for a new start.
    const auto start = ProcessStartupOptions(_opts);
    auto ipcLog = log.CreateSubLogger("IPC");
    _pipeOptions = TIParentProcessSetcPipeOptions::Create(start, [&](TIParentProcessSetcPipeOptions& p) {
        p.SetLogger(ipcLog);
        if (configurePipe) configurePipe(p);
    });
    // The connection owns the pipe and closes it before it goes: the factory may use it.
    _pipe = TIResettableSetcPipe::Create([this]() { return CreatePipe(); });
}

TIZwhConnection::~TIZwhConnection() {
    _opts.Logger.LogInformation("Chiusura della connessione mediante distruttore di istanza");
    // Not awaited: closing ends the child (killed after the pipe's time-out).
    if (_pipe) _pipe->CloseAsync();
}

ISetcPipePtr TIZwhConnection::CreatePipe() {
    ++_starts;
    ISetcPipePtr pipe = TIParentProcessSetcPipe::Create(_pipeOptions);
    try {
        // Talks over the new pipe itself, not through Writer(), which leads to the resettable pipe
        // whose factory is running right now.
        TRZwhBootService boot{TRSetcPipe(pipe).AsWriter()};
        // Waiting here means nobody gets a pipe to a worker without its parameters; a failure
        // throws into the handler below.
        boot.PreBoot(PreBootParams(_opts)).Wait();
        // Asked once per start; the answer is not used here.
        boot.GetBootInfo();
    } catch (...) {
        // The failed pipe is not returned to anyone, so it is closed here before the caller sees
        // the error.
        pipe->CloseAsync();
        throw;
    }
    return pipe;
}

// Bound to the resettable pipe, not to a single one made by CreatePipe, so the writer does not
// belong to one particular start.
TRSetcPipeWriter TIZwhConnection::Writer() const { return TRSetcPipeWriter(ISetcPipeWriterPtr(_pipe)); }

TRZwhConnection TRZwhConnection::Create(TIZwhConnectionOptions options, Zel2Commerce::CGuiPoster guiPoster) {
    TRZwhConnection r;
    std::shared_ptr<Zel2Commerce::TIZwhCommerceCallbackServiceMapper> mapper;
    // The callback captures mapper by reference and has to run while the connection is being
    // constructed: the entrypoint built next takes the mapper it has set.
    r._asIntf = std::make_shared<TIZwhConnection>(std::move(options), [&](TIParentProcessSetcPipeOptions& p) {
        mapper = Zel2Commerce::TIZel2CommerceEntrypoint::Setup(p, guiPoster);
    });
    r._zel2Commerce = std::make_shared<Zel2Commerce::TIZel2CommerceEntrypoint>(r._asIntf->Writer(), mapper);
    return r;
}

Zel2Commerce::TIZel2CommerceEntrypoint& TRZwhConnection::GetCommerce() const {
    // Called for its check alone: on an empty record it throws before the null pointer below is
    // dereferenced.
    Get();
    return *_zel2Commerce;
}

TIZwhConnection& TRZwhConnection::Get() const {
    if (!_asIntf)
        throw zel::SysUtils::EInvalidContainer("Tentativo di utilizzo di un contenitore TRZwhConnection non inizializzato.");
    return *_asIntf;
}

ZWH::Threading::ZwhTask<Bootstrap::Internals::TIZwhBootInfo> TRZwhConnection::GetBootInfo(
    const ZelXDK::Threading::CancellationToken& ct) const {
    // An empty record throws at once from Get; failures of the request come back in the task.
    return TRZwhBootService(Get().Writer()).GetBootInfo(ct);
}

// The record starts empty, so using it throws until ConnectProgramWorker has stored a connection.
TRZwhConnection& TRZwhConnection::Program() {
    static TRZwhConnection record;
    return record;
}

TIZwhConnectionOptions OptionsForCompany(const zelvora::TVarGlob& g) {
    using zelvora::TTipoLan;
    const int az = g.NumeroAzienda();
    const TTipoLan role = g.TipoLan();
    // Server roles use the database on this machine through "localhost". Single-station roles pass
    // an empty address, which selects the embedded library. The remaining roles connect to the
    // server's address with their own user and password.
    auto o = [&] {
        if (role == TTipoLan::pcServer || role == TTipoLan::pcServerWan || role == TTipoLan::pcSrvDaConfigurare)
            return TIZwhConnectionOptions::CreateServer(az, g.PwSYSDBA());
        if (role == TTipoLan::pcSingolo || role == TTipoLan::PcSingoloPW)
            return TIZwhConnectionOptions(az, "SYSDBA", g.PwSYSDBA(), "");
        return TIZwhConnectionOptions(az, g.Usr(), g.PwDb(), g.Server_name());
    }();
    o.FbSrvSysPassword = g.PwSYSDBA();
    return o;
}

namespace {
std::mutex g_missingLock;
// Path of the worker program last found missing, guarded by g_missingLock; empty when the last
// check found it or none has run.
std::string g_missing;
}  // namespace

std::string MissingWorker() {
    std::lock_guard lock(g_missingLock);
    return g_missing;
}

void ConnectProgramWorker(const zelvora::TVarGlob& g, Zel2Commerce::CGuiPoster guiPoster) {
    TRZwhConnection::Program() = TRZwhConnection();  // the previous worker goes first
    TIZwhConnectionOptions options = OptionsForCompany(g);
    const std::string program = WorkerProgram(options);
    std::error_code ec;
    if (!fs::exists(program, ec)) {
        // Not installed: said once, and no request tries to start it (an item saved
        // is stored all the same; the commands that need the worker name the file).
        std::lock_guard lock(g_missingLock);
        // Repeated calls with the same missing path warn once; a different path warns again.
        if (g_missing != program)
            options.Logger.LogWarning("Programma in background non installato: %s", program);
        g_missing = program;
        return;
    }
    {
        std::lock_guard lock(g_missingLock);
        // Forgetting the path lets a program that disappears later be reported anew. The block
        // releases the lock before the connection is created.
        g_missing.clear();
    }
    TRZwhConnection::Program() = TRZwhConnection::Create(std::move(options), std::move(guiPoster));
}

void AfterBootInfo(const TRZwhConnection& worker, const Zel2Commerce::CGuiPoster& guiPoster, std::function<void()> then) {
    // The task is not taken over: its failure goes to the default report.
    worker.GetBootInfo().GetTask(false).ContinueWith(
        [guiPoster, then = std::move(then)](const ZelXDK::Threading::Task<Bootstrap::Internals::TIZwhBootInfo>& t) {
            // After a failure or cancellation "then" does not run at all. On success it goes
            // through guiPoster, or without one runs directly in the continuation; both are
            // captured by value because this function returns earlier.
            if (t.IsFaulted() || t.IsCanceled()) return;
            if (guiPoster) guiPoster(then);
            else then();
        });
}

}  // namespace ZWH::Hosting
