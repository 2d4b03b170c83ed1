/*
 * Runs one sync program per shop over a pipe, shows its reports as notifications and hands its
 * orders to the main program. Run starts the shops enabled in each company's settings, then waits
 * for BeginShutdown while the routes start and stop shops. An order leaves as a propagating
 * notification; the answer comes back through the private route into the order cache, which the
 * worker reads again to learn whether the order was delivered. Handlers are counted, so stopping a
 * worker waits for those still running, and once the module is closed no worker can start.
 */
#include "service/eshop/ZelSvc.Modules.Prestashop.Impl.h"

#include <libxml/tree.h>

#include <strings.h>

#include <charconv>
#include <filesystem>

#include "libs/svcframework/core/Zel.Core.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "service/api/ZelSvc.API.Requests.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Environment.h"
#include "platform/xml/OutsideXml.h"

namespace ZelSvc::Modules::Prestashop::Impl {

namespace fs = std::filesystem;
namespace IPC = ZelXDK::SeTC::IPC;
namespace SeTC = ZelXDK::SeTC;
using namespace ZelSvc::API;
using namespace ZelSvc::API::Notifications;
using namespace ZelSvc::Modules::Prestashop::Model;
using Zel::SHTC::EZelSHTCReqException;

namespace {

// Falls back to the current directory when the application object is already gone, since the
// controller holds it weakly.
std::string WorkspaceDir(const IZelSvcBaseController& c) {
    auto app = c.GetApp().Lock();
    return app ? app->GetWorkspaceDir() : fs::current_path().string();
}

// `az` is the company's number, as the main program names it.
IZelSvcAzControllerPtr AzAt(const TRZelSvcRoutingContext& ctx, std::uint32_t az) {
    IZelSvcAzControllerPtr c = FindAz(*ctx.Controller, az);
    if (!c) throw EZelSHTCReqException(400, "Azienda %d inesistente.", {static_cast<std::int64_t>(az)});
    return c;
}

// Both parameters are checked before the company is looked up, so a malformed shop number is
// reported even when the company does not exist either.
IZelSvcAzControllerPtr LookupAz(const TRZelSvcRoutingContext& ctx, const Zel::SHTC::IZelSHTCRequestPtr& req,
                                std::int32_t& shopId) {
    std::string text;
    std::uint32_t az = 0;
    if (!Param(req, "az", text) || !ParseNum(text, az))
        throw EZelSHTCReqException(400, "Parametro \"az\" richiesto, o valore specificato non rappresentabile in <uint>.");
    if (!Param(req, "shop-id", text) || !ParseNum(text, shopId))
        throw EZelSHTCReqException(400, "Parametro \"shop-id\" richiesto, o valore specificato non rappresentabile in <int>.");
    return AzAt(ctx, az);
}

// One element parsed from text, copied into doc; raises when the text is not XML.
xmlNodePtr ParseElement(xmlDocPtr doc, const std::string& text, const std::string& name) {
    zel::xml::XmlDocument frag = zel::xml::ParseOutsideXml(text, name);
    if (!xmlDocGetRootElement(frag.get())) throw EZelSvcPrestashopException("Frammento XML dell'ordine non valido.");
    // The parsed fragment is freed on return, so the element is copied with its whole subtree into
    // doc. The copy is not yet linked anywhere: the caller has to attach it to the tree, which
    // then owns it.
    return xmlDocCopyNode(xmlDocGetRootElement(frag.get()), doc, 1);
}

// A null parent gives null, so calls can be chained down a path and a missing level simply ends in
// null. Text nodes, such as the white space between elements, are passed over.
xmlNodePtr FirstChild(xmlNodePtr parent, const char* name) {
    for (xmlNodePtr n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST name)) return n;
    return nullptr;
}

// Closes a pipe and waits until its program has ended (killed after the pipe's
// time-out when it does not leave by itself).
void WaitClosed(const SeTC::ISetcPipePtr& pipe) {
    try {
        pipe->CloseAsync().Wait();
    } catch (...) {
        // The close reason is the program's own affair: it is going either way.
    }
    auto pp = std::dynamic_pointer_cast<IPC::IParentProcessSetcPipe>(pipe);
    // A pipe that is not tied to a child process has nothing further to wait for. Errors of the
    // wait are dropped as well, so a caller closing several pipes gets to the next one.
    if (auto proc = pp ? pp->GetProcess() : nullptr) {
        try {
            proc->WaitTermination();
        } catch (...) {
        }
    }
}

}  // namespace

// ---- Worker ----------------------------------------------------------------------------

TIZelSvcPrestashop::TWorker::TWorker(const IZelSvcAzControllerPtr& az, std::int32_t id, std::string url,
                                     std::string label)
    : _id(id), _label(std::move(label)), _url(std::move(url)), _az(az) {
    _log = az->GetLogger()->GetSubLogger(zel::Format("shop%d", {static_cast<std::int64_t>(id)}));
    // Names the shop across companies: it is the section of the order cache and part of the key of
    // an order's notification.
    _globId = az->GlobalizeIndex(id);
    _cachePath = OrderCachePath(*az);
    _logPath = (fs::path(az->GetAzSub("eCommerce")) /
                zel::Format("Zel2Prestashop_shop%d.log", {static_cast<std::int64_t>(id)})).string();
    std::error_code ec;
    // Removing a file that has vanished since the check returns false without an error, which is
    // why ec is tested as well. A log that cannot be removed is reported but does not stop the
    // start.
    if (fs::exists(_logPath, ec) && !fs::remove(_logPath, ec) && ec)
        _log->LogWarning("Errore azzeramento log (%s): %s", {_logPath, ec.message()});
}

// Every path that drops a worker stops it first; this only closes what a worker
// that never got that far may hold (a start that failed half way).
TIZelSvcPrestashop::TWorker::~TWorker() {
    // The close is started but not waited for, and its errors stay here because an exception
    // leaving a destructor would end the service.
    if (auto old = std::atomic_exchange(&_setc, SeTC::ISetcPipePtr())) {
        try {
            old->CloseAsync();
        } catch (...) {
        }
    }
}

// Runs a handler unless the worker is stopped, and returns false when it was not run. The handler
// runs with _m released, so it may lock _m itself; what it throws passes on to the caller, which
// is how OnOrder refuses an order.
template <class F>
bool TIZelSvcPrestashop::TWorker::Guarded(F&& handler) {
    {
        std::lock_guard g(_m);
        // Test and count share one lock: a handler is either counted before Stop sets _stopped,
        // and waited for, or turned away.
        if (_stopped) return false;
        ++_busy;
    }
    // Leaving is done by a destructor so that a handler that throws is uncounted too; otherwise
    // Stop would wait for ever. With two handlers running, the first to leave takes the count from
    // 2 to 1 silently and the second wakes Stop.
    struct TLeave {
        TWorker& w;
        ~TLeave() {
            std::lock_guard g(w._m);
            if (--w._busy == 0) w._idle.notify_all();
        }
    } leave{*this};
    handler();
    return true;
}

// Shuts the door to new handlers, closes the current pipe, waits for the running handlers and then
// for the programs. It must not be called from within a guarded handler, which would be waiting
// for itself to finish.
void TIZelSvcPrestashop::TWorker::Stop() {
    // A handler still running may be restarting the program: its new pipe is
    // refused once _stopped is set, so the current pipe taken here is the last one.
    SeTC::ISetcPipePtr pipe;
    {
        std::lock_guard g(_m);
        // A second call returns at once, even if the first is still waiting.
        if (_stopped) return;
        _stopped = true;
        pipe = std::atomic_exchange(&_setc, SeTC::ISetcPipePtr());
    }
    _log->LogInformation("Arresto della sincronizzazione richiesto");
    if (pipe) pipe->CloseAsync();
    {
        std::unique_lock g(_m);
        // The wait releases _m, which the handlers need in order to finish. Once the count is zero
        // no handler can add to _retired, so the list taken next is complete.
        _idle.wait(g, [this] { return _busy == 0; });
    }
    std::vector<SeTC::ISetcPipePtr> pipes;
    {
        std::lock_guard g(_m);
        pipes.swap(_retired);
    }
    if (pipe) pipes.push_back(pipe);
    // Each program gets its end of input, and is killed when it does not leave in
    // time; programs replaced by a restart may still be on their way out. The wait
    // is for the programs themselves: a kill still pending would not survive the
    // service's own end.
    for (const auto& p : pipes) WaitClosed(p);
}

// Starts a fresh sync program and makes its pipe the current one, both for the first start and for
// a restart after a failure. The program receives its paths, database and shop number through
// environment variables.
void TIZelSvcPrestashop::TWorker::RecreatePipe() {
    {
        std::lock_guard g(_m);
        // Cleared before the new program starts, so its first reports are not shown under the old
        // error. The last completion is kept: a restarted shop still counts as one that has
        // synchronized before.
        _hasWarn = false;
        _hasError.clear();
    }
    const std::string ws = WorkspaceDir(*_az);
    // The workspace's own sync program, else the one installed with the service.
    auto opts = IPC::TRProcessStartupOptions::Create(zel::os::InstalledFile("Zel2Prestashop.bin", ws).string());
    opts.WorkingDir = ws;
    auto& env = opts.GetEnvironment();
    env["PS_AZROOT"] = _az->GetAzRoot();
    env["PS_AZIMG"] = _az->GetAzSub("Img");
    env["PS_FBDSN"] = _az->GetDbString();
    env["PS_FBLIB32"] = _az->GetDbLib32();
    env["PS_LOG"] = _logPath;
    env["PS_ID"] = std::to_string(_id);
    // The worker holds the pipe and the pipe holds these handlers, so a strong pointer would keep
    // both alive in a ring. weak_from_this works once a shared_ptr owns the worker, which is why
    // the constructor does not start the program itself.
    std::weak_ptr<TWorker> self = weak_from_this();
    auto options = IPC::TIParentProcessSetcPipeOptions::Create(opts, [self](IPC::TIParentProcessSetcPipeOptions& o) {
        o.SetProcessKillTimeout(10000);
        o.Map<TIPrestashopUpdate>([self](const SeTC::ISetcTransactionContextPtr&, const TIPrestashopUpdate& r) {
            // A report that arrives after the stop, or after the worker is gone, is dropped
            // without an answer of failure, unlike an order.
            if (auto w = self.lock()) w->Guarded([&] { w->OnUpdate(r); });
        }, "PrestashopUpdate");
        o.Map<TIPrestashopCompletion>([self](const SeTC::ISetcTransactionContextPtr&, const TIPrestashopCompletion&) {
            if (auto w = self.lock()) w->Guarded([&] { w->OnCompletion(); });
        }, "PrestashopCompletion");
        o.Map<TIPrestashopFailure>([self](const SeTC::ISetcTransactionContextPtr&, const TIPrestashopFailure& r) {
            if (auto w = self.lock()) w->Guarded([&] { w->OnFailure(r); });
        }, "PrestashopFailure");
        o.Map<TIPrestashopOrder>([self](const SeTC::ISetcTransactionContextPtr&, const TIPrestashopOrder& r) {
            // An order not taken is answered as a failure: the program keeps it and sends it again.
            auto w = self.lock();
            if (!w || !w->Guarded([&] { w->OnOrder(r); }))
                throw EZelSvcPrestashopException("Servizio in arresto: ordine non accettato.");
        }, "PrestashopOrder");
    });
    _log->LogInformation("Ri/avvio della sincronizzazione...");
    std::shared_ptr<IPC::TIParentProcessSetcPipe> pipe = IPC::TIParentProcessSetcPipe::Create(options);
    SeTC::ISetcPipePtr asPipe = pipe;
    // The continuation carries its own pipe, so that CloseCheck can tell the end of the current
    // program from that of one already replaced.
    asPipe->WhenClosed().ContinueWith([self, asPipe](auto&&) {
        if (auto w = self.lock()) w->Guarded([&] { w->CloseCheck(asPipe); });
    });
    SeTC::ISetcPipePtr old;
    bool refused = false;
    {
        std::lock_guard g(_m);
        // Read under the lock that Stop uses to set it. Either the new pipe is in place and Stop
        // takes it, or Stop came first and the pipe is refused here; no program slips between the
        // two.
        refused = _stopped;
        if (!refused) old = std::atomic_exchange(&_setc, asPipe);
    }
    if (refused) {
        // Stopped while this program was starting (a restart racing the shutdown):
        // it never becomes current, and Stop waits for this handler, so for its end.
        WaitClosed(asPipe);
    } else if (old) {
        // The replaced program is asked to leave without waiting, so a restart is not delayed by
        // it. It goes on the retired list, through which Stop can still wait for its end.
        old->CloseAsync();
        Retire(old);
    }
}

void TIZelSvcPrestashop::TWorker::Retire(const SeTC::ISetcPipePtr& pipe) {
    std::lock_guard g(_m);
    // Pipes that have finished closing are dropped on each call, so a shop that restarts often
    // does not gather an ever longer list.
    std::erase_if(_retired, [](const SeTC::ISetcPipePtr& p) { return p->WhenClosed().IsCompleted(); });
    _retired.push_back(pipe);
}

// Turns the unexpected end of the current program into a failure, so that it is shown and
// restarted by the same rules as a failure the program reports itself.
void TIZelSvcPrestashop::TWorker::CloseCheck(const SeTC::ISetcPipePtr& pipe) {
    // A pipe replaced by a restart, or taken out by Stop, is no longer current and its closing was
    // asked for.
    if (GetPipe() != pipe) return;
    {
        std::lock_guard g(_m);
        // The failure is known already: OnFailure records it before closing the pipe, and a second
        // notice would add nothing.
        if (!_hasError.empty()) return;
    }
    auto pp = std::dynamic_pointer_cast<IPC::IParentProcessSetcPipe>(pipe);
    auto proc = pp ? pp->GetProcess() : nullptr;
    std::string msg;
    // Asked first, so that the wait below just fetches the exit code and does not block on a
    // program that is still running. An exit code of 3, for instance, ends up in the message and
    // in OnFailure.
    if (proc && proc->HasTerminated()) {
        const int codice = proc->WaitTermination();
        // The program ends with 0 only after it wrote its own outcome (its failure, or a
        // stop), whose handler may still be on its way: that outcome is the one to show.
        if (codice == 0) return;
        msg = zel::Format("Sotto-processo %d terminato con codice %d",
                          {static_cast<std::int64_t>(proc->GetPID()), static_cast<std::int64_t>(codice)});
    } else
        msg = zel::Format("Pipe con il sotto-processo %d chiusa.",
                          {static_cast<std::int64_t>(proc ? proc->GetPID() : 0)});
    TRPrestashopProgress progress;
    {
        std::lock_guard g(_m);
        progress = _lstUpdate.GetProgress();
    }
    OnFailure(TIPrestashopFailure(std::make_exception_ptr(ZelXDK::Threading::Processes::EProcessException(msg)), progress));
}

// Builds a new template on each call, so callers can add tags and behaviors without touching
// another notice. A shop without a label is titled with its address.
TRZelSvcNotifTemplate TIZelSvcPrestashop::TWorker::PrepareNotification() const {
    auto tpl = TRZelSvcNotifTemplate::Create();
    tpl.Title = _label.empty() ? _url : _label;
    tpl.Subtitle = "Prestashop - " + _url;
    tpl.Tags->Add("prestashop");
    return tpl;
}

// Merges a report with what the worker remembers into one notice for the shop. OnCompletion and
// OnFailure come through here as well, after changing the state that decides text and severity.
void TIZelSvcPrestashop::TWorker::OnUpdate(const TIPrestashopUpdate& report) {
    TRZelSvcNotifTemplate tpl;
    {
        std::lock_guard g(_m);
        // Stays set through later reports without a warning, until the program is started again.
        if (report.GetRaiseWarning()) _hasWarn = true;
        // A recorded error wins over the report's own text, and an empty text keeps the last one
        // shown.
        const std::string status = !_hasError.empty()           ? _hasError
                                   : !report.GetStatus().empty() ? report.GetStatus()
                                                                 : _lstUpdate.GetStatus();
        const auto& pr = report.GetProgress();
        _url = pr.SiteUrl;
        tpl = PrepareNotification();
        const bool completed = _lastCompletion.Val != 0;
        // An error gives 4 before the first completion and 3 after it, when OnFailure restarts the
        // program by itself. Without an error, a warning gives 3, a completed shop 2 and a first
        // run still under way 0.
        tpl.Severity = !_hasError.empty() ? (completed ? 3 : 4) : _hasWarn ? 3 : completed ? 2 : 0;
        std::string body = status;
        // Until the program has set this flag the notice holds the status line alone, without
        // counts or the link to the log.
        if (pr.Init) {
            body += "\r\n";
            auto line = [&body](const char* fmt, const TRPrestashopPhase& ph, bool gap) {
                // A phase with nothing to do is left out. With 3 of 10 articles done the body gets
                // "Articoli: 3 / 10", followed by an empty line because gap is set for it.
                if (ph.Total == 0) return;
                body += zel::Format(fmt, {static_cast<std::int64_t>(ph.Current), static_cast<std::int64_t>(ph.Total)}) + "\r\n";
                if (gap) body += "\r\n";
            };
            line("Lingue: %d / %d", pr.Lingue, false);
            line("Aliquote IVA: %d / %d", pr.Aliquote, false);
            line("Categorie: %d / %d", pr.Categorie, false);
            line("Articoli: %d / %d", pr.Articoli, true);
            line("Immagini e Giacenze: %d / %d", pr.PostArticoli, true);
            if (_hasWarn) body += "Alcune modifiche potrebbero essere state respinte da Prestashop.\r\n";
            if (completed) body += "Ultima sincronizzazione: " + zel::DateTimeToStr(_lastCompletion) + "\r\n";
            tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifOpenLinkBehavior>(_logPath));
        }
        tpl.Body = body;
        // The id stays the same for all reports of a shop, "prestashop-2-5" for company 2 and shop
        // 5, so they refer to one persisted notice.
        tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifPersistBehavior>(
            zel::Format("prestashop-%d-%d", {static_cast<std::int64_t>(_az->GetAzId()), static_cast<std::int64_t>(_id)})));
        // Severity 4, an error before the first completion, is the one case that is not made
        // silent.
        if (tpl.Severity < 4) tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifSilentBehavior>());
        // The text actually chosen is stored, not the report's own, so that a later report without
        // a status can fall back on it.
        _lstUpdate = TIPrestashopUpdate(pr, status, report.GetRaiseWarning());
    }
    // Sent after _m is released, so a slow notification does not keep other handlers, or Stop,
    // waiting for the lock.
    _az->Notify(tpl, true);
}

void TIZelSvcPrestashop::TWorker::OnCompletion() {
    TIPrestashopUpdate last;
    {
        std::lock_guard g(_m);
        // Set before OnUpdate is called, which reads it to pick the severity and to print the time
        // of the last synchronization.
        _lastCompletion = zel::Now();
        last = TIPrestashopUpdate(_lstUpdate.GetProgress(), "Sincronizzato.", _lstUpdate.GetRaiseWarning());
    }
    _az->GetLogger()->LogPassing("Ciclo di sincronizzazione completato.");
    OnUpdate(last);
}

// Returning normally tells the program that the order was taken; an exception makes it keep the
// order and send it again. The order is merged into one document, pushed through a notification
// and then looked up in the cache to see whether the push succeeded.
void TIZelSvcPrestashop::TWorker::OnOrder(const TIPrestashopOrder& order) {
    const std::string key = std::to_string(order.Id);
    // Taken by the main program already (the program that sent it again did not
    // hear so): told as taken, not pushed twice.
    if (!(order.LastUpdate > CachedOrder(_cachePath, _globId, order.Id))) return;
    _az->GetLogger()->LogInformation("Ordine in ingresso sul negozio %d (#%d %s - %s)",
                                     {static_cast<std::int64_t>(_id), static_cast<std::int64_t>(order.Id),
                                      order.Reference, order.LastUpdate});
    zel::xml::XmlDocument doc = zel::xml::ParseOutsideXml(order.Xml, "order.xml");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!root) throw EZelSvcPrestashopException("XML dell'ordine non valido.");
    // The linked resources go beside their ids, so the main program finds each order self-contained.
    const std::pair<const std::string*, const char*> linked[] = {
        {&order.XmlAddrDelivery, "id_address_delivery"}, {&order.XmlAddrInvoice, "id_address_invoice"},
        {&order.XmlCurrency, "id_currency"},             {&order.XmlCustomer, "id_customer"},
        {&order.XmlCarrier, "id_carrier"},               {&order.XmlState, "current_state"}};
    // Each resource lands just before the element that holds its id, or at the end of the order
    // when that element is absent. The id itself is left in place.
    for (const auto& [xml, before] : linked) {
        xmlNodePtr el = ParseElement(doc.get(), *xml, std::string(before) + ".xml");
        if (xmlNodePtr at = FirstChild(root, before)) xmlAddPrevSibling(at, el);
        else xmlAddChild(root, el);
    }
    std::vector<xmlNodePtr> rows;
    // A missing level in the path gives null and therefore no rows, which is accepted as long as
    // the report brings no row documents either.
    for (xmlNodePtr n = FirstChild(FirstChild(FirstChild(root, "associations"), "order_rows"), "order_row"); n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST "order_row")) rows.push_back(n);
    // Row i receives document i by position alone, so unequal counts would attach details to the
    // wrong row.
    if (rows.size() != order.XmlRows.size())
        throw EZelSvcPrestashopException("Mancata corrispondenza tra il numero di righe e il vettore \"xmlRows\"");
    for (std::size_t i = 0; i < rows.size(); ++i) xmlAddChild(rows[i], ParseElement(doc.get(), order.XmlRows[i], "order_row.xml"));

    const std::string sid = std::to_string(_az->GetAzId());
    // This request is the answer's way home: it carries the keys OrderAnswered needs to find the
    // shop and record the order. It does not set "push-status", which that route requires and
    // which has to be filled in with the outcome of the push.
    auto back = NewRequest("POST", "/prestashop/archivia-ordine");
    SetParam(back, "az", sid);
    SetParam(back, "shop-id", std::to_string(_id));
    SetParam(back, "order-id", key);
    SetParam(back, "order-lastupd", order.LastUpdate);
    auto push = NewRequest("NOTIFY", "/prestashop/ordine");
    SetParam(push, "az-id", sid);
    SetParam(push, "shop-id", std::to_string(_id));
    SetParam(push, "order-id", key);
    SetParam(push, "order-ref", order.Reference);
    SetParam(push, "order-lastupd", order.LastUpdate);
    // The program refuses a push body it is not told is XML.
    push->GetHeadersW()->AddOrSetValue("content-type", "text/xml");
    xmlChar* mem = nullptr;
    int len = 0;
    xmlDocDumpMemoryEnc(doc.get(), &mem, &len, "UTF-8");
    // libxml allocated the buffer, so it is copied with its explicit length and given back through
    // xmlFree.
    const std::string text(reinterpret_cast<const char*>(mem), static_cast<std::size_t>(len));
    xmlFree(mem);
    // The document holds the customer's name and addresses: the log gets its size only.
    _az->GetLogger()->LogDebug("Ordine #%d: documento unito di %d byte",
                               {static_cast<std::int64_t>(order.Id), static_cast<std::int64_t>(text.size())});
    auto ms = std::make_unique<Zel::Classes::TMemoryStream>();
    ms->WriteBuffer(text.data(), text.size());
    // Writing leaves the position at the end; without going back to the start, a reader would find
    // no content.
    ms->SetPosition(0);
    push->SetContentStream(Zel::Core::Impl::TIZelRC<Zel::Classes::TStream>::Create(std::move(ms)));

    auto tpl = PrepareNotification();
    tpl.Severity = 1;
    tpl.Title = zel::Format("Ricevuto ordine #%d (%s)", {static_cast<std::int64_t>(order.Id), order.Reference});
    tpl.Body = "Acquisito ordine da Prestashop, ultima modifica: " + order.LastUpdate;
    // For global shop number 7 and order 12 the key is "prestashop.order:7:12". It names the order
    // and not its update time.
    tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifOnceBehavior>(
        zel::Format("prestashop.order:%d:%d", {_globId, static_cast<std::int64_t>(order.Id)})));
    tpl.Behaviors->Add(std::make_shared<TIZelSvcNotifPropagateBehavior>(push, back, true, true));
    // Raising it pushes the order; the main program's 2xx comes back through
    // /prestashop/archivia-ordine, which records the order as taken.
    _az->Notify(tpl, true);
    // The same test as at the top, now used as proof of delivery: it relies on the push and its
    // answer having run before Notify returns. If the answer was negative or missing, the cache is
    // unchanged and the exception makes the program send the order again.
    if (order.LastUpdate > CachedOrder(_cachePath, _globId, order.Id))
        throw EZelSvcPrestashopException(zel::Format(
            "Ordine #%d non consegnato a Zelvora: sarà inviato di nuovo.", {static_cast<std::int64_t>(order.Id)}));
}

// Records the error, closes the pipe and shows the notice, then restarts the program if the shop
// has completed at least once. A shop that fails before its first completion stays down until it
// is started anew, as its settings may be at fault rather than a passing condition.
void TIZelSvcPrestashop::TWorker::OnFailure(const TIPrestashopFailure& failure) {
    TIPrestashopUpdate last;
    bool restart = false;
    {
        std::lock_guard g(_m);
        _hasError = zel::Format("[%s] %s", {failure.GetExceptionClass(), failure.GetExceptionMsg()});
        last = _lstUpdate;
        restart = _lastCompletion.Val != 0;
    }
    _az->GetLogger()->LogCritical(std::string_view(_hasError));
    // The pipe stays current, so its close check sees the error and raises nothing more.
    if (auto pipe = GetPipe()) pipe->CloseAsync();
    // Has to come before the restart, because RecreatePipe clears _hasError and the notice would
    // then lose the error and its severity.
    OnUpdate(last);
    if (restart) RecreatePipe();
}

// ---- Order cache -----------------------------------------------------------------------

std::string OrderCachePath(const IZelSvcBaseController& controller) {
    return (fs::path(WorkspaceDir(controller)) / "ZelSvc" / "Data" / "prestashop-orders.cache").string();
}

// Returns an empty string when the file or the entry does not exist, which callers compare as
// older than any recorded time. Sections are global shop numbers and keys are order numbers, so
// order 12 of shop 7 is key 12 in section 7.
std::string CachedOrder(const std::string& cachePath, std::int64_t globId, std::int32_t orderId) {
    std::error_code ec;
    if (!fs::exists(cachePath, ec)) return {};
    return zel::ini::TIniFile(cachePath).ReadString(std::to_string(globId), std::to_string(orderId), "");
}

void CacheOrder(const std::string& cachePath, std::int64_t globId, std::int32_t orderId, const std::string& lastUpdate) {
    std::error_code ec;
    fs::create_directories(fs::path(cachePath).parent_path(), ec);
    // Two answers for one order (two main programs, or an order pushed again
    // from the notice) race here: the later update stays.
    static std::mutex m;
    // One lock serves all shops because they share one file. It spans the reading and the writing,
    // so an older time cannot overwrite a newer one stored in between.
    std::lock_guard g(m);
    if (lastUpdate > CachedOrder(cachePath, globId, orderId))
        zel::ini::TIniFile(cachePath).WriteString(std::to_string(globId), std::to_string(orderId), lastUpdate);
}

// ---- Module ----------------------------------------------------------------------------

namespace {
// Keeps the error of one worker from reaching the caller, so that Run goes on to stop the others
// and StartWorker can still put a new worker in place.
void StopLogged(TIZelSvcPrestashop::TWorker& w) {
    try {
        w.Stop();
    } catch (const std::exception& e) {
        w.Log()->LogWarning("Errore durante la chiusura: %s", {std::string(e.what())});
    }
}
}  // namespace

void TIZelSvcPrestashop::Startup(const std::shared_ptr<IZelSvcModuleInitController>& controller) {
    controller->AddRoute(TEZelSvcRouteScope::msPublic, "POST", "/prestashop/sincronizza",
                         [this](const TRZelSvcRoutingContext& ctx, const Zel::SHTC::IZelSHTCRequestPtr& req,
                                Zel::SHTC::IZelSHTCOutgoingResponsePtr&) {
                             std::int32_t shop = 0;
                             std::string label, url, az, t;
                             std::uint32_t azn = 0;
                             // Checked in the order the callers are told, the company last.
                             if (!Param(req, "az", az) || !ParseNum(az, azn))
                                 throw EZelSHTCReqException(400, "Parametro \"az\" richiesto, o valore specificato non rappresentabile in <uint>.");
                             if (!Param(req, "shop-id", t) || !ParseNum(t, shop))
                                 throw EZelSHTCReqException(400, "Parametro \"shop-id\" richiesto, o valore specificato non rappresentabile in <int>.");
                             if (!Param(req, "shop-label", label)) throw EZelSHTCReqException(400, "Parametro \"shop-label\" richiesto.");
                             if (!Param(req, "shop-url", url)) throw EZelSHTCReqException(400, "Parametro \"shop-url\" richiesto.");
                             StartWorker(AzAt(ctx, azn), shop, url, label);
                         });
    // The main program's answer to an order's push, sent by the service itself.
    controller->AddRoute(TEZelSvcRouteScope::msPrivate, "POST", "/prestashop/archivia-ordine",
                         [this](const TRZelSvcRoutingContext& ctx, const Zel::SHTC::IZelSHTCRequestPtr& req,
                                Zel::SHTC::IZelSHTCOutgoingResponsePtr&) { OrderAnswered(ctx, req); });
    controller->AddRoute(TEZelSvcRouteScope::msPublic, "POST", "/prestashop/stop",
                         [this](const TRZelSvcRoutingContext& ctx, const Zel::SHTC::IZelSHTCRequestPtr& req,
                                Zel::SHTC::IZelSHTCOutgoingResponsePtr&) {
                             std::int32_t shop = 0;
                             auto az = LookupAz(ctx, req, shop);
                             // Stopping a shop that is not running succeeds quietly; an unknown
                             // company has already been answered with 400.
                             StopWorker(az, shop);
                         });
}

// A 2xx records the order as taken. Runs while the push's notification holds
// the companies' lock: the shop is found among those started, not in the list.
void TIZelSvcPrestashop::OrderAnswered(const TRZelSvcRoutingContext& ctx, const Zel::SHTC::IZelSHTCRequestPtr& req) {
    std::string text, lastUpdate;
    std::uint32_t azId = 0, status = 0;
    std::int32_t shop = 0, orderId = 0;
    if (!Param(req, "az", text) || !ParseNum(text, azId))
        throw EZelSHTCReqException(400, "Parametro \"az\" richiesto, o valore specificato non rappresentabile in <uint>.");
    if (!Param(req, "shop-id", text) || !ParseNum(text, shop))
        throw EZelSHTCReqException(400, "Parametro \"shop-id\" richiesto, o valore specificato non rappresentabile in <int>.");
    if (!Param(req, "order-id", text) || !ParseNum(text, orderId))
        throw EZelSHTCReqException(400, "Parametro \"order-id\" richiesto, o valore specificato non rappresentabile in <int>.");
    if (!Param(req, "order-lastupd", lastUpdate) || lastUpdate.empty())
        throw EZelSHTCReqException(400, "Parametro \"order-lastupd\" richiesto.");
    if (!Param(req, "push-status", text) || !ParseNum(text, status))
        throw EZelSHTCReqException(400, "Parametro \"push-status\" non ricevuto da ZelSvc.");
    // Statuses from 200 to 299 pass. A 404, for example, ends here with 412 and leaves the cache
    // as it was, so the waiting OnOrder sees the order as undelivered.
    if (status < 200 || status >= 300)
        throw EZelSHTCReqException(412, "Esito negativo della richiesta IoF precedente: %d", {static_cast<std::int64_t>(status)});
    std::int64_t globId = 0;
    {
        std::lock_guard g(_shopsM);
        auto it = _shops.find({azId, shop});
        if (it == _shops.end())
            throw EZelSHTCReqException(400, "Negozio %d dell'azienda %d non avviato.",
                                       {static_cast<std::int64_t>(shop), static_cast<std::int64_t>(azId)});
        // Copied out so that _shopsM is free again before the cache file is read and written.
        globId = it->second;
    }
    CacheOrder(OrderCachePath(*ctx.Controller), globId, orderId, lastUpdate);
}

// Starts the configured shops, sleeps until shutdown is asked for, then stops all workers before
// it returns.
void TIZelSvcPrestashop::Run(const IZelSvcModuleControllerPtr& controller) {
    std::error_code ec;
    fs::remove(fs::path(WorkspaceDir(*controller)) / "Zel2Prestashop.exe", ec);
    // In client mode no shop is started from the settings, but the wait and the orderly stop below
    // still apply to workers started through the route.
    if (controller->GetMode() != TEZelSvcMode::Client) {
        auto list = controller->GetAzList();
        for (std::size_t i = 0; i < list->Count(); ++i) {
            auto az = list->Get(i);
            if (!az) continue;
            // One company's unreadable settings or failed start does not affect the next company.
            // Within a company, though, a shop that fails to start also skips the sections after
            // it.
            try {
                const fs::path ini = fs::path(az->GetAzSub("eCommerce")) / "Prestashop.ini";
                if (!fs::exists(ini, ec)) continue;
                zel::ini::TIniFile f(ini.string());
                for (const auto& sec : f.ReadSections()) {
                    std::int32_t n = 0;
                    // "shop12" gives 12, whatever its letter case. A bare "shop" is too short and
                    // "shopX" has no number, so both are passed over.
                    if (sec.size() <= 4 || strncasecmp(sec.c_str(), "shop", 4) != 0 || !ParseNum(sec.substr(4), n)) continue;
                    // A section that does not say so explicitly is not started.
                    if (!f.ReadBool(sec, "Enabled", false)) continue;
                    StartWorker(az, n, f.ReadString(sec, "Url", ""), f.ReadString(sec, "DisplayName", ""));
                }
            } catch (const std::exception& e) {
                az->GetLogger()->LogWarning("Impossibile avviare automaticamente la sincronizzazione con Prestashop: %s",
                                            {Zel::Core::DescribeException(e, true)});
            }
        }
    }
    {
        std::unique_lock g(_tcsM);
        // The condition is checked before sleeping, so a shutdown that arrived while the shops
        // were being started is not missed.
        _tcsCv.wait(g, [this] { return _tcsDone; });
    }
    controller->GetLogger()->LogInformation("Arresto processi di sincronizzazione...");
    std::map<std::int32_t, TWorkerPtr> all;
    {
        std::lock_guard g(_lock);
        // Set under the same lock that empties the map: a start request either finished earlier,
        // and its worker is in the map taken here, or it finds _closed and is refused.
        _closed = true;
        all.swap(_workers);
    }
    // Run must not return while a report of a worker can still reach the service.
    for (auto& [id, w] : all) StopLogged(*w);
}

void TIZelSvcPrestashop::BeginShutdown() {
    TIZelSvcRunningModuleBase::BeginShutdown();
    // The flag changes under the mutex Run waits with; otherwise the signal could fall between
    // Run's check and its sleep and be lost.
    std::lock_guard g(_tcsM);
    _tcsDone = true;
    _tcsCv.notify_all();
}

// Replaces any worker of the same shop. _lock is held throughout, so two requests for one shop
// cannot both start a program; StopWorker takes it again on this thread, so it has to be a
// recursive lock.
TIZelSvcPrestashop::TWorkerPtr TIZelSvcPrestashop::StartWorker(const IZelSvcAzControllerPtr& az, std::int32_t shopId,
                                                               const std::string& url, const std::string& label) {
    std::lock_guard g(_lock);
    if (_closed) throw EZelSvcPrestashopException("Servizio in arresto: sincronizzazione non avviata.");
    // The old worker ends completely before the new one is built, since both use the same log file
    // and the new worker's constructor removes it.
    StopWorker(az, shopId);
    {
        std::lock_guard g(_shopsM);
        // Entered before the program starts, so that its first order finds the shop, and kept
        // after a stop for answers still on their way. It has its own lock because this thread may
        // hold _lock while waiting for a handler whose order is being answered; taking _lock in
        // OrderAnswered would then block both.
        _shops[{az->GetAzId(), shopId}] = az->GlobalizeIndex(shopId);
    }
    auto w = std::make_shared<TWorker>(az, shopId, url, label);
    w->RecreatePipe();  // a failed start leaves no worker behind
    // Listed after the start has succeeded. If the start throws, the map has no entry and the
    // worker's destructor closes what it holds.
    _workers[az->GlobalizeIndex(shopId)] = w;
    return w;
}

void TIZelSvcPrestashop::StopWorker(const IZelSvcAzControllerPtr& az, std::int32_t shopId) {
    TWorkerPtr held;
    {
        std::lock_guard g(_lock);
        auto it = _workers.find(az->GlobalizeIndex(shopId));
        if (it == _workers.end()) return;
        // Moved out so that the worker outlives its map entry. Called from the stop route, the
        // wait below then runs with _lock released and other shops can be started or stopped
        // meanwhile.
        held = std::move(it->second);
        _workers.erase(it);
    }
    StopLogged(*held);
}

IZelSvcModulePtr CreatePrestashopModule() { return std::make_shared<TIZelSvcPrestashop>(); }

}  // namespace ZelSvc::Modules::Prestashop::Impl
