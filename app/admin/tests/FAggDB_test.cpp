/*
 * Runs the database update engine against scratch databases and checks what it leaves behind: the
 * stored version, the relations created, and the messages shown to the user. Motore supplies a
 * two-step ladder and recorded dialogs, and makes an updater bound to one master database. A test
 * prepares the databases, registers further steps if it needs them, runs the updater, then reads
 * the results back from the database files. The dialogs belong to Motore and not to the updater,
 * so messages add up over several runs unless a test clears them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/admin/U_FAggDB.h"
#include "app/admin/U_FAggDBPassi.h"
#include "app/admin/U_ScalaAgg.h"
#include "platform/db/DbError.h"
#include "app/admin/tests/AdminFixture.h"

namespace zelvora {
namespace {

using namespace zelvora::test;

// A fixed year keeps the expected messages independent of the day the tests run. It labels
// database 0, and database n is labelled 2026 - n, so number 9 is 2017.
constexpr int Anno = 2026;

// The text of the final check for a database that stopped below the last version. It is one
// message with a line break inside, so it counts as one entry in the recorded list.
std::string Fermo(int anno, int versione) {
    return "Anno " + std::to_string(anno) + " errore nell'aggiornamento al database è fermo alla versione: " +
           std::to_string(versione) + "\nfare un backup ed inviarlo all'assistenza via e-mail";
}

// Steps 1 and 2 as the step table writes them, over a small schema: the engine's
// protocol without the whole ladder (which Scala_test climbs on the real schema).
constexpr const char* SorgentiProva = R"(
CREATE VIEW QSCADCLI (ID_CLI) AS SELECT ID_CHI FROM SCADFA WHERE CF = 0;
CREATE VIEW QSCADFOR (ID_FOR) AS SELECT ID_CHI FROM SCADFA WHERE CF = 1;
)";
// Each @bloccante gives the message for the unit after it, so the number in the message tells
// which unit failed. Step 2 has three units: two views, taken by name from the sources above, and
// a group of rows. UPDATE OR INSERT with MATCHING lets the rows be written again without
// duplicates when the step is repeated.
constexpr const char* ScalaProva = R"(
@passo 1
@bloccante errore aggiornamento DB 1.0
@codice Passo1
@passo 2
@bloccante errore aggiornamento DB 2.1
@crea QSCADCLI
@bloccante errore aggiornamento DB 2.2
@crea QSCADFOR
@bloccante errore aggiornamento DB 2.3
@righe
UPDATE OR INSERT INTO RICERCAT (IDRICERCAM, TABELLA, LEGAME) VALUES (2, 'QSCADCLI', 'INNER JOIN CCC ON (QSCADCLI.ID_CLI = CCC.ID_CLI)') MATCHING (IDRICERCAM, TABELLA)
UPDATE OR INSERT INTO RICERCAT (IDRICERCAM, TABELLA, LEGAME) VALUES (3, 'QSCADFOR', 'INNER JOIN FORN ON (QSCADFOR.ID_FOR = FORN.ID_FOR)') MATCHING (IDRICERCAM, TABELLA)
)";

struct Motore {
    TScalaAgg scala;
    std::shared_ptr<DialoghiRegistrati> dialoghi = std::make_shared<DialoghiRegistrati>();
    Motore() {
        // The ladder text refers to Passo1 by name only, and this map ties that name to its code.
        RegistraScala(scala, LeggiScala(ScalaProva), std::make_shared<const TSorgentiSchema>(SorgentiProva),
                      {{"Passo1", [](TFAggDB& db) {
                            // An UPDATE that finds no row is not an SQL error, so the count is
                            // checked and a missing row 41 is turned into a failure of the step.
                            if (db.QP("UPDATE APP SET VARIE = :A, VARIE_ETIC = :B WHERE ID = 41",
                                      {{"A", "1"}, {"B", "versioneDB"}}) != 1)
                                throw zel::db::DbError(zel::db::ErrorCategory::Data, "APP row 41 is missing");
                        }}});
    }
    // Each call gives a fresh updater over the same ladder and dialogs, which is how a test
    // imitates a second start of the program.
    std::unique_ptr<TFAggDB> Crea(const std::filesystem::path& master, bool rete = false) {
        auto a = std::make_unique<TFAggDB>(scala, dialoghi, Anno);
        a->Fcon = Params(master);
        a->VersioneRete = rete;
        return a;
    }
};

TEST(FAggDBTest, RealStepsBringAVersionZeroDatabaseForwardAndGrantEverything) {
    Azienda az;
    CreaDatabase(az.Db(0), DdlBase(0));
    Motore m;
    auto agg = m.Crea(az.Db(0));
    std::vector<std::string> numeri;
    // Txt holds just the current text, so it is copied at each repaint; reading it after the run
    // would miss the earlier ones.
    agg->OnCreaAvanzamento = [&](TFmsgAgg& w) { w.OnRepaint = [&] { numeri.push_back(w.Txt); }; };
    agg->EseguiAggiornamento();

    EXPECT_EQ(Versione(az.Db(0)), "2");
    EXPECT_EQ(Scalare(az.Db(0), "SELECT VARIE_ETIC FROM APP WHERE ID = 41"), "versioneDB");
    EXPECT_TRUE(EsisteRelazione(az.Db(0), "QSCADCLI"));
    EXPECT_TRUE(EsisteRelazione(az.Db(0), "QSCADFOR"));
    EXPECT_EQ(Scalare(az.Db(0), "SELECT LIST(TABELLA, ',') FROM (SELECT TABELLA FROM RICERCAT ORDER BY IDRICERCAM)"),
              "QSCADCLI,QSCADFOR");
    // step 1 stores its own version: only step 2 granted and told the window
    EXPECT_EQ(Scalare(az.Db(0), "SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = 'PUBLIC' "
                                "AND RDB$RELATION_NAME = 'QSCADFOR' AND RDB$PRIVILEGE = 'S'"), "1");
    EXPECT_NE(std::find(numeri.begin(), numeri.end(), "Abbiamo appena effettuato l'aggiornamento n°2"), numeri.end());
    EXPECT_EQ(std::count(numeri.begin(), numeri.end(), "Abbiamo appena effettuato l'aggiornamento n°1"), 0);
    // the ladder does not reach 313 here: the final check says where it stopped
    EXPECT_EQ(m.dialoghi->messaggi, std::vector<std::string>{Fermo(Anno, 2)});
    ASSERT_NE(agg->FmsgAgg(), nullptr);
    EXPECT_TRUE(agg->FmsgAgg()->PuoiChiudere);
    EXPECT_FALSE(agg->FmsgAgg()->Visible);
}

TEST(FAggDBTest, BlockingFailureKeepsTheVersionAndTheStepRunsAgainFromItsStart) {
    Azienda az;
    // The schema lacks RICERCAT, the table written by the third unit of step 2. Both views are
    // created first, then the rows fail with message 2.3 and the version stays at 1.
    CreaDatabase(az.Db(0), DdlBase(1, /*conRicercat=*/false));
    Motore m;
    m.Crea(az.Db(0))->EseguiAggiornamento();
    EXPECT_EQ(Versione(az.Db(0)), "1");
    EXPECT_TRUE(EsisteRelazione(az.Db(0), "QSCADCLI"));  // units before the failure stay applied
    EXPECT_TRUE(EsisteRelazione(az.Db(0), "QSCADFOR"));
    EXPECT_EQ(m.dialoghi->messaggi, (std::vector<std::string>{"errore aggiornamento DB 2.3", Fermo(Anno, 1)}));

    // next start: step 2 again from its first statement; the views, already there, are simply made again
    m.dialoghi->messaggi.clear();
    // The expected list is the same as the first time. If making an existing view again were an
    // error, messages 2.1 and 2.2 would appear here as well.
    m.Crea(az.Db(0))->EseguiAggiornamento();
    EXPECT_EQ(Versione(az.Db(0)), "1");
    EXPECT_EQ(m.dialoghi->messaggi, (std::vector<std::string>{"errore aggiornamento DB 2.3", Fermo(Anno, 1)}));
}

TEST(FAggDBTest, StepProtocolTellsBlockingFromToleratedUnits) {
    Azienda az;
    CreaDatabase(az.Db(0), DdlBase(2));
    Motore m;
    std::vector<std::string> corsi;
    // step 3: a failing unit before the flag, a failing tolerated unit after it; stored
    m.scala.Registra(3, [&](TFAggDB& db, TPasso& p) {
        p.Tollerata([&] { db.Q("CREATE TABLE APP (X INTEGER)"); }, TSegnalazione::Box("errore aggiornamento DB 3.0"));
        p.Bloccante([&] { db.Q("CREATE TABLE APP (X INTEGER)"); });
        p.Arma();
        p.Tollerata([&] { db.Q("CREATE TABLE APP (X INTEGER)"); }, TSegnalazione::ErroreIstruzione());
        p.Bloccante([&] { db.Q("CREATE TABLE T3 (X INTEGER)"); });
    });
    // step 4: a blocking group fails at its second statement; the later unit still runs
    m.scala.Registra(4, [&](TFAggDB& db, TPasso& p) {
        p.Arma();
        p.Bloccante([&] {
            db.Q("CREATE TABLE T4A (X INTEGER)");
            db.Q("CREATE TABLE APP (X INTEGER)");
            db.Q("CREATE TABLE T4B (X INTEGER)");
        });
        p.Bloccante([&] { db.Q("CREATE TABLE T4C (X INTEGER)"); });
    });
    // Step 4 did not store its version, so the climb ends there and this step must not start;
    // corsi would show it if it did.
    m.scala.Registra(5, [&](TFAggDB& db, TPasso& p) {
        p.Arma();
        corsi.push_back("5");
        db.Q("CREATE TABLE T5 (X INTEGER)");
    });
    auto agg = m.Crea(az.Db(0));
    // Without the final check, the list holds only what the steps themselves reported: one text
    // from the Box, then the error and the statement from ErroreIstruzione. The blocking units
    // were given no text and add nothing.
    agg->ControlloFinaleAttivo = false;
    agg->EseguiAggiornamento();

    EXPECT_EQ(Versione(az.Db(0)), "3");
    EXPECT_TRUE(EsisteRelazione(az.Db(0), "T3"));
    EXPECT_TRUE(EsisteRelazione(az.Db(0), "T4A"));
    EXPECT_FALSE(EsisteRelazione(az.Db(0), "T4B"));
    EXPECT_TRUE(EsisteRelazione(az.Db(0), "T4C"));
    EXPECT_TRUE(corsi.empty());
    ASSERT_EQ(m.dialoghi->messaggi.size(), 3u);
    EXPECT_EQ(m.dialoghi->messaggi[0], "errore aggiornamento DB 3.0");
    EXPECT_NE(m.dialoghi->messaggi[1].find("APP"), std::string::npos);  // the error's own text
    EXPECT_EQ(m.dialoghi->messaggi[2], "CREATE TABLE APP (X INTEGER)");
}

TEST(FAggDBTest, DatabaseAt313IsNotTouched) {
    Azienda az;
    CreaDatabase(az.Db(0), DdlBase(313));
    Motore m;
    // A step registered for the version already stored must not run, which the absence of NO313
    // proves. The final check is active here and stays silent, unlike at the lower versions in the
    // other tests.
    m.scala.Registra(313, [](TFAggDB& db, TPasso& p) { p.Arma(); db.Q("CREATE TABLE NO313 (X INTEGER)"); });
    m.Crea(az.Db(0))->EseguiAggiornamento();
    EXPECT_EQ(Versione(az.Db(0)), "313");
    EXPECT_FALSE(EsisteRelazione(az.Db(0), "NO313"));
    EXPECT_TRUE(m.dialoghi->messaggi.empty());
}

TEST(FAggDBTest, YearLoopRunsAnno1ToAnno19ThatExistAndFillsOnlyEmptyCompanyData) {
    Azienda az;
    // Database 0 holds both pieces of company data. Database 1 has neither and receives both,
    // while database 2 has its own row 0, keeps it, and receives just row 23: each row is judged
    // by itself.
    CreaDatabase(az.Db(0), DdlBase(0) + "UPDATE APP SET DATIAZIENDA = 'Rossi Srl' WHERE ID = 0;\n"
                                        "UPDATE APP SET DATIAZIENDA = 'Via Roma 1' WHERE ID = 23;\n");
    CreaDatabase(az.Db(1), DdlBase(0));
    CreaDatabase(az.Db(2), DdlBase(1) + "UPDATE APP SET DATIAZIENDA = 'Bianchi Spa' WHERE ID = 0;\n");
    CreaDatabase(az.Db(9), DdlBase(0));
    CreaDatabase(az.Db(19), DdlBase(0));
    Motore m;
    m.Crea(az.Db(0))->EseguiAggiornamento();

    for (int y : {0, 1, 2, 9, 19}) EXPECT_EQ(Versione(az.Db(y)), "2") << y;
    EXPECT_EQ(Scalare(az.Db(1), "SELECT DATIAZIENDA FROM APP WHERE ID = 0"), "Rossi Srl");
    EXPECT_EQ(Scalare(az.Db(1), "SELECT DATIAZIENDA FROM APP WHERE ID = 23"), "Via Roma 1");
    EXPECT_EQ(Scalare(az.Db(2), "SELECT DATIAZIENDA FROM APP WHERE ID = 0"), "Bianchi Spa");
    EXPECT_EQ(Scalare(az.Db(2), "SELECT DATIAZIENDA FROM APP WHERE ID = 23"), "Via Roma 1");
    // one final check per database, with the year label counting down; missing years skipped silently
    EXPECT_EQ(m.dialoghi->messaggi,
              (std::vector<std::string>{Fermo(2026, 2), Fermo(2025, 2), Fermo(2024, 2), Fermo(2017, 2), Fermo(2007, 2)}));
}

TEST(FAggDBTest, NetworkNamesRunEveryYearAndReportTheOnesThatCannotBeOpened) {
    Azienda az;
    CreaDatabase(az.Db(0), DdlBase(0));
    CreaDatabase(az.Db(2), DdlBase(0));
    Motore m;
    // With network names a year that is not there is reported instead of skipped. Only databases 0
    // and 2 exist, so 2025 and 2017 give an error text in the progress window and 2024 does not.
    auto agg = m.Crea(az.Db(0), /*rete=*/true);
    agg->ControlloFinaleAttivo = false;
    std::vector<std::string> stati;
    // A text is kept only when it differs from the last one, as the window can repaint several
    // times with the same words.
    agg->OnCreaAvanzamento = [&](TFmsgAgg& w) { w.OnRepaint = [&] { if (stati.empty() || stati.back() != w.Txt) stati.push_back(w.Txt); }; };
    agg->EseguiAggiornamento();
    EXPECT_EQ(Versione(az.Db(2)), "2");
    EXPECT_NE(std::find(stati.begin(), stati.end(), "Errore nell'aggiornamento dell'anno 2025"), stati.end());
    EXPECT_NE(std::find(stati.begin(), stati.end(), "Errore nell'aggiornamento dell'anno 2017"), stati.end());
    EXPECT_EQ(std::count(stati.begin(), stati.end(), "Errore nell'aggiornamento dell'anno 2024"), 0);
}

TEST(FAggDBTest, HelpersConvertLogicalsTakeCountersAndAddFixedAssetAccounts) {
    Azienda az;
    CreaDatabase(az.Db(0), DdlBase(0) +
                               "CREATE TABLE T (ID INTEGER, L SMALLINT);\n"
                               "INSERT INTO T VALUES (1, 0);\nINSERT INTO T VALUES (2, -1);\nINSERT INTO T VALUES (3, 1);\n"
                               "CREATE TABLE NUMERATORI (ID_NUMERATORE INTEGER, TABELLA VARCHAR(30), NUMERO INTEGER);\n"
                               "INSERT INTO NUMERATORI VALUES (1, 'AAA', 7);\n"
                               "CREATE TABLE PDC_IT (CCO VARCHAR(10), RICLD INTEGER, DES VARCHAR(124), UDES VARCHAR(124));\n"
                               "INSERT INTO PDC_IT VALUES ('103000', 10, 'Altro conto', 'ALTRO CONTO');\n"
                               "INSERT INTO PDC_IT VALUES ('103100', 10, 'Licenze', 'LICENZE');\n"
                               "CREATE TABLE CATCESPITI (ID_CAT INTEGER, CCO_CONTOCESPITE VARCHAR(6), CCO_CONTOFONDOAMM VARCHAR(6));\n"
                               "INSERT INTO CATCESPITI VALUES (1, '103000', '103000');\n"
                               "INSERT INTO CATCESPITI VALUES (2, '103100', '190400');\n");
    Motore m;
    auto agg = m.Crea(az.Db(0));
    // The helpers below work on the updater's open connection, so this call has to come first.
    agg->EseguiPassi();  // connects; runs steps 1 and 2

    // By row, 0 becomes 1, -1 becomes 0 and 1 stays 1. A column that does not exist raises the
    // database error to the caller instead of being passed over.
    agg->ConvertiLogico("T", "L");
    EXPECT_EQ(Scalare(az.Db(0), "SELECT LIST(L, ',') FROM (SELECT L FROM T ORDER BY ID)"), "1,0,1");
    EXPECT_THROW(agg->ConvertiLogico("T", "NOPE"), zel::db::DbError);

    // The table name is matched without regard to case, and the value returned is the one stored
    // before the counter moves on: 7 first, then 8.
    EXPECT_EQ(agg->PrendiNumeratore("aaa"), 7);
    EXPECT_EQ(agg->PrendiNumeratore("AAA"), 8);

    // The chart starts with two accounts and ends with 13, so 11 are added. Account 103100 is
    // already there and is not inserted twice. Category 1 pointed at 103000 in both columns and
    // moves to the new 103001, while category 2, on other accounts, is left as it was.
    agg->AggiungiSottocontiCespiti();
    EXPECT_EQ(Scalare(az.Db(0), "SELECT DES FROM PDC_IT WHERE CCO = '103001'"), "Concessioni");
    EXPECT_EQ(Scalare(az.Db(0), "SELECT COUNT(*) FROM PDC_IT WHERE CCO = '103100'"), "1");
    EXPECT_EQ(Scalare(az.Db(0), "SELECT COUNT(*) FROM PDC_IT"), "13");
    EXPECT_EQ(Scalare(az.Db(0), "SELECT CCO_CONTOCESPITE || CCO_CONTOFONDOAMM FROM CATCESPITI WHERE ID_CAT = 1"), "103001103001");
    EXPECT_EQ(Scalare(az.Db(0), "SELECT CCO_CONTOCESPITE || CCO_CONTOFONDOAMM FROM CATCESPITI WHERE ID_CAT = 2"), "103100190400");
}

}  // namespace
}  // namespace zelvora

