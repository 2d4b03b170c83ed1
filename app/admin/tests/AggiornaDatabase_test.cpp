/*
 * Checks how AggiornaDatabase picks its route from the version of the main database, and how
 * ScriviIniServizio stores the service's Firebird settings. Below 313 the registered ladder runs
 * first, and the instruction file follows once 313 is reached; from 313 on the instruction file
 * runs alone, and at the program's version nothing does. A newer database or a failed connection
 * throws to the caller, whereas an error during the upgrade ends in the dialogs. The ini tests
 * work on a temporary folder and need no database.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/admin/U_AggDBSorgente.h"
#include "app/admin/U_AggiornaDatabase.h"
#include "app/admin/tests/AdminFixture.h"
#include "platform/ini/IniFile.h"

namespace zelvora {
namespace {

using namespace zelvora::test;

// The ladder starts empty, so a test registers the steps it needs before calling Aggiorna. The
// path lambda in glob holds this object's address, so the object must stay where it was built.
struct Installazione {
    Azienda az;
    zel::testing::TempDir programma;
    std::shared_ptr<DialoghiRegistrati> dialoghi = std::make_shared<DialoghiRegistrati>();
    TScalaAgg scala;
    TImpostazioniAgg glob;

    Installazione() {
        glob.ZelDir = programma.Path().string();
        glob.dbPath = [this](int f) { return az.Db(f).string(); };
        glob.AnnoCorrente = 2026;
        glob.InstLocale = false;
    }
    // Kept out of the constructor so that a test can leave the file missing: an attempt to start
    // the instruction engine then shows up as an error in the dialogs.
    void ConIstruzioni() {
        ScriviAggDB(TDAggDBNew::PercorsoIstruzioni(glob.ZelDir), LeggiSorgenteAggDB(R"(@version 314 2020-01-01
@step missing TestTabella V314
CREATE TABLE V314 (X INTEGER)
@version 626 2024-01-01
@step always
CREATE TABLE V626 (X INTEGER)
)"));
    }
    void Aggiorna() { AggiornaDatabase(Params(az.Db(0)), glob, scala, dialoghi); }
};

// Equal versions are the boundary: one more is refused, as the next test shows, and a lower one
// starts an upgrade.
TEST(AggiornaDatabaseTest, At626NothingRunsAndNothingIsShown) {
    Installazione ins;  // no instruction file: starting that engine would fail loudly
    CreaDatabase(ins.az.Db(0), DdlBase(VersioneProgramma));
    ins.Aggiorna();
    EXPECT_EQ(Versione(ins.az.Db(0)), std::to_string(VersioneProgramma));
    EXPECT_TRUE(ins.dialoghi->messaggi.empty());
    EXPECT_TRUE(ins.dialoghi->avvisi.empty());
}

TEST(AggiornaDatabaseTest, NewerThanTheProgramIsRefusedBeforeAnythingRuns) {
    Installazione ins;
    ins.ConIstruzioni();
    CreaDatabase(ins.az.Db(0), DdlBase(VersioneProgramma + 1));
    try {
        ins.Aggiorna();
        // Reached only when no exception came. The refusal has its own type and leaves the dialogs
        // empty, so showing the text is left to the caller.
        FAIL() << "accettato";
    } catch (const EDatabasePiuRecente& e) {
        EXPECT_EQ(std::string(e.what()), "Il database dell'azienda è alla versione " +
                                             std::to_string(VersioneProgramma + 1) + ", più recente di questo programma (" +
                                             std::to_string(VersioneProgramma) +
                                             "): aggiornare Zelvora su questa postazione.");
    }
    EXPECT_EQ(Versione(ins.az.Db(0)), std::to_string(VersioneProgramma + 1));
    EXPECT_FALSE(EsisteRelazione(ins.az.Db(0), "V626"));
    EXPECT_TRUE(ins.dialoghi->messaggi.empty());
    EXPECT_TRUE(ins.dialoghi->avvisi.empty());
}

// The step registered as 313 brings a database from 312 to 313, so one already at 313 must not run
// it: LADDER stays absent.
TEST(AggiornaDatabaseTest, At313GoesStraightToTheInstructionFile) {
    Installazione ins;
    ins.ConIstruzioni();
    ins.scala.Registra(313, [](TFAggDB& db, TPasso& p) { p.Arma(); db.Q("CREATE TABLE LADDER (X INTEGER)"); });
    CreaDatabase(ins.az.Db(0), DdlBase(313));
    ins.Aggiorna();
    EXPECT_EQ(Versione(ins.az.Db(0)), "626");
    EXPECT_FALSE(EsisteRelazione(ins.az.Db(0), "LADDER"));
    EXPECT_TRUE(EsisteRelazione(ins.az.Db(0), "V314"));
    EXPECT_TRUE(ins.dialoghi->messaggi.empty());
}

TEST(AggiornaDatabaseTest, At312RunsTheLadderThenTheInstructionFile) {
    Installazione ins;
    ins.ConIstruzioni();
    ins.scala.Registra(313, [](TFAggDB& db, TPasso& p) { p.Arma(); db.Q("CREATE TABLE LADDER (X INTEGER)"); });
    CreaDatabase(ins.az.Db(0), DdlBase(312));
    CreaDatabase(ins.az.Db(1), DdlBase(312));  // the ladder also runs the years; the instruction file too
    ins.Aggiorna();
    for (int f : {0, 1}) {
        EXPECT_EQ(Versione(ins.az.Db(f)), "626") << f;
        EXPECT_TRUE(EsisteRelazione(ins.az.Db(f), "LADDER")) << f;
        EXPECT_TRUE(EsisteRelazione(ins.az.Db(f), "V626")) << f;
    }
    EXPECT_TRUE(ins.dialoghi->messaggi.empty());
    EXPECT_TRUE(ins.dialoghi->avvisi.empty());
}

// APP is already in the base schema, so the step fails and the database stays at 312. The
// instruction file starts only from 313, hence no V314.
TEST(AggiornaDatabaseTest, LadderShortOf313DoesNotStartTheInstructionFile) {
    Installazione ins;
    ins.ConIstruzioni();
    ins.scala.Registra(313, [](TFAggDB& db, TPasso& p) { p.Arma(); p.Bloccante([&] { db.Q("CREATE TABLE APP (X INTEGER)"); }); });
    CreaDatabase(ins.az.Db(0), DdlBase(312));
    ins.Aggiorna();
    EXPECT_EQ(Versione(ins.az.Db(0)), "312");
    EXPECT_FALSE(EsisteRelazione(ins.az.Db(0), "V314"));
    EXPECT_TRUE(ins.dialoghi->avvisi.empty());
    ASSERT_EQ(ins.dialoghi->messaggi.size(), 1u);  // the ladder's own final check only
    EXPECT_EQ(ins.dialoghi->messaggi[0].rfind("Anno 2026 errore nell'aggiornamento", 0), 0u);
}

// At 400 the ladder is behind, so the missing instruction file is the first thing to fail. The
// general heading goes to avvisi and the error's own text to messaggi.
TEST(AggiornaDatabaseTest, UpgradeErrorIsShownAndSwallowed) {
    Installazione ins;  // no AggDB.ZelDB in the program folder
    CreaDatabase(ins.az.Db(0), DdlBase(400));
    EXPECT_NO_THROW(ins.Aggiorna());
    EXPECT_EQ(ins.dialoghi->avvisi, std::vector<std::string>{"Errore generico nell'aggiornamento"});
    ASSERT_EQ(ins.dialoghi->messaggi.size(), 1u);
    EXPECT_FALSE(ins.dialoghi->messaggi[0].empty());
    EXPECT_EQ(Versione(ins.az.Db(0)), "400");
}

// Unlike the upgrade error above, a failure to connect is not swallowed.
TEST(AggiornaDatabaseTest, ConnectionErrorReachesTheCaller) {
    Installazione ins;
    EXPECT_THROW(ins.Aggiorna(), zel::db::DbError);  // no database at all
}

// ---- ZelSvc.ini

std::string Leggi(const std::string& file) {
    // Binary mode keeps line ends as they are, so that two writes can be compared byte for byte.
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The two passwords differ so that the result shows which was taken: PwSYSDBA for the user SYSDBA,
// PwDb for MARIO.
TImpostazioniServizio Servizio(const std::string& dir) {
    TImpostazioniServizio s;
    s.ZelDir = dir;
    s.Usr = "MARIO";
    s.PwDb = "pw-mario";
    s.PwSYSDBA = "pw-admin";
    s.FBVendorLib = "fbembed.dll";
    // stands in for the settings cipher: enough to see which password and pass phrase went in
    s.CifraTesto = [](const std::string& chiaro, const std::string& pass) { return "[" + pass + ":" + chiaro + "]"; };
    return s;
}

TEST(ScriviIniServizioTest, WritesTheFirebirdSectionAndKeepsEverythingElse) {
    zel::testing::TempDir dir;
    const std::string file = FileIniServizio(dir.Path().string());
    EXPECT_EQ(file, (dir.Path() / "ZelSvc" / "Conf" / "ZelSvc.ini").string());
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << "; service settings\n[Logging]\nEnabled=1\n\n[Firebird]\nUser=old\nAltro=x\n[SdiViaPec]\nEnabled=0\nAz1.Enabled=0\n";

    auto s = Servizio(dir.Path().string());
    ScriviIniServizio(s);
    const std::string prima = Leggi(file);
    ScriviIniServizio(s);
    // Writing the same settings twice must leave the same bytes, with no key or section added
    // again.
    EXPECT_EQ(Leggi(file), prima);

    zel::ini::TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Firebird", "User", ""), "MARIO");
    EXPECT_EQ(ini.ReadString("Firebird", "Pswd", ""), "[Pw4nRb8qLe:pw-mario]");
    EXPECT_EQ(ini.ReadString("Firebird", "Lib32", ""), ".\\Fb\\fb25\\fbembed.dll");
    EXPECT_EQ(ini.ReadString("Firebird", "Altro", ""), "x");
    EXPECT_EQ(ini.ReadString("Logging", "Enabled", ""), "1");
    EXPECT_EQ(ini.ReadString("SdiViaPec", "Az1.Enabled", ""), "0");
    EXPECT_EQ(prima.rfind("; service settings\n", 0), 0u);

    s.Usr = "SYSDBA";
    s.FBVendorLib = "libfbclient.so.2";
    ScriviIniServizio(s);
    EXPECT_EQ(ini.ReadString("Firebird", "Pswd", ""), "[Pw4nRb8qLe:pw-admin]");
    // The library name is stored as given here, while fbembed.dll above got a relative folder in
    // front.
    EXPECT_EQ(ini.ReadString("Firebird", "Lib32", ""), "libfbclient.so.2");
}

TEST(ScriviIniServizioTest, NewFileIsCreatedForItsOwnerOnly) {
    zel::testing::TempDir dir;
    // The folders ZelSvc and Conf don't exist yet, so the call has to make them as well.
    ScriviIniServizio(Servizio(dir.Path().string()));
    struct stat st{};
    ASSERT_EQ(::stat(FileIniServizio(dir.Path().string()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto s = Servizio(dir.Path().string());
    // Without a cipher the call must throw rather than write the password.
    s.CifraTesto = nullptr;
    EXPECT_THROW(ScriviIniServizio(s), std::invalid_argument);
}

// A file left readable by others (made by hand, or by an older version) is
// owner-only before the password goes in.
TEST(ScriviIniServizioTest, ExistingReadableFileBecomesOwnerOnly) {
    zel::testing::TempDir dir;
    const std::string file = FileIniServizio(dir.Path().string());
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << "[Servizio]\nPorta=8080\n";
    // Set explicitly, because the process's umask may already have narrowed the mode the file was
    // created with.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    ScriviIniServizio(Servizio(dir.Path().string()));
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(zel::ini::TIniFile(file).ReadString("Servizio", "Porta", ""), "8080");
}

}  // namespace
}  // namespace zelvora
