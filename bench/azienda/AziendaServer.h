// A company copied from the template into a folder the server's account may
// write in, attached through the Firebird server of the environment
// (ZEL_FB_SERVER...). Benchmarks that need one build it before their clock
// starts; point TMPDIR at a folder on the disk the figures are about.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"
#include "testing/FirebirdServer.h"
#include "testing/TempDir.h"

namespace zel::bench {

struct AziendaServer {
    zel::testing::TempDir cartella{true};
    zel::db::ConnectionParams p;

    // The template's company with `impianto` run on it and committed.
    explicit AziendaServer(const std::vector<std::string>& impianto = {}) {
        namespace fs = std::filesystem;
        const std::string file = cartella.File("azienda.fdb");
        fs::copy_file(zel::testing::CompanyCopy({0}).DbFile(0), file);
        fs::permissions(file, fs::perms::all, fs::perm_options::add);
        p = zel::testing::FirebirdServer().For(file);
        if (impianto.empty()) return;
        zel::db::Connection c(p);
        zel::db::Transaction tr(c);
        for (const std::string& s : impianto) tr.Execute(s);
        tr.Commit();
    }
};

// False, with the reason on the benchmark, when the server does not answer.
inline bool ServerPronto(benchmark::State& st) {
    const auto& s = zel::testing::FirebirdServer();
    if (s.reachable) return true;
    st.SkipWithError(("Firebird server: " + s.reason).c_str());
    return false;
}

}  // namespace zel::bench
