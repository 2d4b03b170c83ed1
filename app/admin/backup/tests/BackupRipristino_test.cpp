// Backup of a real company into an archive and its restore, through the rules of
// the backup and restore windows, on the embedded engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/admin/backup/S_Backup.h"
#include "app/admin/backup/S_Ripristino.h"
#include "app/admin/backup/U_ArchivioBackup.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/FirebirdServer.h"
#include "testing/Installazione.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using test::ContaRighe;
using test::Installazione;

// Writes IDs da to da + quante - 1, so (90001, 50) adds 90001 to 90050. The rows share one
// transaction and count only once the final commit is reached. Connection, transaction and
// statement are locals, released in reverse order on return.
void AggiungiRighe(const zel::db::ConnectionParams& p, int da, int quante) {
    zel::db::Connection c(p);
    zel::db::Transaction tr(c);
    zel::db::Statement st(tr, "insert into APP (ID, VARIE) values (:ID, :V)");
    for (int i = da; i < da + quante; ++i)
        st.Bind({{"ID", i}, {"V", "riga " + std::to_string(i)}}).Execute();
    tr.Commit();
}

// Stands in for the user at the windows: it collects each message and question and answers with
// risposta. The callbacks it hands out capture this, so a Finestre must stay in place and outlive
// the TBackup and TRipristino built from it.
struct Finestre {
    std::vector<std::string> avvisi, domande;
    bool risposta = true;

    // The code "Az1" goes into the archive password, which is why the tests can rebuild it with
    // PasswordBackup("Az1", date).
    TAmbienteBackup Backup(TVarGlob& g) {
        TAmbienteBackup a;
        a.G = &g;
        a.CodiceId = "Az1";
        a.RagSoc = "Ditta di prova";
        a.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        return a;
    }
    TAmbienteRipristino Ripristino(TVarGlob& g, TBackup* sicurezza) {
        TAmbienteRipristino a;
        a.G = &g;
        a.CodiceId = "Az1";
        a.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
        // risposta is read when the question is asked, so a test can still change it after the
        // environment has been made.
        a.Domanda = [this](const std::string& t) {
            domande.push_back(t);
            return risposta;
        };
        // Zero connected users lets the restore go on; a count of two makes it refuse, as a test
        // further down checks.
        a.UtentiConnessi = [] { return 0; };
        // The pointer is captured as it is, so the TBackup must live as long as the restore. With
        // a null pointer no safety copy is made and the callback returns an empty string.
        a.Autobackup = [sicurezza] { return sicurezza ? sicurezza->Autobackup() : std::string{}; };
        return a;
    }
};

// Full round trip between two separate installations. The 50 extra rows exist only in the source,
// so equal counts at the end mean that they travelled through the archive.
TEST(BackupRipristino, ZipArchiveRestoresEveryTableIntoAFreshFolder) {
    Installazione origine;
    AggiungiRighe(origine.Params(1), 90001, 50);
    TVarGlob g(origine.Dir().string());
    Finestre f;
    TBackup bk(f.Backup(g));
    TOpzioniBackup o;
    o.Directory = origine.Dir().string();
    o.SevenZip = false;
    // The message list may be empty even when the backup fails, so back() is called only after
    // checking.
    ASSERT_TRUE(bk.EseguiBackup(o)) << (f.avvisi.empty() ? "" : f.avvisi.back());
    const std::string archivio = bk.ZFileName;
    // A backup of the working year alone carries that year as its zip comment, and the restore
    // checks it before replacing data. The new-year shift leaves "Full" there instead.
    EXPECT_EQ(CommentoZip(archivio), std::to_string(zel::YearOf(zel::Now())));
    EXPECT_FALSE(fs::exists(g.bkPath(cdDati))) << "temporary backup file removed";
    // The password depends on the company code and the archive's date, so it is worked out from
    // the finished file and not taken from TBackup.
    const std::string pw = PasswordBackup("Az1", *DataArchivio(archivio));
    // An outside tool checks that the zip is readable with that password. The quotes are needed
    // because archive names contain spaces and square brackets.
    EXPECT_EQ(std::system(("unzip -tq -P " + pw + " '" + archivio + "' >/dev/null").c_str()), 0);
    std::vector<std::string> nomi;
    for (const auto& v : ElencoArchivio(archivio, pw))
        nomi.push_back(v.Nome);
    // The list is compared unsorted, so the order of the entries is part of the check: the
    // database first, then the company's ini.
    EXPECT_EQ(nomi, (std::vector<std::string>{"Dati/backup.gbk", "Dati/bkAz1.ini"})) << "a zip has no bk.ini";
    // The settings of the manual page are stored.
    EXPECT_FALSE(TVarGlob(origine.Dir().string()).SevenZip());

    Installazione destinazione;
    TVarGlob g2(destinazione.Dir().string());
    Finestre f2;
    TBackup sicurezza(f2.Backup(g2));
    TRipristino r(f2.Ripristino(g2, &sicurezza));
    ASSERT_TRUE(r.Ripristina(archivio, false, false)) << r.Errore();
    EXPECT_EQ(ContaRighe(destinazione.Params(1)), ContaRighe(origine.Params(1)));
    EXPECT_EQ(f2.domande.size(), 1u) << "the confirmation only: the archive is of this year";
    EXPECT_FALSE(fs::exists(g2.bkPath(cdDati)));
    // The new database is first written under this suffix beside the working one; after a good
    // restore nothing may be left there.
    EXPECT_FALSE(fs::exists(g2.DbFile(cdDati) + ".ripristino"));
    // The safety copy of what was there is in AutoBackup.
    EXPECT_FALSE(fs::is_empty(g2.AutoBackupDir()));
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(f.avvisi.empty()) << f.avvisi.front();
    EXPECT_TRUE(f2.avvisi.empty()) << f2.avvisi.front();
}

// Four of the five files are e-invoice files, plain, signed or with a double extension, and must
// be in the archive. The fifth, nota.txt, sits in the same folder and must stay out, which shows
// that files are chosen one by one and not by folder.
TEST(BackupRipristino, WithImagesEveryEInvoiceFileSentOrReceivedIsKeptTheSignedOnesToo) {
    Installazione origine;
    const fs::path img = origine.Dir() / "Az1" / "Img";
    for (const char* f : {"Out/IT01234567890_00001.xml", "Out/IT01234567890_00002.xml.p7m",
                          "Out/IT01234567890_00001_RC_001.zel.xml", "In/IT09876543210_0000A.xml.p7m",
                          "Out/nota.txt"}) {
        // An output stream does not create folders, so Out and In are made first. The unnamed
        // stream closes at the end of its statement, so the content is on disk before the backup
        // starts.
        fs::create_directories((img / f).parent_path());
        std::ofstream(img / f) << "contenuto";
    }
    TVarGlob g(origine.Dir().string());
    Finestre f;
    TBackup bk(f.Backup(g));
    TOpzioniBackup o;
    o.Directory = origine.Dir().string();
    o.SevenZip = false;
    o.IncludiImg = true;
    ASSERT_TRUE(bk.EseguiBackup(o)) << (f.avvisi.empty() ? "" : f.avvisi.back());
    const std::string archivio = bk.ZFileName;
    std::vector<std::string> nomi;
    for (const auto& v : ElencoArchivio(archivio, PasswordBackup("Az1", *DataArchivio(archivio))))
        nomi.push_back(v.Nome);
    // Each expected name is searched for separately, so other entries such as the database do not
    // matter here.
    for (const char* atteso : {"Img/Out/IT01234567890_00001.xml", "Img/Out/IT01234567890_00002.xml.p7m",
                               "Img/Out/IT01234567890_00001_RC_001.zel.xml", "Img/In/IT09876543210_0000A.xml.p7m"})
        EXPECT_NE(std::find(nomi.begin(), nomi.end(), atteso), nomi.end()) << atteso;
    EXPECT_EQ(std::find(nomi.begin(), nomi.end(), "Img/Out/nota.txt"), nomi.end());
}

// The list {0, 1, 2} asks for the working year, Dati, and two older ones, Anno1 and Anno2. Rows
// are added only to Anno2, so the last comparison covers the year furthest from the working one.
TEST(BackupRipristino, SevenZipWithOlderYearsHoldsBothMarkersAndRestoresEveryYear) {
    Installazione origine(1, {0, 1, 2});
    AggiungiRighe(origine.Params(1, 2), 91001, 7);
    TVarGlob g(origine.Dir().string());
    Finestre f;
    TBackup bk(f.Backup(g));
    TOpzioniBackup o;
    o.Directory = origine.Dir().string();
    o.AnniPrec = true;
    o.SevenZip = true;
    ASSERT_TRUE(bk.EseguiBackup(o));
    // Neither the 7z tool nor ElencoArchivio is given a password here, unlike for the zip written
    // by TBackup above.
    EXPECT_EQ(std::system(("7z t '" + bk.ZFileName + "' >/dev/null").c_str()), 0);
    std::vector<std::string> nomi;
    for (const auto& v : ElencoArchivio(bk.ZFileName))
        nomi.push_back(v.Nome);
    // Sorting makes the comparison independent of the order in which the years were packed.
    std::sort(nomi.begin(), nomi.end());
    EXPECT_EQ(nomi, (std::vector<std::string>{"Anno1/backup.gbk", "Anno2/backup.gbk", "Dati/backup.gbk", "Dati/bk.ini",
                                              "Dati/bkAz1.ini"}));

    Installazione destinazione(1, {0, 1, 2});
    TVarGlob g2(destinazione.Dir().string());
    Finestre f2;
    // Without a safety backup the Autobackup callback returns an empty string, and a restore for
    // the compaction still has to succeed.
    TRipristino r(f2.Ripristino(g2, nullptr));
    ASSERT_TRUE(r.Ripristina(bk.ZFileName, true, false, /*daCompattazione=*/true)) << r.Errore();
    EXPECT_TRUE(f2.domande.empty()) << "no confirmation for the compaction, and the archive says Full";
    EXPECT_EQ(ContaRighe(destinazione.Params(1, 2)), ContaRighe(origine.Params(1, 2)));
}

// The user confirms the restore but refuses the year, so the restore must stop with everything as
// it was. The archive is a real one, unpacked and written again with an older comment.
TEST(BackupRipristino, AnArchiveOfAnotherYearIsRestoredOnlyWhenTheUserAgrees) {
    Installazione origine;
    AggiungiRighe(origine.Params(1), 92001, 3);
    TVarGlob g(origine.Dir().string());
    Finestre f;
    TBackup bk(f.Backup(g));
    ASSERT_TRUE(bk.EseguiBackup({origine.Dir().string(), false, false, false, false}));
    // The same archive with the comment of two years ago.
    const std::string vecchio = (origine.Dir() / fs::path(bk.ZFileName).filename()).string();
    {
        // The password is worked out before the rewriting and used again for it, because the new
        // archive keeps the same file name.
        const std::string pw = PasswordBackup("Az1", *DataArchivio(bk.ZFileName));
        zel::testing::TempDir tmp;
        // Gives each entry its own name back, so Dati/backup.gbk is extracted to the same relative
        // path under the temporary folder, where it is picked up for repacking.
        auto tutto = [](const std::string& n) { return std::optional<std::string>(n); };
        EstraiArchivio(bk.ZFileName, tmp.Path().string(), tutto, pw);
        TOpzioniScritturaArchivio o;
        o.Password = pw;
        // In 2026 this writes "2024", which differs from the current year and so brings up the
        // second question.
        o.Commento = std::to_string(zel::YearOf(zel::Now()) - 2);
        ScriviArchivio(vecchio, {{"Dati/backup.gbk", tmp.File("Dati/backup.gbk")}}, o);
    }
    Installazione destinazione;
    const auto prima = ContaRighe(destinazione.Params(1));
    TVarGlob g2(destinazione.Dir().string());
    Finestre f2;
    f2.risposta = true;
    TBackup sicurezza(f2.Backup(g2));
    // The environment is a copy, so replacing Domanda here leaves f2 alone; its domande list is
    // not used by this restore.
    auto amb = f2.Ripristino(g2, &sicurezza);
    int domande = 0;
    amb.Domanda = [&](const std::string& t) {
        ++domande;
        // rfind from position 0 can match only at the very start, so this asks whether the text
        // begins with "Confermi".
        return t.rfind("Confermi", 0) == 0;  // confirms the restore, refuses the other year
    };
    TRipristino r(amb);
    EXPECT_FALSE(r.Ripristina(vecchio, false, false));
    // One question confirms the restore and the other is about the year; a count of one would mean
    // that the year was never checked.
    EXPECT_EQ(domande, 2);
    EXPECT_NE(r.Errore().find("dell'anno " + std::to_string(zel::YearOf(zel::Now()) - 2)), std::string::npos);
    EXPECT_EQ(ContaRighe(destinazione.Params(1)), prima) << "nothing replaced";
    EXPECT_FALSE(fs::exists(g2.bkPath(cdDati))) << "extracted files removed";
}

// The archive holds Anno3 alone and older years are not asked for, so its database must replace
// the working year and not create an Anno3.
TEST(BackupRipristino, WithoutOlderYearsAnArchiveOfAnno3GoesIntoTheWorkingYear) {
    Installazione origine;
    AggiungiRighe(origine.Params(1), 95001, 9);
    TVarGlob g(origine.Dir().string());
    Finestre f;
    TBackup bk(f.Backup(g));
    TOpzioniBackup o{origine.Dir().string(), false, false, false, true};
    bk.NonCancellareTmp = true;  // keep Dati/backup.gbk to repack it as Anno3's
    ASSERT_TRUE(bk.EseguiBackup(o));
    // The restore reads the file name, so it has to look like a real one. The number in brackets
    // is taken as the Firebird version of the backup, and 2.0 is low enough not to be refused as
    // too new.
    const std::string solo3 = (origine.Dir() / "BACKUP 03 feb 2026 09.15.00[2.0] Az1.7z").string();
    ScriviArchivio(solo3, {{"Anno3/backup.gbk", g.bkPath(cdDati)}}, {TFormatoArchivio::SevenZip});

    Installazione destinazione;
    TVarGlob g2(destinazione.Dir().string());
    Finestre f2;
    TRipristino r(f2.Ripristino(g2, nullptr));
    ASSERT_TRUE(r.Ripristina(solo3, false, false, true)) << r.Errore();
    EXPECT_EQ(ContaRighe(destinazione.Params(1)), ContaRighe(origine.Params(1)));
    EXPECT_FALSE(fs::exists(destinazione.DbFile(1, 3))) << "no database made for Anno3";
}

// A backup file from an earlier run is already in place when the database turns out to be
// unreadable. It must not be packed as if it were today's, so both the archive and that file have
// to be absent afterwards.
TEST(BackupRipristino, ADamagedDatabaseMakesNoArchiveAndAnOldBackupFileIsNeverPacked) {
    Installazione inst;
    TVarGlob g(inst.Dir().string());
    std::ofstream(g.bkPath(cdDati)) << "backup di ieri";
    // Truncating and writing 64 KB of one letter leaves no valid database header, so the engine
    // cannot open the file.
    std::ofstream(g.DbFile(cdDati), std::ios::trunc) << std::string(65536, 'z');
    Finestre f;
    TBackup bk(f.Backup(g));
    const fs::path dest = inst.Dir() / "copie";
    fs::create_directories(dest);
    EXPECT_FALSE(bk.EseguiBackup({dest.string(), false, false, false, false}));
    ASSERT_FALSE(f.avvisi.empty());
    // Only the fixed opening up to the bracket is compared, since what follows depends on the
    // error.
    EXPECT_EQ(f.avvisi.front().rfind("Il database risulta corrotto il backup non può essere eseguito! (", 0), 0u)
        << f.avvisi.front();
    EXPECT_TRUE(fs::is_empty(dest));
    EXPECT_FALSE(fs::exists(g.bkPath(cdDati)));
    // The missing folder is refused before anything is done.
    EXPECT_FALSE(bk.EseguiBackup({(inst.Dir() / "manca").string(), false, false, false, false}));
    // back() is used because the message of the first failed backup is still in the list.
    EXPECT_EQ(f.avvisi.back(), "La directory indicata per il backup non esiste !");
}

// Calls the restore of a single backup file directly, without an archive, with two bad inputs:
// text that is no backup, and an empty file. Each has its own message.
TEST(BackupRipristino, AFailedRestoreLeavesTheWorkingDatabaseAsItWas) {
    Installazione inst;
    TVarGlob g(inst.Dir().string());
    Finestre f;
    TRipristino r(f.Ripristino(g, nullptr));
    const auto prima = ContaRighe(inst.Params(1));
    std::ofstream(g.bkPath(cdDati)) << "questo non è un backup";
    EXPECT_FALSE(r.RipristinaGBK_New(cdDati, cdDati));
    ASSERT_FALSE(f.avvisi.empty());
    EXPECT_EQ(f.avvisi.back().rfind("Non riesco a ripristinare il backup!", 0), 0u);
    EXPECT_EQ(ContaRighe(inst.Params(1)), prima);
    // The failed attempt must also clean up its half-made database.
    EXPECT_FALSE(fs::exists(g.DbFile(cdDati) + ".ripristino"));
    // An empty file is what a wrong password leaves.
    std::ofstream(g.bkPath(cdDati), std::ios::trunc).close();
    EXPECT_FALSE(r.RipristinaGBK_New(cdDati));
    EXPECT_EQ(f.avvisi.back(), "Non riesco a ripristinare il backup, il file che stai ripristinando è crittografato!");
}

// A network client names its databases as the server knows them: the restore goes
// through a copy beside the working database, so a backup that cannot be restored
// leaves the working database as it was.
TEST(BackupRipristino, ThroughTheServerABackupIsRestoredIntoACopyFirst) {
    ZEL_REQUIRE_FIREBIRD_SERVER();
    const auto& s = zel::testing::FirebirdServer();
    zel::testing::TempDir condivisa(true);  // the server's account writes here
    const std::string lavoro = condivisa.File("Zelvora.fdb");
    fs::copy_file(zel::testing::CompanyTemplateDir() / "Dati" / "Zelvora.fdb", lavoro);
    // The server opens the file under its own account, not that of the test, so the copy is opened
    // to everyone.
    fs::permissions(lavoro, fs::perms::all, fs::perm_options::add);
    const zel::db::ServiceParams servizio{s.server, s.user, s.password};
    AggiungiRighe(s.For(lavoro), 97001, 6);
    // Two states are kept apart: salvate has the six rows and is in the backup, while dopo also
    // has 97101 to 97103. The counts afterwards tell whether the backup or the working database
    // won.
    const auto salvate = ContaRighe(s.For(lavoro));
    const std::string gbk = condivisa.File("backup.gbk");
    zel::db::ServiceManager(servizio).Backup(lavoro, gbk);
    AggiungiRighe(s.For(lavoro), 97101, 3);
    const auto dopo = ContaRighe(s.For(lavoro));
    ASSERT_NE(dopo, salvate);
    // Cut in its middle: the server drops the database it replaces before it meets the
    // cut. (Bytes overwritten there may fall in metadata the restore skips with a
    // warning; a missing half cannot be skipped, whatever the template holds.)
    const std::string rotto = condivisa.File("rotto.gbk");
    fs::copy_file(gbk, rotto);
    fs::permissions(rotto, fs::perms::all, fs::perm_options::add);
    fs::resize_file(rotto, fs::file_size(rotto) / 2);

    // The order of the cases matters. The damaged backup runs while the database still holds dopo
    // and must leave it so; the good one then brings it back to salvate.
    const struct {
        const char* caso;
        std::string backup, database;
        bool riesce;
        std::vector<std::pair<std::string, long>> righe;  // of `database` afterwards
    } casi[] = {
        {"damaged backup", rotto, lavoro, false, dopo},
        {"good backup", gbk, lavoro, true, salvate},
        {"database not there yet", gbk, condivisa.File("nuovo.fdb"), true, salvate},
    };
    for (const auto& c : casi) {
        if (c.riesce) {
            EXPECT_NO_THROW(RipristinaNelServer(servizio, c.backup, c.database)) << c.caso;
        } else {
            EXPECT_THROW(RipristinaNelServer(servizio, c.backup, c.database), std::exception) << c.caso;
        }
        // The table names and row counts are compared, not just the absence of an exception, so a
        // failed restore that had touched the working database would show.
        EXPECT_EQ(ContaRighe(s.For(c.database)), c.righe) << c.caso;
        EXPECT_FALSE(fs::exists(c.database + ".ripristino")) << c.caso;
    }
}

// None of the archives named here is ever created, so each refusal comes from the name or the
// surroundings before any file is opened.
TEST(BackupRipristino, RestoreRefusesWhatIsNotABackupOrNeedsANewerServer) {
    Installazione inst;
    TVarGlob g(inst.Dir().string());
    Finestre f;
    TRipristino r(f.Ripristino(g, nullptr));
    EXPECT_FALSE(r.Ripristina("", false, false));
    EXPECT_FALSE(r.Ripristina((inst.Dir() / "copia.zip").string(), false, false));
    EXPECT_EQ(r.Errore(), "Il file scelto non è un archivio di backup.");
    EXPECT_FALSE(r.Ripristina((inst.Dir() / "BACKUP 03 feb 2026 09.15.00[999999].zip").string(), false, false));
    EXPECT_NE(r.Errore().find("con Firebird 999999 in un PC con Firebird"), std::string::npos) << r.Errore();
    auto amb = f.Ripristino(g, nullptr);
    amb.UtentiConnessi = [] { return 2; };
    TRipristino occupato(amb);
    // A name without version or company code passes the earlier checks, so this restore gets as
    // far as the two connected users.
    EXPECT_FALSE(occupato.Ripristina((inst.Dir() / "Backup 03 feb 2026 09.15.00.zip").string(), false, false));
    EXPECT_NE(occupato.Errore().find("Altri utenti"), std::string::npos);
    EXPECT_TRUE(f.domande.empty());
}

// After the shift Anno1 holds what Dati had, and Anno2, which did not exist, holds what Anno1 had.
// Dati keeps its rows.
TEST(BackupRipristino, NewYearShiftMovesEveryYearOnePlaceBack) {
    Installazione inst(1, {0, 1});
    AggiungiRighe(inst.Params(1), 93001, 11);
    const auto dati = ContaRighe(inst.Params(1));
    const auto anno1 = ContaRighe(inst.Params(1, 1));
    // If the two years had equal counts, the checks after the shift could not tell a move from no
    // move at all.
    ASSERT_NE(dati, anno1);
    TVarGlob g(inst.Dir().string());
    Finestre f;
    TBackup bk(f.Backup(g));
    TRipristino r(f.Ripristino(g, nullptr));
    ASSERT_TRUE(bk.BkCreaNuovoAnno(r)) << (f.avvisi.empty() ? "" : f.avvisi.back());
    EXPECT_EQ(ContaRighe(inst.Params(1)), dati) << "Dati stays";
    EXPECT_EQ(ContaRighe(inst.Params(1, 1)), dati);
    EXPECT_EQ(ContaRighe(inst.Params(1, 2)), anno1);
    EXPECT_EQ(CommentoZip(bk.ZFileName), "Full");
    // Checks the temporary backup path of each year code from 0 to 19, not just the years that
    // exist here.
    for (int c = 0; c <= 19; ++c)
        EXPECT_FALSE(fs::exists(g.bkPath(c))) << c;
}

// Years 0 and 2 exist and Anno1 is missing. The shift must stop with a single message, create no
// Anno1 and leave Anno2 alone.
TEST(BackupRipristino, NewYearShiftFailsOnAGapInTheYears) {
    Installazione inst(1, {0, 2});
    const auto anno2 = ContaRighe(inst.Params(1, 2));
    AggiungiRighe(inst.Params(1), 96001, 4);
    TVarGlob g(inst.Dir().string());
    Finestre f;
    TBackup bk(f.Backup(g));
    TRipristino r(f.Ripristino(g, nullptr));
    EXPECT_FALSE(bk.BkCreaNuovoAnno(r));
    EXPECT_EQ(f.avvisi, std::vector<std::string>{"Manca l'archivio di un anno precedente a Anno2: impossibile spostare "
                                                  "gli anni per il nuovo esercizio."});
    EXPECT_FALSE(fs::exists(inst.DbFile(1, 1))) << "nothing restored";
    EXPECT_EQ(ContaRighe(inst.Params(1, 2)), anno2);
}

TEST(BackupRipristino, NewYearShiftStopsAtTheFirstFailedRestore) {
    Installazione inst(1, {0, 1, 2});
    // Only Anno1 gets extra rows, so its content can be recognised if it wrongly turns up in
    // Anno2.
    AggiungiRighe(inst.Params(1, 1), 94001, 5);
    const auto anno1Dopo = ContaRighe(inst.Params(1, 1));
    const auto anno2 = ContaRighe(inst.Params(1, 2));
    TVarGlob g(inst.Dir().string());
    Finestre f;
    TBackup bk(f.Backup(g));
    // A folder stands where Anno1's new database would be written: its restore fails.
    const fs::path ostacolo = g.DbFile(1) + ".ripristino";
    // The inner folder keeps the obstacle from being empty, so a plain remove cannot clear it out
    // of the way.
    fs::create_directories(ostacolo / "dentro");
    TRipristino r(f.Ripristino(g, nullptr));
    EXPECT_FALSE(bk.BkCreaNuovoAnno(r));
    EXPECT_EQ(ContaRighe(inst.Params(1, 1)), anno1Dopo) << "Anno1 untouched";
    EXPECT_EQ(ContaRighe(inst.Params(1, 2)), anno2) << "Anno2 not overwritten with Anno1 after the failure";
    // Proves that the two years really differ; otherwise the check before it would pass even after
    // an overwrite.
    EXPECT_NE(ContaRighe(inst.Params(1, 2)), anno1Dopo);
}

}  // namespace
}  // namespace zelvora
