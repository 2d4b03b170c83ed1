// The engine's start and cycle against the fake shop: version migrations and
// the sync token.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "libs/suite/U_GlobaliAzienda.h"
#include "eshop/Engine.h"
#include "eshop/testing/FakeShopApi.h"
#include "platform/db/Statement.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

using namespace Zel2Prestashop;
using namespace eshop_test;

namespace {

// One authority for the whole process, made at the first call. The servers and the CA file given
// to the client must come from the same one, or the certificates would not verify.
const TestCa& Ca() {
    static TestCa ca;
    return ca;
}

// Registers orders and the resources an order points to by id, so that the engine can follow those
// ids.
void AddOrderResources(FakeShopApi& api) {
    api.AddResource("orders", "order", "<id/><reference/><date_upd/><id_address_delivery/><id_address_invoice/>"
                                       "<id_currency/><id_customer/><id_carrier/><current_state/><associations/>");
    api.AddResource("addresses", "address", "<id/><address1/>");
    api.AddResource("currencies", "currency", "<id/><iso_code/>");
    api.AddResource("customers", "customer", "<id/><email/>");
    api.AddResource("carriers", "carrier", "<id/><name/>");
    api.AddResource("order_states", "order_state", "<id/><name/>");
    // A short schema is enough here. A test that needs more calls AddResource for "products"
    // again, which replaces the blank schema and leaves the items and the id counter alone.
    api.AddResource("products", "product", "<id/><reference/>");
}

// Keeps reports as serialized lines in order of arrival, so a test can search the text, parse a
// line back or remember a position and look at what came after it.
struct Reports : IZel2PrestashopHost {
    std::vector<std::string> lines;
    // References of the orders the main program does not take.
    std::set<std::string> refused;
    void Report(const M::IPrestashopReport& r) override { lines.push_back(M::ReportLine(r)); }
    // The order is recorded before the answer is decided, so lines holds the attempts, refused
    // ones included. Returning false tells the engine that the order was not taken.
    bool DeliverOrder(const M::TIPrestashopOrder& o) override {
        Report(o);
        return refused.count(o.Reference) == 0;
    }
    int Completions() const {
        // Adds 1 for a line that names the completion report, which tells how many cycles ran to
        // their end.
        int n = 0;
        for (const auto& l : lines) n += l.find("PrestashopCompletion") != std::string::npos;
        return n;
    }
};

// Joins a company database, a fake shop and a recording host. A test fills api and the tables,
// then makes an engine, calls Initialize and runs cycles with Sync.
class EngineTest : public zel::testing::CompanyTest {
protected:
    // The server's handler uses api through this. Members are destroyed in reverse order, so
    // server must stay declared after api.
    FakeShopApi api;
    std::unique_ptr<FakeShop> server;
    Reports host;

    void SetUp() override {
        CompanyTest::SetUp();
        api.AddResource("configurations", "configuration", "<id/><value/><name/>");
        AddOrderResources(api);
        // Started before the insert below, because the shop's row stores the address that the
        // server reports.
        server = std::make_unique<FakeShop>(&Ca(), [this](const HttpRequest& r) { return api.Handle(r); });
        // Set before an engine is made, so that the client trusts the test authority. TearDown
        // unsets it to keep it out of later tests in the process.
        setenv("CURL_CA_BUNDLE", Ca().CaFile().c_str(), 1);
        zel::db::Transaction tr(Db());
        // SHOPPANELURL receives the API key, not an address. Shop 1 is also the id that Engine and
        // SetVersion use.
        tr.Execute("INSERT INTO ECOMMERCE (ID_ECOMMERCE, SHOPURL, SHOPPANELURL, LISTINO, TIPO, CODICE, TIMERDB) "
                   "VALUES (1, :url, :key, 1, 0, 1, 0)",
                   {{"url", server->Url()}, {"key", api.key}});
        tr.Commit();
    }
    void TearDown() override {
        unsetenv("CURL_CA_BUNDLE");
        CompanyTest::TearDown();
    }
    // Builds a new engine over the same database, folder, shop and host. Calling it twice in a
    // test therefore stands for a restart: the engine's memory is new, while stored rows and
    // host.lines carry on.
    std::unique_ptr<TZel2Prestashop> Engine() {
        return std::make_unique<TZel2Prestashop>(host, ZelXDK::Threading::CancellationToken(), "",
                                                 "", Company().Folder().string(), 1, Company().Params());
    }
    // Reads a setting as the shop holds it. The placeholder text tells a missing setting from one
    // stored with an empty value.
    std::string Config(const std::string& name) {
        for (int id : api.Ids("configurations"))
            if (api.Field("configurations", id, "name") == name) return api.Field("configurations", id, "value");
        return "(assente)";
    }
    // The version lives in the id map's table: 1.2 is the ".ver" row with LOCAL_ID 1 and REMOTE_ID
    // 2. It must be written before Initialize reads it, and a second call adds a row instead of
    // replacing the first.
    void SetVersion(int maj, int min) {
        zel::db::Transaction tr(Db());
        tr.Execute("INSERT INTO PRESTA_ETITIES (SHOP_ID, CLASS, LOCAL_ID, REMOTE_ID) VALUES (1, '.ver', :a, :b)",
                   {{"a", maj}, {"b", min}});
        tr.Commit();
    }
};

}  // namespace

TEST_F(EngineTest, FirstStartRecordsVersionsAndToken) {
    auto e = Engine();
    e->Initialize();
    // With no version row to start from, the engine writes its own, 1.4, both in the map and as
    // text in the shop.
    TMapEntry v = e->Map().Get(".ver");
    EXPECT_EQ(v.LocalId, 1);
    EXPECT_EQ(v.RemoteId, 4);
    EXPECT_EQ(Config("ZEL_VER"), "1.4");
    e->Sync();
    const TMapEntry t = e->Map().Get(".token");
    // The token is a pair kept in one map row, and the shop holds the same pair joined by an
    // underscore: 7 and 12345 would read "7_12345".
    EXPECT_GT(t.LocalId, 0);
    EXPECT_GE(t.RemoteId, 10000);
    EXPECT_LE(t.RemoteId, 99998);
    EXPECT_EQ(Config("ZEL_TOKEN"), std::to_string(t.LocalId) + "_" + std::to_string(t.RemoteId));
    EXPECT_EQ(host.Completions(), 1);
    e->Sync();
    EXPECT_EQ(host.Completions(), 2);
    // A later cycle keeps the token. A new one would make the shop's copy and the map disagree.
    EXPECT_EQ(e->Map().Get(".token").RemoteId, t.RemoteId);
}

TEST_F(EngineTest, IdMapAt12StepsTo13AfterACycleThenTo14) {
    SetVersion(1, 2);
    auto e = Engine();
    e->Initialize();
    // Initialize only announces the step: the version stays at 1.2, ".ver-up" holds the 3 to be
    // reached, and the taxes are marked for republishing.
    EXPECT_TRUE(e->RepublishTaxes());
    EXPECT_EQ(e->Map().Get(".ver").RemoteId, 2);
    EXPECT_EQ(e->Map().Get(".ver-up").RemoteId, 3);
    e->Sync();
    // The finished cycle turns the pending step into the version and removes its row. The step
    // from 1.3 to 1.4 follows within the same Sync, so 3 is not seen here.
    EXPECT_FALSE(e->Map().Get(".ver-up").Found);
    EXPECT_EQ(e->Map().Get(".ver").RemoteId, 4);
}

TEST_F(EngineTest, VersionsWithoutAStepOrNewerStopTheStart) {
    // The engine is at 1.4, so 1.7 is a shop synchronized by a newer program and 0.9 an old one
    // with no step defined. The messages are compared letter for letter, so a change of wording
    // must be made here too.
    struct Case {
        int maj, min;
        std::string message;
    } cases[] = {
        {1, 7, "Questa versione di Zel2Prestashop (1.4) è obsoleta, il negozio è stato sincronizzato con la 1.7."},
        {0, 9, "Strategia di migrazione locale non definita per 0.9 => 1.4"},
    };
    for (const Case& c : cases) {
        {
            // SetVersion only inserts, so the rows of the previous case must go first. Otherwise
            // the second case would stop at the duplicate row and not at its version.
            zel::db::Transaction tr(Db());
            tr.Execute("DELETE FROM PRESTA_ETITIES");
            tr.Commit();
        }
        SetVersion(c.maj, c.min);
        auto e = Engine();
        try {
            e->Initialize();
            // Reached only if Initialize did not throw. ADD_FAILURE lets the remaining cases run,
            // where FAIL would leave the test.
            ADD_FAILURE() << c.message;
        } catch (const EPrestaException& x) {
            EXPECT_EQ(x.Message(), c.message);
        }
    }
    // The 0.9 row of the last case is still there. The added version is the engine's own, so it is
    // the duplicate that has to stop the start.
    SetVersion(1, 4);  // a second ".ver" row
    auto e = Engine();
    try {
        e->Initialize();
        ADD_FAILURE();
    } catch (const EPrestaException& x) {
        EXPECT_EQ(x.Message(), "Cache locale danneggiata; vincolo di univocità violato.");
    }
}

TEST_F(EngineTest, ADeletedShopTokenDropsTheMap) {
    auto e = Engine();
    e->Initialize();
    e->Sync();
    // A witness row: nothing in the shop needs to have id 12, the row just has to vanish with the
    // map.
    e->Map().Store("CAT", 5, 12);
    // Ids returns a copy, so deleting while looping is allowed.
    for (int id : api.Ids("configurations"))
        if (api.Field("configurations", id, "name") == "ZEL_TOKEN") api.Delete("configurations", id);
    e->Sync();
    EXPECT_EQ(host.Completions(), 1) << "the cycle that drops the map ends early";
    EXPECT_FALSE(e->Map().GetLocal("CAT", 5).Found);
    // The version row shares the map's table and goes with it.
    EXPECT_FALSE(e->Map().Get(".ver").Found);
    EXPECT_NE(Config("ZEL_TOKEN"), "(assente)") << "the local token went back to the shop";
    e->Sync();
    EXPECT_EQ(host.Completions(), 2);
    // The cycle after the drop completes and builds the map up again, token included.
    EXPECT_TRUE(e->Map().Get(".token").Found);
}

namespace {

// Currency, customer, carrier and state are fixed at id 1, so a test must add one of each first.
// Both addresses are the same. The texts go into the XML unescaped and must hold no markup.
int AddOrder(FakeShopApi& api, const std::string& ref, const std::string& upd, int address, int product) {
    return api.Add("orders", "<reference>" + ref + "</reference><date_upd>" + upd +
                                 "</date_upd><id_address_delivery>" + std::to_string(address) +
                                 "</id_address_delivery><id_address_invoice>" + std::to_string(address) +
                                 "</id_address_invoice><id_currency>1</id_currency><id_customer>1</id_customer>"
                                 "<id_carrier>1</id_carrier><current_state>1</current_state><associations><order_rows>"
                                 "<order_row><id>1</id><product_id>" +
                                 std::to_string(product) + "</product_id></order_row></order_rows></associations>");
}

// from is a size of host.lines taken earlier, so the result covers the orders reported since then,
// in order. Other kinds of report fail the cast and are left out.
std::vector<std::string> OrderRefs(const Reports& host, std::size_t from) {
    std::vector<std::string> r;
    for (std::size_t i = from; i < host.lines.size(); ++i) {
        auto rep = M::ParseReportLine(host.lines[i]);
        if (auto* o = dynamic_cast<M::TIPrestashopOrder*>(rep.get())) r.push_back(o->Reference);
    }
    return r;
}

}  // namespace

TEST_F(EngineTest, OrdersAreReportedOnceAndNeverLost) {
    const int addr = api.Add("addresses", "<address1>Via Roma 1</address1>");
    // The first item of a resource gets id 1, the id AddOrder writes into its orders.
    api.Add("currencies", "<iso_code>EUR</iso_code>");
    api.Add("customers", "<email>a@b.it</email>");
    api.Add("carriers", "<name>Corriere</name>");
    api.Add("order_states", "<name>Pagato</name>");
    const int product = api.Add("products", "<reference>P1</reference>");
    AddOrder(api, "A", "2026-12-01 10:00:00", addr, product);
    AddOrder(api, "B", "2026-12-01 10:00:00", addr, 999);  // its product is gone
    AddOrder(api, "C", "2026-12-01 11:00:00", 77, product);  // its address cannot be read yet

    auto e = Engine();
    e->Initialize();
    e->Sync();
    // A missing product does not hold B back, while an unreadable address keeps C out of the
    // reports altogether.
    EXPECT_EQ(OrderRefs(host, 0), (std::vector<std::string>{"A", "B"}));
    bool asked = false;
    // Targets are compared still encoded: %5B and %5D are the brackets and %2C the comma, so this
    // is filter[date_upd]=[0000-01-01,9999-01-01].
    for (const auto& r : server->Requests())
        asked |= r.target.find("filter%5Bdate_upd%5D=%5B0000-01-01%2C9999-01-01%5D") != std::string::npos;
    EXPECT_TRUE(asked) << "the first cycle starts at 0000-01-01";
    {
        M::IPrestashopReportPtr rep;
        for (const auto& l : host.lines)
            if (l.find("\"reference\":\"A\"") != std::string::npos) rep = M::ParseReportLine(l);
        auto* a = dynamic_cast<M::TIPrestashopOrder*>(rep.get());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->LastUpdate, "2026-12-01 10:00:00");
        // The shop serves the element as address; the report must carry it under the name of its
        // role in the order.
        EXPECT_EQ(a->XmlAddrDelivery.rfind("<address_delivery>", 0), 0u) << a->XmlAddrDelivery;
        EXPECT_NE(a->XmlAddrDelivery.find("Via Roma 1"), std::string::npos);
        ASSERT_EQ(a->XmlRows.size(), 1u);
        // The order row holds just the product's id, so "P1" shows that the engine looked the
        // product up.
        EXPECT_NE(a->XmlRows[0].find("P1"), std::string::npos);
    }

    // The failed order is fetched again; the two of the same second are not repeated.
    const std::size_t mark = host.lines.size();
    api.Add("addresses", "<address1>x</address1>");  // id 2
    // Fills ids 3 to 76. Ids are handed out in sequence, so this is how the next address comes to
    // be 77, the one C waits for.
    for (int i = 3; i < 77; ++i) api.Add("addresses", "<address1>y</address1>");
    api.Add("addresses", "<address1>Via Po 7</address1>");  // id 77
    e->Sync();
    EXPECT_EQ(OrderRefs(host, mark), std::vector<std::string>{"C"});

    // Across a restart nothing is reported twice, and a changed order comes again.
    const std::size_t mark2 = host.lines.size();
    auto again = Engine();
    again->Initialize();
    // The new engine knows just what was stored, so an empty result shows that the reported orders
    // were recorded in the database and not merely in memory.
    again->Sync();
    EXPECT_TRUE(OrderRefs(host, mark2).empty());
    AddOrder(api, "D", "2026-12-01 11:00:00", addr, product);  // same second as the watermark
    // A read starting strictly after the last date would miss D, and one that includes that second
    // must still leave C out.
    again->Sync();
    EXPECT_EQ(OrderRefs(host, mark2), std::vector<std::string>{"D"});

    // An order the main program did not take is sent again, also by the next
    // run, until it is taken; then never again. A later order passes it.
    const std::size_t mark3 = host.lines.size();
    AddOrder(api, "E", "2026-12-01 12:00:00", addr, product);
    AddOrder(api, "F", "2026-12-01 13:00:00", addr, product);
    // E is refused and F, dated an hour later, is taken. The first cycle reports both; the new
    // engine then repeats E alone, so the refusal outlived the engine that met it.
    host.refused = {"E"};
    again->Sync();
    auto third = Engine();
    third->Initialize();
    third->Sync();
    EXPECT_EQ(OrderRefs(host, mark3), (std::vector<std::string>{"E", "F", "E"}));
    host.refused.clear();
    const std::size_t mark4 = host.lines.size();
    third->Sync();
    // The first of these cycles delivers E and the second must stay silent, hence a single E.
    third->Sync();
    EXPECT_EQ(OrderRefs(host, mark4), std::vector<std::string>{"E"});
}

namespace {

// A nested language element with id 1 makes a field translated; tests read it by passing 1 as the
// language to Field. That id fits the first language a test adds.
void AddCatalogueResources(FakeShopApi& api) {
    api.AddResource("languages", "language",
                    "<id/><name/><iso_code/><language_code/><locale/><active/><is_rtl/><date_format_lite/><date_format_full/>");
    api.AddResource("categories", "category",
                    "<id/><id_parent/><active/><position/><name><language id=\"1\"/></name>"
                    "<link_rewrite><language id=\"1\"/></link_rewrite><description><language id=\"1\"/></description>");
    api.AddResource("taxes", "tax", "<id/><rate/><active/><name><language id=\"1\"/></name>");
    api.AddResource("tax_rule_groups", "tax_rule_group", "<id/><name/><active/>");
    api.AddResource("tax_rules", "tax_rule",
                    "<id/><id_tax_rules_group/><id_state/><id_country/><zipcode_from/><zipcode_to/><id_tax/><behavior/>");
}

}  // namespace

TEST_F(EngineTest, LanguagesCategoriesAndVatRates) {
    AddCatalogueResources(api);
    const int it = api.Add("languages", "<name>Italiano</name><iso_code>it</iso_code><active>1</active>");
    {
        zel::db::Transaction tr(Db());
        // Takes the template's languages off the shop, so that the cycle publishes just the two
        // chosen here; the categories are treated the same way below. Italian is already in the
        // shop and German is not.
        tr.Execute("UPDATE LING SET ECOM = 0");
        tr.Execute("UPDATE OR INSERT INTO LING (ID_LING, LINGUA, ISONAME, ECOM) VALUES (0, 'Italiano', 'it', 1) MATCHING (ID_LING)");
        tr.Execute("UPDATE OR INSERT INTO LING (ID_LING, LINGUA, ISONAME, ECOM) VALUES (901, 'Deutsch', 'de', 1) MATCHING (ID_LING)");
        tr.Execute("UPDATE CAT SET CAT1 = 0");
        // 801 is a root because its PADRE is -1, and 802 is its child. The tree thus covers a
        // root, a child and an orphan.
        tr.Execute("INSERT INTO CAT (ID_CAT, PADRE, CAT1, ORDINE) VALUES (801, -1, 1, 3)");
        tr.Execute("INSERT INTO CAT (ID_CAT, PADRE, CAT1, ORDINE) VALUES (802, 801, 1, 1)");
        tr.Execute("INSERT INTO CAT (ID_CAT, PADRE, CAT1, ORDINE) VALUES (803, 799, 1, 1)");  // its parent is not published
        tr.Execute("INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE, D_LUNGA) VALUES (8011, 801, 0, 'Sedie', 'Sedie da ufficio')");
        tr.Execute("INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE, D_LUNGA) VALUES (8021, 802, 0, 'Poltrone', 'x')");
        tr.Execute("INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE, D_LUNGA) VALUES (8031, 803, 0, 'Orfana', 'y')");
        tr.Commit();
    }
    auto e = Engine();
    e->Initialize();
    e->Sync();
    // Languages: the existing one is reused, the new one gets its formats.
    const int de = e->Map().GetLocal("LING", 901).RemoteId;
    EXPECT_EQ(e->Map().GetLocal("LING", 0).RemoteId, it);
    EXPECT_EQ(api.Field("languages", de, "date_format_lite"), "m/d/Y");
    EXPECT_EQ(api.Field("languages", de, "locale"), "de-DE");
    EXPECT_EQ(api.Field("languages", it, "active"), "1");
    // Categories: a root goes under the shop's home, a child under its parent, an orphan fails alone.
    const int sedie = e->Map().GetLocal("CAT", 801).RemoteId;
    const int poltrone = e->Map().GetLocal("CAT", 802).RemoteId;
    // ASSERT stops here if the root was not published, since the checks below would otherwise ask
    // the shop about id 0.
    ASSERT_GT(sedie, 0);
    EXPECT_EQ(api.Field("categories", sedie, "id_parent"), "2");
    EXPECT_EQ(api.Field("categories", poltrone, "id_parent"), std::to_string(sedie));
    // The rewrite is "zel" and the local id.
    EXPECT_EQ(api.Field("categories", sedie, "link_rewrite", 1), "zel801");
    EXPECT_FALSE(e->Map().GetLocal("CAT", 803).Found);
    bool warned = false;
    // Sync returned normally, so the orphan's failure shows as a warning in a report and not as an
    // exception.
    for (const auto& l : host.lines) warned |= l.find("\"raiseWarning\":true") != std::string::npos;
    EXPECT_TRUE(warned);
    std::ifstream log;
    // A second cycle with nothing changed sends no category again.
    const auto before = api.Count("categories");
    e->Sync();
    EXPECT_EQ(api.Count("categories"), before);
}

TEST_F(EngineTest, VatRatesNeedTheShopsItalianTemplate) {
    AddCatalogueResources(api);
    SetVersion(1, 2);  // its step to 1.3 republishes every VAT rate
    {
        zel::db::Transaction tr(Db());
        // With no language or category published, the cycle's outcome depends on the VAT rates
        // alone.
        tr.Execute("UPDATE LING SET ECOM = 0");
        tr.Execute("UPDATE CAT SET CAT1 = 0");
        tr.Commit();
    }
    {
        zel::db::Transaction tr(Db());
        // An item at the template's "Iva 10%" (8), a rate the shop lacks.
        tr.Execute("INSERT INTO AAA (ID_AAA, DES, ID_IVA) VALUES (9001, 'Articolo', 8)");
        tr.Commit();
    }
    auto e = Engine();
    e->Initialize();
    try {
        e->Sync();
        // Unlike ADD_FAILURE this leaves the test, as the checks below make sense only after a
        // failed cycle.
        FAIL();
    } catch (const EPrestaException& x) {
        EXPECT_NE(x.Message().find("Assicurarsi che la lingua italiana sia installata su Prestashop"), std::string::npos);
    }
    EXPECT_EQ(e->Map().Get(".ver").RemoteId, 2) << "the version step waits for a cycle that published the rates";
    EXPECT_TRUE(e->Map().Get(".ver-up").Found);
    // The template is three linked records: the 22% tax, its group, and a rule that joins the two
    // by their ids. They are added with the engine still alive.
    const int tax = api.Add("taxes", "<rate>22.000</rate><active>1</active><name><language id=\"1\">IVA IT 22%</language></name>");
    const int group = api.Add("tax_rule_groups", "<name>IT Standard Rate (22%)</name><active>1</active>");
    api.Add("tax_rules", "<id_tax_rules_group>" + std::to_string(group) + "</id_tax_rules_group><id_state>0</id_state>"
                         "<id_country>10</id_country><zipcode_from>0</zipcode_from><zipcode_to>0</zipcode_to><id_tax>" +
                             std::to_string(tax) + "</id_tax><behavior>0</behavior>");
    // The same engine tries again, so a failed cycle must leave it usable.
    e->Sync();
    // One local rate has two map rows: "_IVA_t" leads to the tax and "IVA" to the rule group.
    const int t = e->Map().GetLocal("_IVA_t", 8).RemoteId;
    const int g = e->Map().GetLocal("IVA", 8).RemoteId;
    // Ids grow with each creation, so a larger one shows a new tax and not the template's.
    ASSERT_GT(t, tax);
    EXPECT_EQ(api.Field("taxes", t, "rate"), "10.00");
    EXPECT_EQ(api.Field("taxes", t, "name", 1), "Iva 10%");
    EXPECT_EQ(api.Field("tax_rule_groups", g, "name"), "Iva 10%");
    // The template's rule and the one for the 10% rate.
    EXPECT_EQ(api.Count("tax_rules"), 2u);
    EXPECT_EQ(host.Completions(), 1);
    // One completed cycle is enough for both steps, 1.2 to 1.3 and on to 1.4.
    EXPECT_EQ(e->Map().Get(".ver").RemoteId, 4);
    EXPECT_FALSE(e->Map().Get(".ver-up").Found);
}

TEST_F(EngineTest, TableReadsAreLoggedInTheFirstCycleOnlyUnlessVerbose) {
    zel::testing::TempDir dir;
    const auto logPath = dir.Path() / "negozio.log";
    // Made by hand because Engine passes no log path. It is declared after dir, so it is gone
    // before the folder is.
    TZel2Prestashop e(host, ZelXDK::Threading::CancellationToken(), logPath.string(), "", Company().Folder().string(), 1,
                      Company().Params());
    // Reads the file afresh at each call while the engine still runs, so the lines must already
    // have been written out by then.
    auto reads = [&] {
        std::ifstream in(logPath);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int n = 0;
        // Stepping p past the start of a match keeps the search from finding the same one again.
        for (std::size_t p = 0; (p = text.find("zelLettura da Zelvora: Lettura da tabella articoli disattivati completata", p)) != std::string::npos; ++p) ++n;
        return n;
    };
    e.Initialize();
    e.Sync();
    e.Sync();
    // Two cycles, one logged read: the second adds none. Verbose then brings the line back for the
    // third.
    EXPECT_EQ(reads(), 1);
    e.Verbose = true;
    e.Sync();
    EXPECT_EQ(reads(), 2);
}

TEST_F(EngineTest, ProductsStockAndPictures) {
    AddCatalogueResources(api);
    api.AddResource("products", "product",
                    "<id/><id_category_default/><id_tax_rules_group/><reference/><price/><weight/><unity/><active/><state/>"
                    "<new/><minimal_quantity/><redirect_type/><available_for_order/><show_price/><pack_stock_type/>"
                    "<position_in_category/><name><language id=\"1\"/></name><description><language id=\"1\"/></description>"
                    "<link_rewrite><language id=\"1\"/></link_rewrite><associations><categories/><images/><stock_availables/></associations>");
    api.AddResource("stock_availables", "stock_available", "<id/><id_product/><id_product_attribute/><quantity/>");
    const int it = api.Add("languages", "<name>Italiano</name><iso_code>it</iso_code><active>1</active>");
    // A product made by an earlier installation for item 17, with no map row here.
    const int shop17 = api.Add("products", "<reference>OLD</reference><active>1</active>"
                                           "<link_rewrite><language id=\"1\">zel17</language></link_rewrite>");
    {
        zel::db::Transaction tr(Db());
        tr.Execute("UPDATE LING SET ECOM = 0");
        tr.Execute("UPDATE OR INSERT INTO LING (ID_LING, LINGUA, ISONAME, ECOM) VALUES (0, 'Italiano', 'it', 1) MATCHING (ID_LING)");
        tr.Execute("UPDATE CAT SET CAT1 = 0");
        tr.Execute("INSERT INTO CAT (ID_CAT, PADRE, CAT1, ORDINE) VALUES (801, -1, 1, 1)");
        tr.Execute("INSERT INTO CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE, D_LUNGA) VALUES (8011, 801, 0, 'Sedie', 'x')");
        for (int id : {7, 8, 17}) {
            // Item 8 has 2 in stock and 5 ordered, which would give -3; the others have 10 and 1,
            // giving 9. The code goes into both CODA and CODN.
            tr.Execute("INSERT INTO AAA (ID_AAA, CODA, CODN, DES, ID_CAT, GIACENZA, ORD_CLI, D, ESCLUDI_EC) "
                       "VALUES (:id, :cod, :cod, :des, 801, :g, :o, 0, 0)",
                       {{"id", id}, {"cod", std::to_string(1000 + id)}, {"des", "Articolo " + std::to_string(id)},
                        {"g", id == 8 ? 2 : 10}, {"o", id == 8 ? 5 : 1}});
            // Price list 1 is the one named in the shop's row, and its 12.5 must reach the shop as
            // "12.50".
            tr.Execute("INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (:l, 1, :id, 12.5)",
                       {{"l", 5000 + id}, {"id", id}});
        }
        tr.Commit();
    }
    std::filesystem::create_directories(Company().Folder() / "Img");
    // The names differ only in their extension, and the .png is written first, so the choice of
    // the .jpg cannot come from the order of creation.
    for (const char* f : {"A1000007.png", "A1000007.jpg"}) std::ofstream(Company().Folder() / "Img" / f) << "immagine";
    api.dropPostsAfterStoring = 1;  // the creation batch is carried out but its answer is lost

    auto e = Engine();
    e->Initialize();
    e->Sync();
    EXPECT_EQ(e->Map().GetLocal("LING", 0).RemoteId, it);
    // Item 17 takes over the shop's zel17 product; 7 and 8 are created once.
    EXPECT_EQ(e->Map().GetLocal("AAA", 17).RemoteId, shop17);
    EXPECT_EQ(api.Field("products", shop17, "reference"), "1017");
    // The old product and two new ones. Creating 7 and 8 again after the lost answer would have
    // made five.
    EXPECT_EQ(api.Count("products"), 3u);
    const int p7 = e->Map().GetLocal("AAA", 7).RemoteId, p8 = e->Map().GetLocal("AAA", 8).RemoteId;
    ASSERT_GT(p7, 0);
    ASSERT_GT(p8, 0);
    EXPECT_EQ(api.Field("products", p7, "price"), "12.50");
    // Stock: what customers ordered is kept back, never below zero.
    std::map<int, std::string> stock;
    for (int s : api.Ids("stock_availables"))
        stock[std::stoi(api.Field("stock_availables", s, "id_product"))] = api.Field("stock_availables", s, "quantity");
    EXPECT_EQ(stock[p7], "9");
    EXPECT_EQ(stock[p8], "0");
    // Pictures: the .jpg comes before the .png.
    EXPECT_EQ(api.pictures, std::vector<std::string>{std::to_string(p7) + "/0:zelup.jpeg"});
    EXPECT_EQ(host.Completions(), 1);
    // What the map answered from memory is what the database holds once the engine is
    // gone: each batch's rows were committed (beside the next request to the shop).
    e.reset();
    zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
    // Reads the table itself, not the map. The inner query sorts the rows so that the joined text
    // has a known order.
    zel::db::Statement q(tr, "SELECT LIST(LOCAL_ID || '=' || REMOTE_ID) FROM (SELECT LOCAL_ID, REMOTE_ID FROM PRESTA_ETITIES "
                             "WHERE SHOP_ID = 1 AND CLASS = 'AAA' ORDER BY LOCAL_ID)");
    ASSERT_TRUE(q.Next());
    EXPECT_EQ(q.GetString(0), "7=" + std::to_string(p7) + ",8=" + std::to_string(p8) + ",17=" + std::to_string(shop17));
    tr.Commit();

    // An item taken off the shop is deactivated there by the next cycle; one
    // that was never published stays out of it.
    {
        zel::db::Transaction w(Db());
        w.Execute("UPDATE AAA SET ESCLUDI_EC = 1 WHERE ID_AAA = 8");
        // Item 9 has a category, stock and a price like the others, so the exclusion flag is what
        // must keep it out.
        w.Execute("INSERT INTO AAA (ID_AAA, CODA, CODN, DES, ID_CAT, GIACENZA, ORD_CLI, D, ESCLUDI_EC) "
                  "VALUES (9, '1009', '1009', 'Articolo 9', 801, 1, 0, 0, 1)");
        w.Execute("INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (5009, 1, 9, 12.5)");
        w.Commit();
    }
    e = Engine();
    e->Initialize();
    e->Sync();
    // The product stays in the shop with active at 0. It is not deleted, which is why the count
    // remains three.
    EXPECT_EQ(api.Field("products", p8, "active"), "0");
    EXPECT_EQ(api.Field("products", p7, "active"), "1");
    EXPECT_EQ(api.Count("products"), 3u);
}

// The settings window stores the key enciphered under the company pass phrase of
// Zelvora.ini; a key an older version stored in clear still reaches the shop.
TEST_F(EngineTest, TheShopKeyIsReadEncipheredOrInClear) {
    // Declared first so that the folder outlives the engines that read Zelvora.ini from it.
    zel::testing::TempDir work;
    {
        std::ofstream ini(work.Path() / "Zelvora.ini");
        ini << "[Cifratura]\nAzienda=frase-di-prova\n";
    }
    const char* before = std::getenv("ZELVORA_DIR");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards before is only
    // tested for null, to tell an unset variable from an empty one.
    const std::string saved = before ? before : "";
    setenv("ZELVORA_DIR", work.Path().c_str(), 1);
    struct Case {
        const char* name;
        std::string stored;
        bool reaches;
    };
    // The first key is enciphered under the phrase in the ini file, the last under the default
    // phrase, which must not open it.
    const std::vector<Case> cases{
        {"enciphered", zelvora::CifraChiaveNegozio(api.key, "frase-di-prova"), true},
        {"clear", api.key, true},
        {"another phrase", zelvora::CifraChiaveNegozio(api.key, zelvora::TChiaviCifratura{}.Azienda), false},
    };
    for (const Case& c : cases) {
        zel::db::Transaction tr(Db());
        tr.Execute("UPDATE ECOMMERCE SET SHOPPANELURL = :k WHERE ID_ECOMMERCE = 1", {{"k", c.stored}});
        // Committed before the engine is made, so that it finds this case's key.
        tr.Commit();
        bool reached = true;
        try {
            // A new engine for each case, destroyed at the end of the statement. A key that the
            // shop refuses shows as an exception from Initialize.
            Engine()->Initialize();
        } catch (const std::exception&) {
            reached = false;
        }
        EXPECT_EQ(reached, c.reaches) << c.name;
    }
    // Puts the environment back as it was, so that later tests in the process find their own
    // folder.
    if (before) setenv("ZELVORA_DIR", saved.c_str(), 1);
    else unsetenv("ZELVORA_DIR");
}

// Batches stored faster than a commit takes are all durable once the map is gone,
// whichever commit took them; a row the database refuses is raised by the map's next
// use, not lost on the writer's thread.
TEST_F(EngineTest, TheIdMapCommitsEveryBatchAndRaisesAFailedWrite) {
    {
        TIdMap map(Company().Params(), 1);
        // Twenty batches of fifty rows, with local ids 1 to 1000. The remote id is 4999 above the
        // local one throughout: the last row, b = 19 and i = 49, is 1000 and 5999.
        for (int b = 0; b < 20; ++b) {
            std::vector<std::pair<int, int>> rows;
            for (int i = 0; i < 50; ++i) rows.emplace_back(b * 50 + i + 1, 5000 + b * 50 + i);
            map.StoreAll("AAA", rows);
        }
        // Asked while writes may still be pending, so the map must answer for rows that the
        // database may not hold yet.
        EXPECT_EQ(map.GetLocal("AAA", 1000).RemoteId, 5999);
    }
    {
        zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
        // Read after the map's destructor has run, which must have waited for the writes. The
        // count shows that no row was lost, and an equal least and greatest difference that none
        // was mixed up.
        zel::db::Statement q(tr, "SELECT COUNT(*), MIN(REMOTE_ID - LOCAL_ID), MAX(REMOTE_ID - LOCAL_ID) FROM PRESTA_ETITIES "
                                 "WHERE SHOP_ID = 1 AND CLASS = 'AAA'");
        ASSERT_TRUE(q.Next());
        EXPECT_EQ(q.GetInt(0), 1000);
        EXPECT_EQ(q.GetInt(1), 4999);
        EXPECT_EQ(q.GetInt(2), 4999);
    }
    TIdMap map(Company().Params(), 1);
    map.StoreAll(std::string(40, 'X'), {{1, 2}});  // longer than the class column
    // The lookup has nothing to do with the refused row: the error waits in the map and comes out
    // at its next use.
    EXPECT_ANY_THROW(map.Get(".ver"));
    // The map goes on after the failure was raised.
    map.StoreAll("CAT", {{3, 4}});
    // The failure is raised once; after that, storing and reading work again.
    EXPECT_EQ(map.Get("CAT").RemoteId, 4);
}
