// Backup of a company of about 100 MB into a zip archive: the company backup
// object (services API backup + libarchive zip) against the bare tools doing the
// same work (gbak -b -g, then zip -q). Compare Company/ZipBackup with
// Bare/GbakZip; the object should stay within 1.3 times the tools.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/Ratios.h"
#include "app/admin/backup/U_ObjBackup.h"
#include "testing/Installazione.h"
#include "platform/db/SqlScript.h"
#include "platform/os/Process.h"

namespace {

namespace fs = std::filesystem;

// One installation for the whole run, its company filled to about 100 MB of data
// (set-up not measured). Text of words, as a company's data compresses.
struct Fixture {
    zelvora::test::Installazione inst{1};
    Fixture() {
        std::ofstream(inst.Dir() / "Zelvora.ini", std::ios::app) << "[Backup]\nSevenZip=0\n";
        zel::db::Connection c(inst.Params(1));
        zel::db::RunSqlScript(c, "create table BENCH_RIGHE (ID integer not null primary key, TESTO varchar(4000));");
        static const char* const parole[] = {"fattura", "cliente", "articolo", "magazzino", "pagamento", "Milano",
                                             "Torino", "IVA", "22%", "bonifico", "scadenza", "ordine", "reso", "0,00"};
        std::mt19937 rnd(42);
        zel::db::Transaction tr(c);
        zel::db::Statement ins(tr, "insert into BENCH_RIGHE values (:ID, :T)");
        for (int i = 0; fs::file_size(inst.DbFile(1)) < 100u * 1024 * 1024 && i < 200000; ++i) {
            std::string t;
            while (t.size() < 3900)
                t += std::string(parole[rnd() % 14]) + " " + std::to_string(rnd() % 100000) + " ";
            ins.Bind({{"ID", i}, {"T", t}}).Execute();
            if (i % 2000 == 1999) {
                tr.CommitRetaining();
            }
        }
        tr.Commit();
    }
};

Fixture& Azienda() {
    static Fixture f;
    return f;
}

void Company_ZipBackup(benchmark::State& state) {
    auto& f = Azienda();
    for (auto _ : state) {
        zelvora::TZelBackup bk(f.inst.Dir().string());
        if (!bk.FaiBackup(zelvora::bkManuale, "Az1"))
            state.SkipWithError(bk.Errori().empty() ? "backup" : bk.Errori()[0].c_str());
        state.PauseTiming();
        fs::remove(bk.getNomeFileBackup());
        state.ResumeTiming();
    }
    state.counters["db_MB"] = static_cast<double>(fs::file_size(f.inst.DbFile(1))) / (1024 * 1024);
}
BENCHMARK(Company_ZipBackup)->Unit(benchmark::kMillisecond)->Iterations(3);

void Bare_GbakZip(benchmark::State& state) {
    auto& f = Azienda();
    const std::string gbk = (f.inst.Dir() / "Az1" / "Dati" / "nudo.gbk").string();
    const std::string zip = (f.inst.Dir() / "nudo.zip").string();
    for (auto _ : state) {
        auto a = zel::os::Run({"gbak", "-b", "-g", "-user", "SYSDBA", f.inst.DbFile(1), gbk});
        auto b = zel::os::Run({"zip", "-q", "-j", zip, gbk});
        if (a.exitCode != 0 || b.exitCode != 0)
            state.SkipWithError((a.stderrText + b.stderrText).c_str());
        state.PauseTiming();
        fs::remove(gbk);
        fs::remove(zip);
        state.ResumeTiming();
    }
}
BENCHMARK(Bare_GbakZip)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ZEL_BENCH_RATIO(.measured = "Company_ZipBackup", .bare = "Bare_GbakZip");

ZEL_BENCH_MAIN()
