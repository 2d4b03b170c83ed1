// The company backup object and the console backup program, run as a child
// process on a test installation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/admin/backup/U_ArchivioBackup.h"
#include "app/admin/backup/U_ObjBackup.h"
#include "testing/Installazione.h"
#include "platform/os/Process.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using test::Installazione;

// The arguments are a copy, so putting the program's path in front does not change the caller's
// list. The child finds its installation through ZELVORA_DIR, and the time limit keeps a hung
// program from blocking the test run.
zel::os::RunResult ZelBackup(const Installazione& inst, std::vector<std::string> args) {
    args.insert(args.begin(), ZEL_BACKUP_EXE);
    zel::os::RunOptions o;
    o.process.environment["ZELVORA_DIR"] = inst.Dir().string();
    o.timeout = std::chrono::minutes(5);
    return zel::os::Run(args, o);
}

// A missing folder counts as no archives, since directory_iterator would throw on it. The order of
// the entries is not defined, so callers look only at the count or at a single entry.
std::vector<fs::path> Archivi(const fs::path& dir) {
    std::vector<fs::path> out;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            out.push_back(e.path());
    return out;
}

// Argument 1 saves each listed company into its own AutoBackup folder. SevenZipG=0 switches this
// kind of backup to zip, which the names and the unzip check rely on.
TEST(ZelBackupProgramma, BacksUpEveryCompanyAndExitsZero) {
    Installazione inst(2);
    std::ofstream(inst.Dir() / "Zelvora.ini", std::ios::app) << "[Backup]\nSevenZipG=0\n";
    const auto r = ZelBackup(inst, {"1"});
    ASSERT_EQ(r.exitCode, 0) << r.stdoutText << r.stderrText;
    EXPECT_NE(r.stdoutText.find("numero Aziende:2\n"), std::string::npos) << r.stdoutText;
    EXPECT_NE(r.stdoutText.find("TipoBk: 1\n"), std::string::npos);
    // Compares positions in the output: Az1 has to be announced before Az2.
    EXPECT_LT(r.stdoutText.find("Azienda: Az1"), r.stdoutText.find("Azienda: Az2"));
    for (const char* az : {"Az1", "Az2"}) {
        const auto archivi = Archivi(inst.Dir() / az / "AutoBackup");
        ASSERT_EQ(archivi.size(), 1u) << az;
        const std::string nome = archivi[0].filename().string();
        // The name must start with "BACKUP " and end, for the first company, with "] Az1.zip", the
        // bracket closing the part before the company code.
        EXPECT_TRUE(nome.rfind("BACKUP ", 0) == 0 && nome.ends_with(std::string("] ") + az + ".zip")) << nome;
        EXPECT_EQ(std::system(("unzip -tq '" + archivi[0].string() + "' >/dev/null").c_str()), 0);
        EXPECT_FALSE(fs::exists(inst.Dir() / az / "Dati" / "backup.gbk"));
    }
}

// Data.ini lists a second company that has no folder. The program must report it by name and fail,
// yet still keep the backup of Az1 made before it.
TEST(ZelBackupProgramma, AMissingCompanyFailsWithAClearMessage) {
    Installazione inst(1);
    // An appended line falls in the last section of the file, so this counts on the company list
    // being there.
    std::ofstream(inst.Dir() / "Res" / "Data.ini", std::ios::app) << "2=Azienda sparita\n";
    const auto r = ZelBackup(inst, {"2"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.stderrText.find("Az2"), std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find("non esiste"), std::string::npos) << r.stderrText;
    EXPECT_EQ(Archivi(inst.Dir() / "Az1" / "AutoBackup").size(), 1u) << "the company before it is saved";
    const auto sconosciuto = ZelBackup(inst, {"7"});
    // A number that is no known kind exits with 1, while an argument that is not a number at all
    // exits with 2.
    EXPECT_EQ(sconosciuto.exitCode, 1);
    EXPECT_NE(sconosciuto.stderrText.find("Tipo di backup sconosciuto: 7"), std::string::npos) << sconosciuto.stderrText;
    const auto bad = ZelBackup(inst, {"x"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.stderrText.find("non è un tipo di backup valido"), std::string::npos);
}

// With no company to save, a scheduled run fails with the reason instead of
// passing for a backup.
TEST(ZelBackupProgramma, AMissingOrEmptyCompanyListFailsWithTheReason) {
    // A missing file has its own reason; an empty section and an absent one share the same
    // message.
    const struct {
        const char* caso;
        const char* dataIni;  // nullptr: no Data.ini at all
        const char* motivo;
    } casi[] = {
        {"missing", nullptr, "elenco delle aziende non trovato"},
        {"empty", "[General]\nDataRoot=/tmp/\n[Aziende]\n", "nessuna azienda nella sezione [Aziende]"},
        {"no section", "[General]\nDataRoot=/tmp/\n", "nessuna azienda nella sezione [Aziende]"},
    };
    for (const auto& c : casi) {
        Installazione inst(1);
        fs::remove(inst.Dir() / "Res" / "Data.ini");
        // The file was removed just before, so with nullptr it stays missing, and otherwise it
        // holds only the text of the case.
        if (c.dataIni) std::ofstream(inst.Dir() / "Res" / "Data.ini") << c.dataIni;
        // Both kinds must fail alike, and after the two runs there may be no archive at all.
        for (const char* tipo : {"1", "2"}) {
            const auto r = ZelBackup(inst, {tipo});
            EXPECT_EQ(r.exitCode, 1) << c.caso << " " << tipo;
            EXPECT_NE(r.stderrText.find(c.motivo), std::string::npos) << c.caso << ": " << r.stderrText;
            EXPECT_NE(r.stderrText.find("niente da salvare"), std::string::npos) << c.caso;
        }
        EXPECT_TRUE(Archivi(inst.Dir() / "Az1" / "AutoBackup").empty()) << c.caso;
    }
}

// Without an argument the kind is 0: the program goes through the companies, prints them and exits
// with success, but writes no archive.
TEST(ZelBackupProgramma, WithoutArgumentListsTheCompaniesAndSavesNothing) {
    Installazione inst(2);
    const auto r = ZelBackup(inst, {});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_NE(r.stdoutText.find("TipoBk: 0\n"), std::string::npos);
    EXPECT_NE(r.stdoutText.find("Azienda: Az2\nPrima di fare il backup\n"), std::string::npos) << r.stdoutText;
    EXPECT_TRUE(Archivi(inst.Dir() / "Az1" / "AutoBackup").empty());
}

// Runs three kinds on one installation that has an older year, a report and an image, so each
// option left out shows as a missing entry.
TEST(TZelBackup, OptionsByKindFollowTheirKeysAndDefaults) {
    Installazione inst(1, {0, 1});
    fs::create_directories(inst.Dir() / "Az1" / "Report" / "Fatture");
    std::ofstream(inst.Dir() / "Az1" / "Report" / "Fatture" / "fattura.zrp") << "modello";
    std::ofstream(inst.Dir() / "Az1" / "Img" / "logo.png") << "png";
    // SevenZipS applies to the weekly kind, as SevenZipG does to argument 1. The unattended backup
    // below still comes out as 7z with this key set.
    std::ofstream(inst.Dir() / "Zelvora.ini", std::ios::app) << "[Backup]\nSevenZipS=0\n";
    TZelBackup bk(inst.Dir().string());
    // Weekly with no other key: older years and reports in, images out.
    ASSERT_TRUE(bk.FaiBackup(bkSettimanale, "Az1")) << (bk.Errori().empty() ? "" : bk.Errori()[0]);
    EXPECT_TRUE(bk.getAnniPrecedenti());
    EXPECT_TRUE(bk.getIncludiRep());
    EXPECT_FALSE(bk.getIncludiImg());
    EXPECT_FALSE(bk.getSevenZip());
    EXPECT_EQ(bk.getBackupDir(), (inst.Dir() / "Az1" / "AutoBackup").string() + "/");
    std::vector<std::string> nomi;
    for (const auto& v : ElencoArchivio(bk.getNomeFileBackup()))
        nomi.push_back(v.Nome);
    // The order counts here: working year, older year, then reports. logo.png is on disk but
    // absent, because images are off by default for this kind.
    EXPECT_EQ(nomi, (std::vector<std::string>{"Dati/backup.gbk", "Anno1/backup.gbk", "Report/Fatture/fattura.zrp"}));
    EXPECT_EQ(CommentoZip(bk.getNomeFileBackup()), "") << "the console's archives carry no comment";

    // Unattended: the working year alone, 7z.
    TZelBackup auto_(inst.Dir().string());
    ASSERT_TRUE(auto_.FaiBackup(bkAutobackup, "Az1"));
    EXPECT_TRUE(auto_.getNomeFileBackup().ends_with(" Az1.7z"));
    // Anno1 and the report exist on disk, so a single entry shows that both were left out.
    EXPECT_EQ(ElencoArchivio(auto_.getNomeFileBackup()).size(), 1u);
    EXPECT_EQ(std::system(("7z t '" + auto_.getNomeFileBackup() + "' >/dev/null").c_str()), 0);

    // None: nothing read, nothing written.
    TZelBackup niente(inst.Dir().string());
    // Doing nothing counts as success, so a true result alone does not mean that an archive
    // exists; the empty name tells the difference.
    EXPECT_TRUE(niente.FaiBackup(bkNone, "Az1"));
    EXPECT_TRUE(niente.getNomeFileBackup().empty());
}

}  // namespace
}  // namespace zelvora
