#pragma once
// The SdI module's shell: the switches that enable it, its four routes, the
// receive cycle over the companies, the archive and rescan bookkeeping, the
// dispatch of received messages to the main program (files written as one
// transaction, then one push per document) and the asynchronous sends.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "service/api/ZelSvc.API.Impl.h"
#include "service/sdi/ZelSvc.Modules.SDIViaPec.Impl.h"

namespace ZelSvc::Modules::SDIViaPec::Impl {

struct TRZelSvcSDIViaPecOptions {
    // The machine-wide staff list (empty: <common data>/Zelvora/Staff.ini of the host's default).
    std::string StaffIni;
};

// At most `size` jobs at a time, the others queued in order of arrival. Jobs
// still queued when it ends are dropped.
class TZelSendPool {
public:
    explicit TZelSendPool(unsigned size);
    ~TZelSendPool();
    void Queue(std::function<void()> job);

private:
    std::mutex _m;
    std::condition_variable _cv;
    std::deque<std::function<void()>> _jobs;
    bool _stop = false;
    std::vector<std::thread> _workers;
};

class TIZelSvcSDIViaPec : public API::Impl::TIZelSvcLoopModuleBase {
public:
    TIZelSvcSDIViaPec(IZelSvcSDIPtr engine, TRZelSvcSDIViaPecOptions options = {});
    ~TIZelSvcSDIViaPec() override;
    std::string ClassName() const override { return "TIZelSvcSDIViaPec"; }

    bool IsEnabled(std::uint32_t azId) const;
    bool IsStaffBlocked(const TRZelSvcSDIParams& params) const;
    void ArcListPush(std::uint32_t azId, const std::string& key);
    bool ArcListPop(std::uint32_t azId, const std::string& key);
    // Whether the main program acknowledged the message (the cache marks it).
    bool Consegnato(std::uint32_t azId, const std::string& key);
    void RequestRescan(std::uint32_t azId, TEZelSvcSDIReceiverRescanMode mode);
    TEZelSvcSDIReceiverRescanMode TakeRescanRequest(std::uint32_t azId);
    void SmtpAsync(const TRZelSvcSDIParams& params, const TRZelSvcSDIOutgoingMessage& msg, bool isTest);

    // Reached through the receiver context.
    void ProcessaMessaggio(IZelSvcSDIReceiverContext& ctx, TRZelSvcSDIRecvMessage& msg);
    bool ScriviAllegati(IZelSvcSDIReceiverContext& ctx, const std::string& folder,
                        const std::vector<TRZelSvcSDIAttachment>& attachments);
    void NotificaNonProcessabili(IZelSvcSDIReceiverContext& ctx, std::uint32_t count);
    void NotificaNso(IZelSvcSDIReceiverContext& ctx, std::uint32_t count);
    void NotificaNonImportabili(IZelSvcSDIReceiverContext& ctx, const std::vector<std::pair<std::string, std::string>>& files);

    std::string CachePath() const { return _cachePath; }
    // Removes from `folder` and below the temporaries of writes that never reached
    // their rename (the writer's own name pattern only) last written before `prima`;
    // returns how many. Run at start over each company's invoice folders.
    static std::size_t RimuoviTemporanei(const std::filesystem::path& folder, std::filesystem::file_time_type prima,
                                         const std::shared_ptr<Zel::Logging::IZelLogger>& log);
    // The company's SdI settings file.
    static std::string SdiIniPath(const API::IZelSvcAzControllerPtr& az);

protected:
    void Startup(const std::shared_ptr<API::IZelSvcLoopModuleInitController>& controller) override;
    void RunCycle(const API::IZelSvcModuleControllerPtr& controller) override;
    void OnEnd(const API::IZelSvcModuleControllerPtr&) override;

private:
    API::IZelSvcAzControllerPtr LookupAz(const API::TRZelSvcRoutingContext& ctx, const Zel::SHTC::IZelSHTCRequestPtr& req);
    void HandleRicevi(const API::TRZelSvcRoutingContext&, const Zel::SHTC::IZelSHTCRequestPtr&,
                      Zel::SHTC::IZelSHTCOutgoingResponsePtr&);
    void HandleArchivia(const API::TRZelSvcRoutingContext&, const Zel::SHTC::IZelSHTCRequestPtr&,
                        Zel::SHTC::IZelSHTCOutgoingResponsePtr&);
    void HandleInvia(const API::TRZelSvcRoutingContext&, const Zel::SHTC::IZelSHTCRequestPtr&,
                     Zel::SHTC::IZelSHTCOutgoingResponsePtr&);
    void HandleTest(const API::TRZelSvcRoutingContext&, const Zel::SHTC::IZelSHTCRequestPtr&,
                    Zel::SHTC::IZelSHTCOutgoingResponsePtr&);
    TRZelSvcSDIParams ReadParams(const API::IZelSvcAzControllerPtr& az);

    IZelSvcSDIPtr _sdi;
    TRZelSvcSDIViaPecOptions _options;
    std::mutex _csArchivia, _csMarcaLoc, _csRescan;
    std::map<std::uint32_t, std::vector<std::string>> _archiviaPerAz;
    std::map<std::uint32_t, TEZelSvcSDIReceiverRescanMode> _rescanPerAz;
    std::map<std::uint32_t, std::uint32_t> _nonProcessatiPerAz;
    std::string _cachePath, _confPath, _staffPath;
    std::unique_ptr<TZelSendPool> _sendPool;
};

// A module made with a fresh engine, as the service registers it.
API::IZelSvcModulePtr CreateSdiModule(TRZelSvcSDIViaPecOptions options = {}, TRZelSvcSDIEngineOptions engine = {});

}  // namespace ZelSvc::Modules::SDIViaPec::Impl
