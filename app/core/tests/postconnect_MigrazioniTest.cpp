/*
 * Runs the connection-time migrations on a company database and checks the rows and files they
 * leave. A test brings the data into an older or awkward state with direct SQL, calls a migration
 * and reads the tables back. Several tests then run the same migration again: its return flag and
 * the row counts must show that nothing more is done. Two tests make a write fail through a
 * trigger, to show that a failed migration leaves nothing behind and can be repeated.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/U_GlobaliINI.h"
#include "app/core/U_Migrazioni.h"
#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

class Migrazioni : public zel::testing::CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        amb.Dati = &Db();
        amb.VersioneProgramma = "4.20.527";
        amb.ReportDir = (reports.Path() / "").string();
        amb.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        // Dialogs land in the same list as warnings, so an empty avvisi rules out both.
        amb.Dialogo = [this](const std::string& c, const std::string& t) { avvisi.push_back(c + ": " + t); };
    }
    void Esegui(const std::string& sql, const zel::db::Params& p = {}) {
        zel::db::Transaction tr(Db());
        tr.Execute(sql, p);
        tr.Commit();
    }
    // Returns the first column as text, with NULL spelled out as a marker so that it differs from
    // an empty string. Without rows the result is empty and a caller's at(0) throws, which fails
    // the test.
    std::vector<std::string> Colonna(const std::string& sql) {
        zel::db::Transaction tr(Db());
        zel::db::Statement s(tr, sql);
        s.Execute();
        std::vector<std::string> r;
        while (s.Next()) r.push_back(s.IsNull(0) ? "<null>" : s.GetString(0));
        return r;
    }
    long long Conta(const std::string& tabella) {
        return std::stoll(Colonna("select count(*) from " + tabella).at(0));
    }
    // Row counts of every table the migrations write.
    std::vector<long long> Fotografia() {
        // Counts show rows added or removed but not values changed in place; the tests check those
        // with Colonna.
        std::vector<long long> r;
        for (const char* t : {"IVA", "PDC_IT", "REGISTRI_IVA", "CAUS", "CAUSCOL", "NUMERAZIONE", "NOMEDOC", "CAUS_W",
                              "CAUSM_MARCATORI", "CAUSM", "CAUSM_PAG", "CAUSCOLM", "APP"})
            r.push_back(Conta(t));
        return r;
    }

    zel::testing::TempDir reports;
    TAmbienteMigrazioni amb;
    std::vector<std::string> avvisi;
};

TEST_F(Migrazioni, TakenServiceCodesMoveTheGroupAndItsCausalLines) {
    // The template's 9110 "Costi per servizi" and a group of the firm's own at 9111.
    Esegui("insert into PDC_IT (CCO, L, PADRE, DES) values ('9111', 4, '911', 'occupato')");
    // Because 9111 is taken, the service group must move to 9112, its accounts to 911200 and
    // 911201, and the causal lines must name these new codes.
    const TEsitoMigrazioni e = MigrazioniConnessione(amb);
    EXPECT_TRUE(e.B);
    EXPECT_EQ(Colonna("select CCO from PDC_IT where PADRE = '9112' order by CCO"),
              (std::vector<std::string>{"911200", "911201"}));
    EXPECT_EQ(Colonna("select L.CCO from CAUSCOL L join CAUS C on C.ID_CAUS = L.ID_CAUS where C.DESCON = "
                      "'Fat.Acq.SERVIZI - EXTRA UE' order by L.ID_CAUSCOL"),
              (std::vector<std::string>{"7010xx", "911200", "342001"}));
    EXPECT_EQ(Colonna("select L.CCO from CAUSCOL L join CAUS C on C.ID_CAUS = L.ID_CAUS where C.DESCON = "
                      "'Fat.Acq.SERVIZI - UE' order by L.ID_CAUSCOL"),
              (std::vector<std::string>{"7010xx", "911201", "342000"}));
    // Every line value of the automatisms names a line of its step's causal.
    EXPECT_EQ(Conta("CAUSCOLM"), 40);
    // The join keeps a value just when its line belongs to the same causal as its step. Getting
    // 40, the count of the whole table, means that no value is left pointing elsewhere.
    EXPECT_EQ(Colonna("select count(*) from CAUSCOLM V join CAUSM P on P.ID_CAUSM = V.ID_CAUSM join CAUSCOL L on "
                      "L.ID_CAUSCOL = V.ID_CAUSCOL and L.ID_CAUS = P.ID_CAUS")
                  .at(0),
              "40");
    EXPECT_EQ(Colonna("select count(*) from REGISTRI_IVA where P_NPROT = ID_REG and REGISTRO starting 'A'").at(0), "4");
    EXPECT_EQ(Conta("CAUSM_MARCATORI"), 50);
    EXPECT_EQ(Colonna("select count(*) from CAUSM where AUTOFATTURA = 1 and ID_NOMEDOC in (select ID_NOMEDOC from "
                      "NOMEDOC where ID_TIPODOC = 16)")
                  .at(0),
              "5");
    // the self-invoice names print one copy, like every name
    EXPECT_EQ(Colonna("select count(*) from NOMEDOC where ID_TIPODOC = 16 and NCOPIE = 1").at(0), "2");
    EXPECT_TRUE(avvisi.empty());

    // The next connection writes nothing more; with the gate rate deleted the set-up runs again.
    const auto prima = Fotografia();
    EXPECT_FALSE(MigrazioniConnessione(amb).B);
    EXPECT_EQ(Fotografia(), prima);
    // The set-up goes by this row to decide whether it has run. Deleting it alone makes the set-up
    // repeat over data it wrote before, and the rate must come back once, not twice.
    Esegui("delete from IVA where DBI = 'RFEXUE'");
    EXPECT_TRUE(MigrazioniConnessione(amb).B);
    EXPECT_EQ(Colonna("select count(*) from IVA where DBI = 'RFEXUE'").at(0), "1");
    EXPECT_FALSE(MigrazioniConnessione(amb).B);
}

TEST_F(Migrazioni, AFailureInsideTheSetUpLeavesNothingWritten) {
    Esegui("create exception E_PROVA 'guasto'");
    // The trigger makes an insert into CAUS_W raise inside the set-up. Unchanged counts in the
    // other tables show that nothing written there survives the failure, and once the trigger is
    // dropped the same call must succeed.
    Esegui("create trigger T_PROVA for CAUS_W before insert as begin exception E_PROVA; end");
    const auto prima = Fotografia();
    EXPECT_THROW(MigrazioneB(amb), zel::db::DbError);
    EXPECT_EQ(Fotografia(), prima);
    Esegui("drop trigger T_PROVA");
    EXPECT_TRUE(MigrazioneB(amb));
}

TEST_F(Migrazioni, VersionMigrationCodesPaymentsAndRunsOnce) {
    // The template's three terms as an older version left them, without a payment kind,
    // and two of the firm's own.
    Esegui("update PAGAMEN set COD_MP = null");
    Esegui("insert into PAGAMEN (ID_PAG, PAGAME) values (4, 'Cambiale')");
    // This term already has a code. Its name would give MP05, but the migration fills empty codes
    // and must leave MP01 in place; Cambiale matches no pattern and stays NULL.
    Esegui("insert into PAGAMEN (ID_PAG, PAGAME, COD_MP) values (99, 'Bonifico vecchio', 'MP01')");
    Esegui("insert into CCC (ID_CLI, NAZIONE, PIVA) values (1, 'ITALIA', '01234567890')");
    Esegui("insert into CCC (ID_CLI, NAZIONE, PIVA) values (2, 'Germania', '12345')");
    zel::testing::TempDir prog;
    TVariabiliINI ini(prog.Path().string());
    ini.SetBeta(true);
    amb.Ini = &ini;

    const TEsitoMigrazioni e = MigrazioneC(amb);
    EXPECT_TRUE(e.C);
    EXPECT_TRUE(e.D);
    EXPECT_EQ(Colonna("select COD_MP from PAGAMEN order by ID_PAG"),
              (std::vector<std::string>{"MP01", "MP05", "MP12", "<null>", "MP01"}));
    EXPECT_EQ(Colonna("select PIVA from CCC order by ID_CLI"), (std::vector<std::string>{"IT  01234567890", "12345"}));
    EXPECT_EQ(Colonna("select TIPODOC from TIPODOC where ID_TIPODOC = 2").at(0), "Fattura immediata");
    EXPECT_FALSE(ini.Beta());
    EXPECT_EQ(ini.VersINI(), "4.20.527");

    // A second connection, on this workstation or another one, changes nothing.
    Esegui("update PAGAMEN set COD_MP = null where ID_PAG = 1");
    const auto prima = Fotografia();
    EXPECT_FALSE(MigrazioneC(amb).C);
    zel::testing::TempDir altra;
    TVariabiliINI ini2(altra.Path().string());
    // A fresh settings folder plays a second workstation: its own part runs and C is true, yet the
    // row counts stay the same. The code of term 1, emptied above as a probe, would be MP01 again
    // if the database part had been repeated.
    amb.Ini = &ini2;
    EXPECT_TRUE(MigrazioneC(amb).C);  // the workstation part only
    EXPECT_EQ(Fotografia(), prima);
    EXPECT_EQ(Colonna("select COD_MP from PAGAMEN where ID_PAG = 1").at(0), "<null>");
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}

TEST_F(Migrazioni, AFailedVersionMigrationIsNotRecordedAndRunsAgain) {
    Esegui("create exception E_PROVA 'guasto'");
    // When the update of TIPODOC raises, the migration must undo its payment codes, and APP must
    // have no row 10502, the record that would stop it from running again.
    Esegui("create trigger T_PROVA for TIPODOC before update as begin exception E_PROVA; end");
    Esegui("update PAGAMEN set COD_MP = null where ID_PAG = 2");  // "Bonifico 30 gg d.f.", as an older version left it
    EXPECT_THROW(MigrazioneC(amb), zel::db::DbError);
    EXPECT_EQ(Colonna("select COD_MP from PAGAMEN where ID_PAG = 2").at(0), "<null>");
    EXPECT_TRUE(Colonna("select VARIE from APP where ID = 10502").empty());
    Esegui("drop trigger T_PROVA");
    EXPECT_TRUE(MigrazioneC(amb).D);
    EXPECT_EQ(Colonna("select COD_MP from PAGAMEN where ID_PAG = 2").at(0), "MP05");
}

TEST_F(Migrazioni, StatisticsReportsGetOneCapitalLetter) {
    const auto dir = reports.Path() / "44-Statistiche";
    std::filesystem::create_directories(dir);
    // The temporary stream closes the file at the end of the statement, so it is not open when the
    // migration renames it. The expected name has a capital first letter, with the rest and the
    // extension in lower case; the txt file keeps its name.
    std::ofstream(dir / "statistica VENDITE.FR3") << "x";
    std::ofstream(dir / "altro.txt") << "x";
    MigrazioneC(amb);
    EXPECT_TRUE(std::filesystem::exists(dir / "Statistica vendite.fr3"));
    EXPECT_TRUE(std::filesystem::exists(dir / "altro.txt"));
}

// The names the migrations write carry no template of the old format: they print with
// the template shipped for their type. A copy of the firm's own name keeps its template.
TEST_F(Migrazioni, NewDocumentNamesGetNoOldFormatTemplate) {
    // The firm prints the template's "Fattura", its only invoice name, with a template of its own.
    Esegui("update NOMEDOC set REPORT = 'Mia.zrp', REPORT_MAIL = 'Mia.zrp' where ID_NOMEDOC = 10");
    std::filesystem::create_directories(reports.Path() / "02-XD fatt. Acc");
    std::ofstream(reports.Path() / "02-XD fatt. Acc" / "Fattura color.fr3") << "x";
    ASSERT_TRUE(MigrazioniConnessione(amb).B);
    ASSERT_TRUE(MigrazioneC(amb).D);
    EXPECT_EQ(Colonna("select count(*) from NOMEDOC where lower(REPORT) like '%.fr3' or lower(REPORT_MAIL) like "
                      "'%.fr3'")
                  .at(0),
              "0");
    // Joining text with NULL gives NULL in SQL, so both template columns go through coalesce to
    // keep the row readable. The copied name carries Mia.zrp twice; the four others have no
    // template.
    EXPECT_EQ(Colonna("select NOMEDOC || ':' || coalesce(REPORT, '<null>') || ':' || coalesce(REPORT_MAIL, '<null>') "
                      "from NOMEDOC where ID_TIPODOC = 16 or COD_TD in ('TD02', 'TD05', 'TD26') order by NOMEDOC"),
              (std::vector<std::string>{"AUTOFAT.TD17-TD18:<null>:<null>", "AUTOFAT.TD19:<null>:<null>",
                                        "Acconto su fattura:<null>:<null>", "Cessione beni amm.:Mia.zrp:Mia.zrp",
                                        "Nota di debito:<null>:<null>"}));
    EXPECT_FALSE(std::filesystem::exists(reports.Path() / "16-Autofattura" / "Fattura color.fr3"));
    EXPECT_TRUE(avvisi.empty()) << avvisi.front();
}

TEST(CodiceModalitaPagamento, FirstMatchingPatternWins) {
    // The order of the patterns decides: Assegno circolare also contains Assegno, so the pattern
    // for MP03 has to be tried before the one for MP02. A kind without a pattern, such as
    // Cambiale, gives an empty string and not a default code.
    const std::vector<std::pair<std::string, std::string>> casi{
        {"Ri.Ba. 30 gg", "MP12"}, {"Bonifico", "MP05"},     {"Rimessa diretta", "MP01"}, {"contanti", "MP01"},
        {"Assegno circolare", "MP03"}, {"Assegno", "MP02"}, {"Carta di credito", "MP08"}, {"RID bancario", "MP09"},
        {"MAV", "MP13"},          {"Addebito SEPA", "MP19"}, {"Cambiale", ""}};
    for (const auto& [des, cod] : casi) EXPECT_EQ(CodiceModalitaPagamento(des), cod) << des;
}

}  // namespace
}  // namespace zelvora
