// Inserting and reading back 100,000 rows on the embedded engine: through
// platform/db, and with the bare Firebird object API doing the same work.
// Compare Layer/<op> with Bare/<op>; the layer should cost little over the API.
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <cstring>
#include <memory>
#include <string>

#include "bench/Ratios.h"
#include "platform/db/SqlScript.h"
#include "platform/db/Statement.h"
#include "testing/TempDir.h"

namespace {

// Does the same insert and read twice, once through Connection, Transaction and Statement and once
// through Bare, which fills and reads a raw message buffer. Db() owns the one database, created on
// first use, and Bare attaches to its path. The insert loops start from an empty table, recreated
// off the clock, while the read loops share the rows that FillOnce puts in. Both sides have to
// handle the same values and columns, so a change to one loop belongs in its counterpart too.
constexpr int kRows = 100000;
// The bare insert binds by position, so this column order has to match offsets 0 to 3 there. The
// callers append the semicolon that ends the statement in a script.
constexpr const char* kCreate =
    "create table B (ID integer not null primary key, NOME varchar(40), IMPORTO numeric(18,4), DATA date)";

using zel::db::Connection;
using zel::db::Statement;
using zel::db::Transaction;

// One database for the whole run, created through the layer (its set-up is not measured).
struct Fixture {
    // Member order matters: path is derived from dir, and conn, declared last, is destroyed before
    // the directory object.
    zel::testing::TempDir dir;
    std::string path = dir.File("bench.fdb");
    Connection conn;
    Fixture() {
        zel::db::ConnectionParams p;
        p.database = path;
        conn = Connection::Create(p);
        zel::db::RunSqlScript(conn, std::string(kCreate) + ";");
    }
    // Empties the table by dropping it, which works because the constructor has already created it
    // once.
    void RecreateTable() {
        zel::db::RunSqlScript(conn, std::string("drop table B;") + kCreate + ";");
    }
    void Fill() {
        RecreateTable();
        Transaction tr(conn);
        Statement ins(tr, "insert into B values (:ID, :NOME, :IMPORTO, :DATA)");
        // IDs run from 0 to 99999 and the dates repeat every 365 rows: row 364 gets day 46364 and
        // row 365 gets 46000 again.
        for (int i = 0; i < kRows; ++i)
            ins.Set("ID", i).Set("NOME", "Articolo " + std::to_string(i)).Set("IMPORTO", zel::Currency::FromRaw(i * 12345LL))
                .Set("DATA", zel::TDateTime{46000.0 + i % 365}).Execute();
        tr.Commit();
    }
};

Fixture& Db() {
    static Fixture f;
    return f;
}

// ---- bare API plumbing
struct Bare {
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IStatus* raw = master->getStatus();
    // Wraps raw, so raw must be declared first. Through this wrapper a failing API call throws,
    // which is why no call below checks a status.
    Firebird::ThrowStatusWrapper st{raw};
    Firebird::IAttachment* att = nullptr;
    Bare() {
        auto* util = master->getUtilInterface();
        auto* dpb = util->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        // Limits the attachment to the embedded engine provider, so no network server is tried.
        dpb->insertString(&st, isc_dpb_config, "Providers=Engine12");
        att = master->getDispatcher()->attachDatabase(&st, Db().path.c_str(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        dpb->dispose();
    }
    ~Bare() {
        // The detach reports through st, which still uses raw, so raw is disposed of last.
        att->detach(&st);
        raw->dispose();
    }
    Firebird::ITransaction* Start() {
        // Read committed with rec_version reads the last committed version of a row instead of
        // stopping at a pending change; wait makes lock conflicts block instead of failing at
        // once.
        const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
        return att->startTransaction(&st, sizeof tpb, tpb);
    }
};

void BM_Layer_Insert(benchmark::State& state) {
    auto& db = Db();
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass inserts the same IDs into a primary key, so rows left from the pass before
        // would make it fail on duplicates.
        db.RecreateTable();
        state.ResumeTiming();
        Transaction tr(db.conn);
        Statement ins(tr, "insert into B values (:ID, :NOME, :IMPORTO, :DATA)");
        for (int i = 0; i < kRows; ++i)
            ins.Set("ID", i).Set("NOME", "Articolo " + std::to_string(i)).Set("IMPORTO", zel::Currency::FromRaw(i * 12345LL))
                .Set("DATA", zel::TDateTime{46000.0 + i % 365}).Execute();
        tr.Commit();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Bare_Insert(benchmark::State& state) {
    auto& db = Db();
    for (auto _ : state) {
        state.PauseTiming();
        db.RecreateTable();
        // Attaching is kept off the clock, because the layer side works on a connection that is
        // already open.
        auto bare = std::make_unique<Bare>();
        state.ResumeTiming();
        auto* tra = bare->Start();
        const char* sql = "insert into B values (?, ?, ?, ?)";
        // Length 0 means the SQL text is null-terminated, and 3 is the SQL dialect. Prefetching
        // brings the parameter metadata along with the prepare.
        auto* stmt = bare->att->prepare(&bare->st, tra, 0, sql, 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        auto* meta = stmt->getInputMetadata(&bare->st);
        std::vector<unsigned char> buf(meta->getMessageLength(&bare->st));
        unsigned off[4], nul[4];
        for (unsigned i = 0; i < 4; ++i) {
            off[i] = meta->getOffset(&bare->st, i);
            nul[i] = meta->getNullOffset(&bare->st, i);
        }
        // A null indicator of 0 means the value is present. Setting them once is enough, since the
        // row loop overwrites only the value bytes.
        for (unsigned i = 0; i < 4; ++i) std::memset(buf.data() + nul[i], 0, sizeof(short));
        for (int i = 0; i < kRows; ++i) {
            const std::string name = "Articolo " + std::to_string(i);
            const ISC_LONG id = i;
            const ISC_INT64 amount = i * 12345LL;
            // The layer side counts days from another origin than ISC_DATE, and 15018 is the shift
            // between them: row 400 is day 46035 there and 61053 here. The read loop subtracts it
            // again.
            const ISC_DATE date = 46000 + i % 365 + 15018;
            const ISC_USHORT len = static_cast<ISC_USHORT>(name.size());
            std::memcpy(buf.data() + off[0], &id, sizeof id);
            // A varchar sits in the message as a two-byte length followed by its text, hence the +
            // 2 below. The longest name, "Articolo 99999", takes 14 of the 40 characters.
            std::memcpy(buf.data() + off[1], &len, sizeof len);
            std::memcpy(buf.data() + off[1] + 2, name.data(), len);
            std::memcpy(buf.data() + off[2], &amount, sizeof amount);
            std::memcpy(buf.data() + off[3], &date, sizeof date);
            stmt->execute(&bare->st, tra, meta, buf.data(), nullptr, nullptr);
        }
        meta->release();
        stmt->free(&bare->st);
        // The commit has to come before bare.reset(), which detaches. That in turn leaves no bare
        // attachment open when the next pass drops the table.
        tra->commit(&bare->st);
        state.PauseTiming();
        bare.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Layer_Read(benchmark::State& state) {
    auto& db = Db();
    for (auto _ : state) {
        Transaction tr(db.conn, zel::db::TransactionAccess::ReadOnly);
        Statement sel(tr, "select ID, NOME, IMPORTO, DATA from B");
        std::int64_t sum = 0;
        std::size_t chars = 0;
        double days = 0;
        while (sel.Next()) {
            // Touches all four columns, so none can be skipped. The total reaches
            // 61,729,382,700,000 over the full table, far beyond 32 bits.
            sum += sel.GetInt("ID") + sel.GetCurrency("IMPORTO").Raw();
            chars += sel.GetString("NOME").size();
            days += sel.GetDateTime("DATA").Val;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
        benchmark::DoNotOptimize(days);
        tr.Commit();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Bare_Read(benchmark::State& state) {
    auto& db = Db();
    (void)db;
    // Attached once, before the loop, so the timed part starts at the transaction as it does on
    // the layer side.
    Bare bare;
    for (auto _ : state) {
        auto* tra = bare.Start();
        const char* sql = "select ID, NOME, IMPORTO, DATA from B";
        auto* stmt = bare.att->prepare(&bare.st, tra, 0, sql, 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        auto* meta = stmt->getOutputMetadata(&bare.st);
        std::vector<unsigned char> buf(meta->getMessageLength(&bare.st));
        unsigned off[4], nul[4];
        for (unsigned i = 0; i < 4; ++i) {
            off[i] = meta->getOffset(&bare.st, i);
            nul[i] = meta->getNullOffset(&bare.st, i);
        }
        auto* rs = stmt->openCursor(&bare.st, tra, nullptr, nullptr, meta, 0);
        std::int64_t sum = 0;
        std::size_t chars = 0;
        double days = 0;
        // Ends on the first result other than RESULT_OK, which is the end of the rows; errors
        // leave by exception.
        while (rs->fetchNext(&bare.st, buf.data()) == Firebird::IStatus::RESULT_OK) {
            ISC_LONG id;
            ISC_INT64 amount;
            ISC_USHORT len;
            ISC_DATE date;
            short n;
            std::memcpy(&n, buf.data() + nul[0], sizeof n);
            std::memcpy(&id, buf.data() + off[0], sizeof id);
            std::memcpy(&amount, buf.data() + off[2], sizeof amount);
            std::memcpy(&len, buf.data() + off[1], sizeof len);
            std::memcpy(&date, buf.data() + off[3], sizeof date);
            // Builds a real string, so the bare figure also pays for copying the text out of the
            // buffer.
            std::string name(reinterpret_cast<const char*>(buf.data() + off[1] + 2), len);
            sum += (n ? 0 : id) + amount;
            chars += name.size();
            days += date - 15018;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
        benchmark::DoNotOptimize(days);
        // Cursor, metadata and statement are closed before the transaction they were used in is
        // committed.
        rs->close(&bare.st);
        meta->release();
        stmt->free(&bare.st);
        tra->commit(&bare.st);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void FillOnce(const benchmark::State&) {
    static bool filled = false;
    // The library may call a benchmark's setup several times while it looks for an iteration
    // count, and both read benchmarks use this one. The flag keeps the 100,000 inserts to a single
    // run.
    if (!filled) {
        Db().Fill();
        filled = true;
    }
}

// A fixed count keeps the inserts to three full passes; the reads below repeat until they have run
// for at least a second.
BENCHMARK(BM_Layer_Insert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bare_Insert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Layer_Read)->Unit(benchmark::kMillisecond)->Setup(FillOnce)->MinTime(1.0);
BENCHMARK(BM_Bare_Read)->Unit(benchmark::kMillisecond)->Setup(FillOnce)->MinTime(1.0);

}  // namespace

// The pairs are matched by name as text, so renaming a benchmark function means changing it here
// as well.
ZEL_BENCH_RATIO(.measured = "BM_Layer_Insert", .bare = "BM_Bare_Insert");
ZEL_BENCH_RATIO(.measured = "BM_Layer_Read", .bare = "BM_Bare_Read");

ZEL_BENCH_MAIN()
