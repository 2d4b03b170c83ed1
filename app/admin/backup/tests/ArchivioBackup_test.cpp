// The backup archive's rules: names, day password, build check, member safety.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/admin/backup/U_ArchivioBackup.h"
#include "platform/core/SysUtils.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using zel::EncodeDateTime;

TEST(NomeArchivio, FollowsTheServerBuild) {
    const auto t = EncodeDateTime(2026, 12, 16, 10, 30, 5, 0);
    struct Caso {
        int build;
        const char* ext;
        const char* azienda;
        const char* atteso;
    } casi[] = {
        {12854, "zip", "", "Backup 16 dic 2026 10.30.05.zip"},
        {0, "zip", "Az1", "Backup 16 dic 2026 10.30.05.zip"},  // unreadable version: short form, no company
        {12855, "zip", "", "BACKUP 16 dic 2026 10.30.05[2.0].zip"},
        {20000, "7z", "", "BACKUP 16 dic 2026 10.30.05[20000].7z"},
        {27139, "7z", "Az1", "BACKUP 16 dic 2026 10.30.05[27139] Az1.7z"},
    };
    for (const auto& c : casi)
        EXPECT_EQ(NomeArchivio(c.build, t, c.ext, c.azienda), c.atteso) << c.build;
}

TEST(NomeArchivio, DateIsReadBackFromItsFixedPlaces) {
    const auto d = DataArchivio("/x/BACKUP 03 feb 2026 09.15.00[2.0].7z");
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, zel::EncodeDate(2026, 2, 3));
    EXPECT_FALSE(DataArchivio("BACKUP 03 xyz 2026 09.15.00.zip"));
    EXPECT_FALSE(DataArchivio("BACKUP 31 feb 2026 09.15.00.zip"));
    EXPECT_FALSE(DataArchivio("corto.zip"));
}

TEST(PasswordBackup, IsTheFirstTwentyHexDigitsOfTheCodeAndDayDigest) {
    // 16 Dec 2026 is day 350: SHA-1 of "Az1350".
    const std::string pw = PasswordBackup("Az1", zel::EncodeDate(2026, 12, 16));
    EXPECT_EQ(pw, "E142AE134E68A19C175B");
    EXPECT_EQ(pw, PasswordBackup("Az1", EncodeDateTime(2026, 12, 16, 23, 59, 0, 0)));
    EXPECT_NE(pw, PasswordBackup("Az1", zel::EncodeDate(2026, 12, 17)));
    EXPECT_EQ(pw.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(Annata, FullOrTheFolderYear) {
    const auto oggi = zel::EncodeDate(2026, 5, 1);
    EXPECT_EQ(Annata(true, 0, oggi), "Full");
    EXPECT_EQ(Annata(false, 0, oggi), "2026");
    EXPECT_EQ(Annata(false, 2, oggi), "2024");
}

TEST(ControllaVersioneFirebird, RefusesArchivesOfANewerServer) {
    struct Caso {
        const char* nome;
        int build;
        const char* messaggio;  // nullptr: passes
    } casi[] = {
        {"Backup 03 feb 2026 09.15.00.zip", 4731, nullptr},
        {"BACKUP 03 feb 2026 09.15.00.zip", 12854,
         "Non è possibile ripristinare un backup effettuato con Firebird 2 in un PC con Firebird 1.5"},
        {"BACKUP 03 feb 2026 09.15.00.zip", 33703, nullptr},
        {"BACKUP 03 feb 2026 09.15.00[2.0].7z", 4731,
         "Non è possibile ripristinare un backup effettuato con Firebird 2.0 in un PC con Firebird 1.5"},
        {"BACKUP 03 feb 2026 09.15.00[33703] Az1.7z", 33703, nullptr},
        {"BACKUP 03 feb 2026 09.15.00[40000].zip", 33703,
         "Non è possibile ripristinare un backup effettuato con Firebird 40000 in un PC con Firebird 33703"},
        {"copia.zip", 0, nullptr},
    };
    for (const auto& c : casi) {
        const auto m = ControllaVersioneFirebird(c.nome, c.build);
        if (c.messaggio)
            EXPECT_EQ(m.value_or("(passa)"), c.messaggio) << c.nome;
        else
            EXPECT_FALSE(m) << c.nome << ": " << *m;
    }
    EXPECT_TRUE(NomeArchivioBackup("backup_1.ZIP"));
    EXPECT_FALSE(NomeArchivioBackup("copia.zip"));
    EXPECT_FALSE(NomeArchivioBackup("BACKUP 1.rar"));
}

TEST(NomeMembroSicuro, RefusesNamesLeavingTheFolder) {
    for (const char* s : {"Dati/backup.gbk", "Anno3\\backup.gbk", "Img/In/a.xml", "./Dati/bk.ini"})
        EXPECT_TRUE(NomeMembroSicuro(s)) << s;
    for (const char* s : {"", "/etc/passwd", "\\Windows\\x", "C:/x", "c:x", "../x", "Dati/../../x", "Dati\\..\\..\\x"})
        EXPECT_FALSE(NomeMembroSicuro(s)) << s;
}

// A zip archive written member by member, links included.
void ScriviZipGrezzo(const std::string& file, const std::vector<std::pair<std::string, std::string>>& membri,
                     const char* link = nullptr) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
    for (const auto& [nome, dati] : membri) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, nome.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(dati.size()));
        archive_write_header(a, e);
        archive_write_data(a, dati.data(), dati.size());
        archive_entry_free(e);
    }
    if (link) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, "Dati/backup.gbk");
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, link);
        archive_entry_set_perm(e, 0777);
        archive_write_header(a, e);
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

TEST(EstraiArchivio, AnArchiveWithAMemberOutsideTheFolderIsRefusedWhole) {
    zel::testing::TempDir dir;
    const fs::path base = dir.Path() / "Az1";
    fs::create_directories(base);
    auto tutto = [](const std::string& n) { return std::optional<std::string>(n); };
    for (const char* cattivo : {"../fuori.txt", "/tmp/assoluto.txt", "C:/disco.txt", "Dati/../../fuori2.txt"}) {
        const std::string zip = dir.File("slip.zip");
        ScriviZipGrezzo(zip, {{"Dati/backup.gbk", "buono"}, {cattivo, "cattivo"}});
        EXPECT_THROW(EstraiArchivio(zip, base.string(), tutto), zel::SysUtils::Exception) << cattivo;
        EXPECT_FALSE(fs::exists(base / "Dati" / "backup.gbk")) << "nothing is written before the check: " << cattivo;
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "fuori.txt"));
    EXPECT_FALSE(fs::exists(dir.Path() / "fuori2.txt"));
    const std::string link = dir.File("link.zip");
    ScriviZipGrezzo(link, {}, "/etc/passwd");
    EXPECT_THROW(EstraiArchivio(link, base.string(), tutto), zel::SysUtils::Exception);
    EXPECT_FALSE(fs::exists(base / "Dati" / "backup.gbk"));
}

TEST(ScriviArchivio, ZipCarriesItsCommentAndPasswordAndPassesUnzip) {
    zel::testing::TempDir dir;
    fs::create_directories(dir.Path() / "Az1" / "Dati");
    const std::string gbk = (dir.Path() / "Az1" / "Dati" / "backup.gbk").string();
    std::ofstream(gbk) << std::string(200000, 'x');
    const std::string zip = dir.File("BACKUP 16 dic 2026 10.30.05[2.0].zip");
    TOpzioniScrittura o;
    o.Password = PasswordBackup("Az1", zel::EncodeDate(2026, 12, 16));
    o.Commento = "Full";
    ScriviArchivio(zip, {{"Dati/backup.gbk", gbk}}, o);
    EXPECT_EQ(CommentoZip(zip), "Full");
    EXPECT_EQ(std::system(("unzip -tq -P " + o.Password + " '" + zip + "' >/dev/null").c_str()), 0);
    EXPECT_NE(std::system(("unzip -tq -P SBAGLIATA '" + zip + "' >/dev/null 2>&1").c_str()), 0);
    const fs::path out = dir.Path() / "out";
    auto tutto = [](const std::string& n) { return std::optional<std::string>(n); };
    EXPECT_THROW(EstraiArchivio(zip, out.string(), tutto, "SBAGLIATA"), zel::SysUtils::Exception);
    EXPECT_EQ(EstraiArchivio(zip, out.string(), tutto, o.Password), std::vector<std::string>{"Dati/backup.gbk"});
    EXPECT_EQ(fs::file_size(out / "Dati" / "backup.gbk"), 200000u);

    const std::string sette = dir.File("a.7z");
    o.Formato = TFormatoArchivio::SevenZip;
    ScriviArchivio(sette, {{"Dati/backup.gbk", gbk}}, o);
    EXPECT_EQ(std::system(("7z t '" + sette + "' >/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace zelvora
