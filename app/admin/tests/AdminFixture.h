#pragma once
// Company folders with real embedded databases, and dialogs that record what
// the engines show.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/admin/U_AggDBNew.h"
#include "app/admin/U_AggDialoghi.h"
#include "app/admin/U_AggiornaDatabase.h"
#include "app/admin/U_FAggDBPassi.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlScript.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/TempDir.h"

namespace zelvora::test {

struct DialoghiRegistrati : IAggDialoghi {
    std::vector<std::string> messaggi, avvisi, debug;
    void ShowMessage(const std::string& t) override { messaggi.push_back(t); }
    void Avviso(const std::string& t) override { avvisi.push_back(t); }
    void MessaggioDebug(const std::string& t) override { debug.push_back(t); }
    // The progress window the engine last showed: the test reads what the user sees.
    TFAggMsgNew* avanzamento = nullptr;
    void Avanzamento(TFAggMsgNew& m) override { avanzamento = &m; }
};

// The settings table and a few tables the real early steps touch.
inline std::string DdlBase(int versione, bool conRicercat = true) {
    std::string ddl =
        "CREATE TABLE APP (ID INTEGER NOT NULL PRIMARY KEY, VARIE VARCHAR(30), VARIE_ETIC VARCHAR(50), "
        "DATIAZIENDA VARCHAR(120));\n"
        "CREATE TABLE SCADFA (ID_SCADFA INTEGER, ID_CHI INTEGER, CF SMALLINT);\n"
        "CREATE TABLE CCC (ID_CLI INTEGER, RAG VARCHAR(80));\n"
        "CREATE TABLE FORN (ID_FOR INTEGER, RAG VARCHAR(80));\n";
    if (conRicercat)
        ddl += "CREATE TABLE RICERCAT (IDRICERCAT INTEGER, IDRICERCAM INTEGER, TABELLA VARCHAR(30), LEGAME VARCHAR(200));\n";
    for (int id : {0, 10, 11, 12, 23}) ddl += "INSERT INTO APP (ID) VALUES (" + std::to_string(id) + ");\n";
    ddl += "INSERT INTO APP (ID, VARIE) VALUES (41, '" + std::to_string(versione) + "');\n";
    return ddl;
}

// Creates a database file (its folders included) and runs a script on it.
inline void CreaDatabase(const std::filesystem::path& file, const std::string& ddl) {
    std::filesystem::create_directories(file.parent_path());
    zel::db::ConnectionParams p;
    p.database = file.string();
    auto c = zel::db::Connection::Create(p);
    zel::db::RunSqlScript(c, ddl);
    c.Close();
}

inline zel::db::ConnectionParams Params(const std::filesystem::path& file) {
    zel::db::ConnectionParams p;
    p.database = file.string();
    return p;
}

inline std::string Scalare(const std::filesystem::path& file, const std::string& sql) {
    zel::db::Connection c(Params(file));
    zel::db::Transaction tr(c);
    zel::db::Statement st(tr, sql);
    std::string v = st.Next() && !st.IsNull(0) ? st.GetString(0) : std::string("<null>");
    st.CloseCursor();
    tr.Commit();
    return v;
}

inline std::string Versione(const std::filesystem::path& file) { return Scalare(file, "SELECT VARIE FROM APP WHERE ID = 41"); }

inline bool EsisteRelazione(const std::filesystem::path& file, const std::string& nome) {
    return Scalare(file, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + nome + "'") == "1";
}

// A company folder Az1 with Dati and AnnoN databases.
struct Azienda {
    zel::testing::TempDir dir;
    std::filesystem::path Db(int cartella) const {
        return dir.Path() / "Az1" / (cartella == 0 ? std::string("Dati") : "Anno" + std::to_string(cartella)) / "zelvora.fdb";
    }
};

inline std::string LeggiFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The schema before the ladder's first step.
inline std::string SchemaBase() { return LeggiFile(std::filesystem::path(ZEL_SCHEMA_DIR) / "base" / "base.sql"); }

// The version driver the program runs after connecting, with the program's ladder and
// the build's instruction file: every database of the company to the program's version.
// Returns what it showed.
inline std::vector<std::string> AllaVersioneProgramma(const Azienda& az, int anno = 2026) {
    zel::testing::TempDir programma;
    std::filesystem::copy_file(ZEL_AGGDB_FILE, TDAggDBNew::PercorsoIstruzioni(programma.Path().string()));  // the engine logs into it
    TImpostazioniAgg glob;
    glob.ZelDir = programma.Path().string();
    glob.dbPath = [&az](int f) { return az.Db(f).string(); };
    glob.AnnoCorrente = anno;
    auto dialoghi = std::make_shared<DialoghiRegistrati>();
    AggiornaDatabase(Params(az.Db(0)), glob, ScalaProgramma(), dialoghi);
    for (const auto& a : dialoghi->avvisi) dialoghi->messaggi.push_back(a);
    return dialoghi->messaggi;
}

}  // namespace zelvora::test
