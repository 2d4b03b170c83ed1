// The stock work that grows with the items a company holds, on a company on the
// Firebird server, each beside bare SQL of the same work:
//  - the inventory's FIFO valuation of every item (the program's CalcolaValori)
//    beside one read of all loads, the walk here and the updates in blocks;
//  - the item import of a supplier's list (the rows matched against the items,
//    then ImportaArchivi, as the import window runs them) beside the same rows
//    written by blocks of plain inserts.
//
// Needs the server (ZEL_FB_SERVER...); companies are built under TMPDIR, which
// should be on the disk the figures are about.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "app/core/U_StatisticheIndici.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/stock/U_ImportaArticoli.h"
#include "app/stock/U_Inventario.h"
#include "app/stock/U_Magazzino.h"
#include "bench/azienda/AziendaServer.h"
#include "bench/Ratios.h"
#include "platform/db/Statement.h"

namespace {

using zel::Currency;
using zel::bench::AziendaServer;
using zel::bench::ServerPronto;
using Orologio = std::chrono::steady_clock;

double Secondi(Orologio::time_point t0) { return std::chrono::duration<double>(Orologio::now() - t0).count(); }

// `n` items, each with three loads (January to March, at 1.00, 1.10 and 1.20,
// 10 pieces each) and a sale of 12: 18 in stock, valued over two loads.
void Articoli(zel::db::Connection& c, int n) {
    {
        zel::db::Transaction tr(c);
        tr.Execute("INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900001, 'C', '2026-01-10')");
        tr.Execute("INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900002, 'C', '2026-02-10')");
        tr.Execute("INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900003, 'C', '2026-03-10')");
        tr.Execute("INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900004, 'S', '2026-04-10')");
        tr.Commit();
    }
    constexpr int kBlocco = 10000;
    for (int da = 0; da < n; da += kBlocco) {
        zel::db::Transaction tr(c);
        tr.Execute("EXECUTE BLOCK AS DECLARE I INTEGER = " + std::to_string(da) + "; DECLARE A INTEGER; BEGIN WHILE (I < " +
                   std::to_string(std::min(n, da + kBlocco)) +
                   ") DO BEGIN A = 1000000 + I; "
                   "INSERT INTO AAA (ID_AAA, N, DES, UDES, ID_M, ID_PADRE, ACQ, D) VALUES (:A, :A, 'Articolo ' || :I, "
                   "'ARTICOLO ' || :I, 1, -1, 1, 0); "
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS) VALUES (900001, :A, 10, 1, 1, 'C'); "
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS) VALUES (900002, :A, 10, 1.1, 1, 'C'); "
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS) VALUES (900003, :A, 10, 1.2, 1, 'C'); "
                   "INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS) VALUES (900004, :A, -12, 1, 1, 'S'); "
                   "I = I + 1; END END");
        tr.Commit();
    }
}

AziendaServer& ConArticoli(int n) {
    static std::map<int, std::unique_ptr<AziendaServer>> aziende;
    auto& a = aziende[n];
    if (!a) {
        a = std::make_unique<AziendaServer>();
        zel::db::Connection c(a->p);
        Articoli(c, n);
    }
    return *a;
}

// The program's main connection on a server company.
struct Dati {
    zelvora::TSQLConnection dati;
    zelvora::TAmbienteRecord amb;
    explicit Dati(const zel::db::ConnectionParams& p) {
        dati.SetDatabase(p.database);
        dati.SetUser_Name(p.user);
        dati.SetPassword(p.password);
        dati.Open();
        amb.Dati = &dati;
    }
};

// Before each run every item's FIFO is 0 again: both sides value 100,000 items
// whose stored value is out of date, and write every one of them.
void Azzera(const zel::db::ConnectionParams& p) {
    zel::db::Connection c(p);
    zel::db::Transaction tr(c);
    tr.Execute("Update AAA Set FIFO = 0 Where FIFO <> 0");
    tr.Commit();
}

void Program_Fifo(benchmark::State& st) {
    if (!ServerPronto(st)) return;
    AziendaServer& az = ConArticoli(static_cast<int>(st.range(0)));
    Dati d(az.p);
    for (auto _ : st) {
        Azzera(az.p);
        zelvora::TMetodiValore m;
        m.FIFO = true;
        std::vector<std::string> avvisi;
        const auto t0 = Orologio::now();
        zelvora::CalcolaValori(d.dati, m, {}, [&](const std::string& t) { avvisi.push_back(t); });
        st.SetIterationTime(Secondi(t0));
        if (!avvisi.empty()) st.SkipWithError(avvisi.front().c_str());
    }
}

// The same work in plain SQL: the items out of stock back to 0, one read of the
// loads of those in stock, the walk, and the values in blocks of 100 updates a
// statement (one round trip a block).
void Bare_Fifo(benchmark::State& st) {
    if (!ServerPronto(st)) return;
    AziendaServer& az = ConArticoli(static_cast<int>(st.range(0)));
    zel::db::Connection c(az.p);
    constexpr int kBlocco = 100;
    auto blocco = [](int n) {
        std::string in, corpo;
        for (int i = 0; i < n; ++i) {
            const std::string k = std::to_string(i);
            in += (i ? ", A" : "A") + k + " Integer = ?, V" + k + " Numeric(18, 2) = ?";
            corpo += "Update AAA Set FIFO = :V" + k + " Where ID_AAA = :A" + k + ";\n";
        }
        return "Execute Block (" + in + ") As Begin\n" + corpo + "End";
    };
    for (auto _ : st) {
        Azzera(az.p);
        const auto t0 = Orologio::now();
        zel::db::Transaction tr(c);
        tr.Execute("Update AAA Set FIFO = 0 Where FIFO <> 0 And Not (D = 0 And GIACENZA > 0)");
        std::vector<std::pair<int, Currency>> valori;
        {
            zel::db::Statement s(tr, "Select R.ID_AAA, A.GIACENZA, R.QUAN, Coalesce(R.PREZZO, 0) From CARICO_DET R "
                                     "Join CARICO C On C.ID_CARICO = R.ID_CARICO Join AAA A On A.ID_AAA = R.ID_AAA "
                                     "Where A.D = 0 And A.GIACENZA > 0 And Trim(R.CS) In ('C', 'RM', 'CM') And R.QUAN > 0 "
                                     "Order By R.ID_AAA, C.DATDOC Desc, R.ID_CARICO_DET Desc");
            Currency resto;
            while (s.Next()) {
                if (valori.empty() || s.GetInt(0) != valori.back().first) {
                    valori.emplace_back(s.GetInt(0), Currency{});
                    resto = s.GetCurrency(1);
                }
                const Currency q = std::min(resto, s.GetCurrency(2));
                valori.back().second += q * s.GetCurrency(3);
                resto -= q;
            }
        }
        std::optional<zel::db::Statement> pieno, resto;
        for (std::size_t da = 0; da < valori.size(); da += kBlocco) {
            const std::size_t n = std::min<std::size_t>(kBlocco, valori.size() - da);
            std::optional<zel::db::Statement>& u = n == kBlocco ? pieno : resto;
            if (!u) u.emplace(tr, blocco(static_cast<int>(n)));
            for (std::size_t i = 0; i < n; ++i)
                u->SetAt(2 * i, valori[da + i].first).SetAt(2 * i + 1, valori[da + i].second);
            u->Execute();
        }
        tr.Commit();
        st.SetIterationTime(Secondi(t0));
    }
}

BENCHMARK(Program_Fifo)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(Bare_Fifo)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A supplier's list of `n` rows: new items with a code, two list prices, a unit,
// one of 20 categories and 10 brands, a supplier code; one in ten with a size
// (a child under a parent of its description), one in two with a quantity to load.
std::vector<zelvora::TRigaImportArticolo> Listino(int n) {
    std::vector<zelvora::TRigaImportArticolo> r(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto& x = r[static_cast<std::size_t>(i)];
        x.Riga = i + 2;
        x.CodAlfa = "IMP" + std::to_string(i);
        x.CodFor = "F" + std::to_string(i);
        x.Articolo = "Articolo importato " + std::to_string(i % 10 == 0 ? i / 10 : i);
        x.PzzoAcq = Currency::FromInt(2 + i % 7);
        x.Lis[0] = Currency::FromInt(4 + i % 7);
        x.Lis[1] = Currency::FromInt(5 + i % 7);
        x.Um = "PZ";
        x.Cat = "Categoria " + std::to_string(i % 20);
        x.MARCA = "Marca " + std::to_string(i % 10);
        if (i % 10 == 0) x.Taglia = std::to_string(38 + i % 8);
        if (i % 2 == 0) x.QtaCarico = Currency::FromInt(5);
    }
    return r;
}

// The database's own work so far (the server's counters for the company since
// it was opened): pages read from and written to the disk, pages fetched from
// the cache, records read in table order and by an index.
struct Lavoro {
    std::int64_t lette = 0, scritte = 0, prese = 0, sequenziali = 0, indice = 0;
};

Lavoro LavoroDb(const zel::db::ConnectionParams& p) {
    zel::db::Connection c(p);
    zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement s(tr, "Select I.MON$PAGE_READS, I.MON$PAGE_WRITES, I.MON$PAGE_FETCHES, R.MON$RECORD_SEQ_READS, "
                             "R.MON$RECORD_IDX_READS From MON$DATABASE D "
                             "Join MON$IO_STATS I On I.MON$STAT_ID = D.MON$STAT_ID "
                             "Join MON$RECORD_STATS R On R.MON$STAT_ID = D.MON$STAT_ID");
    Lavoro l;
    if (s.Next()) l = {s.GetInt64(0), s.GetInt64(1), s.GetInt64(2), s.GetInt64(3), s.GetInt64(4)};
    s.CloseCursor();
    tr.Commit();
    return l;
}

// What a step cost the database, per 10,000 rows, as the step's counters.
void ContaLavoro(benchmark::State& st, const std::string& passo, const Lavoro& prima, const Lavoro& dopo, int righe) {
    const double k = 10000.0 / righe;
    st.counters[passo + "lette"] = static_cast<double>(dopo.lette - prima.lette) * k;
    st.counters[passo + "scritte"] = static_cast<double>(dopo.scritte - prima.scritte) * k;
    st.counters[passo + "prese"] = static_cast<double>(dopo.prese - prima.prese) * k;
    st.counters[passo + "seq"] = static_cast<double>(dopo.sequenziali - prima.sequenziali) * k;
    st.counters[passo + "idx"] = static_cast<double>(dopo.indice - prima.indice) * k;
}

// The rows from `da` to `a` of the list, matched and written as the import window does.
double Importa(Dati& d, int da, int a) {
    std::vector<zelvora::TRigaImportArticolo> tutte = Listino(a);
    std::vector<zelvora::TRigaImportArticolo> righe(tutte.begin() + da, tutte.end());
    zelvora::TImpostazioniImport imp;
    imp.ID_IVA = 7;
    imp.ID_M = 1;
    const auto t0 = Orologio::now();
    zelvora::Lettura(d.dati, [&](zel::db::Transaction& tr) {
        zelvora::CercaArticoli(tr, righe, zelvora::TChiaviImport::Default);
    });
    zelvora::UnitaDiLavoro(d.dati, [&](zel::db::Transaction& tr) { zelvora::ImportaArchivi(tr, righe, imp); });
    return Secondi(t0);
}

// What the import window runs after an import: the statistics of the tables it
// made stale recomputed, so that the next searches and imports plan on the rows
// they find. Not in the import's time (the bare side has no counterpart); its own
// seconds, and the indexes it recomputed as a counter.
double Statistiche(benchmark::State& st, const zel::db::ConnectionParams& p) {
    const auto t0 = Orologio::now();
    const zelvora::TEsitoStatistiche s = zelvora::AggiornaStatistiche(p, false);
    if (!s.Errore.empty()) st.SkipWithError(s.Errore.c_str());
    st.counters["statistiche_indici"] += s.Indici;
    return Secondi(t0);
}

// range(0) rows on a fresh company: the first 10,000, then the others beside them
// (a list that grows, as a firm's does), each step matched and written on its own and
// followed by the statistics, as the window runs them.
void Program_Import(benchmark::State& st) {
    if (!ServerPronto(st)) return;
    const int n = static_cast<int>(st.range(0));
    for (auto _ : st) {
        AziendaServer az;
        Dati d(az.p);
        const Lavoro l0 = LavoroDb(az.p);
        const double primi = Importa(d, 0, std::min(n, 10000));
        const Lavoro l1 = LavoroDb(az.p);
        double statistiche = Statistiche(st, az.p);
        const Lavoro l2 = LavoroDb(az.p);
        const double seguenti = n > 10000 ? Importa(d, 10000, n) : 0;
        const Lavoro l3 = LavoroDb(az.p);
        if (n > 10000) statistiche += Statistiche(st, az.p);
        st.SetIterationTime(primi + seguenti);
        st.counters["statistiche_s"] = statistiche;
        st.counters["primi_s"] = primi;
        ContaLavoro(st, "primi_", l0, l1, std::min(n, 10000));
        if (n > 10000) {
            st.counters["seguenti_s"] = seguenti;
            ContaLavoro(st, "seguenti_", l2, l3, n - 10000);
        }
    }
}

// The same rows in plain SQL: each new item's row, prices, supplier row and load,
// ten items a statement (one round trip for ten), keys from the item generator.
void Bare_Import(benchmark::State& st) {
    if (!ServerPronto(st)) return;
    const int n = static_cast<int>(st.range(0));
    constexpr std::size_t kBlocco = 10;
    auto blocco = [](std::size_t righe) {
        std::string in, corpo;
        for (std::size_t i = 0; i < righe; ++i) {
            const std::string k = std::to_string(i);
            in += std::string(i ? ", " : "") + "D" + k + " Varchar(80) = ?, C" + k + " Varchar(20) = ?, A" + k +
                  " Numeric(15, 4) = ?, L" + k + " Numeric(15, 5) = ?, M" + k + " Numeric(15, 5) = ?, F" + k +
                  " Varchar(20) = ?, Q" + k + " Numeric(15, 4) = ?";
            corpo += "ID = Next Value For G_AAA;\n"
                     "Insert Into AAA (ID_AAA, N, DES, UDES, CODA, ID_IVA, ID_UM, ID_M, ID_PADRE, ACQ, D) "
                     "Values (:ID, :ID, :D" + k + ", Upper(:D" + k + "), :C" + k + ", 7, 1, 1, -1, :A" + k + ", 0);\n"
                     "Insert Into LISTINI_AAA (ID_LISTINO, LISTINO, ID_AAA) Values (1, :L" + k + ", :ID);\n"
                     "Insert Into LISTINI_AAA (ID_LISTINO, LISTINO, ID_AAA) Values (2, :M" + k + ", :ID);\n"
                     "Insert Into AAA_FOR (ID_AAA, ID_FOR, CODF, ACQ) Values (:ID, 0, :F" + k + ", :A" + k + ");\n"
                     "If (:Q" + k + " > 0) Then Insert Into CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS) "
                     "Values (900001, :ID, :Q" + k + ", :A" + k + ", 1, 'CM');\n";
        }
        return "Execute Block (" + in + ") As Declare ID Integer; Begin\n" + corpo + "End";
    };
    for (auto _ : st) {
        st.PauseTiming();
        AziendaServer az;
        zel::db::Connection c(az.p);
        const std::vector<zelvora::TRigaImportArticolo> righe = Listino(n);
        st.ResumeTiming();
        const Lavoro l0 = LavoroDb(az.p);
        const auto t0 = Orologio::now();
        zel::db::Transaction tr(c);
        tr.Execute("Insert Into CARICO (ID_CARICO, NOTE, CS, DATDOC) Values (900001, 'Carico da file esterno', 'CM', "
                   "Current_Date)");
        std::optional<zel::db::Statement> pieno, resto;
        for (std::size_t da = 0; da < righe.size(); da += kBlocco) {
            const std::size_t k = std::min(kBlocco, righe.size() - da);
            std::optional<zel::db::Statement>& u = k == kBlocco ? pieno : resto;
            if (!u) u.emplace(tr, blocco(k));
            std::size_t p = 0;
            for (std::size_t i = da; i < da + k; ++i) {
                const auto& r = righe[i];
                u->SetAt(p++, r.Articolo).SetAt(p++, r.CodAlfa).SetAt(p++, *r.PzzoAcq).SetAt(p++, r.Lis[0]);
                u->SetAt(p++, r.Lis[1]).SetAt(p++, r.CodFor).SetAt(p++, r.QtaCarico);
            }
            u->Execute();
        }
        tr.Commit();
        st.SetIterationTime(Secondi(t0));
        ContaLavoro(st, "", l0, LavoroDb(az.p), n);
    }
}

BENCHMARK(Program_Import)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(Bare_Import)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

ZEL_BENCH_RATIO(.measured = "Program_Fifo/100000", .bare = "Bare_Fifo/100000", .most = 30);
ZEL_BENCH_RATIO(.measured = "Program_Import/10000", .bare = "Bare_Import/10000");
ZEL_BENCH_RATIO(.measured = "Program_Import/100000", .bare = "Bare_Import/100000", .most = 120);
// Linear: 100,000 rows cost at most 11 times 10,000 (ten times the rows, and a
// tenth for the indexes, one level deeper); the bare SQL's own growth beside it.
ZEL_BENCH_RATIO(.measured = "Program_Import/100000", .bare = "Program_Import/10000", .goal = 11);
ZEL_BENCH_RATIO(.measured = "Bare_Import/100000", .bare = "Bare_Import/10000");

ZEL_BENCH_MAIN()
