// Builds the template company Az0: the database at 313 from the schema scripts,
// brought to the program's version by the instruction file, its index statistics
// computed on the reference rows, then copied into
// every database folder (Dati, Anno1 .. Anno19) beside the empty auxiliary folders.
// Usage: zel_make_az0 <schema folder> <AggDB.ZelDB> <output Az0 folder>
// The folder is built beside the output and swapped into place at the end, so an
// interrupted run never leaves a half-made template behind, nor none at all.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/admin/U_AggDBNew.h"
#include "app/core/U_StatisticheIndici.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlScript.h"
#include "platform/db/Sqlite.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/os/FileOps.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* NomeDb = "Zelvora.fdb";

std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The schema scripts in the order that builds the database: NN_*.sql by name, then the layout.
std::vector<fs::path> Script(const fs::path& cartella) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(cartella)) {
        const std::string n = e.path().filename().string();
        if (e.is_regular_file() && n.size() > 7 && std::isdigit(static_cast<unsigned char>(n[0])) &&
            std::isdigit(static_cast<unsigned char>(n[1])) && n[2] == '_' && e.path().extension() == ".sql")
            out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    if (out.empty()) throw std::runtime_error("no schema scripts in " + cartella.string());
    out.push_back(cartella / "bil_layout.sql");
    return out;
}

std::string NomeCartella(int n) { return n == 0 ? "Dati" : "Anno" + std::to_string(n); }

// Errors of the engine end the build; anything it shows is printed.
struct DialoghiConsole : zelvora::IAggDialoghi {
    std::vector<std::string> errori;
    void ShowMessage(const std::string& t) override { errori.push_back(t); }
    void Avviso(const std::string& t) override { errori.push_back(t); }
    void MessaggioDebug(const std::string&) override {}
};

// The log of the instructions that failed, from the instruction file.
std::string LogErrori(const std::string& aggDb, int versione, int step) {
    zel::db::SqliteDatabase f(aggDb, zel::db::SqliteOpen::ReadOnly);
    auto st = f.Prepare("SELECT COMANDO, RISULTATO FROM ISTRUZIONI WHERE VERSIONE = :V AND STEP = :S");
    st.Bind({{"V", versione}, {"S", step}});
    std::string out;
    while (st.Step()) out += st.GetString(0) + "\n--> " + st.GetString(1) + "\n";
    return out;
}

std::string Versione(const fs::path& db) {
    zel::db::ConnectionParams p;
    p.database = db.string();
    zel::db::Connection c(p);
    zel::db::Transaction tr(c);
    zel::db::Statement st(tr, "SELECT VARIE FROM APP WHERE ID = 41");
    std::string v = st.Next() ? st.GetString(0) : std::string();
    st.CloseCursor();
    tr.Commit();
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <schema folder> <AggDB.ZelDB> <output Az0 folder>\n", argv[0]);
        return 2;
    }
    const auto inizio = std::chrono::steady_clock::now();
    const fs::path schema = argv[1];
    const std::string aggDbOrig = argv[2];
    const fs::path dest = fs::absolute(argv[3]);
    const fs::path tmp = dest.parent_path() / (dest.filename().string() + ".tmp");
    try {
        fs::remove_all(tmp);
        fs::create_directories(tmp / "Dati");
        const fs::path dati = tmp / "Dati" / NomeDb;

        // 1. The database at 313.
        {
            zel::db::ConnectionParams p;
            p.database = dati.string();
            auto c = zel::db::Connection::Create(p);
            for (const auto& f : Script(schema)) {
                try {
                    zel::db::RunSqlScript(c, Leggi(f));
                } catch (const std::exception& e) {
                    throw std::runtime_error(f.filename().string() + ": " + e.what());
                }
            }
            c.Close();
        }
        if (Versione(dati) != "313") throw std::runtime_error("the schema scripts did not leave version 313");

        // 2. 314 .. 625 by the instruction file (a copy: the engine writes its log into it).
        const fs::path aggDb = tmp / "AggDB.ZelDB";
        fs::copy_file(aggDbOrig, aggDb);
        auto dialoghi = std::make_shared<DialoghiConsole>();
        zelvora::TParametriAggNew par;
        par.dbPath = [&](int cartella) {
            const fs::path f = tmp / NomeCartella(cartella) / NomeDb;
            if (!fs::exists(f)) throw std::runtime_error("no database in " + NomeCartella(cartella));
            return f.string();
        };
        {
            zelvora::TDAggDBNew agg(aggDb.string(), par, dialoghi);
            agg.Inizializza(313, zelvora::VersioneProgramma, 0);
            auto r = agg.Aggiorna();
            if (!r.OK || !dialoghi->errori.empty()) {
                std::string msg = "upgrade stopped at " + std::to_string(r.versione) + "-" + std::to_string(r.step) +
                                  "\n" + LogErrori(aggDb.string(), r.versione, r.step);
                for (const auto& e : dialoghi->errori) msg += e + "\n";
                throw std::runtime_error(msg);
            }
        }
        fs::remove(aggDb);
        const std::string v = Versione(dati);
        if (v != std::to_string(zelvora::VersioneProgramma))
            throw std::runtime_error("the upgrade left version " + v);
        // The statistics of the indexes as the reference rows make them: the schema
        // made the indexes on empty tables.
        {
            zel::db::ConnectionParams p;
            p.database = dati.string();
            zel::db::Connection c(p);
            zelvora::RicalcolaStatistiche(c);
        }

        // 3. The same empty database in every fiscal-year folder, and the other folders.
        for (int n = 1; n <= 19; ++n) {
            fs::create_directories(tmp / NomeCartella(n));
            fs::copy_file(dati, tmp / NomeCartella(n) / NomeDb);
        }
        for (const char* d : {"AutoBackup", "eCommerce", "Img", "Report"}) fs::create_directories(tmp / d);

        // Old template aside, new one in, old one removed: a kill at any point
        // leaves a complete template, which the next build puts back in place.
        zel::os::ReplaceTree(tmp, dest);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zel_make_az0: %s\n", e.what());
        std::error_code ec;
        fs::remove_all(tmp, ec);
        return 1;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inizio);
    std::printf("zel_make_az0: %s built in %lld ms\n", dest.string().c_str(), static_cast<long long>(ms.count()));
    return 0;
}
