// The upgrade ladder on real databases: a company database made from the schema
// before step 1 climbs every step and ends with the catalogue of the schema
// sources at 313; the instruction file then takes both to the program's version.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/admin/U_AggBIL.h"
#include "app/admin/U_AggDBNew.h"
#include "app/admin/U_AggDBSorgente.h"
#include "app/admin/U_FAggDB.h"
#include "app/admin/U_FAggDBPassi.h"
#include "app/admin/U_ScalaAgg.h"
#include "app/admin/tests/AdminFixture.h"
#include "app/admin/tests/ImprontaCatalogo.h"
#include "platform/db/DbError.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using namespace zelvora::test;

constexpr int Anno = 2026;

std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string SchemaBase() { return Leggi(fs::path(ZEL_SCHEMA_DIR) / "base" / "base.sql"); }

// The schema sources at 313, as the template is built from them.
std::string Schema313() {
    std::vector<fs::path> file;
    for (const auto& e : fs::directory_iterator(ZEL_SCHEMA_DIR)) {
        const auto n = e.path().filename().string();
        if (e.is_regular_file() && n.size() > 3 && std::isdigit(static_cast<unsigned char>(n[0])) && n[2] == '_' &&
            e.path().extension() == ".sql")
            file.push_back(e.path());
    }
    std::sort(file.begin(), file.end());
    std::string s;
    for (const auto& f : file) s += Leggi(f) + "\n";
    return s + Leggi(fs::path(ZEL_SCHEMA_DIR) / "bil_layout.sql");
}

std::vector<std::string> Impronta(const fs::path& f) {
    zel::db::Connection c(Params(f));
    return ImprontaCatalogo(c);
}

struct Scala {
    TScalaAgg scala;
    std::shared_ptr<DialoghiRegistrati> dialoghi = std::make_shared<DialoghiRegistrati>();
    std::vector<std::string> errori;
    Scala() { RegistraPassiAgg(scala); }
    void Esegui(const fs::path& master) {
        TFAggDB agg(scala, dialoghi, Anno);
        agg.Fcon = Params(master);
        agg.OnErroreUnita = [this](int k, const std::exception& e) {
            auto* d = dynamic_cast<const zel::db::DbError*>(&e);
            errori.push_back("step " + std::to_string(k) + ": " + e.what() + (d ? "\n" + d->Sql().substr(0, 300) : ""));
        };
        agg.EseguiAggiornamento();
    }
};

// The instruction file of the build takes every database of the company to the program's version.
void AllaVersioneProgramma(const Azienda& az) {
    zel::testing::TempDir programma;
    const std::string file = TDAggDBNew::PercorsoIstruzioni(programma.Path().string());
    fs::copy_file(ZEL_AGGDB_FILE, file);  // the engine writes its log into the file
    TParametriAggNew p;
    p.dbPath = [&az](int f) { return az.Db(f).string(); };
    p.AnnoCorrente = Anno;
    auto dialoghi = std::make_shared<DialoghiRegistrati>();
    TDAggDBNew m(file, p, dialoghi);
    m.Inizializza(313, VersioneProgramma, 0);
    EXPECT_TRUE(m.Aggiorna().OK);
    EXPECT_TRUE(dialoghi->messaggi.empty()) << dialoghi->messaggi.front();
}

std::string Differenze(const fs::path& a, const fs::path& b) {
    const auto diff = DifferenzeCatalogo(Impronta(a), Impronta(b));
    std::string testo;
    for (const auto& d : diff) testo += d + "\n";
    return testo;
}

void Esegui(const fs::path& f, const std::vector<std::string>& sql) {
    zel::db::Connection c(Params(f));
    zel::db::Transaction tr(c);
    for (const auto& s : sql) tr.Execute(s);
    tr.Commit();
}

TEST(ScalaTest, EveryStepIsRegisteredAndEveryNameFound) {
    TScalaAgg s;
    ASSERT_NO_THROW(RegistraPassiAgg(s));
    for (int k = 1; k <= VersioneFinaleScala; ++k) EXPECT_NE(s.Passo(k), nullptr) << "step " << k;
}

TEST(ScalaTest, TheStepTableRejectsWhatItCannotRun) {
    EXPECT_THROW(LeggiScala("@crea X\n"), ErroreScala);
    EXPECT_THROW(LeggiScala("@passo 2\n@passo 1\n"), ErroreScala);
    EXPECT_THROW(LeggiScala("@passo 1\n@boh\n"), ErroreScala);
    EXPECT_THROW(LeggiScala("@passo 1\n@se manca tabella X\n"), ErroreScala);
    TScalaAgg s;
    const auto src = std::make_shared<const TSorgentiSchema>("CREATE TABLE A (X INTEGER);");
    EXPECT_THROW(RegistraScala(s, LeggiScala("@passo 1\n@crea B\n"), src, {}), ErroreScala);
    EXPECT_THROW(RegistraScala(s, LeggiScala("@passo 1\n@colonna A Y\n"), src, {}), ErroreScala);
    EXPECT_THROW(RegistraScala(s, LeggiScala("@passo 1\n@codice Nessuno\n"), src, {}), ErroreScala);
}

// The main check: base + 313 steps == the sources at 313, and both equal again at the program's version.
TEST(ScalaTest, BaseClimbedThroughEveryStepHasTheCatalogueOfTheSources) {
    Azienda az;
    CreaDatabase(az.Db(0), SchemaBase());
    CreaDatabase(az.Db(1), SchemaBase());
    Scala s;
    s.Esegui(az.Db(0));
    EXPECT_EQ(Versione(az.Db(0)), "313");
    EXPECT_EQ(Versione(az.Db(1)), "313");  // the year databases climb too
    EXPECT_TRUE(s.dialoghi->messaggi.empty()) << s.dialoghi->messaggi.front();
    EXPECT_TRUE(s.errori.empty()) << s.errori.front();

    Azienda rif;
    CreaDatabase(rif.Db(0), Schema313());
    EXPECT_EQ(Differenze(rif.Db(0), az.Db(0)), "") << "(- sources only, + ladder only)";

    AllaVersioneProgramma(az);
    AllaVersioneProgramma(rif);
    EXPECT_EQ(Versione(az.Db(0)), std::to_string(VersioneProgramma));
    EXPECT_EQ(Versione(az.Db(1)), std::to_string(VersioneProgramma));
    EXPECT_EQ(Versione(rif.Db(0)), std::to_string(VersioneProgramma));
    EXPECT_EQ(Differenze(rif.Db(0), az.Db(0)), "") << "at the program's version (- sources only, + ladder only)";
}

}  // namespace
}  // namespace zelvora
