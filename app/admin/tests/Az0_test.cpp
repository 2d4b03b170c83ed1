// The template company Az0: its folders, its version, and a catalogue that holds
// every object the schema promises, with the stated types.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/admin/U_AggDBNew.h"
#include "app/admin/tests/AdminFixture.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace fs = std::filesystem;
using namespace zel;

namespace {

// The stored type of a field as the expected list writes it.
std::string Tipo(int type, int length, int precision, int scale, int subType) {
    if ((type == 7 || type == 8 || type == 16) && (scale < 0 || subType == 1 || subType == 2))
        return "NUMERIC(" + std::to_string(precision ? precision : 18) + "," + std::to_string(-scale) + ")";
    switch (type) {
    case 7: return "SMALLINT";
    case 8: return "INTEGER";
    case 16: return "BIGINT";
    case 10: return "FLOAT";
    case 27: return "DOUBLE";
    case 12: return "DATE";
    case 13: return "TIME";
    case 35: return "TIMESTAMP";
    case 14: return "CHAR(" + std::to_string(length) + ")";
    case 37: return "VARCHAR(" + std::to_string(length) + ")";
    case 261: return subType == 1 ? "BLOB_TEXT" : "BLOB";
    // An unlisted code still gives a text, so it shows up as a difference against the expected
    // type instead of stopping the read.
    default: return "TYPE" + std::to_string(type);
    }
}

// A snapshot in memory, filled by LeggiCatalogo and compared after the connection is closed. Two
// of them can be taken around an upgrade and set side by side.
struct Catalogo {
    std::map<std::string, std::string> campi;    // TABLE.COLUMN -> type
    std::map<std::string, std::string> domini;   // name -> type
    std::map<std::string, bool> relazioni;       // name -> is a view
    std::map<std::string, std::string> trigger;  // name -> table
    std::set<std::string> procedure, generatori, uscite;  // uscite: PROC.OUTPUT
};

// System table names may come padded with blanks and would not match the keys of the expected
// list. Text made of blanks alone gives an empty string.
std::string Taglia(const std::string& s) {
    auto a = s.find_first_not_of(' ');
    auto b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Runs a query and hands over the statement once per row, already placed on that row. The callback
// should only read columns: moving the cursor itself would make the loop skip rows.
template <class F>
void PerRiga(db::Transaction& tr, const std::string& sql, F f) {
    db::Statement st(tr, sql);
    while (st.Next()) f(st);
    st.CloseCursor();
}

// NULL becomes an empty text, for example the table of a trigger that belongs to the database and
// not to a relation.
std::string T(db::Statement& st, int i) { return st.IsNull(i) ? std::string() : Taglia(st.GetString(i)); }
// NULL becomes 0, which Tipo relies on: many fields have no precision, scale or sub type in the
// catalogue.
int I(db::Statement& st, int i) { return st.IsNull(i) ? 0 : st.GetInt(i); }

// Opens a connection of its own and reads the catalogue in one read-only transaction. What other
// connections have changed must be committed before the call, or it will not be in the result.
Catalogo LeggiCatalogo(const db::ConnectionParams& p) {
    Catalogo c;
    db::Connection conn(p);
    db::Transaction tr(conn, db::TransactionAccess::ReadOnly);
    // Shared by the queries for columns and domains. The order must stay that of Tipo's
    // parameters, since the callbacks pass the values by position: from index 2 after two names,
    // from index 1 after one.
    const std::string tipo =
        "F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_PRECISION, F.RDB$FIELD_SCALE, F.RDB$FIELD_SUB_TYPE";
    // A column's type is stored with the domain it points to, and Firebird makes a hidden domain
    // when the type is written inline, so the join covers both. Views are relations too, so their
    // columns land in campi as well.
    PerRiga(tr,
            "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, " + tipo +
                " FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
                " JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME WHERE R.RDB$SYSTEM_FLAG = 0",
            [&](db::Statement& st) {
                c.campi[T(st, 0) + "." + T(st, 1)] = Tipo(I(st, 2), I(st, 3), I(st, 4), I(st, 5), I(st, 6));
            });
    // Names that start with RDB$ are the domains Firebird made for inline types; their numbering
    // depends on the order of creation, so they are left out.
    PerRiga(tr,
            "SELECT F.RDB$FIELD_NAME, " + tipo +
                " FROM RDB$FIELDS F WHERE COALESCE(F.RDB$SYSTEM_FLAG, 0) = 0 AND F.RDB$FIELD_NAME NOT STARTING 'RDB$'",
            [&](db::Statement& st) { c.domini[T(st, 0)] = Tipo(I(st, 1), I(st, 2), I(st, 3), I(st, 4), I(st, 5)); });
    // A relation that has a compiled view definition is a view; a table has NULL there.
    PerRiga(tr, "SELECT RDB$RELATION_NAME, IIF(RDB$VIEW_BLR IS NULL, 0, 1) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0",
            [&](db::Statement& st) { c.relazioni[T(st, 0)] = I(st, 1) == 1; });
    PerRiga(tr, "SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
            [&](db::Statement& st) { c.trigger[T(st, 0)] = T(st, 1); });
    PerRiga(tr, "SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
            [&](db::Statement& st) { c.procedure.insert(T(st, 0)); });
    // Parameter type 1 marks outputs, so input parameters are not part of the snapshot.
    PerRiga(tr, "SELECT RDB$PROCEDURE_NAME, RDB$PARAMETER_NAME FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PARAMETER_TYPE = 1",
            [&](db::Statement& st) { c.uscite.insert(T(st, 0) + "." + T(st, 1)); });
    PerRiga(tr, "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
            [&](db::Statement& st) { c.generatori.insert(T(st, 0)); });
    tr.Commit();
    conn.Close();
    return c;
}

// Columns, domains and procedure outputs are not counted. Two equal results therefore mean the
// same number of tables, views, procedures, triggers and generators, not the same definitions.
std::map<std::string, int> Conteggi(const Catalogo& c) {
    int tabelle = 0, viste = 0;
    // The conditional picks the variable itself, not its value, so the increment lands on viste or
    // tabelle.
    for (const auto& [n, v] : c.relazioni) (v ? viste : tabelle)++;
    return {{"tables", tabelle},
            {"views", viste},
            {"procedures", static_cast<int>(c.procedure.size())},
            {"triggers", static_cast<int>(c.trigger.size())},
            {"generators", static_cast<int>(c.generatori.size())}};
}

// Checks one line of the expected list; returns what is wrong, or nothing.
std::string Verifica(const Catalogo& c, const std::string& riga) {
    // Words are split at blanks, so a type in the list must be written without any, as in
    // NUMERIC(15,2). A missing third word leaves extra empty, and then the object need only exist.
    // Words after the third are ignored.
    std::istringstream in(riga);
    std::string kind, name, extra;
    in >> kind >> name >> extra;
    auto manca = [&] { return riga + ": missing"; };
    if (kind == "table") {
        auto it = c.relazioni.find(name);
        // Being found is not enough: a view under the name of an expected table counts as missing,
        // and the view branch does the reverse.
        return it == c.relazioni.end() || it->second ? manca() : "";
    }
    if (kind == "view") {
        auto it = c.relazioni.find(name);
        return it == c.relazioni.end() || !it->second ? manca() : "";
    }
    if (kind == "procedure") return c.procedure.count(name) ? "" : manca();
    if (kind == "generator") return c.generatori.count(name) ? "" : manca();
    if (kind == "output") return c.uscite.count(name) ? "" : manca();
    if (kind == "trigger") {
        auto it = c.trigger.find(name);
        if (it == c.trigger.end()) return manca();
        // For a trigger the third word is the table it must belong to; on a mismatch the message
        // names the table it was found on.
        return extra.empty() || it->second == extra ? "" : riga + ": on " + it->second;
    }
    if (kind == "domain" || kind == "column") {
        // Domains and columns differ only in the map they are looked up in: a column's name is
        // TABLE.COLUMN, a domain's is plain.
        const auto& m = kind == "domain" ? c.domini : c.campi;
        auto it = m.find(name);
        if (it == m.end()) return manca();
        return extra.empty() || it->second == extra ? "" : riga + ": is " + it->second;
    }
    // A misspelt kind is reported as a difference, so a bad line in the list cannot pass
    // unnoticed.
    return riga + ": unknown kind";
}

// Works in one direction: what the list names must be in the catalogue, while objects that the
// list does not name are not reported.
std::vector<std::string> Differenze(const Catalogo& c, const fs::path& elenco) {
    std::ifstream in(elenco);
    // EXPECT and not ASSERT, because the fatal form returns without a value and so can't be used
    // in a function that returns one.
    EXPECT_TRUE(in) << elenco;
    std::vector<std::string> out;
    std::string riga;
    int n = 0;
    while (std::getline(in, riga)) {
        if (riga.empty() || riga[0] == '#') continue;
        ++n;
        if (auto e = Verifica(c, riga); !e.empty()) out.push_back(e);
    }
    // Without this lower bound an empty or unread list would give no differences, and the caller
    // would pass.
    EXPECT_GT(n, 500) << "the expected list was not read";
    return out;
}

std::string Unisci(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + "\n";
    return s;
}

const fs::path Elenco = fs::path(ZEL_TEST_DATA_DIR) / "catalogo_atteso.txt";

// The build's instruction file run again on a copy's Dati, from version `da` to the program's.
struct Riesecuzione {
    // Declared before agg and so destroyed after it: the engine lets go of the instruction file
    // before the folder is removed.
    zel::testing::TempDir dir;
    std::shared_ptr<zelvora::test::DialoghiRegistrati> dialoghi = std::make_shared<zelvora::test::DialoghiRegistrati>();
    std::unique_ptr<zelvora::TDAggDBNew> agg;
    zelvora::TRisultatoAgg r;

    // The whole run happens in the constructor, and its outcome stays in r for the test to check,
    // since nothing is asserted here. The build's file is copied first because the engine writes
    // its log into the file it runs from. The engine keeps a reference to copia, which must
    // therefore live longer than this object.
    Riesecuzione(zel::testing::CompanyCopy& copia, int da) {
        const fs::path aggDb = dir.Path() / "AggDB.ZelDB";
        fs::copy_file(ZEL_AGGDB_FILE, aggDb);
        zelvora::TParametriAggNew par;
        par.dbPath = [&copia](int n) {
            // Folders other than Dati have no path to give, so the run is confined to one
            // database.
            if (n != 0) throw std::runtime_error("only Dati");
            return copia.DbFile(0).string();
        };
        agg = std::make_unique<zelvora::TDAggDBNew>(aggDb.string(), par, dialoghi);
        // The tests store the same number in the database before they get here, so that the
        // engine's starting version and the version the database reports agree.
        agg->Inizializza(da, zelvora::VersioneProgramma, 0);
        r = agg->Aggiorna();
    }
};

}  // namespace

TEST(Az0, EveryDatabaseFolderHoldsTheProgramVersionAndTheOtherFoldersExist) {
    const fs::path az0 = zel::testing::CompanyTemplateDir();
    for (const char* d : {"AutoBackup", "eCommerce", "Img", "Report"}) EXPECT_TRUE(fs::is_directory(az0 / d)) << d;
    for (int n = 0; n <= 19; ++n) {
        // Folder 0 is Dati and the rest are Anno1 to Anno19, twenty databases in all.
        const fs::path f = az0 / (n == 0 ? std::string("Dati") : "Anno" + std::to_string(n)) / "Zelvora.fdb";
        ASSERT_TRUE(fs::is_regular_file(f)) << f;
    }
    // every folder holds the same file: reading two of them is enough
    zel::testing::CompanyCopy copia({0, 19});
    for (int n : {0, 19}) {
        EXPECT_EQ(zelvora::test::Versione(copia.DbFile(n)), std::to_string(zelvora::VersioneProgramma));
        // The row counts come from the data the template is shipped with, so they must change
        // together with it.
        EXPECT_EQ(zelvora::test::Scalare(copia.DbFile(n), "SELECT COUNT(*) FROM BIL"), "198");
        EXPECT_EQ(zelvora::test::Scalare(copia.DbFile(n), "SELECT COUNT(*) FROM BIL_DES"), "395");
    }
}

TEST(Az0, CatalogueHoldsEveryNamedObjectWithItsType) {
    zel::testing::CompanyCopy copia;
    const auto c = LeggiCatalogo(copia.Params());
    const auto diff = Differenze(c, Elenco);
    EXPECT_TRUE(diff.empty()) << diff.size() << " objects differ:\n" << Unisci(diff);
    // The summary is for the reader of the report: it goes to the test's properties and to the
    // console, and nothing is compared with it.
    std::string riepilogo;
    for (const auto& [k, v] : Conteggi(c)) riepilogo += k + " " + std::to_string(v) + ", ";
    RecordProperty("catalogue", riepilogo);
    std::printf("catalogue at %d: %s\n", zelvora::VersioneProgramma, riepilogo.c_str());
}

// The build step again, from nothing into a fresh folder: the result matches the template.
TEST(Az0, BuildsFromNothing) {
    zel::testing::TempDir dir;
    const fs::path out = dir.Path() / "Az0";
    // The paths are quoted so that blanks in them survive the shell. Standard output goes to the
    // log first and 2>&1 then sends the errors after it, so a failure can show both. The log sits
    // beside the output folder, not in it.
    const std::string cmd = std::string("'") + ZEL_MAKE_AZ0 + "' '" + ZEL_SCHEMA_DIR + "' '" + ZEL_AGGDB_FILE + "' '" +
                            out.string() + "' > '" + (dir.Path() / "log").string() + "' 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // Read before the check on rc so that a failed build prints its own messages.
    std::ifstream log(dir.Path() / "log");
    std::stringstream ss;
    ss << log.rdbuf();
    ASSERT_EQ(rc, 0) << ss.str();
    std::printf("template built in %lld ms\n", static_cast<long long>(ms));
    // Anno7 stands for the twenty folders, as one that is neither the first nor the last.
    EXPECT_EQ(zelvora::test::Versione(out / "Anno7" / "Zelvora.fdb"), std::to_string(zelvora::VersioneProgramma));
    // the source folder of a build that failed half-way is never left behind
    EXPECT_FALSE(fs::exists(dir.Path() / "Az0.tmp"));

    zel::testing::CompanyCopy copia(out, {0}, 1);
    zel::testing::CompanyCopy modello;
    // Compares counts and not types. The types of the template are checked by the catalogue test
    // above.
    EXPECT_EQ(Conteggi(LeggiCatalogo(copia.Params())), Conteggi(LeggiCatalogo(modello.Params())));
}

// A database told it is at 313 again runs every instruction once more: the
// guards skip what exists, and nothing is added twice.
TEST(Az0, InstructionFileRunsAgainOverItsOwnResult) {
    zel::testing::CompanyCopy copia;
    const auto prima = LeggiCatalogo(copia.Params());
    {
        db::Connection c(copia.Params());
        db::Transaction tr(c);
        // Row 41 of APP holds the database's version as text in VARIE. Changing it alters no
        // object, so the schema stays complete while the engine takes the database for an old one.
        // The enclosing braces close this connection before the engine starts.
        tr.Execute("UPDATE APP SET VARIE = '313' WHERE ID = 41");
        tr.Commit();
    }
    Riesecuzione run(copia, 313);
    const auto& r = run.r;
    EXPECT_TRUE(r.OK) << r.versione << "-" << r.step << "\n" << r.Risultato;
    EXPECT_TRUE(run.dialoghi->avvisi.empty());
    EXPECT_EQ(zelvora::test::Versione(copia.DbFile(0)), std::to_string(zelvora::VersioneProgramma));
    EXPECT_EQ(Conteggi(LeggiCatalogo(copia.Params())), Conteggi(prima));
    // Steps that insert fixed rows must notice that these are already there; a second insert would
    // give more than two.
    EXPECT_EQ(zelvora::test::Scalare(copia.DbFile(0), "SELECT COUNT(*) FROM BRIDGE"), "2");
    {
        // the fixed bridges 1 and 2 keep new keys after them
        db::Connection c(copia.Params());
        db::Transaction tr(c);
        tr.Execute("INSERT INTO BRIDGE (BRIDGE) VALUES ('Altro')");
        tr.Commit();
    }
    // The insert above names no key, so the database gives one. Getting 3 shows that its counter
    // stands after the fixed keys 1 and 2 even when those were written again or skipped.
    EXPECT_EQ(zelvora::test::Scalare(copia.DbFile(0), "SELECT MAX(ID_BRIDGE) FROM BRIDGE"), "3");

    // The step is found by version, test and table name, so that adding a step before it does not
    // break the query. False means that MAIL_SPEDITE was not missing and its CREATE was left out.
    auto st = run.agg->AggDB().Prepare("SELECT RISULTATO FROM ISTRUZIONI WHERE VERSIONE = 330 AND PARAM1 = 'MAIL_SPEDITE' AND TEST = 7");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.GetString(0), "TestTabella -> False");
}

// A database of 626 holds renamed columns twice (transport reason, language, copies),
// the old one often the only one filled: climbing keeps the data in the one column
// each that stays, the print head reads it, and units get their base unit and factor.
TEST(Az0, RenamedColumnsEndAsOneColumnEachWithTheOldData) {
    zel::testing::CompanyCopy copia;
    {
        db::Connection c(copia.Params());
        db::Transaction tr(c);
        // Rebuilds the older shape: the old columns come back next to the new ones, and CONV and
        // PID_UM go. It is committed on its own because Firebird lets statements use a new column
        // only after the change is committed.
        for (const char* s : {"ALTER TABLE CT ADD CT VARCHAR(50)", "ALTER TABLE LING ADD LING VARCHAR(30)",
                              "ALTER TABLE NOMEDOC ADD COPIE INTEGER", "ALTER TABLE UM DROP CONV",
                              "ALTER TABLE UM DROP PID_UM"})
            tr.Execute(s);
        tr.Commit();
    }
    {
        db::Connection c(copia.Params());
        db::Transaction tr(c);
        // CT 901 has only the old column filled and 902 has both, so the run must copy the first
        // and leave the second alone. LING loses its new value to the old column, NOMEDOC gets 3
        // copies in the old one, and document 901 points at CT 901 for the print procedure below.
        for (const char* s : {"INSERT INTO CT (ID_CT, CT, CAUSALE_TRASPORTO) VALUES (901, 'Conto visione', NULL)",
                              "INSERT INTO CT (ID_CT, CT, CAUSALE_TRASPORTO) VALUES (902, 'Vecchio', 'Reso')",
                              "UPDATE LING SET LING = LINGUA, LINGUA = NULL WHERE ID_LING = 1",
                              "INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, COPIE) VALUES (901, 'Bolla', 1, 3)",
                              "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, ID_CT) VALUES (901, 1, 1, '2026-01-10', 901)",
                              "UPDATE APP SET VARIE = '626' WHERE ID = 41"})
            tr.Execute(s);
        tr.Commit();
    }
    // Taken before the climb, because the LING column is gone afterwards and the value must then
    // be found in LINGUA.
    const std::string lingua = zelvora::test::Scalare(copia.DbFile(0), "SELECT LING FROM LING WHERE ID_LING = 1");
    ASSERT_FALSE(lingua.empty());

    Riesecuzione run(copia, 626);
    const auto& r = run.r;
    ASSERT_TRUE(r.OK) << r.versione << "-" << r.step << "\n" << r.Risultato;

    // Lists which of the five columns a table has. When it has none, LIST gives NULL, which
    // Scalare returns as <null>.
    const auto campi = [&](const char* tabella) {
        return zelvora::test::Scalare(copia.DbFile(0),
                                      std::string("SELECT LIST(TRIM(RDB$FIELD_NAME), ',') FROM RDB$RELATION_FIELDS "
                                                  "WHERE RDB$RELATION_NAME = '") + tabella + "' AND RDB$FIELD_NAME IN "
                                                  "('CT', 'LING', 'COPIE', 'CONV', 'PID_UM')");
    };
    EXPECT_EQ(campi("CT"), "<null>");
    EXPECT_EQ(campi("LING"), "<null>");
    EXPECT_EQ(campi("NOMEDOC"), "<null>");
    // LIST promises no order here, so the lengths are compared: CONV,PID_UM and PID_UM,CONV both
    // have 11 characters.
    EXPECT_EQ(campi("UM").size(), std::string("CONV,PID_UM").size());
    EXPECT_EQ(zelvora::test::Scalare(copia.DbFile(0), "SELECT CAUSALE_TRASPORTO FROM CT WHERE ID_CT = 901"), "Conto visione");
    // Where both columns were filled, the value already in the new one wins over Vecchio.
    EXPECT_EQ(zelvora::test::Scalare(copia.DbFile(0), "SELECT CAUSALE_TRASPORTO FROM CT WHERE ID_CT = 902"), "Reso");
    EXPECT_EQ(zelvora::test::Scalare(copia.DbFile(0), "SELECT LINGUA FROM LING WHERE ID_LING = 1"), lingua);
    EXPECT_EQ(zelvora::test::Scalare(copia.DbFile(0), "SELECT NCOPIE FROM NOMEDOC WHERE ID_NOMEDOC = 901"), "3");
    // The procedure goes from document 901 to its CT row, so it must read the column that stayed.
    EXPECT_EQ(zelvora::test::Scalare(copia.DbFile(0), "SELECT CAUSALE_TRASPORTO FROM STP_DOCMAST(901)"), "Conto visione");
}

// A database of 626 holds the till's loyalty code as a number: climbing makes it a
// text, 0 (none) empty and a code kept, once; a second climb changes nothing.
TEST(Az0, TillLoyaltyCodeOfAnOlderDatabaseBecomesText) {
    zel::testing::CompanyCopy copia;
    {
        db::Connection c(copia.Params());
        db::Transaction tr(c);
        // The drop is committed before a column of the same name is added with another type, and
        // the rows follow in a third transaction, once the new column can be used.
        tr.Execute("ALTER TABLE NOMEDOC DROP SHOPPING_PLUS");
        tr.Commit();
    }
    {
        db::Connection c(copia.Params());
        db::Transaction tr(c);
        tr.Execute("ALTER TABLE NOMEDOC ADD SHOPPING_PLUS SMALLINT DEFAULT 0");
        tr.Commit();
    }
    {
        db::Connection c(copia.Params());
        db::Transaction tr(c);
        // One row for each case: 0 stands for no code and must become empty, while 57 must become
        // the text 57.
        for (const char* s : {"INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, SHOPPING_PLUS) VALUES (901, 'Cassa 1', 11, 0)",
                              "INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, SHOPPING_PLUS) VALUES (902, 'Cassa 2', 11, 57)",
                              "UPDATE APP SET VARIE = '626' WHERE ID = 41"})
            tr.Execute(s);
        tr.Commit();
    }
    // The second pass meets a column that is already text. Its guard has to leave it alone, or the
    // codes would be converted again.
    for (int volta = 0; volta < 2; ++volta) {
        Riesecuzione run(copia, 626);
        ASSERT_TRUE(run.r.OK) << run.r.versione << "-" << run.r.step << "\n" << run.r.Risultato;
        // Type 37 with 50 characters is VARCHAR(50), the same code that Tipo reads.
        EXPECT_EQ(zelvora::test::Scalare(copia.DbFile(0),
                                         "SELECT F.RDB$FIELD_TYPE || '/' || F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF "
                                         "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                         "WHERE RF.RDB$RELATION_NAME = 'NOMEDOC' AND RF.RDB$FIELD_NAME = 'SHOPPING_PLUS'"),
                  "37/50");
        // Joining NULL to a text gives NULL in SQL, so the brackets tell an empty text, shown as
        // [], from a missing value.
        EXPECT_EQ(zelvora::test::Scalare(copia.DbFile(0), "SELECT '[' || SHOPPING_PLUS || ']' FROM NOMEDOC WHERE ID_NOMEDOC = 901"), "[]");
        EXPECT_EQ(zelvora::test::Scalare(copia.DbFile(0), "SELECT SHOPPING_PLUS FROM NOMEDOC WHERE ID_NOMEDOC = 902"), "57");
        db::Connection c(copia.Params());
        db::Transaction tr(c);
        // Puts the version back for the next pass. The connection closes at the end of the loop
        // body, before the next engine starts.
        tr.Execute("UPDATE APP SET VARIE = '626' WHERE ID = 41");
        tr.Commit();
    }
}

// A database of 648 keeps the order triggers it was built with: one whose row
// update moved only the new item, and quantities left wrong by them. Climbing
// re-creates the triggers and rebuilds the quantities from the rows.
TEST(Az0, OrderTriggersOfAnOlderDatabaseMoveBothItemsAfterClimbing) {
    zel::testing::CompanyCopy copia;
    // One connection and one transaction per call, so the statements of a call are committed
    // together. The trigger and the rows go in separate calls because the trigger has to be
    // committed before it is used.
    const auto esegui = [&](const std::vector<std::string>& sql) {
        db::Connection c(copia.Params());
        db::Transaction tr(c);
        for (const auto& s : sql) tr.Execute(s);
        tr.Commit();
    };
    // For a row moved from item 10 to item 11 with the same quantity, this adds 5 - 5 = 0 to item
    // 11 and does not touch item 10 at all.
    esegui({"CREATE OR ALTER TRIGGER ORDFDET_BU0 FOR ORDFDET ACTIVE BEFORE UPDATE POSITION 0 AS "
            "BEGIN UPDATE AAA SET ORD_FOR = COALESCE(ORD_FOR, 0) + COALESCE(NEW.QUAN, 0) - COALESCE(OLD.QUAN, 0) "
            "WHERE ID_AAA = NEW.ID_AAA; END"});
    esegui({"INSERT INTO FORN (ID_FOR, RAG) VALUES (7, 'Ferramenta Srl')",
            "INSERT INTO AAA (ID_AAA, N, DES, ID_PADRE, D) VALUES (10, 10, 'Vite', -1, 0)",
            "INSERT INTO AAA (ID_AAA, N, DES, ID_PADRE, D) VALUES (11, 11, 'Bullone', -1, 0)",
            "INSERT INTO ORDF (ID_ORD, ID_FOR, NUMORD, DAT, FLAG, DIRET) VALUES (900, 7, 1, '2026-04-01', 0, 0)",
            "INSERT INTO ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, QUAN, RICEVUTA, CP) VALUES (901, 900, 10, 5, 0, 0)",
            "UPDATE ORDFDET SET ID_AAA = 11 WHERE ID_ORDFDET = 901", "UPDATE APP SET VARIE = '648' WHERE ID = 41"});
    // The cast drops the decimals, so that the text reads 5 however many places the column has.
    const auto ordFor = [&](int id) {
        return zelvora::test::Scalare(copia.DbFile(0), "SELECT CAST(ORD_FOR AS INTEGER) FROM AAA WHERE ID_AAA = " +
                                                           std::to_string(id));
    };
    ASSERT_EQ(ordFor(10), "5");  // the old trigger's fault, before climbing

    Riesecuzione run(copia, 648);
    ASSERT_TRUE(run.r.OK) << run.r.versione << "-" << run.r.step << "\n" << run.r.Risultato;
    EXPECT_EQ(zelvora::test::Versione(copia.DbFile(0)), std::to_string(zelvora::VersioneProgramma));
    // The one order row now belongs to item 11 with quantity 5, so the rebuild must take the
    // leftover 5 from item 10 and give 5 to item 11.
    EXPECT_EQ(ordFor(10), "0");
    EXPECT_EQ(ordFor(11), "5");
    // Changes item and quantity in one update: item 11 must give back its 5 and item 10 must get
    // the new 3, not the difference of the two.
    esegui({"UPDATE ORDFDET SET ID_AAA = 10, QUAN = 3 WHERE ID_ORDFDET = 901"});
    EXPECT_EQ(ordFor(10), "3");
    EXPECT_EQ(ordFor(11), "0");
    EXPECT_EQ(zelvora::test::Scalare(copia.DbFile(0), "SELECT COUNT(*) FROM CTRL_ORD_FOR"), "0");
}

// A database of 625 keeps the movement-row triggers it was built with: they move
// stock on update and delete whatever CP says, judge an update by its new kind
// only, move every location row of the warehouse and ignore a suspended stock
// effect. Climbing re-creates them as the schema has them.
TEST(Az0, MovementTriggersOfA625DatabaseFollowTheSchemaAfterClimbing) {
    zel::testing::CompanyCopy copia;
    // As in the test above, one transaction per call; sospeso sets the suspension in that same
    // transaction before the statements run.
    const auto esegui = [&](const std::vector<std::string>& sql, bool sospeso = false) {
        db::Connection c(copia.Params());
        db::Transaction tr(c);
        if (sospeso) {
            // RDB$SET_CONTEXT is a function, so it is called through a select and takes effect
            // when the row is fetched by Next. USER_TRANSACTION ties the value to this
            // transaction, so the following call starts without it.
            db::Statement st(tr, "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'ZEL_GIACENZA_SOSPESA', '1') FROM RDB$DATABASE");
            st.Next();
        }
        for (const auto& s : sql) tr.Execute(s);
        tr.Commit();
    };
    // The movement kinds that count for stock in the three old triggers. RE is not among them,
    // which the change of kind further down relies on.
    const std::string tipi = "('S', 'C', 'PR', 'PS', 'CM', 'SM', 'RM', 'SP')";
    esegui({"CREATE OR ALTER TRIGGER CARICO_DET_AI0 FOR CARICO_DET ACTIVE AFTER INSERT POSITION 0 AS BEGIN "
            "IF (COALESCE(NEW.CP, 0) <> -1 AND TRIM(NEW.CS) IN " + tipi + ") THEN BEGIN "
            "UPDATE AAA SET GIACENZA = COALESCE(GIACENZA, 0) + NEW.QUAN WHERE ID_AAA = NEW.ID_AAA; "
            "UPDATE GIACENZA SET GIACENZA = COALESCE(GIACENZA, 0) + NEW.QUAN WHERE ID_AAA = NEW.ID_AAA AND ID_M = NEW.ID_M; "
            "END END",
            "CREATE OR ALTER TRIGGER CARICO_DET_BU0 FOR CARICO_DET ACTIVE BEFORE UPDATE POSITION 0 AS BEGIN "
            "IF (TRIM(NEW.CS) IN " + tipi + ") THEN BEGIN "
            "UPDATE AAA SET GIACENZA = COALESCE(GIACENZA, 0) + NEW.QUAN - OLD.QUAN WHERE ID_AAA = NEW.ID_AAA; "
            "UPDATE GIACENZA SET GIACENZA = COALESCE(GIACENZA, 0) + NEW.QUAN - OLD.QUAN "
            "WHERE ID_AAA = NEW.ID_AAA AND ID_M = NEW.ID_M; END END",
            "CREATE OR ALTER TRIGGER CARICO_DET_BD0 FOR CARICO_DET ACTIVE BEFORE DELETE POSITION 0 AS BEGIN "
            "IF (TRIM(OLD.CS) IN " + tipi + ") THEN BEGIN "
            "UPDATE AAA SET GIACENZA = COALESCE(GIACENZA, 0) - OLD.QUAN WHERE ID_AAA = OLD.ID_AAA; "
            "UPDATE GIACENZA SET GIACENZA = COALESCE(GIACENZA, 0) - OLD.QUAN "
            "WHERE ID_AAA = OLD.ID_AAA AND ID_M = OLD.ID_M; END END"});
    // An item with two location rows in warehouse 1, no stock yet.
    esegui({"INSERT INTO AAA (ID_AAA, N, DES, ID_M, ID_PADRE, D) VALUES (10, 10, 'Vite', 1, -1, 0)",
            "DELETE FROM GIACENZA WHERE ID_AAA = 10",
            "INSERT INTO GIACENZA (ID_GIA, ID_AAA, ID_M, UBICAZ, GIACENZA) VALUES (901, 10, 1, 'A', 0)",
            "INSERT INTO GIACENZA (ID_GIA, ID_AAA, ID_M, UBICAZ, GIACENZA) VALUES (902, 10, 1, 'B', 0)",
            "INSERT INTO CARICO (ID_CARICO, CS, DATDOC) VALUES (900, 'C', '2026-04-01')",
            "UPDATE APP SET VARIE = '625' WHERE ID = 41"});
    // Writes the item's own stock, then the sum over its location rows. The two should agree: 2/4
    // means that a load of 2 was added to both locations.
    const auto stato = [&] {
        return zelvora::test::Scalare(copia.DbFile(0),
                                      "SELECT CAST(A.GIACENZA AS INTEGER) || '/' || "
                                      "(SELECT CAST(SUM(G.GIACENZA) AS INTEGER) FROM GIACENZA G WHERE G.ID_AAA = A.ID_AAA) "
                                      "FROM AAA A WHERE A.ID_AAA = 10");
    };
    // The faults, before climbing: the load lands on both location rows.
    esegui({"INSERT INTO CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, CS, QUAN, ID_M, CP) VALUES (911, 900, 10, 'C', 2, 1, 0)"});
    ASSERT_EQ(stato(), "2/4");
    // Deleting the row also fires the old delete trigger, so both stock figures are then set to 0
    // outright and the climb starts from a known state.
    esegui({"DELETE FROM CARICO_DET WHERE ID_CARICO_DET = 911",
            "UPDATE GIACENZA SET GIACENZA = 0 WHERE ID_AAA = 10", "UPDATE AAA SET GIACENZA = 0 WHERE ID_AAA = 10"});

    Riesecuzione run(copia, 625);
    ASSERT_TRUE(run.r.OK) << run.r.versione << "-" << run.r.step << "\n" << run.r.Risultato;
    EXPECT_EQ(zelvora::test::Versione(copia.DbFile(0)), std::to_string(zelvora::VersioneProgramma));
    // Two location rows of one warehouse: the load moves one of them, once.
    esegui({"INSERT INTO CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, CS, QUAN, ID_M, CP) VALUES (912, 900, 10, 'C', 2, 1, 0)"});
    EXPECT_EQ(stato(), "2/2");
    // A row with CP -1 moves nothing when it changes or goes.
    esegui({"INSERT INTO CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, CS, QUAN, ID_M, CP) VALUES (913, 900, 10, 'C', 5, 1, -1)",
            "UPDATE CARICO_DET SET QUAN = 7 WHERE ID_CARICO_DET = 913"});
    // The old update trigger ignored CP and would have added 7 - 5 = 2.
    EXPECT_EQ(stato(), "2/2");
    esegui({"DELETE FROM CARICO_DET WHERE ID_CARICO_DET = 913"});
    EXPECT_EQ(stato(), "2/2");
    // RE does not count, C does: the change of kind adds the row.
    esegui({"INSERT INTO CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, CS, QUAN, ID_M, CP) VALUES (914, 900, 10, 'RE', 4, 1, 0)"});
    EXPECT_EQ(stato(), "2/2");
    esegui({"UPDATE CARICO_DET SET CS = 'C' WHERE ID_CARICO_DET = 914"});
    // The row's full 4 is added to the 2 already there. The old trigger looked at the new kind
    // only and would have added 4 - 4 = 0.
    EXPECT_EQ(stato(), "6/6");
    // A transaction that suspended the stock effect moves nothing.
    esegui({"INSERT INTO CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, CS, QUAN, ID_M, CP) VALUES (915, 900, 10, 'C', 3, 1, 0)",
            "UPDATE CARICO_DET SET QUAN = 9 WHERE ID_CARICO_DET = 912", "DELETE FROM CARICO_DET WHERE ID_CARICO_DET = 914"},
           true);
    // Without the suspension these statements would give 6 + 3 + 7 - 4 = 12: a new load of 3, a
    // row going from 2 to 9, and a row of 4 removed.
    EXPECT_EQ(stato(), "6/6");
}

namespace {

// The application's objects of one kind that PUBLIC lacks `privilegio` on.
std::string SenzaPermessoPubblico(const fs::path& db, const std::string& oggetti, int tipo, const char* privilegio) {
    // The query in oggetti must return the object's name in a column called N. Names without a
    // matching grant are joined by commas, and COALESCE turns the NULL of an empty list into an
    // empty text, so an empty result means that none lacks the privilege. The object type is
    // compared too, because a grant is recorded by name and different kinds may share one.
    return zelvora::test::Scalare(
        db, "SELECT COALESCE(LIST(TRIM(N), ','), '') FROM (" + oggetti +
                ") O WHERE NOT EXISTS (SELECT 1 FROM RDB$USER_PRIVILEGES P WHERE P.RDB$USER = 'PUBLIC' AND "
                "P.RDB$RELATION_NAME = O.N AND P.RDB$OBJECT_TYPE = " + std::to_string(tipo) +
                " AND P.RDB$PRIVILEGE = '" + privilegio + "')");
}

// Uses the same rule for the four kinds, each with its own object type and privilege letter.
// EXPECT lets all four report, so a failed run names the objects of every kind that lack a grant.
void OgniOggettoPerTutti(const fs::path& db) {
    EXPECT_EQ(SenzaPermessoPubblico(db, "SELECT RDB$GENERATOR_NAME N FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
                                    14, "G"), "");
    EXPECT_EQ(SenzaPermessoPubblico(db, "SELECT RDB$EXCEPTION_NAME N FROM RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
                                    7, "G"), "");
    // Covers views along with tables, and looks for the right to select; the other rights on a
    // table are not checked here.
    EXPECT_EQ(SenzaPermessoPubblico(db, "SELECT RDB$RELATION_NAME N FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0", 0, "S"), "");
    // Procedures inside a package are left out because Firebird grants execution on the package,
    // not on its procedures.
    EXPECT_EQ(SenzaPermessoPubblico(db, "SELECT RDB$PROCEDURE_NAME N FROM RDB$PROCEDURES WHERE "
                                        "RDB$PACKAGE_NAME IS NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0", 5, "X"), "");
}

}  // namespace

// A workstation's own database user (a client's) works with every table, procedure,
// generator and exception: in the template, and in an older company once it climbed.
TEST(Az0, EveryUserMayUseEveryTableProcedureGeneratorAndException) {
    zel::testing::CompanyCopy copia;
    OgniOggettoPerTutti(copia.DbFile(0));
    {
        db::Connection c(copia.Params());
        db::Transaction tr(c);
        // Takes the rights from one object of three kinds, to stand for a company whose objects
        // had not been granted to everyone.
        tr.Execute("REVOKE USAGE ON SEQUENCE G_DOCMAST FROM PUBLIC");
        tr.Execute("REVOKE USAGE ON EXCEPTION E_DISTINTA_CICLICA FROM PUBLIC");
        tr.Execute("REVOKE ALL ON GRIGLIE FROM PUBLIC");
        tr.Execute("UPDATE APP SET VARIE = '686' WHERE ID = 41");
        tr.Commit();
    }
    // Makes sure that the revoke took effect; otherwise the final check could pass without the
    // climb doing anything. The cast gives the literal the padded form of a catalogue name, and
    // RDB$DATABASE supplies the single row.
    ASSERT_NE(SenzaPermessoPubblico(copia.DbFile(0), "SELECT CAST('G_DOCMAST' AS CHAR(63)) N FROM RDB$DATABASE", 14, "G"), "");
    Riesecuzione run(copia, 686);
    ASSERT_TRUE(run.r.OK) << run.r.versione << "-" << run.r.step << "\n" << run.r.Risultato;
    OgniOggettoPerTutti(copia.DbFile(0));
}
