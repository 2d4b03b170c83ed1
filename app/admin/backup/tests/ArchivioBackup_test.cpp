// The backup archive's rules: names, day password, build check, member safety.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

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

// A zip member as it lies in the file: its data (stored or raw deflate), CRC and
// the sizes its headers declare.
struct TMembroZip {
    std::string Nome, Dati;
    std::uint32_t Crc = 0, Dichiarato = 0;
    unsigned Metodo = 0;  // 0 stored, 8 deflate
};

TMembroZip Testo(const std::string& nome, const std::string& testo) {
    return {nome, testo, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(testo.data()),
                                                          static_cast<uInt>(testo.size()))),
            static_cast<std::uint32_t>(testo.size()), 0};
}

// `mib` MiB of zeros in about 1 KB a MiB, made in milliseconds: the deflate of
// 1 MiB of zeros flushed to a byte boundary, repeated. `dichiarato` replaces the
// size the headers give (a lying archive).
TMembroZip Zeri(const std::string& nome, std::uint32_t mib, std::optional<std::uint32_t> dichiarato = {}) {
    const std::string zeri(1u << 20, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string pezzo(deflateBound(&z, zeri.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeri.data()));
    z.avail_in = static_cast<uInt>(zeri.size());
    z.next_out = reinterpret_cast<Bytef*>(pezzo.data());
    z.avail_out = static_cast<uInt>(pezzo.size());
    deflate(&z, Z_FULL_FLUSH);
    pezzo.resize(pezzo.size() - z.avail_out);
    deflateEnd(&z);
    TMembroZip m{nome, {}, 0, 0, 8};
    for (std::uint32_t i = 0; i < mib; ++i) m.Dati += pezzo;
    m.Dati += std::string("\x03\x00", 2);  // the final, empty block
    const uLong crcMiB = crc32(0, reinterpret_cast<const Bytef*>(zeri.data()), static_cast<uInt>(zeri.size()));
    uLong crc = 0;
    for (std::uint32_t i = 0; i < mib; ++i) crc = crc32_combine(crc, crcMiB, static_cast<z_off_t>(zeri.size()));
    m.Crc = static_cast<std::uint32_t>(crc);
    m.Dichiarato = dichiarato ? *dichiarato
                              : static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{mib} << 20, 0xffffffffu));
    return m;
}

std::string ZipGrezzo(const std::vector<TMembroZip>& membri) {
    std::string out, directory;
    auto u16 = [](std::string& s, unsigned v) { s += static_cast<char>(v & 0xff), s += static_cast<char>((v >> 8) & 0xff); };
    auto u32 = [&](std::string& s, std::uint32_t v) { u16(s, v & 0xffff), u16(s, v >> 16); };
    for (const auto& m : membri) {
        const auto locale = static_cast<std::uint32_t>(out.size());
        for (std::string* h : {&out, &directory}) {
            const bool centrale = h == &directory;
            u32(*h, centrale ? 0x02014b50 : 0x04034b50);
            if (centrale) u16(*h, 20);
            u16(*h, 20), u16(*h, 0), u16(*h, m.Metodo), u16(*h, 0), u16(*h, 0x21), u32(*h, m.Crc);
            u32(*h, static_cast<std::uint32_t>(m.Dati.size())), u32(*h, m.Dichiarato);
            u16(*h, static_cast<unsigned>(m.Nome.size())), u16(*h, 0);
            if (centrale) u16(*h, 0), u16(*h, 0), u16(*h, 0), u32(*h, 0), u32(*h, locale);
            *h += m.Nome;
        }
        out += m.Dati;
    }
    const auto inizio = static_cast<std::uint32_t>(out.size());
    out += directory;
    u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, static_cast<unsigned>(membri.size()));
    u16(out, static_cast<unsigned>(membri.size())), u32(out, static_cast<std::uint32_t>(directory.size()));
    u32(out, inizio), u16(out, 0);
    return out;
}

// What a folder holds, name by name, with the contents.
std::map<std::string, std::string> Contenuto(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string c;
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            c.assign(std::istreambuf_iterator<char>(in), {});
        }
        out[fs::relative(e.path(), dir).generic_string()] = c;
    }
    return out;
}

// Archives built to fill the disk, or too big for it, are refused: nothing is
// written, nothing overwritten, nothing left behind.
TEST(EstraiArchivio, ArchivesOutOfProportionOrWithoutRoomAreRefusedLeavingNothing) {
    zel::testing::TempDir dir;
    const fs::path base = dir.Path() / "Az1";
    fs::create_directories(base / "Img");
    std::ofstream(base / "Img" / "logo.png") << "il logo di prima";
    const auto prima = Contenuto(base);
    auto tutto = [](const std::string& n) { return std::optional<std::string>(n); };
    auto scrivi = [&](const std::string& nome, const std::string& byte) {
        std::ofstream(dir.Path() / nome, std::ios::binary) << byte;
        return (dir.Path() / nome).string();
    };
    const struct {
        const char* caso;
        std::string archivio;
        TLimitiArchivio limiti;
        const char* motivo;
        bool siElenca;
    } casi[] = {
        {"1 GiB of zeros in 1 MB", scrivi("bomba.zip", ZipGrezzo({Zeri("Dati/backup.gbk", 1024)})), {}, "sproporzionato",
         false},
        // The good member before the lying one must not land either.
        {"declares 1000 bytes, holds 64 MiB",
         scrivi("bugiardo.zip", ZipGrezzo({Testo("Img/logo.png", "il logo nuovo"), Zeri("Dati/backup.gbk", 64, 1000)})), {},
         "più dati di quanti ne dichiara", true},
        {"no room left on the disk", scrivi("piccolo.zip", ZipGrezzo({Zeri("Dati/backup.gbk", 1)})),
         {.Riserva = UINT64_MAX / 2}, "Spazio insufficiente", true},
    };
    for (const auto& c : casi) {
        if (c.siElenca) {
            EXPECT_NO_THROW(ElencoArchivio(c.archivio, {}, c.limiti)) << c.caso;
        } else {
            EXPECT_THROW(ElencoArchivio(c.archivio, {}, c.limiti), zel::SysUtils::Exception) << c.caso;
        }
        try {
            EstraiArchivio(c.archivio, base.string(), tutto, {}, c.limiti);
            ADD_FAILURE() << c.caso << ": extracted";
        } catch (const zel::SysUtils::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.motivo), std::string::npos) << c.caso << ": " << e.what();
        }
        EXPECT_EQ(Contenuto(base), prima) << c.caso;
    }
}

// The seeds of the listing's fuzz target, and bounded mutations of them: a
// listing or a refusal, never anything else; the bombs are refused.
TEST(ElencoArchivio, FuzzCorpusGivesAListingOrARefusal) {
    std::size_t semi = 0, prove = 0;
    zel::testing::TempDir dir;
    const std::string file = dir.File("archivio");
    auto elenca = [&](const std::string& dati) {
        ++prove;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << dati;
        try {
            ElencoArchivio(file);
            return std::string();
        } catch (const zel::SysUtils::Exception& e) {
            return std::string(e.what()).empty() ? std::string("?") : std::string(e.what());
        }
    };
    for (const auto& e : fs::directory_iterator(std::string(ZEL_TEST_DATA_DIR) + "/fuzz_corpus")) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::string dati(std::istreambuf_iterator<char>(in), {});
        const std::string nome = e.path().filename().string();
        ++semi;
        const std::string esito = elenca(dati);
        if (nome.rfind("bomba", 0) == 0) {
            EXPECT_NE(esito.find("sproporzionato"), std::string::npos) << nome << ": " << esito;
        } else if (nome.rfind("buono", 0) == 0) {
            EXPECT_EQ(esito, "") << nome;
        } else {
            EXPECT_NE(esito, "") << nome << " is refused";
        }
        std::uint32_t seme = 12345;
        for (std::size_t taglio = 0; taglio < dati.size(); taglio += 1 + dati.size() / 64) elenca(dati.substr(0, taglio));
        for (int i = 0; i < 200; ++i) {
            std::string m = dati;
            seme = seme * 1103515245u + 12345u;
            m[seme % m.size()] = static_cast<char>(seme >> 24);
            elenca(m);
        }
    }
    EXPECT_GE(semi, 6u);
    EXPECT_GT(prove, semi * 200);
}

TEST(ScriviArchivio, ZipCarriesItsCommentAndPasswordAndPassesUnzip) {
    zel::testing::TempDir dir;
    fs::create_directories(dir.Path() / "Az1" / "Dati");
    const std::string gbk = (dir.Path() / "Az1" / "Dati" / "backup.gbk").string();
    std::ofstream(gbk) << std::string(200000, 'x');
    const std::string zip = dir.File("BACKUP 16 dic 2026 10.30.05[2.0].zip");
    TOpzioniScritturaArchivio o;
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
