// Many workstations on one Firebird server, and the volumes that must not slow a
// save, the sales document list or an account card. The program's own code runs
// in separate workstation processes (zel_documents_postazione: the document save
// TDocumento::Salvataggio, the list's search), beside the bare SQL of the same
// work run the same way ("nudo": statements prepared once, one commit per
// invoice, the number taken last).
//
// Needs the local server (scripts/lib/firebird-server start; ZEL_FB_SERVER...).
// The companies are built under TMPDIR: point it at a roomy folder (/dev/shm).
//
// Figures (counters): fatture_s (invoices per second for the company), p50_ms,
// p99_ms, max_ms (one save), falliti, doppi, mancanti (failed saves, numbers
// given twice, numbers skipped), equita (slowest workstation's time over the
// fastest's), liste_s (lists opened per second by the readers), ms (one save or
// one list, mean), ciclo_ms (an invoice made and saved, mean: the editing and the
// save; the bare work has no editing); per invoice, the company's tr, scritte, prese, seq,
// idx (class Lavoro below). Goals: 20 workstations on one series at least 100 invoices/s
// with p99 under 1 s and no failure, duplicate or gap; with 10 more reading the
// list, at least 80 % of that; a save at 100,000 documents as at 1,000.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/U_StatisticheIndici.h"
#include "app/documents/testing/chiavi/Postazione.h"
#include "app/vat/U_ControlloSchedaContabile.h"
#include "bench/azienda/AziendaServer.h"
#include "bench/Ratios.h"
#include "platform/db/Statement.h"
#include "platform/os/Process.h"

namespace {

using Orologio = std::chrono::steady_clock;

namespace k = zelvora::postazione;

// The template's invoice, which posts to the journal with a due date; the firm has set
// its series at 15 with the suffix "/A", and has a customer on the 30-day term for each
// workstation.
const std::string kImpianto[] = {
    "UPDATE NUMERAZIONE SET NUM = 15, CAR = '/A' WHERE ID_NUM = " + std::to_string(k::SerieFatture),
    "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 40) DO BEGIN "
    "INSERT INTO CCC (ID_CLI, RAG, CCON, ID_PAG) VALUES (100 + :I, 'Cliente ' || :I, '30000001' || LPAD(:I, 2, '0'), " +
        std::to_string(k::Pagamento30gg) + "); I = I + 1; END END",
};

// `n` invoices of the series as the save writes them (head, row, VAT row, entry with
// three lines, VAT line and due date, number register), dated from January to the
// day before the saves' date, numbered from 15. Server-side, in blocks.
void Documenti(zel::db::Connection& c, int n) {
    constexpr int kBlocco = 10000;
    for (int da = 0; da < n; da += kBlocco) {
        const int a = std::min(n, da + kBlocco);
        zel::db::Transaction tr(c);
        // The keys are bound as the block's parameters: one statement, prepared once per block.
        zel::db::Statement st(
            tr,
            "EXECUTE BLOCK (DA INTEGER = ?, A INTEGER = ?, N INTEGER = ?, NOME INTEGER = ?, TIPO INTEGER = ?, "
            "PAG INTEGER = ?, IVA INTEGER = ?, CAUS INTEGER = ?, REG INTEGER = ?, SERIE INTEGER = ?, "
            "RICAVI VARCHAR(10) = ?, CIVA VARCHAR(10) = ?) AS "
            "DECLARE I INTEGER; DECLARE D INTEGER; DECLARE P INTEGER; DECLARE G DATE; DECLARE K INTEGER; BEGIN I = :DA; "
            "WHILE (I < :A) DO BEGIN "
            "G = DATEADD(DAY, CAST(I * 67.0 / :N AS INTEGER), DATE '2026-01-01'); "
            "K = 100 + MOD(I, 40); "
            "INSERT INTO DOCMAST (ID_NOMEDOC, ID_TIPODOC, ID_CLI, ID_PAG, NUMDOC, ALFADOC, DATDOC, TOTIMPONIBILE, TOTIVA, "
            "TOTALEFATTURA, TOTALEDAPAGARE, PROVA) VALUES (:NOME, :TIPO, :K, :PAG, 15 + :I, '/A', :G, 10, 2.2, 12.2, 12.2, 0) "
            "RETURNING ID_DOC INTO :D; "
            "INSERT INTO DOCDET (ID_DOC, ID_AAA, MEMO, QUANTITA, PREZZO, IMPONIBILE, IMPORTO, ID_IVA) VALUES (:D, -1, "
            "'Riga', 1, 10, 10, 12.2, :IVA); "
            "INSERT INTO CAST_IVA (ID_DOC, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (:D, :IVA, 10, 2.2, 12.2); "
            "INSERT INTO PN (NREG, ID_DOC, ID_CAUS, RIVA, NDOCALFA, DATREG, TSOGG, NSOGG, ID_PAG, DATDOC, CAUSALE, TOTOP) "
            "VALUES (NEXT VALUE FOR G_NREG, :D, :CAUS, :REG, (15 + :I) || '/A', :G, 0, :K, :PAG, :G, 'Fattura di vendita', "
            "12.2) RETURNING ID_PN INTO :P; "
            "INSERT INTO PNCONT (ID_PN, CCO, DARAV, CIFRA) VALUES (:P, '30000001' || LPAD(:K - 100, 2, '0'), 'D', 12.2); "
            "INSERT INTO PNCONT (ID_PN, CCO, DARAV, CIFRA) VALUES (:P, :RICAVI, 'A', 10); "
            "INSERT INTO PNCONT (ID_PN, CCO, DARAV, CIFRA) VALUES (:P, :CIVA, 'A', 2.2); "
            "INSERT INTO REIV (ID_PN, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) VALUES (:P, :IVA, 10, 2.2, 12.2); "
            "INSERT INTO SCADFA (ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, NDOC, DATDOC, ID_PAG) VALUES (:P, 0, "
            "DATEADD(DAY, 30, :G), 0, 0, 12.2, :K, (15 + :I) || '/A', :G, :PAG); "
            "INSERT INTO DOCMAST_NUMERI (ID_NUM, ANNO, NUMDOC, ID_DOC) VALUES (:SERIE, 2026, 15 + :I, :D); "
            "I = I + 1; END END");
        std::size_t i = 0;
        for (int v : {da, a, n, k::NomeFattura, k::TipoFattura, k::Pagamento30gg, k::Iva22, zelvora::CausaleFatturaVendita,
                      k::RegistroVendite, k::SerieFatture})
            st.SetAt(i++, v);
        st.SetAt(i++, std::string(k::ContoRicavi));
        st.SetAt(i, std::string(k::ContoIva));
        st.Execute();
        tr.Commit();
    }
    zel::db::Transaction tr(c);
    tr.Execute("UPDATE NUMERAZIONE SET NUM = :N WHERE ID_NUM = :S", {{"N", 15 + n}, {"S", k::SerieFatture}});
    tr.Commit();
}

// A company on the server with the series and customers above, and `n` invoices.
struct Azienda : zel::bench::AziendaServer {
    int documenti = 0;

    explicit Azienda(int n) : AziendaServer({std::begin(kImpianto), std::end(kImpianto)}), documenti(n) {
        if (n == 0) return;
        {
            zel::db::Connection c(p);
            Documenti(c, n);
        }
        // As the first workstation to connect finds it: the stale statistics measured.
        const zelvora::TEsitoStatistiche s = zelvora::AggiornaStatistiche(p, false);
        if (!s.Errore.empty()) throw std::runtime_error(s.Errore);
    }
};

using zel::bench::ServerPronto;

std::vector<std::string> Righe(const std::string& testo) {
    std::vector<std::string> r;
    std::istringstream in(testo);
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
}

std::string LeggiTutto(int fd) {
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

double Percentile(std::vector<long long> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
    return static_cast<double>(v[i]) / 1000.0;
}

struct Esito {
    double secondi = 0;
    std::vector<long long> us;     // each save
    std::vector<long long> ciclo;  // each invoice made and saved
    std::vector<int> numeri;
    std::vector<double> perPostazione;  // seconds each saver took
    int falliti = 0;
    std::string primoErrore;
    long long liste = 0;
};

// The company's user attachments, this one's aside: the workstations count as
// started once attached, so that their start and their first attachment to a
// fresh database stay out of the timed work.
class Collegamenti {
public:
    explicit Collegamenti(const Azienda& az) : c_(az.p), prima_(Conta()) {}
    void Attendi(int quanti) {
        const auto fine = Orologio::now() + std::chrono::seconds(60);
        while (Conta() < prima_ + quanti && Orologio::now() < fine)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

private:
    int Conta() {
        zel::db::Transaction tr(c_, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "Select Count(*) From MON$ATTACHMENTS Where MON$SYSTEM_FLAG = 0 And "
                                 "MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
        s.Next();
        return s.GetInt(0);
    }
    zel::db::Connection c_;
    int prima_;
};

// `salvatori` workstations saving `ognuno` invoices each (`modo`: salva or nudo),
// each for its own customer, while `lettori` workstations open the list again and
// again (`modoLista`). All start together, once all are attached.
Esito Postazioni(const Azienda& az, const std::string& modo, int salvatori, int ognuno, int lettori,
                 const std::string& modoLista, int pausaLista = 0) {
    zel::os::ProcessOptions o;
    o.stdinMode = o.stdoutMode = zel::os::Stdio::Pipe;
    std::vector<zel::os::Process> s, l;
    auto collegati = std::make_unique<Collegamenti>(az);
    for (int i = 0; i < salvatori; ++i)
        s.push_back(zel::os::Process::Start({ZEL_POSTAZIONE, modo, az.p.database, az.p.user, az.p.password,
                                             std::to_string(k::NomeFattura),
                                             std::to_string(100 + i), std::to_string(ognuno)},
                                            o));
    for (int i = 0; i < lettori; ++i)
        l.push_back(zel::os::Process::Start(
            {ZEL_POSTAZIONE, modoLista, az.p.database, az.p.user, az.p.password, "100000000", std::to_string(pausaLista)},
            o));
    collegati->Attendi(salvatori + lettori);
    collegati.reset();
    std::atomic<long long> liste{0};
    std::vector<std::thread> scolo;
    for (auto& w : l)
        scolo.emplace_back([&liste, fd = w.StdoutFd()] {
            char buf[65536];
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
                liste += std::count(buf, buf + n, '\n');
        });
    // The readers first, so that the savers meet them from their first invoice.
    for (auto& w : l) {
        (void)!::write(w.StdinFd(), "\n", 1);
        w.CloseStdin();
    }
    if (lettori > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long long listePrima = liste;
    const auto t0 = Orologio::now();
    for (auto& w : s) {
        (void)!::write(w.StdinFd(), "\n", 1);
        w.CloseStdin();
    }
    Esito e;
    std::vector<std::string> uscite(s.size());
    std::vector<std::thread> lettura;
    for (std::size_t i = 0; i < s.size(); ++i)
        lettura.emplace_back([&, i] {
            uscite[i] = LeggiTutto(s[i].StdoutFd());
            s[i].Wait();
        });
    for (std::thread& t : lettura) t.join();
    e.secondi = std::chrono::duration<double>(Orologio::now() - t0).count();
    e.liste = liste - listePrima;
    for (auto& w : l) w.Kill();
    for (auto& t : scolo) t.join();
    for (const std::string& u : uscite) {
        long long somma = 0;
        for (const std::string& r : Righe(u)) {
            std::istringstream in(r);
            std::string tipo;
            in >> tipo;
            if (tipo == "OK") {
                int n = 0;
                long long tutto = 0, salva = 0;
                in >> n >> tutto;
                if (!(in >> salva)) salva = tutto;  // the bare work is all save
                e.numeri.push_back(n);
                e.us.push_back(salva);
                e.ciclo.push_back(tutto);
                somma += tutto;
            } else {
                ++e.falliti;
                if (e.primoErrore.empty()) e.primoErrore = r;
            }
        }
        e.perPostazione.push_back(static_cast<double>(somma) / 1e6);
    }
    e.falliti = salvatori * ognuno - static_cast<int>(e.numeri.size());  // an error line, or a save never reported
    return e;
}

void Riporta(benchmark::State& st, const Esito& e, int partenza) {
    st.SetIterationTime(e.secondi);
    std::vector<int> n = e.numeri;
    std::sort(n.begin(), n.end());
    int doppi = 0;
    for (std::size_t i = 1; i < n.size(); ++i) doppi += n[i] == n[i - 1];
    const int unici = static_cast<int>(n.size()) - doppi;
    const int mancanti = n.empty() ? 0 : (n.back() - partenza + 1) - unici;
    st.counters["fatture_s"] = static_cast<double>(e.numeri.size()) / e.secondi;
    st.counters["p50_ms"] = Percentile(e.us, 0.50);
    st.counters["p99_ms"] = Percentile(e.us, 0.99);
    st.counters["max_ms"] = Percentile(e.us, 1.0);
    st.counters["falliti"] = e.falliti;
    st.counters["doppi"] = doppi;
    st.counters["mancanti"] = mancanti;
    if (e.perPostazione.size() > 1) {
        const auto [lo, hi] = std::minmax_element(e.perPostazione.begin(), e.perPostazione.end());
        st.counters["equita"] = *lo > 0 ? *hi / *lo : 0;
    }
    if (e.liste > 0) st.counters["liste_s"] = static_cast<double>(e.liste) / e.secondi;
    auto media = [](const std::vector<long long>& v) {
        return static_cast<double>(std::accumulate(v.begin(), v.end(), 0LL)) / 1000.0 / static_cast<double>(v.size());
    };
    if (!e.us.empty()) {
        st.counters["ms"] = media(e.us);
        st.counters["ciclo_ms"] = media(e.ciclo);
    }
    if (!e.primoErrore.empty()) st.SetLabel(e.primoErrore.substr(0, 160));
}

// The database's work for the company per invoice, from the server's counters
// (MON$DATABASE, MON$IO_STATS, MON$RECORD_STATS; the company is opened by its own
// connection before the run and held through it, so the counters run on):
// transactions started (tr), pages written to the disk (scritte) and fetched from
// the cache (prese), records read in table order (seq) and by an index (idx).
class Lavoro {
public:
    explicit Lavoro(const Azienda& az) : c_(az.p), prima_(Leggi()) {}
    void Riporta(benchmark::State& st, int fatture) {
        const std::vector<std::int64_t> dopo = Leggi();
        const char* nomi[] = {"tr", "scritte", "prese", "seq", "idx"};
        for (std::size_t i = 0; i < dopo.size(); ++i)
            st.counters[nomi[i]] = static_cast<double>(dopo[i] - prima_[i]) / fatture;
    }

private:
    std::vector<std::int64_t> Leggi() {
        zel::db::Transaction tr(c_, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, "Select D.MON$NEXT_TRANSACTION, I.MON$PAGE_WRITES, I.MON$PAGE_FETCHES, "
                                 "R.MON$RECORD_SEQ_READS, R.MON$RECORD_IDX_READS From MON$DATABASE D "
                                 "Join MON$IO_STATS I On I.MON$STAT_ID = D.MON$STAT_ID "
                                 "Join MON$RECORD_STATS R On R.MON$STAT_ID = D.MON$STAT_ID");
        std::vector<std::int64_t> v(5);
        if (s.Next())
            for (int i = 0; i < 5; ++i) v[static_cast<std::size_t>(i)] = s.GetInt64(i);
        s.CloseCursor();
        tr.Commit();
        return v;
    }
    zel::db::Connection c_;
    std::vector<std::int64_t> prima_;
};

// Args: savers, readers, the readers' pause between two lists (ms; 0: one after the
// other, as fast as the server answers). Each run on a fresh company.
void Workstations(benchmark::State& st, const std::string& modo, const std::string& modoLista) {
    if (!ServerPronto(st)) return;
    const int salvatori = static_cast<int>(st.range(0)), lettori = static_cast<int>(st.range(1));
    const int pausa = static_cast<int>(st.range(2));
    const int ognuno = salvatori == 1 ? 100 : 25;
    for (auto _ : st) {
        st.PauseTiming();
        Azienda az(0);
        Lavoro lavoro(az);
        st.ResumeTiming();
        const Esito e = Postazioni(az, modo, salvatori, ognuno, lettori, modoLista, pausa);
        Riporta(st, e, 15);
        st.PauseTiming();
        lavoro.Riporta(st, salvatori * ognuno);
        st.ResumeTiming();
    }
}
void Program_Workstations(benchmark::State& st) { Workstations(st, "salva", "lista"); }
void Bare_Workstations(benchmark::State& st) { Workstations(st, "nudo", "nudo-lista"); }
BENCHMARK(Program_Workstations)->Args({1, 0, 0})->Args({20, 0, 0})->Args({20, 10, 0})->Args({20, 10, 1000})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Bare_Workstations)->Args({1, 0, 0})->Args({20, 0, 0})->Args({20, 10, 0})->Args({20, 10, 1000})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Companies that already hold a number of invoices, built once per run.
Azienda& ConDocumenti(int n) {
    static std::map<int, std::unique_ptr<Azienda>> aziende;
    auto& a = aziende[n];
    if (!a) a = std::make_unique<Azienda>(n);
    return *a;
}

// One workstation saving 100 invoices on a company of range(0) documents.
void Save(benchmark::State& st, const std::string& modo) {
    if (!ServerPronto(st)) return;
    Azienda& az = ConDocumenti(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        zel::db::Connection c(az.p);
        int partenza = 0;
        {
            zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
            zel::db::Statement s(tr, "Select NUM From NUMERAZIONE Where ID_NUM = :S");
            s.Set("S", k::SerieFatture);
            s.Next();
            partenza = s.GetInt(0);
        }
        Riporta(st, Postazioni(az, modo, 1, 100, 0, ""), partenza);
    }
}
void Program_Save(benchmark::State& st) { Save(st, "salva"); }
void Bare_Save(benchmark::State& st) { Save(st, "nudo"); }
BENCHMARK(Program_Save)->Arg(1000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Bare_Save)->Arg(1000)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The sales document list opened 20 times on a company of range(0) documents.
void List(benchmark::State& st, const std::string& modo) {
    if (!ServerPronto(st)) return;
    Azienda& az = ConDocumenti(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        const auto r = zel::os::Run({ZEL_POSTAZIONE, modo, az.p.database, az.p.user, az.p.password, "20"}, {{}, "\n"});
        long long somma = 0, righe = 0;
        int volte = 0;
        for (const std::string& l : Righe(r.stdoutText)) {
            std::istringstream in(l);
            std::string tipo;
            long long n = 0, us = 0;
            in >> tipo >> n >> us;
            righe = n;
            somma += us;
            ++volte;
        }
        if (volte == 0) {
            st.SkipWithError(r.stderrText.c_str());
            return;
        }
        st.SetIterationTime(static_cast<double>(somma) / 1e6 / volte);
        st.counters["righe"] = static_cast<double>(righe);
    }
}
void Program_List(benchmark::State& st) { List(st, "lista"); }
void Program_ListEverything(benchmark::State& st) { List(st, "lista-tutti"); }
void Bare_List(benchmark::State& st) { List(st, "nudo-lista"); }
BENCHMARK(Program_List)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Program_ListEverything)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Bare_List)->Arg(100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The account card of a year (one customer's, and the sales account that every one
// of the year's entries touches) on a journal of range(1) documents (333,333: one
// million lines): the card window's opening (its totals, the virtual opening and the
// first page of 100 lines), and the card read whole (as sorting or the export
// read it), beside the bare select of every line with the running balance summed here.
void Card(benchmark::State& st, int modo) {
    if (!ServerPronto(st)) return;
    Azienda& az = ConDocumenti(static_cast<int>(st.range(1)));
    const std::string conto = st.range(0) == 0 ? "3000000107" : "580100";
    const zel::TDateTime dal = zel::EncodeDate(2026, 1, 1), al = zel::EncodeDate(2026, 12, 31);
    zel::db::Connection c(az.p);
    for (auto _ : st) {
        zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
        long long righe = 0;
        if (modo != 0) {
            zel::db::Dataset cds;
            zelvora::TSchedaContabile s = zelvora::ApriSchedaContabile(tr, cds, conto, dal, al, dal, {});
            if (modo == 2) zelvora::LeggiSchedaContabile(tr, cds, s, true);
            righe = cds.RecordCount();
            st.counters["totale"] = static_cast<double>(s.Righe);
        } else {
            zel::db::Statement s(tr, "Select L.DARAV, L.CIFRA, P.NREG, P.NPROT, P.CAUSALE, C.DESCON, P.DATREG, "
                                     "P.NDOCALFA, P.DATDOC, P.ID_PN, L.ID_SCADFA, L.ID_PN_O, L.ID_PNCONT, L.DAL, L.AL "
                                     "From PNCONT L Join PN P On P.ID_PN = L.ID_PN Left Join CAUS C On C.ID_CAUS = "
                                     "P.ID_CAUS Where L.CCO = :C And P.DATREG Between '2026-01-01' And '2026-12-31' "
                                     "Order By P.DATREG, P.NREG");
            s.Set("C", conto);
            zel::Currency saldo;
            while (s.Next()) {
                saldo += s.GetString(0) == "D" ? s.GetCurrency(1) : -s.GetCurrency(1);
                ++righe;
            }
            benchmark::DoNotOptimize(saldo);
        }
        st.counters["righe"] = static_cast<double>(righe);
    }
}
void Program_AccountCard(benchmark::State& st) { Card(st, 1); }
void Program_AccountCardWhole(benchmark::State& st) { Card(st, 2); }
void Bare_AccountCard(benchmark::State& st) { Card(st, 0); }
BENCHMARK(Program_AccountCard)->Args({0, 10000})->Args({1, 10000})->Args({0, 333333})->Args({1, 333333})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Program_AccountCardWhole)->Args({1, 333333})->Unit(benchmark::kMillisecond);
BENCHMARK(Bare_AccountCard)->Args({0, 10000})->Args({1, 10000})->Args({0, 333333})->Args({1, 333333})
    ->Unit(benchmark::kMillisecond);

}  // namespace

ZEL_BENCH_RATIO(.measured = "Program_Workstations/20/10/0", .bare = "Bare_Workstations/20/10/0", .counter = "fatture_s",
                .higherIsBetter = true);
ZEL_BENCH_RATIO(.measured = "Program_Workstations/20/10/1000", .bare = "Bare_Workstations/20/10/1000",
                .counter = "fatture_s", .higherIsBetter = true);
// One workstation's save against the bare one; 20 on one series: the rate, the
// slowest saves and how far apart the busiest and the least busy workstation are.
ZEL_BENCH_RATIO(.measured = "Program_Workstations/1/0/0", .bare = "Bare_Workstations/1/0/0", .counter = "ms", .goal = 1.5);
ZEL_BENCH_RATIO(.measured = "Program_Workstations/20/0/0", .bare = "Bare_Workstations/20/0/0", .counter = "fatture_s",
                .higherIsBetter = true, .goal = 1.2);
ZEL_BENCH_RATIO(.measured = "Program_Workstations/20/0/0", .bare = "Bare_Workstations/20/0/0", .counter = "p99_ms",
                .most = 1000);
ZEL_BENCH_RATIO(.measured = "Program_Workstations/20/0/0", .bare = "Bare_Workstations/20/0/0", .counter = "equita",
                .most = 2);
ZEL_BENCH_RATIO(.measured = "Program_Workstations/20/10/0", .bare = "Program_Workstations/20/0/0", .counter = "fatture_s",
                .higherIsBetter = true, .goal = 1.25);
ZEL_BENCH_RATIO(.measured = "Program_Workstations/20/10/1000", .bare = "Program_Workstations/20/0/0", .counter = "fatture_s",
                .higherIsBetter = true, .goal = 1.25);
ZEL_BENCH_RATIO(.measured = "Program_Save", .bare = "Bare_Save", .counter = "ms");
ZEL_BENCH_RATIO(.measured = "Program_Save/100000", .bare = "Program_Save/1000", .counter = "ms", .goal = 1.1);
ZEL_BENCH_RATIO(.measured = "Program_List", .bare = "Bare_List");
ZEL_BENCH_RATIO(.measured = "Program_ListEverything", .bare = "Bare_List");
ZEL_BENCH_RATIO(.measured = "Program_AccountCard/0/10000", .bare = "Bare_AccountCard/0/10000");
ZEL_BENCH_RATIO(.measured = "Program_AccountCard/1/10000", .bare = "Bare_AccountCard/1/10000", .most = 0.3);
ZEL_BENCH_RATIO(.measured = "Program_AccountCard/0/333333", .bare = "Bare_AccountCard/0/333333");
ZEL_BENCH_RATIO(.measured = "Program_AccountCard/1/333333", .bare = "Bare_AccountCard/1/333333", .most = 1);
ZEL_BENCH_RATIO(.measured = "Program_AccountCardWhole/1/333333", .bare = "Bare_AccountCard/1/333333");

ZEL_BENCH_MAIN()
