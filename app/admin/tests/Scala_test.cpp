// The upgrade ladder on real databases: a company database made from the schema
// before step 1 climbs every step and ends with the catalogue of the schema
// sources at 313; the instruction file then takes both to the program's version.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/admin/U_AggBIL.h"
#include "app/admin/U_AggDBNew.h"
#include "app/admin/U_AggiornaDatabase.h"
#include "app/admin/U_AggDBSorgente.h"
#include "app/admin/U_FAggDB.h"
#include "app/admin/U_FAggDBPassi.h"
#include "app/admin/U_ScalaAgg.h"
#include "app/admin/tests/AdminFixture.h"
#include "app/admin/tests/ImprontaCatalogo.h"
#include "app/admin/internal/Catalogo.h"
#include "platform/db/DbError.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using namespace zelvora::test;

constexpr int Anno = 2026;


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
    for (const auto& f : file) s += LeggiFile(f) + "\n";
    return s + LeggiFile(fs::path(ZEL_SCHEMA_DIR) / "bil_layout.sql");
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

// How the last steps report a failure: error and statement in one box (273-275), or after "313 - " (313).
TEST(ScalaTest, LastStepsReportTheErrorTheirOwnWay) {
    Azienda az;
    CreaDatabase(az.Db(0), DdlBase(272));
    TScalaAgg s;
    RegistraScala(s, LeggiScala("@passo 273\n@bloccante !unica\n@sql\nCREATE TABLE APP (X INTEGER)\n"
                                "@passo 313\n@bloccante !prefisso 313 - \n@sql\nCREATE TABLE APP (Y INTEGER)\n"),
                  std::make_shared<const TSorgentiSchema>(""), {});
    auto dialoghi = std::make_shared<DialoghiRegistrati>();
    {
        TFAggDB agg(s, dialoghi, Anno);
        agg.Fcon = Params(az.Db(0));
        agg.ControlloFinaleAttivo = false;
        agg.EseguiAggiornamento();
    }
    ASSERT_EQ(dialoghi->messaggi.size(), 1u);
    EXPECT_NE(dialoghi->messaggi[0].find("APP"), std::string::npos);
    EXPECT_NE(dialoghi->messaggi[0].find("\nCREATE TABLE APP (X INTEGER)"), std::string::npos);
    EXPECT_EQ(Versione(az.Db(0)), "272");

    Esegui(az.Db(0), {"UPDATE APP SET VARIE = '312' WHERE ID = 41"});
    dialoghi->messaggi.clear();
    {
        TFAggDB agg(s, dialoghi, Anno);
        agg.Fcon = Params(az.Db(0));
        agg.ControlloFinaleAttivo = false;
        agg.EseguiAggiornamento();
    }
    ASSERT_EQ(dialoghi->messaggi.size(), 2u);
    EXPECT_EQ(dialoghi->messaggi[0].rfind("313 - ", 0), 0u);
    EXPECT_EQ(dialoghi->messaggi[1], "CREATE TABLE APP (Y INTEGER)");
    EXPECT_EQ(Versione(az.Db(0)), "312");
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
    // the balance-sheet layout, rebuilt at step 122, holds its rows and descriptions
    EXPECT_EQ(Scalare(az.Db(0), "SELECT COUNT(*) FROM BIL"), std::to_string(RigheBil));
    EXPECT_EQ(Scalare(az.Db(0), "SELECT COUNT(*) FROM BIL_DES"), "395");

    Azienda rif;
    CreaDatabase(rif.Db(0), Schema313());
    EXPECT_EQ(Differenze(rif.Db(0), az.Db(0)), "") << "(- sources only, + ladder only)";

    const auto msgAz = AllaVersioneProgramma(az);
    EXPECT_TRUE(msgAz.empty()) << msgAz.front();
    const auto msgRif = AllaVersioneProgramma(rif);
    EXPECT_TRUE(msgRif.empty()) << msgRif.front();
    EXPECT_EQ(Versione(az.Db(0)), std::to_string(VersioneProgramma));
    EXPECT_EQ(Versione(az.Db(1)), std::to_string(VersioneProgramma));
    EXPECT_EQ(Versione(rif.Db(0)), std::to_string(VersioneProgramma));
    EXPECT_EQ(Differenze(rif.Db(0), az.Db(0)), "") << "at the program's version (- sources only, + ladder only)";
}

// The program's own path: after connecting to a company whose databases are at 0, the
// version driver climbs the ladder on each and goes on with the instruction file.
TEST(ScalaTest, TheDriverTakesABaseCompanyToTheProgramVersion) {
    Azienda az;
    CreaDatabase(az.Db(0), SchemaBase());
    CreaDatabase(az.Db(3), SchemaBase());
    const auto msg = AllaVersioneProgramma(az);
    EXPECT_TRUE(msg.empty()) << msg.front();
    EXPECT_EQ(Versione(az.Db(0)), std::to_string(VersioneProgramma));
    EXPECT_EQ(Versione(az.Db(3)), std::to_string(VersioneProgramma));
    Azienda rif;
    CreaDatabase(rif.Db(0), Schema313());
    AllaVersioneProgramma(rif);
    EXPECT_EQ(Differenze(rif.Db(0), az.Db(3)), "") << "(- sources only, + ladder only)";
}


// The ladder up to step `fino` only, on one database.
struct ScalaFino {
    TScalaAgg tutta;
    std::shared_ptr<DialoghiRegistrati> dialoghi = std::make_shared<DialoghiRegistrati>();
    std::vector<std::string> errori;
    ScalaFino() { RegistraPassiAgg(tutta); }
    void Sali(const fs::path& db, int fino) {
        TScalaAgg parte;
        for (int k = 1; k <= fino; ++k)
            if (const CPasso* p = tutta.Passo(k)) parte.Registra(k, *p);
        TFAggDB agg(parte, dialoghi, Anno);
        agg.Fcon = Params(db);
        agg.ControlloFinaleAttivo = false;
        agg.OnErroreUnita = [this](int k, const std::exception& e) { errori.push_back(std::to_string(k) + ": " + e.what()); };
        agg.EseguiAggiornamento();
    }
};

// The steps' own examples, on one database climbing from the base schema.
TEST(ScalaTest, StepExamplesOnTheWayUp) {
    Azienda az;
    const fs::path db = az.Db(0);
    CreaDatabase(db, SchemaBase());
    ScalaFino s;

    // step 8: old logical coding 0 = true, -1 = false; a stray 1 stays 1
    s.Sali(db, 7);
    ASSERT_EQ(Versione(db), "7");
    Esegui(db, {"INSERT INTO AGENTI (ID_AGE, RAG, D) VALUES (1, 'A', 0)", "INSERT INTO AGENTI (ID_AGE, RAG, D) VALUES (2, 'B', -1)",
                "INSERT INTO AGENTI (ID_AGE, RAG, D) VALUES (3, 'C', 1)"});
    s.Sali(db, 8);
    ASSERT_EQ(Versione(db), "8");
    EXPECT_EQ(Scalare(db, "SELECT LIST(D, ',') FROM (SELECT D FROM AGENTI ORDER BY ID_AGE)"), "1,0,1");
    // the search fields step 7 wrote in the old coding are converted by the same step
    EXPECT_EQ(Scalare(db, "SELECT PK || RICERCA || UP FROM RICERCAD WHERE IDRICERCAD = 5"), "110");
    EXPECT_EQ(Scalare(db, "SELECT PK || RICERCA || UP FROM RICERCAD WHERE IDRICERCAD = 6"), "010");
    EXPECT_EQ(Scalare(db, "SELECT CAST(RDB$DESCRIPTION AS VARCHAR(50)) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'LOGIC'"),
              "1=vero 0 falso");

    // steps 46 and 51: numbers follow keys with gaps, counters the highest number
    s.Sali(db, 45);
    Esegui(db, {"INSERT INTO AAA (ID_AAA, DES) VALUES (1, 'a')", "INSERT INTO AAA (ID_AAA, DES) VALUES (5, 'b')",
                "INSERT INTO AAA (ID_AAA, DES) VALUES (9, 'c')", "INSERT INTO CCC (ID_CLI, RAG) VALUES (2, 'X')"});
    s.Sali(db, 46);
    ASSERT_EQ(Versione(db), "46");
    EXPECT_EQ(Scalare(db, "SELECT LIST(N, ',') FROM (SELECT N FROM AAA ORDER BY ID_AAA)"), "1,5,9");
    EXPECT_EQ(Scalare(db, "SELECT COUNT(*) || ':' || MIN(NUMERO) || ':' || MAX(NUMERO) FROM NUMERATORI"), "10:1:1");
    s.Sali(db, 51);
    EXPECT_EQ(Scalare(db, "SELECT LIST(TRIM(TABELLA) || '=' || NUMERO, ',') FROM "
                          "(SELECT TABELLA, NUMERO FROM NUMERATORI WHERE TABELLA IN ('AAA', 'CCC', 'IVA') ORDER BY TABELLA)"),
              "AAA=10,CCC=3,IVA=1");

    // step 103: the procedures made on the old chart views go with them
    s.Sali(db, 102);
    {
        zel::db::Connection c(Params(db));
        internal::EseguiAutonomo(c, "CREATE PROCEDURE PRS_PDC_6_CCO (P VARCHAR(10)) RETURNS (CCO VARCHAR(10)) AS BEGIN SUSPEND; END");
    }
    s.Sali(db, 103);
    ASSERT_EQ(Versione(db), "103");
    EXPECT_EQ(Scalare(db, "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'PRS_PDC_6_CCO'"), "0");

    // step 112: two causals with consecutive keys and numbers, their keys in the settings rows 59 and 60
    s.Sali(db, 112);
    ASSERT_EQ(Versione(db), "112");
    const std::string k59 = Scalare(db, "SELECT VARIE FROM APP WHERE ID = 59");
    const std::string k60 = Scalare(db, "SELECT VARIE FROM APP WHERE ID = 60");
    EXPECT_EQ(std::stoi(k60), std::stoi(k59) + 1);
    EXPECT_EQ(Scalare(db, "SELECT DESCON FROM CAUS WHERE ID_CAUS = " + k59), "Incasso nota di accredito");
    EXPECT_EQ(Scalare(db, "SELECT DESCON FROM CAUS WHERE ID_CAUS = " + k60), "Pagamento nota accredito");
    EXPECT_EQ(Scalare(db, "SELECT MAX(N) - MIN(N) FROM CAUS WHERE ID_CAUS IN (" + k59 + ", " + k60 + ")"), "1");
    EXPECT_EQ(Scalare(db, "SELECT COUNT(*) FROM CAUSCOL WHERE ID_CAUS IN (" + k59 + ", " + k60 + ")"), "6");

    // step 120: the movements of document lines are rebuilt from the lines, a stray one goes
    s.Sali(db, 119);
    Esegui(db, {"INSERT INTO DOCMAST (ID_DOC, CS, CP) VALUES (5, 'S', 0)",
                "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, QUANTITA, CS, ID_M, CP) VALUES (51, 5, 1, 3, 'S', 1, 0)"});
    EXPECT_EQ(Scalare(db, "SELECT LIST(QUAN, ',') FROM CARICO_DET WHERE ID_DOCDET = 51"), "-3.0000");  // unloaded on insert
    Esegui(db, {"INSERT INTO CARICO_DET (ID_DOCDET, ID_AAA, ID_M, QUAN, CS, CP) VALUES (51, 1, 1, -99, 'S', 0)"});
    s.Sali(db, 120);
    ASSERT_EQ(Versione(db), "120");
    EXPECT_EQ(Scalare(db, "SELECT LIST(QUAN, ',') FROM CARICO_DET WHERE ID_DOCDET = 51"), "-3.0000");

    // a failure injected at a blocking step (133: a table in the way) leaves the version at the step before
    s.Sali(db, 132);
    {
        zel::db::Connection c(Params(db));
        internal::EseguiAutonomo(c, "CREATE TABLE CAPREGIONE (X INTEGER)");
    }
    s.errori.clear();
    s.Sali(db, 133);
    EXPECT_EQ(Versione(db), "132");
    EXPECT_FALSE(s.errori.empty());
    {
        zel::db::Connection c(Params(db));
        internal::EseguiAutonomo(c, "DROP TABLE CAPREGIONE");
    }
    // step 133 again: 109 regions, and once only when it runs once more
    s.Sali(db, 133);
    ASSERT_EQ(Versione(db), "133");
    EXPECT_EQ(Scalare(db, "SELECT COUNT(*) FROM CAPREGIONE"), "109");
    Esegui(db, {"UPDATE APP SET VARIE = '132' WHERE ID = 41"});
    s.Sali(db, 133);
    EXPECT_EQ(Versione(db), "133");
    EXPECT_EQ(Scalare(db, "SELECT COUNT(*) || ':' || COUNT(DISTINCT PROVINCIA) FROM CAPREGIONE"), "109:109");

    // step 179: the movement rows get new keys from 1 and the stock stays as it was
    s.Sali(db, 178);
    Esegui(db, {"INSERT INTO CARICO (ID_CARICO, CS) VALUES (1, 'C')",
                "INSERT INTO CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, ID_M, QUAN, CS, CP) VALUES (40, 1, 5, 1, 7, 'C', 0)",
                "INSERT INTO CARICO_DET (ID_CARICO_DET, ID_CARICO, ID_AAA, ID_M, QUAN, CS, CP) VALUES (90, 1, 5, 1, -2, 'S', 0)"});
    const std::string giacenza = Scalare(db, "SELECT GIACENZA FROM AAA WHERE ID_AAA = 5");
    const std::string perMagazzino = Scalare(db, "SELECT SUM(GIACENZA) FROM GIACENZA WHERE ID_AAA = 5");
    EXPECT_EQ(giacenza, "5.0000");  // the stock triggers moved it
    s.Sali(db, 179);
    ASSERT_EQ(Versione(db), "179");
    EXPECT_EQ(Scalare(db, "SELECT LIST(ID_CARICO_DET, ',') FROM (SELECT ID_CARICO_DET FROM CARICO_DET ORDER BY 1)"), "1,2,3");
    EXPECT_EQ(Scalare(db, "SELECT GIACENZA FROM AAA WHERE ID_AAA = 5"), giacenza);
    EXPECT_EQ(Scalare(db, "SELECT SUM(GIACENZA) FROM GIACENZA WHERE ID_AAA = 5"), perMagazzino);
    EXPECT_FALSE(EsisteRelazione(db, "FCARICO_DET"));

    // step 207: the user's own category stays beside the 23 defaults
    s.Sali(db, 206);
    Esegui(db, {"INSERT INTO CATCESPITI (ID_CAT, ALIQORDINARIA, CCO_CATEGORIA, CCO_CONTOCESPITE) VALUES (77, 12, '9999', '999900')"});
    s.Sali(db, 207);
    ASSERT_EQ(Versione(db), "207");
    EXPECT_EQ(Scalare(db, "SELECT ALIQORDINARIA || ':' || CCO_CONTOCESPITE FROM CATCESPITI WHERE ID_CAT = 77"), "12.0000:999900");
    EXPECT_EQ(Scalare(db, "SELECT COUNT(*) FROM CATCESPITI"), "24");
    EXPECT_EQ(Scalare(db, "SELECT CCO_CONTOAMMORTAMENTO FROM CATCESPITI WHERE CCO_CATEGORIA = '1234'"), "941305");

    // step 254: every document's rows numbered 1..n
    s.Sali(db, 253);
    Esegui(db, {"INSERT INTO DOCMAST (ID_DOC, CP) VALUES (1, -1)", "INSERT INTO DOCMAST (ID_DOC, CP) VALUES (2, -1)",
                "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, CP) VALUES (11, 1, -1)", "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, CP) VALUES (12, 1, -1)",
                "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, CP) VALUES (13, 1, -1)", "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, CP) VALUES (21, 2, -1)",
                "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, CP) VALUES (22, 2, -1)"});
    s.Sali(db, 254);
    ASSERT_EQ(Versione(db), "254");
    EXPECT_EQ(Scalare(db, "SELECT LIST(ORD, ',') FROM (SELECT ORD FROM DOCDET WHERE ID_DOC = 1 ORDER BY ORD)"), "1,2,3");
    EXPECT_EQ(Scalare(db, "SELECT LIST(ORD, ',') FROM (SELECT ORD FROM DOCDET WHERE ID_DOC = 2 ORDER BY ORD)"), "1,2");

    // step 287: the quantity still to deliver follows the carried rows and never goes below 0
    s.Sali(db, 287);
    ASSERT_EQ(Versione(db), "287");
    Esegui(db, {"UPDATE DOCDET SET QLORDA = 2 WHERE ID_DOCDET = 11", "EXECUTE PROCEDURE P_TRASFERIMENTO_DOCUMENTO (11, 5, 0)"});
    EXPECT_EQ(Scalare(db, "SELECT QLORDA FROM DOCDET WHERE ID_DOCDET = 11"), "7.0000");
    Esegui(db, {"UPDATE DOCDET SET QLORDA = 2 WHERE ID_DOCDET = 11", "EXECUTE PROCEDURE P_TRASFERIMENTO_DOCUMENTO (11, 0, 5)"});
    EXPECT_EQ(Scalare(db, "SELECT QLORDA FROM DOCDET WHERE ID_DOCDET = 11"), "0.0000");
}

// Every step can run again after it ran: each body runs twice in a row on every
// database, and the climb still ends on the catalogue of the sources.
TEST(ScalaTest, EveryStepRunsTwiceAndTheClimbEndsTheSame) {
    TScalaAgg tutta;
    RegistraPassiAgg(tutta);
    TScalaAgg doppia;
    std::vector<std::string> seconde;
    for (int k = 1; k <= VersioneFinaleScala; ++k) {
        const CPasso corpo = *tutta.Passo(k);
        doppia.Registra(k, [corpo, k, &seconde](TFAggDB& db, TPasso& p) {
            TPasso prima(db, k);
            corpo(db, prima);
            corpo(db, p);
            if (prima.Successo() && !p.Successo()) seconde.push_back(std::to_string(k));
        });
    }
    Azienda az;
    CreaDatabase(az.Db(0), SchemaBase());
    auto dialoghi = std::make_shared<DialoghiRegistrati>();
    TFAggDB agg(doppia, dialoghi, Anno);
    agg.Fcon = Params(az.Db(0));
    std::vector<std::string> errori;
    agg.OnErroreUnita = [&](int k, const std::exception& e) { errori.push_back(std::to_string(k) + ": " + e.what()); };
    agg.EseguiAggiornamento();
    std::string elenco;
    for (const auto& k : seconde) elenco += k + " ";
    EXPECT_TRUE(seconde.empty()) << "steps failing on their second run: " << elenco << "\n" << (errori.empty() ? "" : errori.front());
    EXPECT_EQ(Versione(az.Db(0)), "313");
    Azienda rif;
    CreaDatabase(rif.Db(0), Schema313());
    EXPECT_EQ(Differenze(rif.Db(0), az.Db(0)), "");
}

// A database that went past 313 with the earlier forms of the schema gets today's
// from the program's version: the same catalogue as a database built now.
TEST(ScalaTest, VersionOfTheProgramAlignsAnOlderSchema) {
    Azienda vecchia;
    CreaDatabase(vecchia.Db(0), Schema313());
    {
        zel::db::Connection c(Params(vecchia.Db(0)));
        for (const char* sql : {"ALTER TABLE APP DROP PORTO", "ALTER TABLE RICERCAD DROP \"INT\"",
                                "ALTER TABLE RICERCAD ADD \"INT\" SMALLINT", "DROP INDEX FORN_AGG_IDX1",
                                "CREATE INDEX FORN_AGG_IDX_ID_FOR ON FORN_AGG (ID_FOR)", "DROP INDEX TIPO_CAUSALE_IDX1",
                                "CREATE OR ALTER VIEW QSCADCLI AS SELECT S.*, S.ID_CHI AS ID_CLI FROM SCADFA S WHERE S.CF = 0",
                                "UPDATE NAZIONI SET UE = 1 WHERE ISO_2 = 'GB'", "UPDATE NAZIONI SET UE = 0 WHERE ISO_2 = 'HR'"})
            internal::EseguiAutonomo(c, sql);
    }
    const auto msg = AllaVersioneProgramma(vecchia);
    EXPECT_TRUE(msg.empty()) << msg.front();
    Azienda nuova;
    CreaDatabase(nuova.Db(0), Schema313());
    AllaVersioneProgramma(nuova);
    EXPECT_EQ(Differenze(nuova.Db(0), vecchia.Db(0)), "");
    EXPECT_EQ(Scalare(vecchia.Db(0), "SELECT LIST(ISO_2, ',') FROM (SELECT ISO_2 FROM NAZIONI WHERE ISO_2 IN ('GB', 'HR') AND UE = 1)"),
              "HR");
}
}  // namespace
}  // namespace zelvora
