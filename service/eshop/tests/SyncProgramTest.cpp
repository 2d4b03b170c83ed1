// The service with the real sync program (Zel2Prestashop.bin, beside the service
// as installed) for shop 1 of a company copied from the template: only the shop,
// a web service on loopback, and the main program, a client of the service's
// pipe, stand in.
//
// The program started by the service inherits the environment this process
// started with, so the service run in this process (whose notifications the tests
// see) reaches its shop over plain HTTP on loopback; the service program run on
// its own gets the test authority in its environment and reaches it over HTTPS.
#include <gtest/gtest.h>

#include <future>

#include "eshop/testing/FakeShopApi.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "service/eshop/tests/EshopService.h"
#include "testing/CompanyTemplate.h"

namespace {

namespace fs = std::filesystem;
using EshopTest::Shown;
using eshop_test::FakeShop;
using eshop_test::FakeShopApi;
using eshop_test::HttpAnswer;
using eshop_test::HttpRequest;

const eshop_test::TestCa& Ca() {
    static eshop_test::TestCa ca;
    return ca;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// A shop in Italian, holding one order: the template company publishes its
// language and nothing more.
struct Shop {
    FakeShopApi api;
    std::unique_ptr<FakeShop> server;

    explicit Shop(const eshop_test::TestCa* tls) {
        api.AddResource("configurations", "configuration", "<id/><value/><name/>");
        api.AddResource("languages", "language",
                        "<id/><name/><iso_code/><language_code/><locale/><active/><is_rtl/><date_format_lite/>"
                        "<date_format_full/>");
        api.Add("languages", "<name>Italiano</name><iso_code>it</iso_code><active>1</active>");
        api.AddResource("orders", "order", "<id/><reference/><date_upd/><id_address_delivery/><id_address_invoice/>"
                                           "<id_currency/><id_customer/><id_carrier/><current_state/><associations/>");
        api.AddResource("addresses", "address", "<id/><address1/><city/>");
        api.AddResource("currencies", "currency", "<id/><iso_code/>");
        api.AddResource("customers", "customer", "<id/><email/>");
        api.AddResource("carriers", "carrier", "<id/><name/>");
        api.AddResource("order_states", "order_state", "<id/><name/>");
        api.AddResource("products", "product", "<id/><reference/>");
        api.Add("addresses", "<address1>Via Roma 1</address1><city>Bra</city>");
        api.Add("currencies", "<iso_code>EUR</iso_code>");
        api.Add("customers", "<email>cliente@esempio.it</email>");
        api.Add("carriers", "<name>Corriere</name>");
        api.Add("order_states", "<name>Pagamento accettato</name>");
        api.Add("products", "<reference>zel17</reference>");
        api.Add("orders", "<reference>XKBKNABJK</reference><date_upd>2026-12-17 10:00:00</date_upd>"
                          "<id_address_delivery>1</id_address_delivery><id_address_invoice>1</id_address_invoice>"
                          "<id_currency>1</id_currency><id_customer>1</id_customer><id_carrier>1</id_carrier>"
                          "<current_state>1</current_state><associations><order_rows><order_row><id>1</id>"
                          "<product_id>1</product_id></order_row></order_rows></associations>");
        server = std::make_unique<FakeShop>(tls, [this](const HttpRequest& r) { return api.Handle(r); });
    }
};

// The service's workspace: company 1 (the template's copy) with shop 1 on the
// given address, the list of companies, the sync program beside the service.
struct Workspace {
    zel::testing::CompanyCopy company;

    Workspace(const std::string& url, const std::string& key) {
        {
            zel::db::Connection db;
            db.Open(company.Params());
            zel::db::Transaction tr(db);
            tr.Execute("INSERT INTO ECOMMERCE (ID_ECOMMERCE, SHOPNAME, SHOPURL, SHOPPANELURL, LISTINO, TIPO, CODICE, "
                       "TIMERDB) VALUES (1, 'Negozio', :url, :key, 1, 0, 1, 60)",
                       {{"url", url}, {"key", key}});
            tr.Commit();
            // The embedded engine lets one process at a time attach: the program's turn.
            db.Close();
        }
        fs::create_directories(Root() / "Res");
        std::ofstream(Root() / "Res" / "Data.ini") << "[Aziende]\n1=Prima\n";
        fs::create_directories(company.Folder() / "eCommerce");
        fs::create_symlink(ZEL_ESHOP_BIN, Root() / "Zel2Prestashop.bin");
    }
    fs::path Root() const { return company.DataRoot(); }
    void EnableShop(const std::string& url) {
        std::ofstream(company.Folder() / "eCommerce" / "Prestashop.ini")
            << "[Shop1]\nEnabled=1\nUrl=" << url << "\nDisplayName=Negozio\n";
    }
    fs::path SyncLog() const { return company.Folder() / "eCommerce" / "Zel2Prestashop_shop1.log"; }
};

struct ServiceWithShop : Workspace, EshopTest::InProcessService {
    ServiceWithShop(const std::string& url, const std::string& key)
        : Workspace(url, key), EshopTest::InProcessService(Prepared(*this, url)) {}
    static fs::path Prepared(Workspace& w, const std::string& url) {
        w.EnableShop(url);
        return w.Root();
    }
    // How many times the module started a sync program.
    int Starts() {
        int n = 0;
        Zel::Logging::IZelLogEntryPtr entry;
        while (builder.Memory->TryRead(entry)) log.push_back(entry->GetMessage());
        for (const auto& l : log) n += l == "Ri/avvio della sincronizzazione...";
        return n;
    }
    std::vector<std::string> log;
};

}  // namespace

TEST(EshopSyncProgramTest, ACompletedCycleOfTheProgramIsShownAsSynchronised) {
    Shop shop(nullptr);
    ServiceWithShop svc(shop.server->Url(), shop.api.key);
    // The program's first report: preparing, neutral and silent, about the shop
    // the program read from the company.
    auto first = svc.WaitFor([](const Shown& s) { return s.body.rfind("Preparazione alla sincronizzazione", 0) == 0; });
    EXPECT_EQ(first.severity, 0);
    EXPECT_TRUE(first.silent);
    EXPECT_EQ(first.title, "Negozio");
    EXPECT_EQ(first.subtitle, "Prestashop - " + shop.server->Url());
    auto done = svc.WaitFor([](const Shown& s) { return s.body.rfind("Sincronizzato.", 0) == 0; });
    EXPECT_EQ(done.severity, 2);
    EXPECT_TRUE(done.silent);
    // The program's progress: the template's one language published.
    EXPECT_NE(done.body.find("\r\nLingue: 1 / 1\r\n"), std::string::npos) << done.body;
    EXPECT_NE(done.body.find("\r\nUltima sincronizzazione: "), std::string::npos) << done.body;
    for (const auto& s : svc.All()) EXPECT_LT(s.severity, 3) << s.body;
    // The program got its shop, key and log file from what the service passed.
    ASSERT_FALSE(shop.server->Requests().empty());
    EXPECT_EQ(shop.server->Requests()[0].target, "/api/?ws_key=" + shop.api.key);
    svc.StopModules();
    const std::string log = ReadFile(svc.SyncLog());
    EXPECT_NE(log.find(shop.server->Url()), std::string::npos) << log;
    EXPECT_EQ(log.find(shop.api.key), std::string::npos) << "the key never reaches the log";
    EXPECT_EQ(svc.Starts(), 1);
}

TEST(EshopSyncProgramTest, AShopFailingBeforeAnyCompletedCycleIsCriticalAndNotRestarted) {
    // Not the shop's web service: the program's first check fails.
    FakeShop notAShop(nullptr, [](const HttpRequest&) {
        HttpAnswer a;
        a.body = "<html/>";
        return a;
    });
    ServiceWithShop svc(notAShop.Url(), "CHIAVE0123456789");
    auto s = svc.WaitFor([](const Shown& s) { return s.severity == 4; });
    EXPECT_EQ(s.title, "Negozio");
    EXPECT_FALSE(s.silent);
    EXPECT_EQ(s.body.rfind("[EPrestaException] Non è stata trovata un API di Prestashop compatibile all'URL "
                           "specificato.",
                           0),
              0u)
        << s.body;
    // A restart would have been started by the failure's handler right after
    // raising this notification; stopping waits for that handler.
    svc.StopModules();
    EXPECT_EQ(svc.Starts(), 1);
    for (const auto& n : svc.All()) EXPECT_EQ(n.body.find("Sincronizzato."), std::string::npos) << n.body;
}

// The service program itself, started in the workspace as the main program
// starts it, runs the shop the main program asks for; the order the shop holds
// reaches the main program with its linked resources merged in.
TEST(EshopSyncProgramTest, AnOrderOfTheShopReachesTheMainProgram) {
    Shop shop(&Ca());
    Workspace ws(shop.server->Url(), shop.api.key);
    ShtcTest::RuntimeDir();
    ShtcTest::TempDir common;
    zel::os::ProcessOptions o;
    o.environment = {{"ZELVORA_DIR", ws.Root().string()},
                     {"ZELVORA_COMMON_DATA", common.path.string()},
                     {"CURL_CA_BUNDLE", Ca().CaFile()}};
    o.removeEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
    o.stdinMode = zel::os::Stdio::Null;
    o.stdoutMode = zel::os::Stdio::Null;
    o.stderrMode = zel::os::Stdio::Null;
    zel::os::Process service = zel::os::Process::Start({ZEL_SVCU_EXE, "--local"}, o);
    struct Kill {
        zel::os::Process& p;
        ~Kill() {
            if (p.Valid() && !p.HasExited()) p.Kill();
        }
    } kill{service};

    EshopTest::MainProgram main(ws.Root());
    auto start = SvcTest::Request("POST", "/prestashop/sincronizza");
    for (const auto& [k, v] : std::map<std::string, std::string>{
             {"az", "1"}, {"shop-id", "1"}, {"shop-label", "Negozio"}, {"shop-url", shop.server->Url()}})
        start->GetParamsW()->AddOrSetValue(k, v);
    ASSERT_EQ(main.Send(start)->GetStatusCode(), 200);
    auto p = main.FirstOrder();
    EXPECT_EQ(p.params["az-id"], "1");
    EXPECT_EQ(p.params["shop-id"], "1");
    EXPECT_EQ(p.params["order-id"], "1");
    EXPECT_EQ(p.params["order-ref"], "XKBKNABJK");
    EXPECT_EQ(p.contentType, "text/xml");
    EXPECT_EQ(p.params["order-lastupd"], "2026-12-17 10:00:00");
    // Each linked resource sits just before its id; the row carries its product.
    struct Linked {
        std::string what, element, id;
    } linked[] = {
        {"Via Roma 1", "address_delivery", "id_address_delivery"},
        {"Via Roma 1", "address_invoice", "id_address_invoice"},
        {"EUR", "currency", "id_currency"},
        {"cliente@esempio.it", "customer", "id_customer"},
        {"Corriere", "carrier", "id_carrier"},
        {"Pagamento accettato", "order_state", "current_state"},
    };
    for (const auto& l : linked) {
        const auto end = p.body.find("</" + l.element + "><" + l.id + ">");
        ASSERT_NE(end, std::string::npos) << l.id << "\n" << p.body;
        const auto open = p.body.rfind("<" + l.element + ">", end);
        ASSERT_NE(open, std::string::npos) << l.id;
        EXPECT_LT(p.body.find(l.what, open), end) << l.id << "\n" << p.body;
    }
    const auto row = p.body.find("<order_row>");
    ASSERT_NE(row, std::string::npos) << p.body;
    const auto product = p.body.find("<reference>zel17</reference>", row);
    EXPECT_LT(product, p.body.find("</order_row>", row)) << p.body;

    EXPECT_LT(main.Send(SvcTest::Request("STOP", "/"))->GetStatusCode(), 300);
    EXPECT_EQ(service.Wait(std::chrono::seconds(30)), 0);
}

namespace {

// The id map's marks of the orders sent, and the service's cache of the
// orders the main program took.
std::vector<std::string> SentMarks(const zel::testing::CompanyCopy& company) {
    zel::db::Connection db;
    db.Open(company.Params());
    zel::db::Transaction tr(db);
    std::vector<std::string> marks;
    zel::db::Statement q(tr, "SELECT TRIM(CLASS) AS C, LOCAL_ID FROM PRESTA_ETITIES WHERE SHOP_ID = 1 AND CLASS "
                             "STARTING WITH '.o2' ORDER BY CLASS");
    while (q.Next()) marks.push_back(q.GetString("C") + "#" + std::to_string(q.GetInt("LOCAL_ID")));
    tr.Commit();
    db.Close();
    return marks;
}

}  // namespace

// The shop's order reaches the main program while the service is stopping and
// the main program does not take it (503): nothing records it as sent. After a
// restart it is sent again, taken once (200) and only then recorded, by the
// program in the id map and by the service in its order cache.
TEST(EshopSyncProgramTest, AnOrderNotTakenWhileTheServiceStopsIsSentAgainAfterARestartAndTakenOnce) {
    Shop shop(nullptr);
    Workspace ws(shop.server->Url(), shop.api.key);
    ws.EnableShop(shop.server->Url());
    const fs::path cache = ws.Root() / "ZelSvc" / "Data" / "prestashop-orders.cache";
    {
        EshopTest::InProcessService svc(ws.Root());
        EshopTest::MainProgram main(ws.Root());
        main.status = 503;
        // The main program answers once the service has begun to stop.
        std::promise<void> stopBegun;
        std::shared_future<void> begun = stopBegun.get_future().share();
        main.beforeAnswer = [begun] { begun.wait(); };
        main.FirstOrder();
        std::thread stopping([&] { svc.StopModules(); });
        EXPECT_TRUE(svc.WaitForLog("Arresto della sincronizzazione richiesto"));
        stopBegun.set_value();
        stopping.join();
        EXPECT_EQ(main.Count(), 1u);
    }
    EXPECT_TRUE(SentMarks(ws.company).empty());
    EXPECT_EQ(ReadFile(cache).find("2026-12-17"), std::string::npos) << ReadFile(cache);

    {
        EshopTest::InProcessService svc(ws.Root());
        EshopTest::MainProgram main(ws.Root());
        // Recorded only after the main program's answer.
        main.beforeAnswer = [&] { EXPECT_EQ(ReadFile(cache).find("2026-12-17"), std::string::npos); };
        auto p = main.FirstOrder();
        EXPECT_EQ(p.params["order-id"], "1");
        svc.WaitFor([](const Shown& s) { return s.body.rfind("Sincronizzato.", 0) == 0; });
        svc.StopModules();
        EXPECT_EQ(main.Count(), 1u);
    }
    EXPECT_EQ(SentMarks(ws.company), std::vector<std::string>{".o20261217100000#1"});
    EXPECT_NE(ReadFile(cache).find("[1001]\n1=2026-12-17 10:00:00"), std::string::npos) << ReadFile(cache);
}
