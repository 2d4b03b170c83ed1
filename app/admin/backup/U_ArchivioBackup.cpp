/*
 * Writes, lists and extracts zip and 7z backup archives through libarchive, and builds and reads
 * the names, day passwords and year labels that go with them. Writing fills a temporary file that
 * is renamed at the end. Reading passes member headers through ControllaVoce, while Elenca holds
 * the declared sizes against a limit. EstraiArchivio makes that listing first, then reads the
 * archive again into a staging folder and moves the files into place last. The zip comment is
 * handled directly in the file's bytes through TrovaFineZip.
 */
#include "app/admin/backup/U_ArchivioBackup.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/sha.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/core/U_GlobaliAziendaRoutine.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/os/FileOps.h"

namespace fs = std::filesystem;

namespace zelvora {
namespace {

using zel::SysUtils::Exception;

// Frees the reader when a listing or extraction throws half way. Read and write handles have their
// own free functions in libarchive, hence two types.
struct ChiudiLettura {
    void operator()(archive* a) const { archive_read_free(a); }
};
// Freeing also closes a writer that is still open, but the result is lost here, so ScriviArchivio
// calls archive_write_close itself.
struct ChiudiScrittura {
    void operator()(archive* a) const { archive_write_free(a); }
};
// For entries made with archive_entry_new, which belong to the caller. Those handed out by
// archive_read_next_header belong to the reader and must not be freed.
struct LiberaVoce {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using Lettore = std::unique_ptr<archive, ChiudiLettura>;
using Scrittore = std::unique_ptr<archive, ChiudiScrittura>;

std::string Errore(archive* a, std::string_view cosa) {
    // libarchive may have no text to give, and a null pointer must not reach the concatenation.
    const char* m = archive_error_string(a);
    return std::string(cosa) + ": " + (m ? m : "errore sconosciuto");
}

// Month short name -> 1..12, with the program's names.
int MeseDaNome(std::string_view s) {
    // Compares with names formatted from real dates, so reading follows the same month table as
    // NomeArchivio's writing. Year 2000 and day 1 are just valid fillers.
    for (int m = 1; m <= 12; ++m)
        if (zel::SameText(s, zel::FormatDateTime("mmm", zel::EncodeDate(2000, m, 1))))
            return m;
    return 0;
}

bool Cifre(std::string_view s) {
    // Empty text is rejected explicitly because all_of is true on an empty range.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool CorrispondeMaschera(std::string_view nome, std::string_view maschera) {
    // "*.ext" and "*.*" are the only forms the archive's patterns use.
    if (maschera == "*.*" || maschera == "*")
        return true;
    // Drops the star and compares the ending without case: "*.gbk" matches "DATI.GBK" through
    // ".gbk".
    if (maschera.size() > 1 && maschera[0] == '*') {
        const auto coda = maschera.substr(1);
        return nome.size() >= coda.size() && zel::SameText(nome.substr(nome.size() - coda.size()), coda);
    }
    return zel::SameText(nome, maschera);
}

// The zip end-of-central-directory record, found from the end of the file.
struct FineZip {
    // Offset of the record's first byte from the start of the file; ScriviCommentoZip adds 20 to
    // reach the length field.
    std::uintmax_t posizione = 0;
    std::string commento;
};

std::optional<FineZip> TrovaFineZip(const std::string& archivio) {
    std::ifstream f(archivio, std::ios::binary);
    if (!f)
        return std::nullopt;
    f.seekg(0, std::ios::end);
    const auto dim = static_cast<std::uintmax_t>(f.tellg());
    // The record takes 22 bytes without its comment, so a shorter file cannot hold one.
    if (dim < 22)
        return std::nullopt;
    // The comment length has 16 bits, so the record starts at most 22 + 65535 = 65557 bytes before
    // the end, and reading that much is enough.
    const std::uintmax_t leggi = std::min<std::uintmax_t>(dim, 22 + 65535);
    std::string coda(leggi, '\0');
    f.seekg(static_cast<std::streamoff>(dim - leggi));
    f.read(coda.data(), static_cast<std::streamsize>(leggi));
    // Goes backwards from the last position where 22 bytes still fit, down to 0: in a 100-byte
    // file i starts at 78.
    for (std::size_t i = leggi - 22 + 1; i-- > 0;) {
        if (coda.compare(i, 4, "PK\x05\x06") != 0)
            continue;
        // Bytes 20 and 21 hold the comment length, low byte first. The unsigned casts keep bytes
        // from 0x80 up from turning negative.
        const unsigned len = static_cast<unsigned char>(coda[i + 20]) | (static_cast<unsigned char>(coda[i + 21]) << 8);
        // The signature can also occur by chance in a comment or in packed data; a match counts
        // only if its comment ends exactly where the file does.
        if (i + 22 + len != leggi)
            continue;
        return FineZip{dim - leggi + i, coda.substr(i + 22, len)};
    }
    return std::nullopt;
}

void ScriviCommentoZip(const std::string& archivio, const std::string& commento) {
    if (commento.empty())
        return;
    if (commento.size() > 65535)
        throw Exception("Commento dell'archivio troppo lungo");
    // The new text must directly follow the record's 22 bytes, so appending works only where there
    // is no comment yet.
    const auto fine = TrovaFineZip(archivio);
    if (!fine || !fine->commento.empty())
        throw Exception("Archivio zip non valido: " + archivio);
    std::fstream f(archivio, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(fine->posizione + 20));
    // Low byte first, as the format asks: 300 bytes give 44 and 1. The limit above keeps the size
    // within these two bytes.
    const char len[2] = {static_cast<char>(commento.size() & 0xff), static_cast<char>(commento.size() >> 8)};
    f.write(len, 2);
    f.seekp(0, std::ios::end);
    f.write(commento.data(), static_cast<std::streamsize>(commento.size()));
    if (!f)
        throw Exception("Impossibile scrivere il commento dell'archivio " + archivio);
}

Lettore NuovoLettore(const std::string& password) {
    Lettore a(archive_read_new());
    archive_read_support_format_zip(a.get());
    archive_read_support_format_7zip(a.get());
    // The passphrase is used for encrypted members; clear ones still read normally, so one reader
    // serves encrypted zips and plain 7z archives.
    if (!password.empty())
        archive_read_add_passphrase(a.get(), password.c_str());
    return a;
}

Lettore ApriLettura(const std::string& archivio, const std::string& password) {
    Lettore a = NuovoLettore(password);
    if (archive_read_open_filename(a.get(), archivio.c_str(), 1 << 16) != ARCHIVE_OK)
        throw Exception(Errore(a.get(), "Impossibile aprire l'archivio " + archivio));
    return a;
}

std::string Megabyte(std::uint64_t n) {
    // Rounds up: 1 byte gives 1 MB and 1048577 bytes give 2 MB.
    return std::to_string((n + (1u << 20) - 1) >> 20) + " MB";
}

// The checks every member passes before anything is written.
TVoceArchivio ControllaVoce(archive_entry* e) {
    // The UTF-8 name can be missing when the stored bytes do not convert. The raw name is used
    // then, and no name at all becomes "", which NomeMembroSicuro refuses.
    const char* p = archive_entry_pathname_utf8(e);
    if (!p)
        p = archive_entry_pathname(e);
    const std::string grezzo = p ? p : "";
    if (!NomeMembroSicuro(grezzo))
        throw Exception("Archivio rifiutato: il file \"" + grezzo + "\" uscirebbe dalla cartella dell'azienda");
    const auto tipo = archive_entry_filetype(e);
    // A link can point outside the folder under an acceptable name. Hard links need their own test
    // because they may carry a regular file type.
    if (archive_entry_hardlink(e) || (tipo != AE_IFREG && tipo != AE_IFDIR))
        throw Exception("Archivio rifiutato: \"" + grezzo + "\" non è un file ordinario");
    std::string nome = NormalizzaMembro(grezzo);
    while (!nome.empty() && nome.back() == '/')
        nome.pop_back();
    TVoceArchivio v{nome, tipo == AE_IFDIR, std::nullopt};
    // The size stays nullopt when the header does not give one. Elenca counts such a member as 0,
    // and EstraiArchivio measures it while writing.
    if (tipo == AE_IFREG && archive_entry_size_is_set(e) && archive_entry_size(e) >= 0)
        v.Dimensione = static_cast<std::uint64_t>(archive_entry_size(e));
    return v;
}

// Every member checked, and what they declare against the archive's own size.
std::vector<TVoceArchivio> Elenca(archive* a, std::uint64_t dimensione, const std::string& nome,
                                  const TLimitiArchivio& limiti) {
    std::vector<TVoceArchivio> voci;
    archive_entry* e = nullptr;
    int r;
    std::uint64_t dichiarato = 0;
    const std::uint64_t massimo = limiti.ContenutoMassimo(dimensione);
    // ARCHIVE_WARN still comes with a usable header, so reading goes on.
    while ((r = archive_read_next_header(a, &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        // The entry belongs to the reader and is reused for the next header, so what is needed is
        // copied out at once.
        voci.push_back(ControllaVoce(e));
        const auto d = voci.back().Dimensione.value_or(0);
        // Saturates instead of wrapping; otherwise huge declared sizes could add up to a small
        // total and pass the limit.
        dichiarato = d > UINT64_MAX - dichiarato ? UINT64_MAX : dichiarato + d;
        if (dichiarato > massimo)
            throw Exception("Archivio rifiutato: " + nome + " dichiara un contenuto di oltre " + Megabyte(dichiarato) +
                            " in un file di " + Megabyte(dimensione) + ", sproporzionato per un backup");
    }
    // Stopping before the end means an unreadable header, and a partial list would look like a
    // complete one.
    if (r != ARCHIVE_EOF)
        throw Exception(Errore(a, "Archivio danneggiato " + nome));
    return voci;
}

}  // namespace

// ---- Names -----------------------------------------------------------------------

std::string NomeArchivio(int buildServer, zel::TDateTime momento, std::string_view estensione,
                         std::string_view azienda) {
    // DataArchivio reads these fields back by position, so their order and widths must stay as
    // they are.
    const std::string data = zel::FormatDateTime("dd mmm yyyy hh.nn.ss", momento);
    std::string nome;
    // The uppercase word matters: ControllaVersioneFirebird compares it with its case, so the
    // "Backup " names given by servers up to 12854 are not judged there.
    if (buildServer > 12854) {
        nome = "BACKUP " + data + "[" + BuildFirebirdToStr(buildServer) + "]";
        if (!azienda.empty())
            nome += " " + std::string(azienda);
    } else {
        nome = "Backup " + data;
    }
    return nome + "." + zel::LowerCase(estensione);
}

std::optional<zel::TDateTime> DataArchivio(std::string_view nomeFile) {
    const std::string nome = fs::path(std::string(nomeFile)).filename().string();
    // 18 is where the year ends: "BACKUP 05 mar 2024" has the day at 7, the month at 10 and the
    // year at 14. What follows, time included, is ignored.
    if (nome.size() < 18)
        return std::nullopt;
    const std::string_view n = nome;
    const auto giorno = n.substr(7, 2), mese = n.substr(10, 3), anno = n.substr(14, 4);
    const int m = MeseDaNome(mese);
    if (!Cifre(giorno) || !Cifre(anno) || m == 0)
        return std::nullopt;
    zel::TDateTime d;
    // Refuses digits that form no real date, such as day 31 in a 30-day month.
    if (!zel::TryEncodeDate(zel::StrToInt(anno), m, zel::StrToInt(giorno), d))
        return std::nullopt;
    return d;
}

bool NomeArchivioBackup(std::string_view nomeFile) {
    const fs::path p{std::string(nomeFile)};
    const std::string nome = zel::UpperCase(p.filename().string());
    const std::string est = zel::UpperCase(p.extension().string());
    // rfind from position 0 tests the prefix without searching further. As the name was
    // uppercased, both spellings written by NomeArchivio are accepted.
    return (nome.rfind("BACKUP ", 0) == 0 || nome.rfind("BACKUP_", 0) == 0) && (est == ".ZIP" || est == ".7Z");
}

// ---- Day password ------------------------------------------------------------------

std::string PasswordBackup(std::string_view codiceId, zel::TDateTime giorno) {
    int anno, mese, g;
    zel::DecodeDate(giorno, anno, mese, g);
    // Day of the year counted from 1: 5 March 2024 is 31 + 29 + 5 = 65. The time of day drops out
    // because the date is rebuilt from its parts.
    const int giornoAnno = static_cast<int>(zel::EncodeDate(anno, mese, g).Val -
                                            zel::EncodeDate(anno, 1, 1).Val) + 1;
    // Joined without a separator: "AB" and day 65 are hashed as "AB65". Changing this text would
    // make the rebuilt password wrong for existing encrypted archives.
    const std::string testo = std::string(codiceId) + std::to_string(giornoAnno);
    unsigned char md[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(testo.data()), testo.size(), md);
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : md) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    // The digest gives 40 hex digits, of which the first 20 form the password.
    return out.substr(0, 20);
}

std::string Annata(bool anniPrecedenti, int cartella, zel::TDateTime oggi) {
    if (anniPrecedenti)
        return "Full";
    // Folder 0 is the current year, so in 2024 folder 2 gives "2022". Ripristina uses the same
    // subtraction to compare.
    return std::to_string(zel::YearOf(oggi) - cartella);
}

// ---- Build check -------------------------------------------------------------------

std::optional<std::string> ControllaVersioneFirebird(std::string_view nomeFile, int buildServer) {
    const fs::path p{std::string(nomeFile)};
    const std::string nome = p.filename().string();
    const std::string prefisso = nome.substr(0, 7);
    const std::string est = zel::UpperCase(p.extension().string());
    // Names outside the scheme are not judged here: nullopt means no objection, not a recognised
    // name.
    if ((prefisso != "BACKUP " && prefisso != "BACKUP_") || (est != ".ZIP" && est != ".7Z"))
        return std::nullopt;
    const auto aperta = nome.find('[');
    // An uppercase name without a tag counts as made with Firebird 2, so only servers up to build
    // 12854 refuse it.
    if (aperta == std::string::npos) {
        if (buildServer <= 12854)
            return "Non è possibile ripristinare un backup effettuato con Firebird 2 in un PC con Firebird 1.5";
        return std::nullopt;
    }
    const std::string finestra = nome.substr(aperta + 1, 80);
    // Without a closing bracket the label is the whole window, so at most 80 characters reach the
    // message.
    const std::string etichetta = finestra.substr(0, finestra.find(']'));
    int build = 0;
    try {
        // A label that cannot be turned into a build number is refused like one that is too new.
        build = StrToBuildFirebird(etichetta);
    } catch (const std::exception&) {
        return "Non è possibile ripristinare un backup effettuato con Firebird " + etichetta +
               " in un PC con Firebird " + BuildFirebirdToStr(buildServer);
    }
    if (buildServer < build)
        return "Non è possibile ripristinare un backup effettuato con Firebird " + etichetta +
               " in un PC con Firebird " + BuildFirebirdToStr(buildServer);
    return std::nullopt;
}

// ---- Writing -----------------------------------------------------------------------

void ScriviArchivio(const std::string& archivio, const std::vector<TMembroArchivio>& membri,
                    const TOpzioniScritturaArchivio& opzioni) {
    // Beside the target, so the final rename stays on one file system and an existing archive of
    // that name survives until the new one is complete.
    const std::string tmp = archivio + ".parziale";
    auto pulisci = [&] {
        std::error_code ec;
        fs::remove(tmp, ec);
    };
    try {
        {
            // The inner block ends before the comment is added: the writer must have closed the
            // file, as ScriviCommentoZip works on the record at its end.
            Scrittore a(archive_write_new());
            if (opzioni.Formato == TFormatoArchivio::Zip) {
                archive_write_set_format_zip(a.get());
                // Raises when this libarchive cannot encrypt, rather than writing a readable zip
                // despite the password.
                if (!opzioni.Password.empty() &&
                    archive_write_set_options(a.get(), "zip:encryption=zipcrypt") != ARCHIVE_OK)
                    throw Exception(Errore(a.get(), "Cifratura zip non disponibile"));
            } else {
                // The 7z writer has no encryption: 7z archives are written in clear
                // (the day password only ever kept casual eyes out).
                archive_write_set_format_7zip(a.get());
                archive_write_set_options(a.get(), opzioni.Massima ? "7zip:compression=lzma1,7zip:compression-level=9"
                                                                    : "7zip:compression=lzma1");
            }
            if (!opzioni.Password.empty() && opzioni.Formato == TFormatoArchivio::Zip)
                archive_write_set_passphrase(a.get(), opzioni.Password.c_str());
            if (archive_write_open_filename(a.get(), tmp.c_str()) != ARCHIVE_OK)
                throw Exception(Errore(a.get(), "Impossibile creare l'archivio " + archivio));
            std::vector<char> buf(1 << 20);
            int fatto = 0;
            for (const auto& m : membri) {
                std::ifstream in(m.File, std::ios::binary);
                if (!in)
                    throw Exception("Impossibile leggere il file " + m.File);
                std::error_code ec;
                const auto dim = fs::file_size(m.File, ec);
                const auto ora = fs::last_write_time(m.File, ec);
                std::unique_ptr<archive_entry, LiberaVoce> e(archive_entry_new());
                archive_entry_set_pathname_utf8(e.get(), m.Nome.c_str());
                archive_entry_set_filetype(e.get(), AE_IFREG);
                archive_entry_set_perm(e.get(), 0644);
                archive_entry_set_size(e.get(), static_cast<la_int64_t>(dim));
                // The file clock's epoch is not fixed by the standard, so the time goes through
                // the system clock to become Unix seconds.
                const auto secondi = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::file_clock::to_sys(ora).time_since_epoch());
                archive_entry_set_mtime(e.get(), static_cast<time_t>(secondi.count()), 0);
                if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK)
                    throw Exception(Errore(a.get(), "Errore nell'archiviare " + m.Nome));
                // The last read sets the stream's fail state and may still deliver bytes, so
                // gcount decides what is written: a file of 1.5 blocks gives a full block, then
                // half a one.
                while (in) {
                    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
                    const auto n = in.gcount();
                    if (n > 0 && archive_write_data(a.get(), buf.data(), static_cast<size_t>(n)) < 0)
                        throw Exception(Errore(a.get(), "Errore nell'archiviare " + m.Nome));
                }
                if (opzioni.Avanzamento)
                    opzioni.Avanzamento(++fatto, static_cast<int>(membri.size()));
            }
            // Zip and 7z write their directory of members on closing, so a full disk may show up
            // only here.
            if (archive_write_close(a.get()) != ARCHIVE_OK)
                throw Exception(Errore(a.get(), "Errore nel chiudere l'archivio " + archivio));
        }
        // Done on the temporary file, so a failure here does not leave an archive without its year
        // label under the final name.
        if (opzioni.Formato == TFormatoArchivio::Zip)
            ScriviCommentoZip(tmp, opzioni.Commento);
        fs::rename(tmp, archivio);
    } catch (...) {
        pulisci();
        throw;
    }
}

void AggiungiFile(std::vector<TMembroArchivio>& membri, const std::string& base, std::string_view sotto,
                  const std::vector<std::string>& maschere, bool ricorsivo) {
    const fs::path radice = fs::path(base) / std::string(sotto);
    std::error_code ec;
    if (!fs::is_directory(radice, ec))
        return;
    std::vector<TMembroArchivio> trovati;
    auto considera = [&](const fs::directory_entry& d) {
        // is_regular_file follows links, so the second test is needed to leave out links to files.
        if (!d.is_regular_file() || d.is_symlink())
            return;
        const std::string nome = d.path().filename().string();
        for (const auto& m : maschere)
            if (CorrispondeMaschera(nome, m)) {
                // Names are relative to base with forward slashes, as in "Img/a.png". Returning at
                // the first match keeps a file that fits two masks from being added twice.
                trovati.push_back({fs::relative(d.path(), base).generic_string(), d.path().string()});
                return;
            }
    };
    if (ricorsivo) {
        for (const auto& d : fs::recursive_directory_iterator(radice, ec))
            considera(d);
    } else {
        for (const auto& d : fs::directory_iterator(radice, ec))
            considera(d);
    }
    // Directory order varies between file systems; sorting makes the archive's order repeatable. A
    // name already in membri keeps its earlier source.
    std::sort(trovati.begin(), trovati.end(), [](auto& a, auto& b) { return a.Nome < b.Nome; });
    for (auto& t : trovati)
        if (std::none_of(membri.begin(), membri.end(), [&](auto& m) { return m.Nome == t.Nome; }))
            membri.push_back(std::move(t));
}

// ---- Reading -----------------------------------------------------------------------

std::string CommentoZip(const std::string& archivio) {
    const auto fine = TrovaFineZip(archivio);
    // A missing record and an empty comment both give "", which sends Ripristina to the marker
    // file.
    return fine ? fine->commento : std::string{};
}

std::string NormalizzaMembro(std::string_view nome) {
    std::string s(nome);
    // Backslashes are turned first, so that a leading dot and backslash is also recognised as "./"
    // and removed.
    std::replace(s.begin(), s.end(), '\\', '/');
    while (s.rfind("./", 0) == 0)
        s.erase(0, 2);
    return s;
}

bool NomeMembroSicuro(std::string_view nome) {
    if (nome.empty() || nome.find('\0') != std::string_view::npos)
        return false;
    const std::string s = NormalizzaMembro(nome);
    // Tested again after normalising: "./" shrinks to nothing and ".//x" becomes "/x".
    if (s.empty() || s[0] == '/')
        return false;
    if (s.size() >= 2 && s[1] == ':')
        return false;
    std::size_t i = 0;
    // Walks the parts between slashes: "Img/../x" is refused at its second part, while "a..b"
    // passes because a whole part must equal "..". At the last part find gives npos, which min
    // turns into the end.
    while (i <= s.size()) {
        const auto j = std::min(s.find('/', i), s.size());
        if (s.substr(i, j - i) == "..")
            return false;
        i = j + 1;
    }
    return true;
}

std::uint64_t TLimitiArchivio::ContenutoMassimo(std::uint64_t dimensioneArchivio) const {
    // Compares by division so that the product cannot overflow; the max with 1 avoids dividing by
    // zero.
    const std::uint64_t proporzionato =
        dimensioneArchivio > UINT64_MAX / std::max<std::uint64_t>(Rapporto, 1) ? UINT64_MAX : dimensioneArchivio * Rapporto;
    // Small archives still get the minimum: with a ratio of 100 and a minimum of 1000, a 5-byte
    // archive may hold 1000 bytes and a 50-byte one 5000.
    return std::max(proporzionato, MinimoContenuto);
}

std::vector<TVoceArchivio> ElencoArchivio(const std::string& archivio, const std::string& password,
                                          const TLimitiArchivio& limiti) {
    std::error_code ec;
    const auto dimensione = fs::file_size(archivio, ec);
    Lettore a = ApriLettura(archivio, password);
    // If the size cannot be read, 0 is passed and the limit falls to MinimoContenuto.
    return Elenca(a.get(), ec ? 0 : dimensione, archivio, limiti);
}

std::vector<std::string> EstraiArchivio(const std::string& archivio, const std::string& base,
                                        const CDestinazione& destinazione, const std::string& password,
                                        const TLimitiArchivio& limiti) {
    // Refuses an unsafe or disproportionate archive before anything is written.
    const auto voci = ElencoArchivio(archivio, password, limiti);
    // Counts just the members that destinazione keeps. It is asked again during extraction, so it
    // must give the same answers both times.
    std::uint64_t dichiarato = 0;
    for (const auto& v : voci)
        if (!v.Cartella && v.Dimensione && destinazione(v.Nome))
            dichiarato += *v.Dimensione;
    fs::create_directories(base);
    const auto spazio = fs::space(base);
    // The comparison guards the unsigned subtraction: with 50 available and a reserve of 80 the
    // result is 0, not a huge number.
    const std::uint64_t disponibile = spazio.available > limiti.Riserva ? spazio.available - limiti.Riserva : 0;
    if (dichiarato > disponibile)
        throw Exception("Spazio insufficiente per estrarre l'archivio " + archivio + ": servono " +
                        Megabyte(dichiarato) + ", liberi " + Megabyte(disponibile));
    std::error_code ec;
    const std::uint64_t massimo = limiti.ContenutoMassimo(fs::file_size(archivio, ec));

    // Written aside, under the base (one file system: the final renames cannot fail for space).
    static std::atomic<unsigned> contatore{0};
    // Process id and counter keep apart two extractions that run on the same base.
    const fs::path appoggio =
        fs::path(base) / (".estrazione-" + std::to_string(::getpid()) + "-" + std::to_string(++contatore));
    struct Pulizia {
        fs::path cartella;
        // Runs on success and on exceptions, taking partial files along. Being declared before the
        // reader and the streams, it is destroyed after them.
        ~Pulizia() {
            std::error_code ec;
            fs::remove_all(cartella, ec);
        }
    } pulizia{appoggio};
    fs::create_directories(appoggio);

    // The listing used up its own reader, so the archive is opened anew, and the headers read this
    // time are checked again.
    Lettore a = ApriLettura(archivio, password);
    std::vector<std::string> estratti;
    archive_entry* e = nullptr;
    int r;
    std::vector<char> buf(1 << 20);
    std::uint64_t scritti = 0;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        const TVoceArchivio v = ControllaVoce(e);
        const auto nomeDest = v.Cartella ? std::nullopt : destinazione(v.Nome);
        if (!nomeDest) {
            archive_read_data_skip(a.get());
            continue;
        }
        zel::os::SafeJoin(base, *nomeDest);  // refuses a destination outside the base
        const fs::path tmp = zel::os::SafeJoin(appoggio, *nomeDest);
        fs::create_directories(tmp.parent_path());
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            throw Exception("Impossibile scrivere il file " + tmp.string());
        std::uint64_t membro = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buf.data(), buf.size());
            if (n < 0)
                throw Exception(Errore(a.get(), "Impossibile estrarre " + v.Nome));
            if (n == 0)
                break;
            membro += static_cast<std::uint64_t>(n);
            scritti += static_cast<std::uint64_t>(n);
            // The earlier checks relied on declared sizes, so more data than declared would slip
            // past them. Members that declare none are held by the two totals below.
            if (v.Dimensione && membro > *v.Dimensione)
                throw Exception("Archivio rifiutato: il file \"" + v.Nome + "\" contiene più dati di quanti ne dichiara");
            if (scritti > massimo)
                throw Exception("Archivio rifiutato: " + archivio + " contiene oltre " + Megabyte(scritti) +
                                ", sproporzionato per un backup");
            if (scritti > disponibile)
                throw Exception("Spazio insufficiente per estrarre l'archivio " + archivio);
            out.write(buf.data(), n);
        }
        // Closing flushes the buffer, so a write error may appear only now; one from the loop also
        // leaves the stream failed and is caught here.
        out.close();
        if (!out)
            throw Exception("Impossibile scrivere il file " + tmp.string());
        if (std::find(estratti.begin(), estratti.end(), *nomeDest) == estratti.end())  // a later copy wins
            estratti.push_back(*nomeDest);
    }
    // Checked before the files are moved, so an archive that breaks half way leaves those in the
    // base folder as they were.
    if (r != ARCHIVE_EOF)
        throw Exception(Errore(a.get(), "Archivio danneggiato " + archivio));
    // On POSIX the rename replaces an existing file of the same name. The caller gets the names
    // relative to base, without duplicates.
    for (const auto& nome : estratti) {
        const fs::path dest = zel::os::SafeJoin(base, nome);
        fs::create_directories(dest.parent_path());
        fs::rename(zel::os::SafeJoin(appoggio, nome), dest);
    }
    return estratti;
}

}  // namespace zelvora
