#pragma once
// The sync engine of one shop: the shop's settings from the company database,
// the progress of the running cycle, the pause between cycles. The program
// (App.h) creates one and drives it in a loop.
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "eshop/IdMap.h"
#include "eshop/PrestaConnection.h"
#include "eshop/PrestaEntities.h"
#include "eshop/PrestaExceptions.h"
#include "eshop/model/ZelSvc.Modules.Prestashop.Model.h"
#include "libs/foundation/threading/ZelXDK.Threading.h"
#include "platform/core/Currency.h"
#include "platform/core/SysUtils.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

namespace Zel2Prestashop {

namespace M = ZelSvc::Modules::Prestashop::Model;

class IZel2PrestashopHost {
public:
    virtual ~IZel2PrestashopHost() = default;
    virtual void Report(const M::IPrestashopReport& report) = 0;
    // Reports an order and waits for the receiver's word: true once the main
    // program has taken it; false when it did not (or the wait ended), and the
    // order is sent again.
    virtual bool DeliverOrder(const M::TIPrestashopOrder& order) = 0;
};

// "Database=...;User_Name=...;Password=...;Server=...;Port=...;RoleName=...;CharacterSet=..."
// (names without regard to case) as connection parameters. A text without any
// "=" is the database string itself.
zel::db::ConnectionParams ParseConnectionString(const std::string& text);

class TZel2Prestashop {
public:
    static std::string EngineVersion() { return "1.4"; }

    // Loads the shop's settings and reports "Preparazione alla sincronizzazione".
    TZel2Prestashop(IZel2PrestashopHost& host, ZelXDK::Threading::CancellationToken token, std::string logPath,
                    std::string azImg, std::string azRoot, int shopId, zel::db::ConnectionParams dbParams);
    ~TZel2Prestashop();

    void Reload();
    // Reads, in one read-only transaction, what the cycle publishes: languages,
    // categories, VAT rates, products to publish and products to withdraw.
    void ZelSnapshot();
    // Checks the shop's web service.
    void Initialize();
    // One cycle.
    void Sync();
    // The id map's content against the engine's version.
    void MigrateLocal();
    // The version recorded in the shop ("ZEL_VER").
    void MigrateRemote();
    // False when the shop's token no longer matches the map: the map has been dropped.
    bool CheckSyncToken();
    // New and changed orders as order reports. An order counts as sent only
    // once the main program has taken it; the watermark (the update time up to
    // which every order was sent) is kept in the id map, with the orders sent at
    // that very second, so nothing is lost or repeated across failures and
    // restarts.
    void SyncOrders();
    // The upload phases: e-commerce languages, published categories, VAT rates used by items.
    void SyncLanguages();
    void SyncCategories();
    void SyncTaxes();
    // Items of the price list as products, with pictures and stock; withdrawn items made inactive.
    void SyncProducts();
    bool NoImageUploads = false;
    TIdMap& Map() { return *_map; }
    bool RepublishTaxes() const { return _republishTaxes; }
    // An "EE" line with the failure's message and its chain of causes.
    void LogException(const std::exception_ptr& ex);
    void DbOpen();
    void DbClose() noexcept;
    // The remaining pause as "m:ss".
    std::string GetSleepTime(int after) const;
    // Sleeps the pause in steps of one second; returns early on cancellation.
    void Idle();

    const std::string& ShopUrl() const { return _shopUrl; }
    TPrestaConnection& PrestaConnection() { return _shopConn; }
    const M::TRPrestashopProgress& Progress() const { return _progress; }

    void ResetProgress();
    void ReportUpdate(const std::string& status, bool raiseWarning = false);

    // The diagnostic log's context: the phase, its group of work and the task at hand.
    void BeginGroup(const std::string& text, const std::string& detail = {}, bool write = true);
    void BeginTask(const std::string& text, const std::string& detail = {}, bool write = true);
    // An empty text names the current task.
    void LogError(const std::string& text, const std::string& detail = {});
    void LogWarning(const std::string& text, const std::string& detail = {});
    // Table reads are logged in every cycle, not only in the first.
    bool Verbose = false;

private:
    IZel2PrestashopHost& _host;
    ZelXDK::Threading::CancellationToken _token;
    std::string _logPath;
    std::string _azRoot;
    std::string _azImg;
    int _shopId;
    zel::db::ConnectionParams _dbParams;
    zel::db::Connection _db;
    std::optional<zel::db::Transaction> _tr;

    TPrestaConnection _shopConn;
    std::unique_ptr<TIdMap> _map;
    bool _republishTaxes = false;
    bool _republishCategories = false;
    bool _langsReady = false;
    // One item of a phase failed (called in its handler): logged, reported with the warning flag, the phase goes on.
    void ItemFailed(const std::exception& e);
    struct TLangRow {
        int id;
        std::string name, iso;
    };
    struct TCatRow {
        int id, padre, ordine, ling;
        std::string breve, lunga;
        bool changed;
    };
    struct TTaxRow {
        int id;
        std::string des;
        zel::Currency rate;
    };
    struct TItem {
        int id = 0, remoteId = 0, idIva = 0, idCat = 0;
        int rows = 1;  // the item's rows in the query, one per description language
        std::string codA, codN, des, html, um;
        zel::Currency price, weight;
        long long stock = 0;
        bool novita = false;
        std::vector<std::tuple<int, std::string, std::string>> langs;  // id_ling, des, estesa_html
    };
    // One snapshot query: logged before and after with its parameters and row count.
    template <typename Read>
    void OpenTable(const std::string& name, const std::string& sql,
                   const std::vector<std::pair<std::string, int>>& params, Read read);
    std::vector<TLangRow> _qLangs;
    std::vector<TCatRow> _qCats;
    std::vector<TTaxRow> _qTaxes;
    std::vector<TItem> _qProds, _qProdsDisabled;
    int _qProdsRows = 0;
    void FillProduct(TPrestaEntity& p, const TItem& item);
    void PushBatch(std::vector<TPrestaEntity*> list, M::TRPrestashopPhase& counter);
    void PushStockAndImages(const std::vector<TPrestaEntity*>& list, int base);
    std::unique_ptr<TPrestaEntity> _stockTemplate;
    bool _republishProducts = false;
    bool _firstLoop = false;
    std::string _logPhase = "Zel";
    std::string _logGroup;
    std::string _logTask;
    std::string _shopUrl;
    std::string _shopKey;
    int _listino = 0;
    bool _codAN = false;
    int _sleepTime = 15;
    M::TRPrestashopProgress _progress;
};

}  // namespace Zel2Prestashop
