// One sync cycle publishing 10,000 products to a fake shop on loopback (HTTPS),
// against the bare work underneath: the same product documents posted in the
// same batches through the same client, with no database, id map or fields.
// Compare Engine/FirstCycle with Bare/BatchPosts, both per product.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bench/Ratios.h"
#include "eshop/Engine.h"
#include "eshop/testing/FakeShopApi.h"
#include "platform/db/Statement.h"
#include "testing/CompanyTemplate.h"

namespace {

using namespace Zel2Prestashop;
using namespace eshop_test;

// Measures what the sync engine adds to plain batch posting. Engine_FirstCycle fills a fresh
// company database with products, starts a fake shop, points the database at its URL and then
// times Sync and the engine's destruction. Bare_BatchPosts builds its request bodies beforehand
// and times only the posts. Both register the same shop resources and divide by this count, and
// main runs their repetitions interleaved.
constexpr int kProducts = 10000;

// Drops every report and answers true for every order, so no host work enters the engine's time.
struct NoReports : IZel2PrestashopHost {
    void Report(const M::IPrestashopReport&) override {}
    bool DeliverOrder(const M::TIPrestashopOrder&) override { return true; }
};

// Registers each resource by its plural path, its singular element name and its blank field list.
// Both benchmarks call it, so the shop has the same resources on either side.
void Resources(FakeShopApi& api) {
    api.AddResource("configurations", "configuration", "<id/><value/><name/>");
    api.AddResource("orders", "order", "<id/><reference/><date_upd/>");
    api.AddResource("languages", "language", "<id/><name/><iso_code/><active/>");
    api.AddResource("categories", "category", "<id/><id_parent/><active/><name><language id=\"1\"/></name>"
                                              "<link_rewrite><language id=\"1\"/></link_rewrite>");
    api.AddResource("products", "product",
                    "<id/><id_category_default/><reference/><price/><active/><state/><name><language id=\"1\"/></name>"
                    "<link_rewrite><language id=\"1\"/></link_rewrite><associations><categories/><stock_availables/></associations>");
    api.AddResource("stock_availables", "stock_available", "<id/><id_product/><quantity/>");
}

// Each side times its own work only: the fake shop, the company copy and the
// prepared bodies are made and torn down off the clock. The engine's end is
// timed, since its map's last commits are part of the cycle.
void Engine_FirstCycle(benchmark::State& state) {
    static TestCa ca;
    for (auto _ : state) {
        // The block that follows is there for its closing brace: company, shop and host are
        // destroyed at it, while the timer is still stopped.
        state.PauseTiming();
        {
            // A new copy in each iteration keeps this a first cycle, with nothing left from an
            // earlier sync.
            zel::testing::CompanyCopy company;
            {
                // The inner scope closes this connection before the shop starts and the engine is
                // created.
                zel::db::Connection c(company.Params());
                zel::db::Transaction tr(c);
                tr.Execute("UPDATE LING SET ECOM = 0");
                // Clears CAT1 on the rows the copy came with, so category 801, inserted next, is
                // the only one that has it set.
                tr.Execute("UPDATE CAT SET CAT1 = 0");
                tr.Execute("INSERT INTO CAT (ID_CAT, PADRE, CAT1, ORDINE) VALUES (801, -1, 1, 1)");
                // SHOPURL is overwritten below, once the fake shop is running and its address is
                // known.
                tr.Execute("INSERT INTO ECOMMERCE (ID_ECOMMERCE, SHOPURL, SHOPPANELURL, LISTINO, TIPO, CODICE, TIMERDB) "
                           "VALUES (1, 'x', 'CHIAVE0123456789', 1, 0, 1, 0)");
                // The loop runs inside the database as one statement instead of 20,000 separate
                // inserts. For I = 1 it adds item 100001 with code A1 in category 801, and its
                // price of 12.5 in list 1, the list named in the ECOMMERCE row.
                tr.Execute("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(kProducts) +
                           ") DO BEGIN INSERT INTO AAA (ID_AAA, CODA, DES, ID_CAT, GIACENZA, ORD_CLI, D, ESCLUDI_EC) "
                           "VALUES (100000 + :I, 'A' || :I, 'Articolo ' || :I, 801, 10, 1, 0, 0); "
                           "INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) VALUES (100000 + :I, 1, 100000 + :I, 12.5); "
                           "I = I + 1; END END");
                tr.Commit();
            }
            FakeShopApi api;
            Resources(api);
            // The handler holds a reference to api, so api is declared first and outlives the
            // shop.
            FakeShop shop(&ca, [&api](const HttpRequest& r) { return api.Handle(r); });
            {
                zel::db::Connection c(company.Params());
                zel::db::Transaction tr(c);
                tr.Execute("UPDATE ECOMMERCE SET SHOPURL = :u", {{"u", shop.Url()}});
                tr.Commit();
            }
            // The engine is handed no certificate path, so the test CA reaches it through the
            // environment, set before the engine exists. The bare side uses CaFile for this.
            setenv("CURL_CA_BUNDLE", ca.CaFile().c_str(), 1);
            NoReports host;
            // Held by pointer so that it can be destroyed at a chosen moment, inside the timed
            // part.
            auto engine = std::make_unique<TZel2Prestashop>(host, ZelXDK::Threading::CancellationToken{}, "", "",
                                                            company.Folder().string(), 1, company.Params());
            engine->NoImageUploads = true;
            engine->Initialize();
            state.ResumeTiming();
            engine->Sync();
            engine.reset();
            state.PauseTiming();
            // A cycle that published too few or too many products is reported as an error, not as
            // a time.
            if (api.Count("products") != static_cast<std::size_t>(kProducts)) state.SkipWithError("products missing");
        }
        // The timer has to run again before the loop moves on, since the library itself stops it
        // at the end.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kProducts);
}

void Bare_BatchPosts(benchmark::State& state) {
    static TestCa ca;
    for (auto _ : state) {
        state.PauseTiming();
        {
            FakeShopApi api;
            Resources(api);
            FakeShop shop(&ca, [&api](const HttpRequest& r) { return api.Handle(r); });
            TPrestaConnection conn(shop.Url(), api.key, {}, "ua");
            conn.CaFile = ca.CaFile();
            std::vector<std::string> bodies;
            // Makes 100 bodies of 100 products each. kProducts has to stay a multiple of 100, or
            // the remainder would be left out while still being counted as processed.
            for (int b = 0; b < kProducts / 100; ++b) {
                std::string body = "<prestashop xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
                for (int i = 0; i < 100; ++i) {
                    // Numbers run on across the batches: b = 3 and i = 7 give product A307. They
                    // go from 0 to 9999.
                    const std::string n = std::to_string(b * 100 + i);
                    body += "<product><id></id><id_category_default>2</id_category_default><reference>A" + n +
                            "</reference><price>12.50</price><active>1</active><state>1</state><name><language id=\"1\">Articolo " +
                            n + "</language></name><link_rewrite><language id=\"1\">zel" + n +
                            "</language></link_rewrite><associations><categories><category><id>2</id></category></categories>"
                            "<stock_availables/></associations></product>";
                }
                bodies.push_back(body + "</prestashop>");
            }
            state.ResumeTiming();
            // The batches go out one after another over a single connection object.
            for (const auto& body : bodies) conn.RequestXml("POST", "/products", body);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kProducts);
}

}  // namespace

// One run of either side moves with the machine's load by more than the gap
// being measured: seven of each, taken in turn, and their medians compared.
BENCHMARK(Engine_FirstCycle)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
// One iteration already publishes the whole catalogue, so the spread is taken from the repetitions
// instead.
BENCHMARK(Bare_BatchPosts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7);
ZEL_BENCH_RATIO(.measured = "Engine_FirstCycle", .bare = "Bare_BatchPosts", .goal = 3);

// Written out in place of the usual macro so that interleaving can be made the default.
int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    // A writable static array, because argv entries are plain char pointers and this one must stay
    // valid for the whole run.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Compares only the flag's name, so an explicit =false on the command line is kept and nothing
    // is added.
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::string_view(a).starts_with("--benchmark_enable_random_interleaving");
        }))
        args.insert(args.begin() + 1, interleave);
    int n = static_cast<int>(args.size());
    return zel::bench::Main(n, args.data());
}
