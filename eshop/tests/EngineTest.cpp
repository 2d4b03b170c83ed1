// The engine's start and cycle against the fake shop: version migrations and
// the sync token.
#include <gtest/gtest.h>

#include <cstdlib>

#include "eshop/Engine.h"
#include "eshop/tests/FakeShopApi.h"
#include "platform/db/Statement.h"
#include "testing/CompanyTemplate.h"

using namespace Zel2Prestashop;
using namespace eshop_test;

namespace {

const TestCa& Ca() {
    static TestCa ca;
    return ca;
}

struct Reports : IZel2PrestashopHost {
    std::vector<std::string> lines;
    void Report(const M::IPrestashopReport& r) override { lines.push_back(M::ReportLine(r)); }
    int Completions() const {
        int n = 0;
        for (const auto& l : lines) n += l.find("PrestashopCompletion") != std::string::npos;
        return n;
    }
};

class EngineTest : public zel::testing::CompanyTest {
protected:
    FakeShopApi api;
    std::unique_ptr<FakeShop> server;
    Reports host;

    void SetUp() override {
        CompanyTest::SetUp();
        api.AddResource("configurations", "configuration", "<id/><value/><name/>");
        server = std::make_unique<FakeShop>(&Ca(), [this](const HttpRequest& r) { return api.Handle(r); });
        setenv("CURL_CA_BUNDLE", Ca().CaFile().c_str(), 1);
        zel::db::Transaction tr(Db());
        tr.Execute("INSERT INTO ECOMMERCE (ID_ECOMMERCE, SHOPURL, SHOPPANELURL, LISTINO, TIPO, CODICE, TIMERDB) "
                   "VALUES (1, :url, :key, 1, 0, 1, 0)",
                   {{"url", server->Url()}, {"key", api.key}});
        tr.Commit();
    }
    void TearDown() override {
        unsetenv("CURL_CA_BUNDLE");
        CompanyTest::TearDown();
    }
    std::unique_ptr<TZel2Prestashop> Engine() {
        return std::make_unique<TZel2Prestashop>(host, ZelXDK::Threading::CancellationToken(), "",
                                                 "", Company().Folder().string(), 1, Company().Params());
    }
    std::string Config(const std::string& name) {
        for (int id : api.Ids("configurations"))
            if (api.Field("configurations", id, "name") == name) return api.Field("configurations", id, "value");
        return "(assente)";
    }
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
    TMapEntry v = e->Map().Get(".ver");
    EXPECT_EQ(v.LocalId, 1);
    EXPECT_EQ(v.RemoteId, 4);
    EXPECT_EQ(Config("ZEL_VER"), "1.4");
    e->Sync();
    const TMapEntry t = e->Map().Get(".token");
    EXPECT_GT(t.LocalId, 0);
    EXPECT_GE(t.RemoteId, 10000);
    EXPECT_LE(t.RemoteId, 99998);
    EXPECT_EQ(Config("ZEL_TOKEN"), std::to_string(t.LocalId) + "_" + std::to_string(t.RemoteId));
    EXPECT_EQ(host.Completions(), 1);
    e->Sync();
    EXPECT_EQ(host.Completions(), 2);
    EXPECT_EQ(e->Map().Get(".token").RemoteId, t.RemoteId);
}

TEST_F(EngineTest, IdMapAt12StepsTo13AfterACycleThenTo14) {
    SetVersion(1, 2);
    auto e = Engine();
    e->Initialize();
    EXPECT_TRUE(e->RepublishTaxes());
    EXPECT_EQ(e->Map().Get(".ver").RemoteId, 2);
    EXPECT_EQ(e->Map().Get(".ver-up").RemoteId, 3);
    e->Sync();
    EXPECT_FALSE(e->Map().Get(".ver-up").Found);
    EXPECT_EQ(e->Map().Get(".ver").RemoteId, 4);
}

TEST_F(EngineTest, VersionsWithoutAStepOrNewerStopTheStart) {
    struct Case {
        int maj, min;
        std::string message;
    } cases[] = {
        {1, 7, "Questa versione di Zel2Prestashop (1.4) è obsoleta, il negozio è stato sincronizzato con la 1.7."},
        {0, 9, "Strategia di migrazione locale non definita per 0.9 => 1.4"},
    };
    for (const Case& c : cases) {
        {
            zel::db::Transaction tr(Db());
            tr.Execute("DELETE FROM PRESTA_ETITIES");
            tr.Commit();
        }
        SetVersion(c.maj, c.min);
        auto e = Engine();
        try {
            e->Initialize();
            ADD_FAILURE() << c.message;
        } catch (const EPrestaException& x) {
            EXPECT_EQ(x.Message(), c.message);
        }
    }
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
    e->Map().Store("CAT", 5, 12);
    for (int id : api.Ids("configurations"))
        if (api.Field("configurations", id, "name") == "ZEL_TOKEN") api.Delete("configurations", id);
    e->Sync();
    EXPECT_EQ(host.Completions(), 1) << "the cycle that drops the map ends early";
    EXPECT_FALSE(e->Map().GetLocal("CAT", 5).Found);
    EXPECT_FALSE(e->Map().Get(".ver").Found);
    EXPECT_NE(Config("ZEL_TOKEN"), "(assente)") << "the local token went back to the shop";
    e->Sync();
    EXPECT_EQ(host.Completions(), 2);
    EXPECT_TRUE(e->Map().Get(".token").Found);
}
