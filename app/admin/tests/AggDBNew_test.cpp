/*
 * Follows an instruction source from its text to its effect on Firebird databases.
 * LeggiSorgenteAggDB turns the text into versions and steps, ScriviAggDB stores them in an SQLite
 * file, and TDAggDBNew reads that file and runs the steps on the databases below the target.
 * Impianto joins these parts and must be built before an engine, while the databases must exist
 * before Aggiorna is called. A run leaves traces in three places that the tests compare: the
 * version and objects of a database, the RISULTATO text in the instruction file, and what the
 * recorded dialogs were told.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/admin/U_AggDBNew.h"
#include "app/admin/U_AggDBSorgente.h"
#include "app/admin/tests/AdminFixture.h"
#include "platform/db/Sqlite.h"
#include "platform/os/Process.h"

namespace zelvora {
namespace {

using namespace zelvora::test;

// Fixed so that the year labels don't depend on the clock: folder 0 is shown as 2026 and folder 1
// as 2025.
constexpr int Anno = 2026;
// The newest version of the instruction file below: the program's own target for it.
constexpr int Ultima = 626;

// Versions 590 to the program's: each creates its table; 610 adds a column to 601's table (order matters).
constexpr const char* SorgenteBase = R"(# instructions for the tests
@version 590 2022-01-10 Never run on a database at 600
@step always
CREATE TABLE T590 (X INTEGER)

@version 601 2023-02-01 Tabella T601
@step missing TestTabella T601
@comment created once
CREATE TABLE T601 (X INTEGER)
@step always mode=1
INSERT INTO T601 (X) VALUES (1)

INSERT INTO T601 (X) VALUES (2)

@version 610 2023-06-01
@step missing TestCampo T601 Y
ALTER TABLE T601 ADD Y INTEGER
@version ULTIMA 2024-01-01 Ultima
@step exists TestCampo T601 Y mode=0
UPDATE T601 SET Y = X * 10
)";
// The last version is the program's own.
const std::string Sorgente = [] {
    // A raw string cannot take in the constant, so the number is put in here. The search is
    // case-sensitive, so the description Ultima on the same line stays; 6 is the length of the
    // placeholder.
    std::string s = SorgenteBase;
    s.replace(s.find("ULTIMA"), 6, std::to_string(Ultima));
    return s;
}();

// The engines get a lambda that holds this object's address, so an Impianto must outlive its
// engines and must not be copied or moved once one exists.
struct Impianto {
    Azienda az;
    zel::testing::TempDir programma;
    std::shared_ptr<DialoghiRegistrati> dialoghi = std::make_shared<DialoghiRegistrati>();
    std::string file;

    // The file has to be written here, before Motore is called, because the engine's constructor
    // raises when it finds no instruction file.
    explicit Impianto(std::string_view sorgente = Sorgente) {
        file = TDAggDBNew::PercorsoIstruzioni(programma.Path().string());
        ScriviAggDB(file, LeggiSorgenteAggDB(sorgente, "test.zelagg"));
    }
    std::unique_ptr<TDAggDBNew> Motore(int partenza = 0) {
        TParametriAggNew p;
        p.dbPath = [this](int f) { return az.Db(f).string(); };
        p.AnnoCorrente = Anno;
        auto m = std::make_unique<TDAggDBNew>(file, p, dialoghi);
        m->Inizializza(313, Ultima, partenza);
        return m;
    }
    std::string Risultato(int versione, int step) {
        zel::db::SqliteDatabase f(file, zel::db::SqliteOpen::ReadOnly);
        auto st = f.Prepare("SELECT RISULTATO FROM ISTRUZIONI WHERE VERSIONE = :V AND STEP = :S");
        st.Bind({{"V", versione}, {"S", step}});
        return st.Step() ? st.GetString(0) : "<none>";
    }
};

TEST(AggDBSorgenteTest, SourceBecomesTheRowsOfTheInstructionFile) {
    auto v = LeggiSorgenteAggDB(Sorgente);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1].versione, 601);
    EXPECT_EQ(v[1].data, "2023-02-01");
    EXPECT_EQ(v[1].descrizione, "Tabella T601");
    ASSERT_EQ(v[1].istruzioni.size(), 2u);
    const auto& a = v[1].istruzioni[0];
    EXPECT_EQ(std::tie(a.step, a.test, a.param1, a.rTest, a.modalita), std::make_tuple(1, 7, std::string("T601"), 0, 0));
    EXPECT_EQ(a.comando, "CREATE TABLE T601 (X INTEGER)");
    EXPECT_EQ(a.commento, "created once");
    const auto& b = v[1].istruzioni[1];
    EXPECT_EQ(b.modalita, 1);
    // The blank line between the two inserts is part of the command and is kept, which the line
    // numbers in the log rely on; the blank line before the next @version is dropped.
    EXPECT_EQ(b.comando, "INSERT INTO T601 (X) VALUES (1)\n\nINSERT INTO T601 (X) VALUES (2)");
    const auto& c = v[3].istruzioni[0];
    EXPECT_EQ(std::tie(c.test, c.param1, c.param2, c.rTest), std::make_tuple(1, std::string("T601"), std::string("Y"), 1));
    EXPECT_EQ(LeggiSorgenteAggDB("@version 1 2020-01-01\n@step test=9 mode=7\n")[0].istruzioni[0].test, 9);
}

// Lines count from 1 and follow the source name, as in s:2:. Two equal version numbers are refused
// too, so the order is strict. The error for an empty command names version and step in place of a
// line.
TEST(AggDBSorgenteTest, BadSourceIsRefusedWithItsLine) {
    struct Caso { const char* testo; const char* atteso; };
    const Caso casi[] = {
        {"CREATE TABLE X (A INTEGER)\n", "s:1: text outside an @step"},
        {"@version 2 2020-01-01\n@version 2 2020-01-02\n", "s:2: versions must ascend"},
        {"@version 2 2020-13-01\n", "s:1: bad date"},
        {"@version 2 2020-01-01\n@step missing TestCampo APP\nSELECT 1 FROM RDB$DATABASE\n", "s:2: TestCampo needs 2 name(s)"},
        {"@version 2 2020-01-01\n@step missing TestColonna APP\n", "s:2: unknown test"},
        {"@version 2 2020-01-01\n@step always mode=x\n", "s:2: not an integer"},
        {"@version 2 2020-01-01\n@step always\n\n", "version 2 step 1 has no command"},
        {"@step always\n", "s:1: @step before any @version"},
    };
    for (const auto& c : casi) {
        try {
            LeggiSorgenteAggDB(c.testo, "s");
            ADD_FAILURE() << c.testo;
        } catch (const ErroreSorgenteAggDB& e) {
            EXPECT_NE(std::string(e.what()).find(c.atteso), std::string::npos) << e.what();
        }
    }
}

TEST(AggDBNewTest, DatabaseAt600RunsTheLaterVersionsInOrder) {
    Impianto imp;
    CreaDatabase(imp.az.Db(0), DdlBase(600));
    auto m = imp.Motore();
    auto r = m->Aggiorna();
    EXPECT_TRUE(r.OK);
    EXPECT_EQ(Versione(imp.az.Db(0)), std::to_string(Ultima));
    EXPECT_FALSE(EsisteRelazione(imp.az.Db(0), "T590"));
    // Holds only if the versions ran in order: 601 stores X 1 and 2, 610 adds Y, and 626 sets Y to
    // 10 and 20. The inner ORDER BY fixes the order in which LIST joins them.
    EXPECT_EQ(Scalare(imp.az.Db(0), "SELECT LIST(Y, ',') FROM (SELECT Y FROM T601 ORDER BY X)"), "10,20");
    // True says that the guard was met, that is, T601 was missing as the step asked, not that the
    // table was found.
    EXPECT_EQ(imp.Risultato(601, 1), "TestTabella -> True\nCOMANDO ESEGUITO CON SUCCESSO");
    EXPECT_EQ(imp.Risultato(601, 2), "0 -> OK\n2 -> OK");
    EXPECT_EQ(imp.Risultato(590, 1), "");  // never run
    // the grants run after each database
    EXPECT_EQ(Scalare(imp.az.Db(0), "SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'PUBLIC' "
                                    "AND RDB$RELATION_NAME = 'T601' AND RDB$PRIVILEGE = 'I'"), "1");
    ASSERT_EQ(imp.dialoghi->avanzamento->cxAnnate.size(), 1u);
    const auto& riga = imp.dialoghi->avanzamento->cxAnnate[0];
    EXPECT_EQ(std::tie(riga.cxCartella, riga.cxAnno, riga.cxInizio, riga.cxCorrente, riga.cxFine, riga.cxRisultato),
              std::make_tuple(std::string("(Dati)"), std::string("2026"), std::string("600"), std::to_string(Ultima),
                              std::to_string(Ultima), std::string("OK")));
    EXPECT_FALSE(imp.dialoghi->avanzamento->Visible);
    EXPECT_TRUE(imp.dialoghi->avvisi.empty());
    EXPECT_TRUE(imp.dialoghi->messaggi.empty());
}

// Steps 1, 4, 6 and 7 must not run, yet the run is OK and the version still goes to 601: a step
// that is left out is no failure.
TEST(AggDBNewTest, GuardsDecideWhatRunsAndTheLogSaysSo) {
    Impianto imp(R"(@version 601 2023-01-01
@step missing TestTabella APP
CREATE TABLE NON_DEVE (X INTEGER)
@step missing TestTabella NUOVA
CREATE TABLE NUOVA (X INTEGER)
@step exists TestCampo APP VARIE
INSERT INTO NUOVA (X) VALUES (1)
@step test=9
CREATE TABLE NEMMENO (X INTEGER)
@step test=135 param1=NUOVA r_test=1
INSERT INTO NUOVA (X) VALUES (2)
@step exists TestFunzione nessuna
CREATE TABLE NO_UDF (X INTEGER)
@step always mode=5
CREATE TABLE MODO5 (X INTEGER)
)");
    CreaDatabase(imp.az.Db(0), DdlBase(600));
    auto r = imp.Motore()->Aggiorna();
    EXPECT_TRUE(r.OK);
    EXPECT_EQ(Versione(imp.az.Db(0)), "601");
    EXPECT_FALSE(EsisteRelazione(imp.az.Db(0), "NON_DEVE"));
    EXPECT_FALSE(EsisteRelazione(imp.az.Db(0), "NEMMENO"));
    EXPECT_FALSE(EsisteRelazione(imp.az.Db(0), "NO_UDF"));
    EXPECT_FALSE(EsisteRelazione(imp.az.Db(0), "MODO5"));
    EXPECT_EQ(Scalare(imp.az.Db(0), "SELECT LIST(X, ',') FROM (SELECT X FROM NUOVA ORDER BY X)"), "1,2");
    EXPECT_EQ(imp.Risultato(601, 1), "TestTabella -> False");
    EXPECT_EQ(imp.Risultato(601, 3), "TestCampo -> True\nCOMANDO ESEGUITO CON SUCCESSO");
    // An unknown test number leaves the log empty, unlike a known guard that was not met, which
    // logs False. The unknown mode 5 of step 7 gives an empty log as well.
    EXPECT_EQ(imp.Risultato(601, 4), "");
    EXPECT_EQ(imp.Risultato(601, 5), "TestTabella -> True\nCOMANDO ESEGUITO CON SUCCESSO");  // 135 & 127 = 7
    EXPECT_EQ(imp.Risultato(601, 6), "TestFunzione -> False");
    EXPECT_EQ(imp.Risultato(601, 7), "");
}

// APP is part of the base schema, so the second line fails while the first and third go through.
// The failed step keeps the version at 600 and holds back 610, but the next database is still
// tried.
TEST(AggDBNewTest, LineByLineFailureStopsTheDatabaseAtThatVersion) {
    Impianto imp(R"(@version 601 2023-01-01
@step always mode=1
CREATE TABLE L0 (X INTEGER)
CREATE TABLE APP (X INTEGER)
CREATE TABLE L2 (X INTEGER)
@version 610 2023-02-01
@step always
CREATE TABLE V610 (X INTEGER)
)");
    CreaDatabase(imp.az.Db(0), DdlBase(600));
    CreaDatabase(imp.az.Db(1), DdlBase(600));
    auto m = imp.Motore();
    auto r = m->Aggiorna();
    EXPECT_FALSE(r.OK);
    EXPECT_EQ(std::tie(r.versione, r.step), std::make_tuple(601, 1));
    for (int f : {0, 1}) {
        EXPECT_EQ(Versione(imp.az.Db(f)), "600");
        EXPECT_TRUE(EsisteRelazione(imp.az.Db(f), "L0"));
        EXPECT_TRUE(EsisteRelazione(imp.az.Db(f), "L2"));
        EXPECT_FALSE(EsisteRelazione(imp.az.Db(f), "V610"));
    }
    const auto log = imp.Risultato(601, 1);
    EXPECT_EQ(log.rfind("0 -> OK\n1 -> ", 0), 0u) << log;
    EXPECT_NE(log.find("\n2 -> OK"), std::string::npos) << log;
    ASSERT_EQ(imp.dialoghi->avanzamento->cxAnnate.size(), 2u);
    EXPECT_EQ(imp.dialoghi->avanzamento->cxAnnate[0].cxRisultato, "601-1");
    EXPECT_EQ(imp.dialoghi->avanzamento->cxAnnate[1].cxAnno, "2025");
    EXPECT_TRUE(imp.dialoghi->avanzamento->Visible);  // stays open on errors
    EXPECT_EQ(imp.dialoghi->avvisi, std::vector<std::string>{"Ci sono stati errori nel aggiornamento del database !"});
}

// ID 41 is taken, so the second insert fails. The inserts around it are logged OK and then undone,
// which the last log line reports; in the test above, the tables made around the failed line stay.
TEST(AggDBNewTest, FailedDataLinesLeaveNoRowsBehind) {
    Impianto imp(R"(@version 601 2023-01-01
@step always mode=1
INSERT INTO APP (ID, VARIE) VALUES (900, 'a')
INSERT INTO APP (ID, VARIE) VALUES (41, 'doppia')
INSERT INTO APP (ID, VARIE) VALUES (902, 'c')
)");
    CreaDatabase(imp.az.Db(0), DdlBase(600));
    EXPECT_FALSE(imp.Motore()->Aggiorna().OK);
    EXPECT_EQ(Scalare(imp.az.Db(0), "SELECT COUNT(*) FROM APP WHERE ID IN (900, 902)"), "0");
    const auto log = imp.Risultato(601, 1);
    EXPECT_EQ(log.rfind("0 -> OK\n1 -> ", 0), 0u) << log;
    EXPECT_NE(log.find("\n2 -> OK\nMODIFICHE ANNULLATE"), std::string::npos) << log;
}

// Folder 0 lies before the starting folder and 2 is already at the target, so 1, 3 and 19 remain.
// The gap from 4 to 18 must not end the search.
TEST(AggDBNewTest, SurveyListsOnlyTheDatabasesBelowTheTargetFromTheOpenFolderOn) {
    Impianto imp;
    CreaDatabase(imp.az.Db(0), DdlBase(600));
    CreaDatabase(imp.az.Db(1), DdlBase(600));
    CreaDatabase(imp.az.Db(2), DdlBase(Ultima));
    CreaDatabase(imp.az.Db(3), DdlBase(600));
    CreaDatabase(imp.az.Db(19), DdlBase(600));
    {
        auto m = imp.Motore(/*partenza=*/1);
        m->Aggiorna();
        std::vector<std::string> cartelle;
        for (const auto& r : imp.dialoghi->avanzamento->cxAnnate) cartelle.push_back(r.cxCartella);
        EXPECT_EQ(cartelle, (std::vector<std::string>{"(Anno1)", "(Anno3)", "(Anno19)"}));
        EXPECT_EQ(imp.dialoghi->avanzamento->BarMin, 600);
        EXPECT_EQ(imp.dialoghi->avanzamento->BarMax, Ultima);
    }
    EXPECT_EQ(Versione(imp.az.Db(0)), "600");  // the open folder was Anno1
    for (int f : {1, 3, 19}) EXPECT_EQ(Versione(imp.az.Db(f)), std::to_string(Ultima));

    // Folder 0 is now the one database still below the target, and rows from the first run must
    // not show up in the new list.
    auto m = imp.Motore(0);
    m->Aggiorna();
    ASSERT_EQ(imp.dialoghi->avanzamento->cxAnnate.size(), 1u);
    EXPECT_EQ(imp.dialoghi->avanzamento->cxAnnate[0].cxCartella, "(Dati)");
}

// In mode 3 the command is the name of a built-in action, not SQL. Here it must drop PRC_A and
// PRS_B and leave ALTRA.
TEST(AggDBNewTest, SearchProceduresAreDroppedByTheNamedAction) {
    Impianto imp(R"(@version 601 2023-01-01
@step always mode=3
cancella_procedure_ricerca
)");
    CreaDatabase(imp.az.Db(0), DdlBase(600) +
                                   "SET TERM ^;\n"
                                   "CREATE PROCEDURE PRC_A RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END^\n"
                                   "CREATE PROCEDURE PRS_B RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END^\n"
                                   "CREATE PROCEDURE ALTRA RETURNS (X INTEGER) AS BEGIN X = 1; SUSPEND; END^\n"
                                   "SET TERM ;^\n");
    EXPECT_TRUE(imp.Motore()->Aggiorna().OK);
    EXPECT_EQ(Scalare(imp.az.Db(0), "SELECT LIST(TRIM(RDB$PROCEDURE_NAME)) FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0"), "ALTRA");
    EXPECT_EQ(Versione(imp.az.Db(0)), "601");
}

// The folder is empty, so the constructor itself must fail rather than start from a newly made
// file. The run is never reached, so the empty path from dbPath does not matter.
TEST(AggDBNewTest, MissingInstructionFileRaises) {
    zel::testing::TempDir dir;
    TParametriAggNew p;
    p.dbPath = [](int) { return std::string(); };
    EXPECT_THROW(TDAggDBNew(TDAggDBNew::PercorsoIstruzioni(dir.Path().string()), p, std::make_shared<DialoghiRegistrati>()),
                 zel::db::DbError);
}

}  // namespace
}  // namespace zelvora

namespace zelvora {
namespace {

// The one-version source just puts a file in place; the compile tool then writes the sample source
// to that path, so the engine reads what the tool produced.
TEST(AggDBCompileToolTest, CompiledSourceUpgradesAndRerunsSafely) {
    Impianto imp("@version 1 2020-01-01\n");
    auto res = zel::os::Run({ZEL_AGGDB_COMPILE, imp.file, std::string(ZEL_TEST_DATA_DIR) + "/aggdb_esempio.zelagg"});
    ASSERT_EQ(res.exitCode, 0) << res.stderrText;
    CreaDatabase(imp.az.Db(0), DdlBase(313) + "CREATE TABLE PN (ID_PN INTEGER);\nINSERT INTO PN VALUES (1);\n");
    // a year database where the half of 315 that ran before is already there
    CreaDatabase(imp.az.Db(1), DdlBase(314) + "CREATE TABLE PN (ID_PN INTEGER, EXP SMALLINT);\nCREATE SEQUENCE G_MAIL_SPEDITE;\n");
    EXPECT_TRUE(imp.Motore()->Aggiorna().OK);
    for (int f : {0, 1}) {
        EXPECT_EQ(Versione(imp.az.Db(f)), "626");
        EXPECT_TRUE(EsisteRelazione(imp.az.Db(f), "MAIL_SPEDITE"));
    }
    EXPECT_EQ(Scalare(imp.az.Db(0), "SELECT EXP FROM PN"), "0");
    EXPECT_EQ(imp.Risultato(315, 1), "TestGeneratore -> False");  // from the last database run: Anno1

    auto bad = zel::os::Run({ZEL_AGGDB_COMPILE, imp.file, std::string(ZEL_TEST_DATA_DIR) + "/missing.zelagg"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.stderrText.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace zelvora
