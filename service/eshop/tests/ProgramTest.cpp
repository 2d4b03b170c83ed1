// The service program runs the e-shop control module: a shop started by the
// main program's route runs its sync program, whose downloaded order reaches the
// connected main program as a push with the linked resources merged in. A fake
// sync program (fake/FakeSync.cpp) stands for Zel2Prestashop.bin here, to hand
// orders the real one never sends (rows that do not match, one already handed)
// and to count its starts; SyncProgramTest.cpp runs the real one.
#include <gtest/gtest.h>

#include <sstream>

#include "service/eshop/tests/EshopService.h"

namespace {

namespace fs = std::filesystem;
using Zel::SHTC::IZelSHTCResponsePtr;

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest> Req(const std::string& method, const std::string& resource,
                                                        std::map<std::string, std::string> params = {}) {
    auto r = SvcTest::Request(method, resource);
    for (const auto& [k, v] : params) r->GetParamsW()->AddOrSetValue(k, v);
    return r;
}

std::string ErrorOf(const IZelSHTCResponsePtr& rsp) { return SvcTest::Header(rsp, "x-shtc-error"); }

template <class F>
bool Eventually(F cond, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

// The service program in a workspace with company 1 and the fake sync program,
// the main program connected to it.
struct Service {
    SvcTest::Program prog;
    std::unique_ptr<EshopTest::MainProgram> main;

    explicit Service(const std::string& mode, const std::string& orderCache = "") {
        ShtcTest::RuntimeDir();
        if (!orderCache.empty()) WriteFile(prog.ws.path / "ZelSvc" / "Data" / "prestashop-orders.cache", orderCache);
        WriteFile(prog.ws.path / "Res" / "Data.ini", "[Aziende]\n1=Prima\n");
        fs::create_directories(prog.ws.path / "Az1" / "eCommerce");
        fs::create_symlink(ZEL_FAKE_SYNC_EXE, prog.ws.path / "Zel2Prestashop.bin");
        WriteFile(prog.ws.path / "fake-mode.txt", mode + "\n");
        prog.Start({"--local"});
        main = std::make_unique<EshopTest::MainProgram>(prog.ws.path);
    }
    IZelSHTCResponsePtr Send(const std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest>& r) { return main->Send(r); }
    std::size_t Orders() {
        std::lock_guard g(main->m);
        return main->orders.size();
    }
    int Starts() { return Lines("fake-starts.txt"); }
    int Ends() { return Lines("fake-ends.txt"); }
    std::vector<std::string> Answers() {
        std::istringstream in(ReadFile(prog.ws.path / "fake-answers.txt"));
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    int Lines(const char* name) {
        const std::string s = ReadFile(prog.ws.path / name);
        return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
    }
    void Stop() {
        EXPECT_LT(Send(SvcTest::Request("STOP", "/"))->GetStatusCode(), 300);
        EXPECT_EQ(prog.proc.Wait(std::chrono::seconds(30)), 0);
    }
};

const std::map<std::string, std::string> kShop1 = {
    {"az", "1"}, {"shop-id", "1"}, {"shop-label", "Negozio"}, {"shop-url", "https://negozio.test"}};

}  // namespace

TEST(EshopProgramTest, RoutesCheckTheirParametersInOrder) {
    Service svc("order");
    struct Case {
        std::map<std::string, std::string> params;
        std::string error;
    } cases[] = {
        {{}, "Parametro \"az\" richiesto, o valore specificato non rappresentabile in <uint>."},
        {{{"az", "-1"}, {"shop-id", "1"}}, "Parametro \"az\" richiesto, o valore specificato non rappresentabile in <uint>."},
        {{{"az", "1"}, {"shop-id", "x"}}, "Parametro \"shop-id\" richiesto, o valore specificato non rappresentabile in <int>."},
        {{{"az", "1"}, {"shop-id", "1"}}, "Parametro \"shop-label\" richiesto."},
        {{{"az", "1"}, {"shop-id", "1"}, {"shop-label", ""}}, "Parametro \"shop-url\" richiesto."},
        {{{"az", "0"}, {"shop-id", "1"}, {"shop-label", ""}, {"shop-url", ""}}, "Azienda 0 inesistente."},
        {{{"az", "2"}, {"shop-id", "1"}, {"shop-label", ""}, {"shop-url", ""}}, "Azienda 2 inesistente."},
    };
    for (const auto& c : cases) {
        auto r = svc.Send(Req("POST", "/prestashop/sincronizza", c.params));
        EXPECT_EQ(r->GetStatusCode(), 400) << c.error;
        EXPECT_EQ(ErrorOf(r), "[EZelSHTCReqException] " + c.error);
    }
    // Stopping a shop that runs nothing is no error.
    EXPECT_EQ(svc.Send(Req("POST", "/prestashop/stop", {{"az", "1"}, {"shop-id", "4"}}))->GetStatusCode(), 200);
    EXPECT_EQ(svc.Starts(), 0);
    svc.Stop();
}

TEST(EshopProgramTest, AnOrderOfTheSyncProgramIsPushedToTheMainProgramWithItsResourcesMerged) {
    Service svc("order");
    ASSERT_EQ(svc.Send(Req("POST", "/prestashop/sincronizza", kShop1))->GetStatusCode(), 200);
    auto p = svc.main->FirstOrder();
    EXPECT_EQ(p.params["az-id"], "1");
    EXPECT_EQ(p.params["shop-id"], "1");
    EXPECT_EQ(p.params["order-id"], "17");
    EXPECT_EQ(p.params["order-ref"], "XKBKNABJK");
    EXPECT_EQ(p.contentType, "text/xml");
    EXPECT_EQ(p.params["order-lastupd"], "2026-12-17 10:00:00");
    // Each linked resource sits just before its id; the row carries its product.
    const auto at = [&](const std::string& s) { return p.body.find(s); };
    ASSERT_NE(at("<address><id>4</id><city>Bra</city></address><id_address_delivery>"), std::string::npos) << p.body;
    EXPECT_NE(at("<currency><iso_code>EUR</iso_code></currency><id_currency>"), std::string::npos);
    EXPECT_NE(at("<order_state><id>2</id></order_state><current_state>"), std::string::npos);
    EXPECT_NE(at("<product_id>8</product_id><product><id>8</id><reference>zel17</reference></product></order_row>"),
              std::string::npos);
    EXPECT_EQ(svc.Starts(), 1);
    // Starting a running shop again replaces its program: the old one has ended
    // when the route answers.
    ASSERT_EQ(svc.Send(Req("POST", "/prestashop/sincronizza", kShop1))->GetStatusCode(), 200);
    EXPECT_EQ(svc.Ends(), 1);
    EXPECT_TRUE(Eventually([&] { return svc.Starts() == 2; }));
    EXPECT_EQ(svc.Send(Req("POST", "/prestashop/stop", {{"az", "1"}, {"shop-id", "1"}}))->GetStatusCode(), 200);
    svc.Stop();
}

TEST(EshopProgramTest, AnOrderWhoseRowsDoNotMatchIsRefusedAndOneAlreadyCachedIsNotPushedAgain) {
    // Shop 1 of company 1 (global id 1001) already handed order 17 at this last update.
    Service svc("orders", "[1001]\n17=2026-12-17 10:00:00\n");
    ASSERT_EQ(svc.Send(Req("POST", "/prestashop/sincronizza", kShop1))->GetStatusCode(), 200);
    auto p = svc.main->FirstOrder();
    EXPECT_EQ(p.params["order-id"], "18");
    // The program got its answers in order: the update, the refused order with the
    // handler's error (its details stay in the service's log), then the two orders
    // (the cached one ignored).
    ASSERT_TRUE(Eventually([&] { return svc.Answers().size() >= 4; }));
    const auto answers = svc.Answers();
    EXPECT_NE(answers[0].find("$setc.ok"), std::string::npos) << answers[0];
    EXPECT_NE(answers[1].find("$setc.fail"), std::string::npos) << answers[1];
    EXPECT_NE(answers[1].find("\"convention\":\"ZelSvcPrestashopException\""), std::string::npos) << answers[1];
    EXPECT_NE(answers[2].find("$setc.ok"), std::string::npos) << answers[2];
    EXPECT_NE(answers[3].find("$setc.ok"), std::string::npos) << answers[3];
    EXPECT_EQ(svc.Orders(), 1u);
    svc.Stop();
}
