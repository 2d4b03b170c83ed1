/*
 * Sends a company's electronic invoices by certified mail (PEC) and passes on to the main program
 * what arrives in the mailbox in reply. HTTP routes take requests in: a send is checked and queued
 * to a small thread pool, a receive or rescan request is left for RunCycle. RunCycle goes through
 * the companies, gives the mail engine a context, and gets messages back through it in
 * ProcessaMessaggio. That method writes the attachments to disk, then notifies the main program
 * with a return request to HandleArchivia. HandleArchivia marks the message in the cache file and
 * lists it for archiving, which keeps later cycles from handing it over again.
 */
#include "service/sdi/_ZelSvc.Modules.SDIViaPec.Impl.Base.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <random>

#include "libs/suite/U_CartelleFE.h"
#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "service/api/ZelSvc.API.Requests.h"
#include "platform/ini/IniFile.h"
#include "platform/os/FileOps.h"
#include "service/ZelSvc.Host.h"

namespace ZelSvc::Modules::SDIViaPec::Impl {

namespace fs = std::filesystem;
using namespace ZelSvc::API;
using namespace ZelSvc::API::Notifications;
using Zel::SHTC::EZelSHTCReqException;
using MT = TEZelSvcSDIMessageType;

namespace {

const char* kDisabled = "Modulo di e-fatturazione disabilitato su questa postazione.";

// Base for the notices built here: later steps add a title, tags and behaviours to it. A notice
// sent with this base alone plus an "unpersist" behaviour takes down an earlier one with the same
// key.
TRZelSvcNotifTemplate InitNotifTemplate() {
    auto tpl = TRZelSvcNotifTemplate::Create();
    tpl.Subtitle = "Fatturazione elettronica";
    tpl.Tags->Add("sdi");
    return tpl;
}

// Tags pile up from the front, so the last one inserted leads. A failed send test inserts "mail"
// and then "test-fatture", which gives test-fatture, mail, sdi.
void InsertTagFirst(TRZelSvcNotifTemplate& tpl, const std::string& tag) { tpl.Tags->Insert(0, tag); }

// A file is written aside in its folder as ".<name>.XXXXXX.tmp" (six letters or
// digits, as mkstemp makes them) and renamed over <name> once complete.
constexpr std::string_view kSuffissoTemp = ".tmp";
// For a target "a.xml" this gives ".a.xml.", to which the random part and the suffix are added.
// NomeTemporaneo has to keep accepting the result, or leftovers would not be recognised at
// startup.
std::string PrefissoTemp(const fs::path& target) { return "." + target.filename().string() + "."; }
bool NomeTemporaneo(const std::string& n) {
    constexpr std::size_t casuali = 6;
    // The shortest name accepted is 3 + 6 + 4 = 13 characters, as in ".a.Ab12Cd.tmp": two dots
    // around at least one character of name, the random part and the suffix. Testing the length
    // first also keeps the subtractions below from wrapping around.
    if (n.size() < 3 + casuali + kSuffissoTemp.size() || n[0] != '.' ||
        n.compare(n.size() - kSuffissoTemp.size(), kSuffissoTemp.size(), kSuffissoTemp) != 0)
        return false;
    // Start of the random part. For ".a.xml.Ab12Cd.tmp", 17 characters long, x is 17 - 4 - 6 = 7,
    // so n[6] must be the dot that ends the prefix and n[7] to n[12] must be letters or digits.
    const std::size_t x = n.size() - kSuffissoTemp.size() - casuali;
    if (n[x - 1] != '.') return false;
    return std::all_of(n.begin() + static_cast<std::ptrdiff_t>(x), n.begin() + static_cast<std::ptrdiff_t>(x + casuali),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Random GUID in braces, used to tie a progress notice to the result that removes it. The text is
// 38 characters long, so it fits the buffer with its terminator.
std::string NewGuid() {
    std::random_device rd;
    char s[40];
    // The masks set the version and variant bits of a random (version 4) UUID: the third group
    // starts with 4, and the fourth starts with 8, 9, A or B.
    std::snprintf(s, sizeof s, "{%08X-%04X-%04X-%04X-%04X%08X}", rd(), rd() & 0xFFFF, (rd() & 0x0FFF) | 0x4000,
                  (rd() & 0x3FFF) | 0x8000, rd() & 0xFFFF, rd());
    return s;
}

// Strips c from both ends and leaves it alone inside the text. A string made up of c alone comes
// back empty.
std::string Trim(std::string s, char c) {
    while (!s.empty() && s.front() == c) s.erase(0, 1);
    while (!s.empty() && s.back() == c) s.pop_back();
    return s;
}

// The context the cycle gives the engine for one company.
class TIZelSvcSDIReceiverContext final : public IZelSvcSDIReceiverContext {
public:
    // Built by RunCycle once per company and cycle, so the counters and the list of bad files
    // start empty each time. It holds its own copy of the parameters but only a reference to the
    // module, which must therefore outlive it.
    TIZelSvcSDIReceiverContext(TIZelSvcSDIViaPec& owner, TRZelSvcSDIParams params)
        : _owner(owner), _sdiParams(std::move(params)) {}
    TRZelSvcSDIParams GetSdiParams() const override { return _sdiParams; }
    // The "Sdi" folder under the company's root, which is also the folder named in the notice
    // about files that could not be imported.
    std::string GetInjectionDir() const override { return (fs::path(_sdiParams.Az->GetAzRoot()) / "Sdi").string(); }
    bool GetStaffMode() const override { return _staffMode; }
    TEZelSvcSDIReceiverRescanMode GetRescanMode() const override { return _rescanMode; }
    std::string GetActiveFolder() const override { return _activeFolder; }
    // The counter goes up before the call, so the notice shows the running total for this cycle,
    // starting from 1.
    void IncNSO() override { _owner.NotificaNso(*this, ++_nso); }
    void IncNonProcessabili() override { _owner.NotificaNonProcessabili(*this, ++_nonProcessabili); }
    // Keeps one entry per file name: a second failure of the same file replaces the text in place,
    // so the list keeps its order and the count in the notice is a count of files.
    void NonImportabile(const std::string& fileName, const std::exception_ptr& error) override {
        const std::string text = Zel::Core::DescribeException(error, true);
        for (auto& e : _nonImportabili)
            if (e.first == fileName) {
                e.second = text;
                return;
            }
        _nonImportabili.emplace_back(fileName, text);
    }
    void Notifica(TRZelSvcSDIRecvMessage& message) override { _owner.ProcessaMessaggio(*this, message); }
    void ArcPush(const std::string& key) override { _owner.ArcListPush(_sdiParams.Az->GetAzId(), key); }
    // The archive list lives in memory; what the main program acknowledged before
    // a restart is in the cache: a message found outside the archive folder that
    // the cache marks as handed over is still to be archived.
    bool ArcPop(const std::string& key) override {
        const std::uint32_t id = _sdiParams.Az->GetAzId();
        if (_owner.ArcListPop(id, key)) return true;
        // An empty active folder means that no mailbox folder is being read, as during the local
        // import. It must not count as the archive, even when no archive folder is configured and
        // both strings are empty.
        const bool archivio = !_activeFolder.empty() && _activeFolder == _sdiParams.ImapsFolderOut;
        // Staff mode is read-only for the mailbox, so the cache alone doesn't lead to archiving
        // there. The cache mark stays until the message is reported as archived, so an archiving
        // that did not succeed can be tried again.
        return !_staffMode && !archivio && _owner.Consegnato(id, key);
    }

    // These members are public because RunCycle sets the mode and the folder between engine calls
    // and reads the totals afterwards.
    std::uint32_t _nonProcessabili = 0, _nso = 0;
    std::vector<std::pair<std::string, std::string>> _nonImportabili;
    bool _staffMode = false;
    TEZelSvcSDIReceiverRescanMode _rescanMode = TEZelSvcSDIReceiverRescanMode::Disabled;
    std::string _activeFolder;

private:
    TIZelSvcSDIViaPec& _owner;
    TRZelSvcSDIParams _sdiParams;
};

}  // namespace

// ---- Send pool ---------------------------------------------------------------------------

TZelSendPool::TZelSendPool(unsigned size) {
    // At least one worker is started even for a size of 0, otherwise queued jobs would wait
    // forever.
    for (unsigned i = 0; i < std::max(1u, size); ++i)
        _workers.emplace_back([this] {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(_m);
                    // The condition is checked before sleeping and after each wake-up, so a job
                    // queued before the worker got here isn't missed and a spurious wake-up does
                    // no harm.
                    _cv.wait(lock, [this] { return _stop || !_jobs.empty(); });
                    // Stop is tested before the queue, so at shutdown the jobs not yet started are
                    // left behind instead of being run.
                    if (_stop) return;
                    job = std::move(_jobs.front());
                    _jobs.pop_front();
                }
                // Runs outside the lock, so that other workers can take jobs during a slow send. A
                // job must catch its own exceptions: one that leaves a thread function ends the
                // process.
                job();
            }
        });
}
// Returns only after the jobs already running have ended, so shutdown can take as long as the
// slowest send in progress.
TZelSendPool::~TZelSendPool() {
    {
        // The flag is set under the mutex: without it, a worker could test the condition just
        // before the change, go to sleep just after the notification, and never be joined.
        std::lock_guard lock(_m);
        _stop = true;
    }
    _cv.notify_all();
    for (auto& w : _workers) w.join();
}
// Returns at once; the job runs later on one of the workers. Jobs are taken in the order they were
// queued, but with several workers they may finish in another.
void TZelSendPool::Queue(std::function<void()> job) {
    {
        std::lock_guard lock(_m);
        _jobs.push_back(std::move(job));
    }
    _cv.notify_one();
}

// ---- Module ---------------------------------------------------------------------------------

TIZelSvcSDIViaPec::TIZelSvcSDIViaPec(IZelSvcSDIPtr engine, TRZelSvcSDIViaPecOptions options)
    : _sdi(std::move(engine)), _options(std::move(options)), _sendPool(std::make_unique<TZelSendPool>(4)) {}

// Stops the pool before the other members are destroyed, since a running job uses the engine.
// After OnEnd the pool is already gone and this does nothing.
TIZelSvcSDIViaPec::~TIZelSvcSDIViaPec() { _sendPool.reset(); }

// One settings file per company, named by its number: company 3 has "sdi.az3.ini" in its resource
// folder.
std::string TIZelSvcSDIViaPec::SdiIniPath(const IZelSvcAzControllerPtr& az) {
    return (fs::path(az->GetResDir()) / ("sdi.az" + std::to_string(az->GetAzId()) + ".ini")).string();
}

// Registers the routes, works out the paths used by the other methods, then clears leftovers of
// interrupted writes. The paths must be set before a route or a cycle runs, since IsEnabled,
// IsStaffBlocked and the cache code read them.
void TIZelSvcSDIViaPec::Startup(const std::shared_ptr<IZelSvcLoopModuleInitController>& controller) {
    // Turns a member function into a route handler. The handler captures the plain this pointer,
    // so the module has to stay alive as long as its routes can be called.
    auto bind = [this](auto method) {
        return [this, method](const TRZelSvcRoutingContext& c, const Zel::SHTC::IZelSHTCRequestPtr& r,
                              Zel::SHTC::IZelSHTCOutgoingResponsePtr& o) { (this->*method)(c, r, o); };
    };
    controller->SetLoopInterval(30000);
    controller->SetRetryInterval(10000);
    controller->AddRoute(TEZelSvcRouteScope::msPublic, "HEAD", "/sdi/ricevi", bind(&TIZelSvcSDIViaPec::HandleRicevi));
    controller->AddRoute(TEZelSvcRouteScope::msPublic, "POST", "/sdi/invia", bind(&TIZelSvcSDIViaPec::HandleInvia));
    controller->AddRoute(TEZelSvcRouteScope::msPublic, "POST", "/sdi/test", bind(&TIZelSvcSDIViaPec::HandleTest));
    // Target of the "back" requests that ProcessaMessaggio builds. It is the one route here with
    // private scope, since it is meant to be called by the service itself and not by the main
    // program.
    controller->AddRoute(TEZelSvcRouteScope::msPrivate, "POST", "/sdi/archivia", bind(&TIZelSvcSDIViaPec::HandleArchivia));
    auto app = controller->GetApp().Lock();
    const fs::path ws = app->GetWorkspaceDir();
    // The cache file is written in this folder by HandleArchivia, so the folder is made before the
    // first acknowledgement can come in.
    fs::create_directories(ws / "ZelSvc" / "Data");
    _cachePath = (ws / "ZelSvc" / "Data" / "sdi.cache").string();
    _confPath = (ws / "ZelSvc" / "Conf" / "ZelSvc.ini").string();
    _staffPath = _options.StaffIni.empty() ? (fs::path(Host::CommonDataDir("")) / "Staff.ini").string() : _options.StaffIni;
    // A service killed between a write and its rename left the temporary behind.
    const auto avvio = fs::file_time_type::clock::now();
    auto log = controller->GetLogger();
    try {
        const auto list = controller->GetAzList();
        for (const auto& az : *list) {
            if (!az) continue;
            const fs::path img = az->GetAzSub("Img");
            for (const auto sub : {zelvora::CartellaFeInviate, zelvora::CartellaFeRicevute})
                RimuoviTemporanei(img / std::string(sub), avvio, log);
        }
    } catch (const std::exception& e) {
        // No companies yet (or the server's list out of reach): the cycle reports it.
        log->LogWarning("File temporanei non esaminati: %s", {Zel::Core::DescribeException(e, true)});
    }
}

// Removes temporary files last written before "prima", in the folder and below it, and returns how
// many went. The search has to be recursive because received invoices lie in a subfolder of their
// own. A missing folder gives 0, and errors are logged rather than thrown, so that startup goes
// on.
std::size_t TIZelSvcSDIViaPec::RimuoviTemporanei(const fs::path& folder, fs::file_time_type prima,
                                                 const std::shared_ptr<Zel::Logging::IZelLogger>& log) {
    std::size_t n = 0;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    // Links are neither followed nor removed: only files this writer made.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        if (!NomeTemporaneo(nome)) continue;
        std::error_code e;
        // symlink_status looks at the link itself, so a link with a matching name isn't a regular
        // file and is passed over.
        if (!fs::is_regular_file(it->symlink_status(e)) || e) continue;
        // Each file has its own error code: one that can't be read or removed doesn't end the
        // loop, which is controlled by "ec".
        const auto quando = fs::last_write_time(it->path(), e);
        if (e || quando >= prima) continue;
        if (fs::remove(it->path(), e)) {
            ++n;
            if (log) log->LogInformation("Rimosso file temporaneo rimasto da una scrittura interrotta: %s", {it->path().string()});
        } else if (log) {
            log->LogWarning("Impossibile rimuovere il file temporaneo %s: %s", {it->path().string(), e.message()});
        }
    }
    // Set when the folder could not be opened or the walk broke off, in which case the count
    // covers just the part already visited.
    if (ec && log) log->LogWarning("Impossibile esaminare la cartella %s: %s", {folder.string(), ec.message()});
    return n;
}

// A queued send holds a shared pointer to the module, which in turn owns the pool. Destroying the
// pool here breaks that circle. SmtpAsync needs the pool, so no send may be queued after this
// call.
void TIZelSvcSDIViaPec::OnEnd(const IZelSvcModuleControllerPtr&) {
    // Sends still queued are dropped with the pool; the engine goes with the module.
    _sendPool.reset();
}

// The general switch wins over the company's own, and a missing key counts as enabled. With
// Enabled=1 and Az3.Enabled=0, company 3 is off and the rest stay on; with Enabled=0 the
// per-company keys aren't looked at. Number 0 asks about the general switch alone.
bool TIZelSvcSDIViaPec::IsEnabled(std::uint32_t azId) const {
    zel::ini::TIniFile conf(_confPath);
    if (!conf.ReadBool("SdiViaPec", "Enabled", true)) return false;
    if (azId == 0) return true;
    return conf.ReadBool("SdiViaPec", "Az" + std::to_string(azId) + ".Enabled", true);
}

// Staff mode is in force when the staff ini has a "SdiViaPec" section. From then on a sender is
// blocked unless its own address is listed there with a true value, so an address that is not
// listed is blocked. A company with PEC turned off isn't reported as blocked.
bool TIZelSvcSDIViaPec::IsStaffBlocked(const TRZelSvcSDIParams& params) const {
    if (!params.Enabled) return false;
    zel::ini::TIniFile staff(_staffPath);
    if (!staff.SectionExists("SdiViaPec")) return false;
    return !staff.ReadBool("SdiViaPec", params.PecCliente, false);
}

// Called from the route handler and through the receive context, hence the lock. A repeated
// acknowledgement adds nothing, so one ArcListPop is enough to clear the key.
void TIZelSvcSDIViaPec::ArcListPush(std::uint32_t azId, const std::string& key) {
    std::lock_guard lock(_csArchivia);
    auto& list = _archiviaPerAz[azId];
    if (std::find(list.begin(), list.end(), key) == list.end()) list.push_back(key);
}

// Finds and takes out in one step under the lock, so an entry is used once. False means that this
// company has no such key waiting.
bool TIZelSvcSDIViaPec::ArcListPop(std::uint32_t azId, const std::string& key) {
    std::lock_guard lock(_csArchivia);
    auto it = _archiviaPerAz.find(azId);
    if (it == _archiviaPerAz.end()) return false;
    auto pos = std::find(it->second.begin(), it->second.end(), key);
    if (pos == it->second.end()) return false;
    it->second.erase(pos);
    return true;
}

// HandleArchivia stores the time of the acknowledgement under the message id, so a value above 0
// means handed over and a missing key reads as 0. The lock keeps this from overlapping with the
// writes and deletions made to the same file.
bool TIZelSvcSDIViaPec::Consegnato(std::uint32_t azId, const std::string& key) {
    std::lock_guard lock(_csMarcaLoc);
    return zel::ini::TIniFile(_cachePath).ReadFloat("Az" + std::to_string(azId), key, 0) > 0;
}

// Holds one request per company: a later one replaces an earlier one that has not been taken yet.
void TIZelSvcSDIViaPec::RequestRescan(std::uint32_t azId, TEZelSvcSDIReceiverRescanMode mode) {
    std::lock_guard lock(_csRescan);
    _rescanPerAz[azId] = mode;
}

// Reads and clears the request, so one request leads to one rescan. RunCycle puts it back when the
// cycle fails.
TEZelSvcSDIReceiverRescanMode TIZelSvcSDIViaPec::TakeRescanRequest(std::uint32_t azId) {
    std::lock_guard lock(_csRescan);
    auto it = _rescanPerAz.find(azId);
    if (it == _rescanPerAz.end()) return TEZelSvcSDIReceiverRescanMode::Disabled;
    auto mode = it->second;
    _rescanPerAz.erase(it);
    return mode;
}

// ---- Routes ------------------------------------------------------------------------------------

IZelSvcAzControllerPtr TIZelSvcSDIViaPec::LookupAz(const TRZelSvcRoutingContext& ctx,
                                                   const Zel::SHTC::IZelSHTCRequestPtr& req) {
    std::string text;
    std::uint32_t az = 0;
    // Common entry check for the routes that name a company. A missing or unreadable number and an
    // unknown company are answered with 400, a module switched off with 500, so callers can use
    // the returned controller without testing it.
    if (!Param(req, "az", text) || !ParseNum(text, az))
        throw EZelSHTCReqException(400, "Parametro \"az\" richiesto, o valore specificato non rappresentabile in <uint>.");
    // The main program names a company by its number, whatever companies lie
    // before it in the list (a company whose folder is missing is not there).
    IZelSvcAzControllerPtr c = FindAz(*ctx.Controller, az);
    if (!c) throw EZelSHTCReqException(400, "Azienda %d inesistente.", {static_cast<std::int64_t>(az)});
    if (!IsEnabled(c->GetAzId())) throw EZelSHTCReqException(500, kDisabled);
    return c;
}

void TIZelSvcSDIViaPec::HandleRicevi(const TRZelSvcRoutingContext& ctx, const Zel::SHTC::IZelSHTCRequestPtr& req,
                                     Zel::SHTC::IZelSHTCOutgoingResponsePtr&) {
    auto az = LookupAz(ctx, req);
    std::string rescan;
    // No parameter or "0" means a plain receive, "implicit" a rescan with silent notices, and
    // other values, such as "1", an explicit rescan.
    if (Param(req, "rescan", rescan)) {
        if (rescan == "implicit")
            RequestRescan(az->GetAzId(), TEZelSvcSDIReceiverRescanMode::Implicit);
        else if (rescan != "0")
            RequestRescan(az->GetAzId(), TEZelSvcSDIReceiverRescanMode::Explicit);
    }
    // Comes after the request is stored, so that a cycle starting from here on finds it.
    SetPremAwake(true);
}

// Acknowledgement of a message handed to the main program. A push status of 300 or more is refused
// with 412 and leaves no mark, so the message isn't in the cache and the next cycle hands it over
// again. Below 300, the mark in the cache survives a restart and the entry in memory lets the
// message be archived.
void TIZelSvcSDIViaPec::HandleArchivia(const TRZelSvcRoutingContext&, const Zel::SHTC::IZelSHTCRequestPtr& req,
                                       Zel::SHTC::IZelSHTCOutgoingResponsePtr&) {
    std::string imapId, text, status;
    std::uint32_t az = 0, pushStatus = 0;
    if (!Param(req, "imap-id", imapId)) throw EZelSHTCReqException(400, "Parametro \"imap-id\" richiesto.");
    if (!Param(req, "az", text) || !ParseNum(text, az))
        throw EZelSHTCReqException(400, "Parametro \"az\" richiesto, o valore specificato non numerico.");
    if (!Param(req, "push-status", status) || !ParseNum(status, pushStatus))
        throw EZelSHTCReqException(400, "Parametro \"push-status\" non ricevuto da ZelSvc.");
    if (pushStatus >= 300)
        throw EZelSHTCReqException(412, "Esito negativo della richiesta IoF precedente: %d", {static_cast<std::int64_t>(pushStatus)});
    if (!IsEnabled(az)) throw EZelSHTCReqException(500, kDisabled);
    {
        // The lock ends with this block, so it isn't held while ArcListPush takes its own.
        std::lock_guard lock(_csMarcaLoc);
        zel::ini::TIniFile(_cachePath).WriteFloat("Az" + std::to_string(az), imapId, zel::Now().Val);
    }
    ArcListPush(az, imapId);
}

// Reads the company's settings again at each call, so that a change made in the main program
// counts from the next send or cycle. A missing file is reported with a general message for the
// user, and the path goes into the nested exception.
TRZelSvcSDIParams TIZelSvcSDIViaPec::ReadParams(const IZelSvcAzControllerPtr& az) {
    const std::string path = SdiIniPath(az);
    TRZelSvcSDIParams p;
    // Provisional name, there before InitParams fills in the parameters from the file.
    p.RagSociale = "Az" + std::to_string(az->GetAzId());
    if (!fs::exists(path))
        throw EZelSvcSDIException("Configurazione PEC non valida per questa azienda.",
                                  std::make_exception_ptr(EZelSvcSDIException("File non trovato: %s", {path})));
    zel::ini::TIniFile ini(path);
    _sdi->InitParams(az, ini, p);
    return p;
}

// Accepts an invoice for sending. A 202 answer means queued, not sent: the outcome comes later
// from SmtpAsync, as a "/sdi/esito-invio" request. Errors caught here are those found before
// queueing, such as a blocked sender.
void TIZelSvcSDIViaPec::HandleInvia(const TRZelSvcRoutingContext& ctx, const Zel::SHTC::IZelSHTCRequestPtr& req,
                                    Zel::SHTC::IZelSHTCOutgoingResponsePtr& rsp) {
    TRZelSvcSDIOutgoingMessage msg;
    if (!Param(req, "fattura-id", msg.FatturaId)) throw EZelSHTCReqException(400, "Parametro \"fattura-id\" richiesto.");
    auto az = LookupAz(ctx, req);
    std::string v;
    msg.MailSubject = Param(req, "override-subject", v) ? v : "Invio fattura " + msg.FatturaId;
    msg.MailText = Param(req, "override-body", v) ? v : "";
    msg.MailRecipient = Param(req, "override-recipient", v) ? v : "";
    std::string name;
    // The "content-name" header is what announces an attachment. Without it the request body is
    // ignored and the mail goes out with no file.
    if (req->GetHeaders()->TryGetValue("content-name", name)) {
        std::string type = "text/xml";
        req->GetHeaders()->TryGetValue("content-type", type);
        const auto len = req->GetContentLength();
        std::string content;
        if (auto stream = req->GetContentStream(); stream && stream->GetInstance()) {
            auto* s = stream->GetInstance();
            // The stream may already have been read, so it is rewound to get the content from its
            // first byte.
            s->SetPosition(0);
            auto bytes = s->ReadToEnd();
            content.assign(bytes.begin(), bytes.end());
        }
        // The body must hold at least the declared length. With 100 bytes declared, 90 read are
        // refused, while 120 read are cut to the first 100 by the resize below.
        if (content.size() < len)
            throw Zel::Core::EZelArgumentException("contentLen", "Prevista dimensione inferiore o uguale alla porzione letta dallo stream.");
        content.resize(len);
        msg.Attachment = TRZelSvcSDIAttachment::Create(name, type, std::move(content), true);
    }
    auto log = az->GetLogger()->GetSubLogger("invio");
    TRZelSvcSDIParams params = ReadParams(az);
    // The SdI's own address is the default and is known only once the parameters have been read;
    // an override given in the request is kept.
    if (msg.MailRecipient.empty()) msg.MailRecipient = params._sdiPec;
    log->LogInformation("Invio fattura: %s", {msg.FatturaId});
    std::string error;
    try {
        if (IsStaffBlocked(params))
            throw EZelSvcSDIException("Invio rifiutato poiché l'indirizzo mittente %s non è consentito in modalità staff.",
                                      {params.PecCliente});
        SmtpAsync(params, msg, false);
        rsp->SetStatusCode(202);
    } catch (const EZelSvcSDIException& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = Zel::Core::DescribeException(e, true);
    }
    if (!error.empty()) {
        log->LogCritical("Errore invio: %s", {error});
        throw EZelSHTCReqException(500, "Errore durante l'invio della fattura %s: %s", {msg.FatturaId, error});
    }
}

// Sends a mail from the company's mailbox to itself. The id made by the engine is put in the text,
// and the arrival of the mail is reported to ProcessaMessaggio as mtTestPass, which completes the
// test.
void TIZelSvcSDIViaPec::HandleTest(const TRZelSvcRoutingContext& ctx, const Zel::SHTC::IZelSHTCRequestPtr& req,
                                   Zel::SHTC::IZelSHTCOutgoingResponsePtr& rsp) {
    auto az = LookupAz(ctx, req);
    TRZelSvcSDIParams params = ReadParams(az);
    TRZelSvcSDIOutgoingMessage msg;
    msg.FatturaId = _sdi->CreateTestId();
    msg.MailSubject = "[Zelvora/SDI] Test invio/ricezione";
    msg.MailText = "Questo è un messaggio di test. Sarà eliminato automaticamente alla sua ricezione da parte di "
                   "Zelvora.\r\n\r\nRiferimento: " + msg.FatturaId;
    msg.MailRecipient = params.PecCliente;
    SmtpAsync(params, msg, true);
    rsp->SetStatusCode(202);
}

// Queues one send and returns. The job shows a progress notice, sends, then removes that notice
// and reports the outcome. For an invoice the outcome also goes to the main program, with an
// "error" parameter if it failed.
void TIZelSvcSDIViaPec::SmtpAsync(const TRZelSvcSDIParams& params, const TRZelSvcSDIOutgoingMessage& sdiMsg, bool isTest) {
    auto self = std::static_pointer_cast<TIZelSvcSDIViaPec>(shared_from_this());
    // The job outlives the request that started it, so it copies the parameters and the message
    // and holds a shared pointer that keeps the module alive.
    _sendPool->Queue([self, params, sdiMsg, isTest] {
        // The progress notice persists under this key, and the result must carry the same key or
        // the notice would stay on screen after the send.
        const std::string key = NewGuid();
        auto log = params.Az->GetLogger()->GetSubLogger("smtp-async");
        auto progress = InitNotifTemplate();
        progress.Severity = 0;
        progress.Title = isTest ? "Test di invio in corso..." : "Inviando il documento " + sdiMsg.FatturaId + "...";
        progress.Subtitle = zel::Format("Fatturazione elettronica (%s)", {params.RagSociale});
        progress.Body = "Da: " + params.PecCliente + "\nA: " + sdiMsg.MailRecipient +
                        "\n\nQuesta notifica scomparirà al completamento della trasmissione.";
        InsertTagFirst(progress, "mail");
        progress.Behaviors->Add(std::make_shared<TIZelSvcNotifPersistBehavior>(key));
        progress.Behaviors->Add(std::make_shared<TIZelSvcNotifSilentBehavior>());
        params.Az->Notify(progress, true);
        std::string error;
        try {
            const std::string messageId = self->_sdi->Invia(params, sdiMsg);
            log->LogPassing("Invio completato: %s", {sdiMsg.FatturaId});
            // The provider's receipts name the mail they answer by its Message-ID.
            if (!isTest) {
                // Has its own try block because the mail has already gone out by now. A failure to
                // record it is just logged; if it reached the outer handlers, the invoice would be
                // reported as not sent and might be sent twice.
                try {
                    RegistraInvio(params, messageId, sdiMsg.FatturaId);
                } catch (const std::exception& e) {
                    log->LogWarning("Invio di %s non registrato: %s", {sdiMsg.FatturaId, Zel::Core::DescribeException(e, true)});
                }
            }
        } catch (const EZelSvcSDIException& e) {
            error = e.Message();
        } catch (const std::exception& e) {
            error = Zel::Core::DescribeException(e, true);
        }
        // Built for success and failure alike, since in both cases the progress notice has to go.
        // On success it has no title and no text of its own.
        auto result = InitNotifTemplate();
        result.Behaviors->Add(std::make_shared<TIZelSvcNotifUnpersistBehavior>(key));
        auto push = NewRequest("NOTIFY", "/sdi/esito-invio");
        SetParam(push, "az-id", std::to_string(params.Az->GetAzId()));
        SetParam(push, "fattura-id", sdiMsg.FatturaId);
        if (!error.empty()) {
            log->LogCritical("Errore invio di %s: %s", {sdiMsg.FatturaId, error});
            result.Severity = 4;
            InsertTagFirst(result, "mail");
            if (isTest) {
                result.Title = "Test di invio/ricezione fallito";
                InsertTagFirst(result, "test-fatture");
            } else {
                result.Title = "Invio del documento " + sdiMsg.FatturaId + " fallito";
            }
            result.Body = error;
            result.Behaviors->Add(std::make_shared<TIZelSvcNotifOpenLinkBehavior>(Endpoints().FaqLink));
            SetParam(push, "error", error);
        }
        // Added last, once the request has its "error" parameter. A test belongs to no invoice, so
        // the main program isn't told about it.
        if (!isTest) result.Behaviors->Add(std::make_shared<TIZelSvcNotifPropagateBehavior>(push, true, false));
        params.Az->Notify(result, true);
    });
}

// ---- Receive cycle ------------------------------------------------------------------------------

void TIZelSvcSDIViaPec::RunCycle(const IZelSvcModuleControllerPtr& controller) {
    auto log = controller->GetLogger();
    try {
        if (!IsEnabled(0)) {
            log->LogWarning("Modulo SdiViaPec disabilitato da configurazione.");
            return;
        }
        auto list = controller->GetAzList();
        for (const auto& az : *list) {
            if (!az) continue;
            const std::uint32_t id = az->GetAzId();
            const std::string sid = std::to_string(id);
            if (!IsEnabled(id)) {
                log->LogWarning("Modulo SdiViaPec disabilitato da configurazione per questa azienda.");
                continue;
            }
            auto tpl = InitNotifTemplate();
            auto azLog = az->GetLogger();
            // The title keeps its "%s" until the end of the round, when the company's name is
            // known, and the disabled case swaps in another title. Errors are silent by default; a
            // first refused login is the one case that isn't.
            std::string errTitle = "Impossibile recuperare le fatture per %s", errText;
            bool errSilent = true;
            TRZelSvcSDIParams params;
            // ReadParams may throw before params is assigned. The error notice then still has a
            // name to show, "Az3" for company 3.
            params.RagSociale = "Az" + sid;
            try {
                params = ReadParams(az);
                params.ModController = controller;
                tpl.Subtitle = zel::Format("%s (%s)", {tpl.Subtitle, params.RagSociale});
                {
                    auto n = tpl.Fork();
                    // The warning about unchecked certificates is taken down when both checks are
                    // on, and also when PEC is disabled, since no connection is made then.
                    if (!params.Enabled || (params.ImapsTLSVerify && params.SmtpsTLSVerify)) {
                        n.Behaviors->Add(std::make_shared<TIZelSvcNotifUnpersistBehavior>("sdi.unsafe.az" + sid));
                    } else {
                        n.Severity = 3;
                        n.Title = "Modalità insicura";
                        n.Body = "La validazione dei certificati dei server PEC (SMTPS/IMAPS) è disattivata. Si consiglia di "
                                 "attivarla in Zelvora da \"? » Informazioni su Zelvora » SdI\".";
                        InsertTagFirst(n, "error");
                        n.Behaviors->Add(std::make_shared<TIZelSvcNotifSilentBehavior>());
                        n.Behaviors->Add(std::make_shared<TIZelSvcNotifPersistBehavior>("sdi.unsafe.az" + sid));
                    }
                    az->Notify(n, true);
                }
                TIZelSvcSDIReceiverContext ctx(*this, params);
                {
                    auto n = tpl.Fork();
                    // Set before the engine is called, because ArcPop and the engine read it from
                    // the context.
                    ctx._staffMode = IsStaffBlocked(params);
                    if (ctx._staffMode) {
                        n.Title = "Modalità staff (PEC in sola lettura)";
                        n.Severity = 2;
                        n.Body = "Invio e archiviazione messaggi SdI disabilitati per questo mittente.\n\n" +
                                 zel::Format("Aggiungere \"%s=1\" nella sezione \"SdiViaPec\" del file \"%s\" per disattivare questo blocco.",
                                             {params.PecCliente, _staffPath});
                        InsertTagFirst(n, "error");
                        n.Behaviors->Add(std::make_shared<TIZelSvcNotifOpenLinkBehavior>(_staffPath));
                        n.Behaviors->Add(std::make_shared<TIZelSvcNotifPersistBehavior>("sdi.staff.az" + sid));
                    } else {
                        n.Behaviors->Add(std::make_shared<TIZelSvcNotifUnpersistBehavior>("sdi.staff.az" + sid));
                    }
                    az->Notify(n, true);
                }
                azLog->LogDebug("Importazione da directory locale iniziata");
                try {
                    // Comes before the test on params.Enabled, so files put in the local folder
                    // are imported even for a company that doesn't use PEC. The list of bad files
                    // is shown on both paths, so an import that breaks off still tells which files
                    // had failed up to then.
                    _sdi->ImportaLocale(ctx);
                } catch (...) {
                    NotificaNonImportabili(ctx, ctx._nonImportabili);
                    throw;
                }
                NotificaNonImportabili(ctx, ctx._nonImportabili);
                if (!params.Enabled)
                    throw EZelSvcSDIDisabledException(
                        "Per poter inviare e ricevere le e-fatture con Zelvora, è necessario che sia spuntata la modalità "
                        "PEC in \"? » Informazioni su » SdI\".");
                azLog->LogDebug("Ricezione iniziata");
                // Taken only once the local import is over and PEC is known to be enabled. If an
                // earlier step throws, the request simply stays waiting for a later cycle.
                ctx._rescanMode = TakeRescanRequest(id);
                try {
                    TRZelSvcNotifTemplate rescan;
                    if (ctx._rescanMode != TEZelSvcSDIReceiverRescanMode::Disabled) {
                        azLog->LogInformation("Richiesta di riprocessamento pervenuta");
                        rescan = tpl.Fork();
                        rescan.Title = "Riprocessando i messaggi dalla PEC...";
                        rescan.Body = "È in corso il riprocessamento di tutti i messaggi del SdI pervenuti nella PEC. "
                                      "L'operazione richiederà diverso tempo, al termine verrà data una notifica di completamento.";
                        InsertTagFirst(rescan, "mail");
                        rescan.Behaviors->Add(std::make_shared<TIZelSvcNotifPersistBehavior>("sdi.rescan.az" + sid));
                        if (ctx._rescanMode == TEZelSvcSDIReceiverRescanMode::Implicit)
                            rescan.Behaviors->Add(std::make_shared<TIZelSvcNotifSilentBehavior>());
                        az->Notify(rescan, true);
                        // A rescan reads the archive folder first and then the usual incoming
                        // folders. The active folder must be set before each call to Ricevi, since
                        // ProcessaMessaggio uses it to mute the notices of archived messages.
                        ctx._activeFolder = params.ImapsFolderOut;
                        _sdi->Ricevi(ctx);
                    }
                    for (const auto& folder : params.ImapsFoldersIn) {
                        ctx._activeFolder = folder;
                        _sdi->Ricevi(ctx);
                    }
                    if (ctx._rescanMode != TEZelSvcSDIReceiverRescanMode::Disabled) {
                        azLog->LogPassing("Riprocessamento PEC completato");
                        rescan.Severity = 2;
                        rescan.Title = "Riprocessamento PEC completato";
                        rescan.Body = zel::Format("Tutti i messaggi del SdI pervenuti nella PEC (%s) sono stati ri-processati come richiesto.",
                                                  {params._sdiPec});
                        // The template of the opening notice is used again, so its behaviours are
                        // cleared first: otherwise it would ask to persist and to be removed under
                        // the same key.
                        rescan.Behaviors->Clear();
                        rescan.Behaviors->Add(std::make_shared<TIZelSvcNotifUnpersistBehavior>("sdi.rescan.az" + sid));
                        if (ctx._rescanMode == TEZelSvcSDIReceiverRescanMode::Implicit)
                            rescan.Behaviors->Add(std::make_shared<TIZelSvcNotifSilentBehavior>());
                        az->Notify(rescan, true);
                    }
                } catch (...) {
                    // Puts the request back, so that a rescan cut short by an error is repeated
                    // from the start in the next cycle instead of being lost.
                    if (ctx._rescanMode != TEZelSvcSDIReceiverRescanMode::Disabled) RequestRescan(id, ctx._rescanMode);
                    throw;
                }
                azLog->LogDebug("Ricezione completata");
                // Clears the stored count so that the final total gets past the check in
                // NotificaNonProcessabili even if it is lower. With 5 stored and 2 counted now,
                // the notice would otherwise stay at 5; with 0 counted, it would never be removed.
                _nonProcessatiPerAz[id] = 0;
                NotificaNonProcessabili(ctx, ctx._nonProcessabili);
                // An empty text is the sign of success for the code after the handlers, which then
                // removes the company's error notice. It is cleared last, after the steps that can
                // throw.
                errText.clear();
            } catch (const zel::SysUtils::EAbort&) {
                log->LogWarning("Interruzione del ciclo di ricezione e-fatture.");
                return;
            } catch (const EZelSvcSDIAccessoSospeso& e) {
                // The refusal is already on show; nothing new to tell until the next try.
                azLog->LogInformation("%s", {e.Message()});
                continue;
            } catch (const EZelSvcSDIAuthException& e) {
                // Told once with a balloon; later refusals only replace the notice.
                errText = e.Message();
                errSilent = e.Rifiuti > 1;
                log->LogCritical("Errore ricez. e-fatture per Az%d: %s", {static_cast<std::int64_t>(id), e.ToString()});
            } catch (const EZelSvcSDIDisabledException& e) {
                errTitle = "Invio/ricezione e-fatture non attivo per %s";
                errText = e.Message();
            } catch (const EZelSvcSDIException& e) {
                errText = e.Message();
                log->LogCritical("Errore ricez. e-fatture per Az%d: %s", {static_cast<std::int64_t>(id), e.ToString()});
            } catch (const std::exception& e) {
                errText = Zel::Core::DescribeException(e, true);
                log->LogCritical("Errore ricez. e-fatture per Az%d: %s", {static_cast<std::int64_t>(id), errText});
            }
            auto n = tpl.Fork();
            // One error notice per company: a new error replaces the text shown under this key,
            // and the first successful cycle takes it down.
            const std::string errKey = "sdi.error.az" + sid;
            if (errText.empty()) {
                n.Behaviors->Add(std::make_shared<TIZelSvcNotifUnpersistBehavior>(errKey));
            } else {
                n.Severity = 4;
                n.Title = zel::Format(errTitle, {params.RagSociale.empty() ? "Az" + sid : params.RagSociale});
                n.Body = errText;
                InsertTagFirst(n, "error");
                if (errSilent) n.Behaviors->Add(std::make_shared<TIZelSvcNotifSilentBehavior>());
                n.Behaviors->Add(std::make_shared<TIZelSvcNotifOpenLinkBehavior>(Endpoints().FaqLink));
                n.Behaviors->Add(std::make_shared<TIZelSvcNotifPersistBehavior>(errKey));
            }
            az->Notify(n, true);
        }
        log->LogPassing("Ciclo di ricezione e-fatture completato.");
    } catch (const std::exception& e) {
        auto tpl = TRZelSvcNotifTemplate::Create(4, "Impossibile ricevere fatture", "Fatturazione elettronica", e.what());
        throw EZelSvcModuleException(tpl, std::current_exception(), std::string(e.what()));
    }
}

// Called with the running count as mails are met, and once more with the total at the end of the
// cycle.
void TIZelSvcSDIViaPec::NotificaNonProcessabili(IZelSvcSDIReceiverContext& ctx, std::uint32_t count) {
    auto p = ctx.GetSdiParams();
    const std::uint32_t id = p.Az->GetAzId();
    auto tpl = InitNotifTemplate();
    const std::string key = "sdi.unread.az" + std::to_string(id);
    // During a cycle the count starts again from 1, so lower values are skipped to keep the notice
    // from dropping and climbing back. With 5 stored, the calls with 1 to 4 do nothing and the
    // call with 5 goes through.
    if (_nonProcessatiPerAz[id] > count) return;
    if (count > 0) {
        tpl.Severity = 3;
        tpl.Title = zel::Format("%d email non lette nella PEC di fatturazione", {static_cast<std::int64_t>(count)});
        tpl.Subtitle = p.PecCliente;
        tpl.Body = zel::Format("Accedere alla casella \"%s\" usando la webmail per visionarle.", {p.PecCliente});
        InsertTagFirst(tpl, "mail");
        tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifPersistBehavior>(key));
        _nonProcessatiPerAz[id] = count;
    } else {
        tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifUnpersistBehavior>(key));
    }
    p.Az->Notify(tpl, true);
}

// Same scheme for the messages of the order routing node (NSO), shown in a notice with its own
// key. It is called with the running count each time the engine meets one.
void TIZelSvcSDIViaPec::NotificaNso(IZelSvcSDIReceiverContext& ctx, std::uint32_t count) {
    auto p = ctx.GetSdiParams();
    const std::uint32_t id = p.Az->GetAzId();
    auto tpl = InitNotifTemplate();
    const std::string key = "sdi.nso.az" + std::to_string(id);
    if (_nonProcessatiPerAz[id] > count) return;
    if (count > 0) {
        tpl.Severity = 1;
        tpl.Title = zel::Format("%d messaggi dal NSO", {static_cast<std::int64_t>(count)});
        tpl.Subtitle = p.PecCliente;
        tpl.Body = zel::Format("Accedere alla casella \"%s\" usando la webmail per visionare i messaggi provenienti dal "
                               "Nodo Smistamento Ordini.", {p.PecCliente});
        InsertTagFirst(tpl, "sdi");
        tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifPersistBehavior>(key));
        _nonProcessatiPerAz[id] = count;
    } else {
        tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifUnpersistBehavior>(key));
    }
    p.Az->Notify(tpl, true);
}

void TIZelSvcSDIViaPec::NotificaNonImportabili(IZelSvcSDIReceiverContext& ctx,
                                               const std::vector<std::pair<std::string, std::string>>& files) {
    auto p = ctx.GetSdiParams();
    auto tpl = InitNotifTemplate();
    const std::string key = "sdi.badfiles.az" + std::to_string(p.Az->GetAzId());
    // An import with no failures takes down the notice left by an earlier one. It is called after
    // each import for this reason, even with an empty list.
    if (files.empty()) {
        tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifUnpersistBehavior>(key));
    } else {
        tpl.Severity = 3;
        tpl.Title = zel::Format("%d file non importabili", {static_cast<std::int64_t>(files.size())});
        tpl.Subtitle = p.RagSociale;
        std::string body = zel::Format("Impossibile caricare i seguenti files da \"%s\":\n\n", {ctx.GetInjectionDir()});
        for (const auto& [name, err] : files) body += zel::Format("• %s: %s", {name, err}) + "\n";
        tpl.Body = Trim(body, '\n');
        InsertTagFirst(tpl, "sdi");
        tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifOpenLinkBehavior>(ctx.GetInjectionDir()));
        tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifPersistBehavior>(key));
    }
    p.Az->Notify(tpl, true);
}

// ---- Dispatch ---------------------------------------------------------------------------------

bool TIZelSvcSDIViaPec::ScriviAllegati(IZelSvcSDIReceiverContext& ctx, const std::string& folder,
                                       const std::vector<TRZelSvcSDIAttachment>& attachments) {
    auto log = ctx.GetSdiParams().Az->GetLogger()->GetSubLogger("fsWriter");
    // Every file is written aside in its folder and put in place only once all are
    // written: a cancelled or failed transaction leaves every existing file as it was.
    std::vector<fs::path> paths;
    // Runs parallel to paths and attachments: index i is the same file in all three. The passes
    // below rely on this, so an entry may not be skipped in one list alone.
    std::vector<zel::os::TempFile> staged;
    // Common way out for the failures: it drops the staged files, then rethrows the given
    // exception or, with a null one, returns false. The callers can therefore end with a single
    // return statement in both cases.
    auto cancel = [&](std::exception_ptr failure) {
        staged.clear();
        for (const auto& path : paths) log->LogDebug("Annullato: %s", {path.string()});
        if (failure) std::rethrow_exception(failure);
        log->LogDebug("Transazione annullata");
        return false;
    };
    // Open phase: names from outside never leave the folder.
    for (const auto& a : attachments) {
        fs::path path;
        std::string rel = a.FileName;
        // A backslash is a separator on Windows but a plain character elsewhere. Turning it into a
        // slash makes SafeJoin check the same path parts on each platform.
        std::replace(rel.begin(), rel.end(), '\\', '/');
        try {
            path = zel::os::SafeJoin(folder, rel);
        } catch (const std::exception&) {
            // A name from outside that would leave the folder: the message is
            // not handed over (it stays in the mailbox for the user).
            return cancel(std::make_exception_ptr(
                EZelSvcSDIUnsupportedMessage("Nome file non valido nel messaggio: %s", {a.FileName})));
        }
        try {
            fs::create_directories(path.parent_path());
            // Checked while preparing, before anything is written, so one protected file is enough
            // to give up the whole set.
            if (fs::exists(path) && !a.CanOverwrite) {
                log->LogDebug("Transazione annullata: Sovrascrittura di \"%s\" non consentita.", {path.string()});
                return cancel(nullptr);
            }
            // The temporary file lies in the folder of its target because a rename replaces a file
            // in one step only within the same file system. For "a.xml" the name looks like
            // ".a.xml.Ab12Cd.tmp", the pattern RimuoviTemporanei looks for.
            staged.emplace_back(path.parent_path(), PrefissoTemp(path), std::string(kSuffissoTemp));
            paths.push_back(path);
        } catch (const std::exception& e) {
            log->LogWarning("Transazione annullata: Impossibile aprire \"%s\": %s",
                            {path.string(), Zel::Core::DescribeException(e, true)});
            return cancel(nullptr);
        }
    }
    // All the data is written before the first rename, so a full disk shows up here, while the
    // existing files are still untouched.
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        const auto& data = attachments[i].Data();
        try {
            staged[i].Write(data);
        } catch (const std::exception& e) {
            log->LogCritical("Transazione interrotta: Errore durante la scrittura su \"%s\": %s",
                             {paths[i].string(), Zel::Core::DescribeException(e, true)});
            return cancel(std::current_exception());
        }
        log->LogInformation("-> %s (OKAY, %.2f KiB)", {paths[i].string(), static_cast<double>(data.size()) / 1024.0});
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        try {
            staged[i].CommitAs(paths[i]);
        } catch (const std::exception& e) {
            log->LogCritical("Transazione interrotta: Errore durante la scrittura su \"%s\": %s",
                             {paths[i].string(), Zel::Core::DescribeException(e, true)});
            return cancel(std::current_exception());
        }
    }
    log->LogDebug("Transazione completata");
    return true;
}

// Handles one message reported by the engine. It first settles archived and already delivered
// messages from the cache, then deals with tests, confirmed sends and failed sends, each with its
// own return. What is left is an invoice or a notice about one, for which each document gets its
// own request to the main program. An exception leaves the message unmarked, so a later cycle
// meets it again.
void TIZelSvcSDIViaPec::ProcessaMessaggio(IZelSvcSDIReceiverContext& ctx, TRZelSvcSDIRecvMessage& msg) {
    const TRZelSvcSDIParams p = ctx.GetSdiParams();
    auto log = p.Az->GetLogger();
    const std::uint32_t id = p.Az->GetAzId();
    const std::string sid = std::to_string(id);
    // Frees the documents and attachments, which can be large, as soon as the message is dealt
    // with. The message belongs to the caller, so its other fields are left as they are.
    auto finish = [&] {
        msg.Documents.clear();
        msg.Attachments.clear();
    };
    {
        // The lock covers the cache lookup alone and ends with this block, before files are
        // written and notices sent.
        std::lock_guard lock(_csMarcaLoc);
        zel::ini::TIniFile cache(_cachePath);
        // Once the message is in the archive its mark has no more use, and deleting it keeps the
        // cache from growing with each message.
        if (msg.Tipo == MT::mtMsgArchiviato) {
            cache.DeleteKey("az" + sid, msg.ImapId);
            finish();
            return;
        }
        // A mark means that the main program has acknowledged this message. A rescan passes over
        // the mark on purpose, since its aim is to deliver again what was delivered before.
        if (ctx.GetRescanMode() == TEZelSvcSDIReceiverRescanMode::Disabled &&
            cache.ReadFloat("az" + sid, msg.ImapId, 0) > 0) {
            log->LogInformation("Ignorato messaggio in cache: %s", {msg.ImapId});
            finish();
            return;
        }
    }
    auto tpl = InitNotifTemplate();
    tpl.Subtitle = zel::Format("%s (%s)", {tpl.Subtitle, p.RagSociale});
    // The request that comes back to HandleArchivia once the main program has answered. It names
    // the company and the message; the "push-status" that the handler requires is not set here,
    // because it depends on that answer.
    auto back = NewRequest("POST", "/sdi/archivia");
    SetParam(back, "az", sid);
    SetParam(back, "imap-id", msg.ImapId);
    const fs::path img = p.Az->GetAzSub("Img");
    const fs::path inviate = img / std::string(zelvora::CartellaFeInviate);
    const bool archivio = !ctx.GetActiveFolder().empty() && ctx.GetActiveFolder() == p.ImapsFolderOut;
    if (msg.Tipo == MT::mtTestPass) {
        log->LogPassing("Test di invio/ricezione superato");
        tpl.Severity = 2;
        InsertTagFirst(tpl, "mail");
        tpl.Tags->Add("test-fatture");
        tpl.Title = "Test di invio/ricezione superato";
        tpl.Body = "I parametri di connessione alla PEC sono validi.";
        // A test sends nothing to the main program, so there is no answer to take a status from.
        // The value 0 is below 300 and passes the check in HandleArchivia, which lets the test
        // mail be archived.
        SetParam(back, "push-status", "0");
        tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifCallbackBehavior>(back, true, false));
        p.Az->Notify(tpl, true);
        finish();
        return;
    }
    // Copies the bytes into a stream of its own, so the request doesn't depend on the message,
    // which finish empties. The stream is set back to its start, or a reader would begin after the
    // last byte.
    auto content = [](const std::string& data) {
        auto ms = std::make_unique<Zel::Classes::TMemoryStream>();
        ms->WriteBuffer(data.data(), data.size());
        ms->SetPosition(0);
        return Zel::Core::Impl::TIZelRC<Zel::Classes::TStream>::Create(std::move(ms));
    };
    if (msg.Tipo == MT::mtFatturaOutConfermata) {
        // The confirmation is passed on even when the files were not written, but "fattura-file"
        // is added only if they were, so the main program isn't given the name of a file that this
        // call did not store.
        const bool written = ScriviAllegati(ctx, inviate.string(), msg.Attachments);
        for (const auto& d : msg.Documents) {
            log->LogPassing("Conferma invio: %s", {d.FatturaId()});
            auto push = NewRequest("NOTIFY", "/sdi/confermata-fattura");
            SetParam(push, "az-id", sid);
            SetParam(push, "imap-id", msg.ImapId);
            SetParam(push, "fattura-id", d.FatturaId());
            if (written && !d.NormalizedAttachment.FileName.empty()) {
                log->LogInformation("Acquisita fattura di vendita: %s", {d.NormalizedAttachment.FileName});
                SetParam(push, "fattura-file", d.NormalizedAttachment.FileName);
            }
            auto n = TRZelSvcNotifTemplate::Create();
            n.Behaviors->Add(std::make_shared<TIZelSvcNotifPropagateBehavior>(push, back, true, true));
            p.Az->Notify(n, false);
        }
        finish();
        return;
    }
    if (msg.Tipo == MT::mtFatturaOutNonConsegnata) {
        // The send failed after all: the main program records it as it records a
        // send that failed at once, and the mail is archived once it has.
        log->LogWarning("Fattura non consegnata al SdI: %s", {msg.FatturaId()});
        auto push = NewRequest("NOTIFY", "/sdi/esito-invio");
        SetParam(push, "az-id", sid);
        SetParam(push, "imap-id", msg.ImapId);
        SetParam(push, "fattura-id", msg.FatturaId());
        SetParam(push, "error", msg.Errore);
        auto n = tpl.Fork();
        n.Severity = 4;
        n.Title = "Invio del documento " + msg.FatturaId() + " non consegnato al SdI";
        n.Body = msg.Errore + "\n\nNome file: " + msg.FatturaFile;
        InsertTagFirst(n, "mail");
        // A message read from the archive folder during a rescan is old news: it still goes to the
        // main program, but without title and severity. Elsewhere the message id ties the notice
        // to its message, which can come up again in later cycles until it is acknowledged.
        if (archivio) {
            n.Title.clear();
            n.Severity = 0;
        } else {
            n.Behaviors->Add(std::make_shared<TIZelSvcNotifOnceBehavior>(msg.ImapId));
        }
        n.Behaviors->Add(std::make_shared<TIZelSvcNotifPropagateBehavior>(push, back, true, false));
        p.Az->Notify(n, true);
        finish();
        return;
    }
    // What the user reads of each of the SdI's messages about a sent invoice.
    struct Evento {
        const char* word;
        const char* what;
        const char* logLine;
        int level;  // 1 information, 2 passing, 3 warning
    };
    // Looked up with the code in msg.Notifica. For "NS" the title reads "Scartata fattura per ..."
    // and the body opens with "Scartata dal SdI.". A code not listed here, or none at all, falls
    // back on the texts chosen by message type further down.
    static const std::map<std::string, Evento> eventi = {
        {"RC", {"Approvata", "Consegnata al destinatario dal SdI.", "Fattura accettata dal SdI: %s", 2}},
        {"NS", {"Scartata", "Scartata dal SdI.", "Fattura scartata dal SdI: %s", 3}},
        {"MC", {"Non recapitata", "Il SdI non ha potuto recapitarla al destinatario, che la trova nella sua area riservata.",
                "Fattura non recapitata dal SdI: %s", 3}},
        {"AT", {"Non recapitata", "Il SdI attesta di averla trasmessa senza poterla recapitare al destinatario.",
                "Attestazione di trasmissione dal SdI: %s", 3}},
        {"DT", {"Decorsi i termini:", "Decorsi i termini senza esito della pubblica amministrazione: la fattura si intende accettata.",
                "Decorrenza termini per la fattura: %s", 3}},
    };
    // Stands in for a document without a normalized name, so that "content-name" still has a value
    // when the message has an attachment.
    const std::string firstName = msg.Attachments.empty() ? std::string() : msg.Attachments.front().FileName;
    for (const auto& d : msg.Documents) {
        auto n = tpl.Fork();
        auto push = NewRequest("NOTIFY", "");
        SetParam(push, "az-id", sid);
        SetParam(push, "imap-id", msg.ImapId);
        SetParam(push, "imap-timestamp", DayCount(msg.Timestamp));
        SetParam(push, "fattura-id", msg.FatturaId());
        SetParam(push, "fattura-hash", msg.FatturaHash);
        SetParam(push, "fattura-id-sdi", msg.FatturaIdSdI);
        SetParam(push, "fattura-num", d.FatturaNum);
        SetParam(push, "fattura-td", d.TipoDoc);
        // A transmission code that starts with "zel", in upper or lower case, carries a number of
        // the main program's own. Setting bit 0x20 turns an upper-case letter into its lower-case
        // form, so one comparison covers both.
        if (d.ProgInvio.size() > 3 && (d.ProgInvio[0] | 0x20) == 'z' && (d.ProgInvio[1] | 0x20) == 'e' &&
            (d.ProgInvio[2] | 0x20) == 'l') {
            std::int32_t zelId = 0;
            const char* b = d.ProgInvio.data() + 3;
            const char* e = d.ProgInvio.data() + d.ProgInvio.size();
            auto r = std::from_chars(b, e, zelId);
            // The whole rest of the code must be a number that fits 32 bits. "ZEL00123" gives 123,
            // while "zel12a" stops at the letter and "zel99999999999" overflows, and both are left
            // out without an error.
            if (r.ec == std::errc() && r.ptr == e) SetParam(push, "fattura-zelId", std::to_string(zelId));
        }
        SetParam(push, "fattura-date", DayCount(d.DataDoc));
        SetParam(push, "sdi-pec", msg.PecSdi);
        if (!msg.Notifica.empty()) SetParam(push, "sdi-notifica", msg.Notifica);
        // The name of what is pushed: this document's normalized XML.
        const std::string name = d.NormalizedAttachment.FileName.empty() ? firstName : d.NormalizedAttachment.FileName;
        push->GetHeadersW()->AddOrSetValue("content-name", name);
        std::string titlePattern;
        std::string folder = inviate.string();
        if (msg.Tipo == MT::mtFatturaIn) {
            // Names the subfolder of a received invoice. With the SdI's id in it, two deliveries
            // that have the same invoice id but different SdI ids don't share a folder.
            const std::string base = msg.FatturaId() + "#" + msg.FatturaIdSdI;
            push->GetHeadersW()->AddOrSetValue("content-name", base + "/" + name);
            try {
                // Parts of this name come from the message, so it gets the same check as the
                // attachment names. A name that would leave the folder makes the whole message
                // unsupported.
                folder = zel::os::SafeJoin(img / std::string(zelvora::CartellaFeRicevute), base).string();
            } catch (const std::exception&) {
                throw EZelSvcSDIUnsupportedMessage("Nome file non valido nel messaggio: %s", {base});
            }
            // Sender and recipient VAT numbers decide the direction. For a company with number
            // 111, an invoice from 222 is a purchase ("0"), one from 111 to 333 is a sale ("1"),
            // and one from 111 to 111 is a self-invoice ("2").
            if (msg.MittentePIva != p.PIVA) {
                SetParam(push, "fattura-out", "0");
                n.Title = zel::Format("Fattura in ingresso da %s <%s>", {msg.MittenteDenom, msg.MittentePIva});
                n.Body = zel::Format("A: %s <%s>", {msg.DestinatarioDenom, msg.DestinatarioPIva});
            } else if (msg.MittentePIva != msg.DestinatarioPIva) {
                SetParam(push, "fattura-out", "1");
                // A sale belongs with the sent invoices, so the folder and the bare file name
                // chosen above for a received invoice are undone here.
                push->GetHeadersW()->AddOrSetValue("content-name", name);
                folder = inviate.string();
                n.Title = zel::Format("Fattura in ingresso per %s <%s>", {msg.DestinatarioDenom, msg.DestinatarioPIva});
            } else {
                SetParam(push, "fattura-out", "2");
                n.Title = zel::Format("Autofattura per %s <%s>", {msg.DestinatarioDenom, msg.DestinatarioPIva});
            }
        } else {
            // Passing "%s" as its own value leaves one placeholder in the result. It is filled
            // with the outcome word further down, once the message type is known.
            titlePattern = zel::Format("%s fattura per %s <%s>", {"%s", msg.DestinatarioDenom, msg.DestinatarioPIva});
            n.Body = zel::Format("Da: %s <%s>", {msg.MittenteDenom, msg.MittentePIva});
        }
        const auto evento = eventi.find(msg.Notifica);
        if (evento != eventi.end()) n.Body = std::string(evento->second.what) + "\n" + n.Body;
        std::string body = n.Body;
        // The blank lines set the text apart from the document line before it and the details
        // after it. Where either is missing, the final Trim removes the ones left at the ends.
        if (!body.empty()) body = "\n\n" + body + "\n\n";
        if (!d.TipoDoc.empty() || !d.FatturaNum.empty())
            body = zel::Format("Doc. %s del %s (%s)", {d.FatturaNum, zel::DateTimeToStr(d.DataDoc), d.TipoDoc}) + body;
        // A zero timestamp means that no time is known, so the line is left out.
        if (msg.Timestamp.Val != 0) body += "Acquisizione: " + zel::DateTimeToStr(msg.Timestamp) + "\n";
        if (!msg.FatturaFile.empty()) body += "Nome file: " + fs::path(msg.FatturaFile).filename().string() + "\n";
        if (!msg.FatturaIdSdI.empty()) body += "ID SdI: " + msg.FatturaIdSdI + "\n";
        n.Body = Trim(body, '\n');
        // What depends on the type of message: the route in the main program, severity, title
        // word, tag, whether a public body is involved, and the log line with its level.
        struct Kind {
            const char* res;
            int sev;
            const char* word;
            const char* tag;
            bool pa;
            const char* logLine;
            int level;
        };
        static const std::map<MT, Kind> kinds = {
            {MT::mtFatturaIn, {"/sdi/ricevuta-fattura", 1, "", "fattura-ricevuta", false, "Fattura in ingresso: %s", 1}},
            {MT::mtFatturaOutApprovata, {"/sdi/accettata-fattura", 2, "Approvata", "fattura-accettata", false, "Fattura accettata dal SdI: %s", 2}},
            {MT::mtFatturaOutApprovataSenzaRecapito, {"/sdi/accettata-fattura", 2, "Approvata", "fattura-accettata", false, "Fattura accettata dal SdI: %s", 2}},
            {MT::mtFatturaOutRespinta, {"/sdi/scartata-fattura", 4, "Scartata", "fattura-scartata", false, "Fattura scartata dal SdI: %s", 3}},
            {MT::mtFatturaOutPaApprovata, {"/sdi/accettata-fattura-pa", 2, "Accettata", "fattura-accettata", true, "Fattura accettata dalla PA: %s", 3}},
            {MT::mtFatturaOutPaRespinta, {"/sdi/scartata-fattura-pa", 4, "Rifiutata", "fattura-scartata", true, "Fattura rifiutata dalla PA: %s", 3}},
        };
        auto k = kinds.find(msg.Tipo);
        // A type without an entry sends nothing for this document: no file is written and the main
        // program isn't told.
        if (k == kinds.end()) continue;
        const Kind& kind = k->second;
        // The SdI's own code is more exact than the message type, so its log line and level come
        // first. The route and severity still come from the type.
        const char* logLine = evento != eventi.end() ? evento->second.logLine : kind.logLine;
        const int level = evento != eventi.end() ? evento->second.level : kind.level;
        if (level == 1)
            log->LogInformation(logLine, {msg.FatturaId()});
        else if (level == 2)
            log->LogPassing(logLine, {msg.FatturaId()});
        else
            log->LogWarning(logLine, {msg.FatturaId()});
        push->SetResource(kind.res);
        n.Severity = static_cast<TZelSvcSeverity>(kind.sev);
        if (msg.Tipo != MT::mtFatturaIn) {
            n.Title = zel::Format(titlePattern, {std::string(evento != eventi.end() ? evento->second.word : kind.word)});
            if (kind.pa) InsertTagFirst(n, "sdi-pa");
            n.Tags->Add(kind.tag);
            // Two approval types share the same route and texts. This parameter is how the main
            // program tells them apart: "1" for delivered, "0" for approved without delivery.
            SetParam(push, "recapitata", msg.Tipo == MT::mtFatturaOutApprovata ? "1" : "0");
        } else {
            n.Tags->Add(kind.tag);
        }
        // The files must be on disk before the main program is told: a failure
        // here stops the message (it stays in the mailbox for the next cycle).
        ScriviAllegati(ctx, folder, msg.Attachments);
        // Same treatment as for a failed send: archived messages are passed on without a title,
        // new ones are tied to their message id.
        if (archivio) {
            n.Title.clear();
            n.Severity = 0;
        } else {
            n.Behaviors->Add(std::make_shared<TIZelSvcNotifOnceBehavior>(msg.ImapId));
        }
        push->GetHeadersW()->AddOrSetValue("content-type", d.NormalizedAttachment.ContentType);
        push->SetContentStream(content(d.NormalizedAttachment.Data()));
        n.Behaviors->Add(std::make_shared<TIZelSvcNotifPropagateBehavior>(push, back, true, true));
        p.Az->Notify(n, true);
    }
    finish();
}

// Builds the engine and the module that uses it. A CA file set in the options wins; otherwise
// SSL_CERT_FILE is used if it is set and not empty.
API::IZelSvcModulePtr CreateSdiModule(TRZelSvcSDIViaPecOptions options, TRZelSvcSDIEngineOptions engine) {
    // The system's certificate store, or the file the standard variable names instead.
    if (const char* ca = std::getenv("SSL_CERT_FILE"); engine.CaFile.empty() && ca && *ca) engine.CaFile = ca;
    return std::make_shared<TIZelSvcSDIViaPec>(std::make_shared<TIZelSvcSDI>(std::move(engine)), std::move(options));
}

}  // namespace ZelSvc::Modules::SDIViaPec::Impl
