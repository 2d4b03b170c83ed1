#pragma once
// The e-shop control module: one sync program (Zel2Prestashop.bin) per enabled
// shop of every company, its report lines turned into notifications, restarts
// after a failure once a cycle has completed, new orders pushed to the main
// program, and the routes that start and stop a shop's sync.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "eshop/model/ZelSvc.Modules.Prestashop.Model.h"
#include "libs/foundation/setc/ZelXDK.SeTC.IPC.h"
#include "platform/core/DateTime.h"
#include "service/api/ZelSvc.API.Impl.h"

namespace ZelSvc::Modules::Prestashop::Impl {

class EZelSvcPrestashopException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIZelSvcPrestashop : public API::Impl::TIZelSvcRunningModuleBase {
public:
    class TWorker;
    using TWorkerPtr = std::shared_ptr<TWorker>;

    std::string ClassName() const override { return "TIZelSvcPrestashop"; }
    void Startup(const std::shared_ptr<API::IZelSvcModuleInitController>& controller) override;
    void Run(const API::IZelSvcModuleControllerPtr& controller) override;
    void BeginShutdown() override;

    TWorkerPtr StartWorker(const API::IZelSvcAzControllerPtr& az, std::int32_t shopId, const std::string& url,
                           const std::string& label);
    void StopWorker(const API::IZelSvcAzControllerPtr& az, std::int32_t shopId);

private:
    // The main program's answer to an order's push (/prestashop/archivia-ordine).
    void OrderAnswered(const API::TRZelSvcRoutingContext& ctx, const Zel::SHTC::IZelSHTCRequestPtr& req);

    std::recursive_mutex _lock;
    std::map<std::int32_t, TWorkerPtr> _workers;
    // The global id of every shop started, by company id and shop number: the
    // answers to pushes arrive while a notification holds the companies' lock.
    std::mutex _shopsM;
    std::map<std::pair<std::uint32_t, std::int32_t>, std::int64_t> _shops;
    bool _closed = false;  // Run has stopped every worker: none may start after it
    std::mutex _tcsM;
    std::condition_variable _tcsCv;
    bool _tcsDone = false;
};

// The sync program of one shop and what was last shown of it.
class TIZelSvcPrestashop::TWorker : public std::enable_shared_from_this<TWorker> {
public:
    TWorker(const API::IZelSvcAzControllerPtr& az, std::int32_t id, std::string url, std::string label);
    ~TWorker();
    // Starts the program (again); the earlier one, if any, is closed.
    void RecreatePipe();
    // Ends the program for good and returns once no report handler of any of the
    // worker's pipes runs any more: after it nothing of the worker reaches the
    // service, which may then be taken down. Never called from a report handler.
    void Stop();
    ZelXDK::SeTC::ISetcPipePtr GetPipe() const { return std::atomic_load(&_setc); }
    const std::shared_ptr<Zel::Logging::IZelLogger>& Log() const { return _log; }

    void OnUpdate(const Model::TIPrestashopUpdate& report);
    void OnCompletion();
    // Pushes the order to the main program; returns once the main program has
    // taken it (now or before: the order cache says so), raises when it has not,
    // so the sync program sends it again.
    void OnOrder(const Model::TIPrestashopOrder& order);
    void OnFailure(const Model::TIPrestashopFailure& failure);

private:
    API::TRZelSvcNotifTemplate PrepareNotification() const;
    void CloseCheck(const ZelXDK::SeTC::ISetcPipePtr& pipe);
    // Keeps a replaced pipe until its program has gone, so that Stop can wait for it.
    void Retire(const ZelXDK::SeTC::ISetcPipePtr& pipe);
    // Runs a report handler or a close check unless the worker is stopping, and
    // lets Stop wait for it.
    // False, without running it, once the worker is stopping.
    template <class F>
    bool Guarded(F&& handler);

    std::int32_t _id;
    std::int64_t _globId;
    std::string _label;
    std::string _url;
    std::string _logPath;
    std::string _cachePath;
    API::IZelSvcAzControllerPtr _az;
    std::shared_ptr<Zel::Logging::IZelLogger> _log;
    ZelXDK::SeTC::ISetcPipePtr _setc;  // atomic access only; replaced under _m
    std::mutex _m;                     // guards the fields below: report handlers run on pool threads
    std::condition_variable _idle;     // signalled when _busy drops
    int _busy = 0;                     // report handlers and close checks running
    bool _stopped = false;
    std::vector<ZelXDK::SeTC::ISetcPipePtr> _retired;
    Model::TIPrestashopUpdate _lstUpdate;
    bool _hasWarn = false;
    std::string _hasError;
    zel::TDateTime _lastCompletion{0};
};

// The order cache (prestashop-orders.cache of the service's data folder): the
// last update of every order of a shop the main program has taken. Writing
// keeps the later of the stored and the given update.
std::string OrderCachePath(const API::IZelSvcBaseController& controller);
std::string CachedOrder(const std::string& cachePath, std::int64_t globId, std::int32_t orderId);
void CacheOrder(const std::string& cachePath, std::int64_t globId, std::int32_t orderId, const std::string& lastUpdate);

API::IZelSvcModulePtr CreatePrestashopModule();

}  // namespace ZelSvc::Modules::Prestashop::Impl
