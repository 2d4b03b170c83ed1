#pragma once
// The backup archive: one zip or 7z file per backup, named from the moment it was
// made and the database server's build, holding the year folders' backup.gbk and
// marker files and, on request, the company's images, e-shop files and reports.
// The backup window, the console backup program and the restore all use these
// rules, so an archive made by one is read by the others.
//
// Member names are relative to the company folder with '/' separators (readers
// also take '\', as archives made on the old platform carry it).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/DateTime.h"

namespace zelvora {

enum class TFormatoArchivio { Zip, SevenZip };

// ---- Names -----------------------------------------------------------------------

// Build above 12854: "BACKUP dd mmm yyyy hh.nn.ss[label]" (+ " " + azienda when
// given) + "." + ext; otherwise "Backup dd mmm yyyy hh.nn.ss." + ext. Month names
// are the program's (Italian) short names.
std::string NomeArchivio(int buildServer, zel::TDateTime momento, std::string_view estensione,
                         std::string_view azienda = {});
// The date at the fixed places of a name (day 8-9, month 11-13, year 15-18,
// counting from 1). nullopt when they do not form a valid date.
std::optional<zel::TDateTime> DataArchivio(std::string_view nomeFile);
// True when the upper-cased name begins with "BACKUP " or "BACKUP_" and the
// extension is ".ZIP" or ".7Z".
bool NomeArchivioBackup(std::string_view nomeFile);

// ---- Day password ------------------------------------------------------------------

// First 20 upper-case hex digits of SHA-1(codice + day of the year). It only keeps
// casual eyes out: anyone who knows the rule and the company code rebuilds it.
// Kept because archives already made carry it.
std::string PasswordBackup(std::string_view codiceId, zel::TDateTime giorno);

// What the password page says beside the password.
inline constexpr std::string_view NotaPasswordBackup =
    "La password del giorno tiene lontani solo gli sguardi casuali: chi conosce il codice dell'azienda e la data "
    "dell'archivio la ricostruisce. Non è una protezione dei dati; resta per poter aprire gli archivi già fatti.";

// "Full" with the older years, else the calendar year of the folder backed up.
std::string Annata(bool anniPrecedenti, int cartella, zel::TDateTime oggi);

// ---- Build check -------------------------------------------------------------------

// The check of an archive's name against the database server's build before a
// restore. nullopt: go on; otherwise the message to show (the restore stops).
// Names that are not backup archives pass here and are refused afterwards.
std::optional<std::string> ControllaVersioneFirebird(std::string_view nomeFile, int buildServer);

// ---- Writing -----------------------------------------------------------------------

struct TMembroArchivio {
    std::string Nome;  // in the archive, relative, '/'
    std::string File;  // on disk
};

struct TOpzioniScritturaArchivio {
    TFormatoArchivio Formato = TFormatoArchivio::Zip;
    std::string Password;   // "" = none (zip: traditional encryption; 7z: see cpp)
    std::string Commento;   // zip only
    bool Massima = false;   // strongest compression (7z LZMA level 9)
    std::function<void(int fatto, int totale)> Avanzamento;
};

// Writes the archive (replacing a file of the same name). Raises
// zel::SysUtils::Exception with the reason on failure; no partial file is left.
void ScriviArchivio(const std::string& archivio, const std::vector<TMembroArchivio>& membri,
                    const TOpzioniScritturaArchivio& opzioni);

// The files under `base` + sotto matching one of the masks ("*.gif"), recursively
// when asked, as members named relative to `base`. Sorted by name.
void AggiungiFile(std::vector<TMembroArchivio>& membri, const std::string& base, std::string_view sotto,
                  const std::vector<std::string>& maschere, bool ricorsivo);

// ---- Reading -----------------------------------------------------------------------

// The zip archive comment ("" when none or not a zip).
std::string CommentoZip(const std::string& archivio);

// A member name is safe when it is relative, has no ".." part, no drive letter
// and no empty name. Separators '\' count as '/'.
bool NomeMembroSicuro(std::string_view nome);
// "Dati\backup.gbk" -> "Dati/backup.gbk".
std::string NormalizzaMembro(std::string_view nome);

struct TVoceArchivio {
    std::string Nome;  // normalised
    bool Cartella = false;
    std::optional<std::uint64_t> Dimensione;  // as the archive declares it, when it does
};

// How much an archive may hold. Company data compress about tenfold; an archive
// that holds far more than that for its size is built to fill the disk.
struct TLimitiArchivio {
    std::uint64_t Rapporto = 200;                 // bytes of content per byte of archive
    std::uint64_t MinimoContenuto = 16u << 20;    // what any archive may hold, however small
    std::uint64_t Riserva = 64u << 20;            // left free on the disk after an extraction
    std::uint64_t ContenutoMassimo(std::uint64_t dimensioneArchivio) const;
};

// Lists the archive. Raises when it cannot be read, when a member is unsafe
// (absolute, "..", drive letter, link, device) or when the sizes it declares are
// out of proportion to its own: such an archive is refused whole.
std::vector<TVoceArchivio> ElencoArchivio(const std::string& archivio, const std::string& password = {},
                                          const TLimitiArchivio& limiti = {});

// Extracts the regular-file members that `destinazione` names (a name relative to
// `base`, nullopt to leave the member) into `base`, overwriting, after the same
// checks as ElencoArchivio; a destination outside `base` is refused. What it
// writes is counted: a member larger than it declared, content out of
// proportion to the archive, or more than the disk can take (keeping the
// reserve) stops it. Everything is written aside first and put in place only
// when the whole extraction succeeded, so an archive refused or failing half
// way leaves nothing behind and overwrites nothing. Returns the destinations
// written. Raises on any error (wrong password, damaged data, limits).
using CDestinazione = std::function<std::optional<std::string>(const std::string& nome)>;
std::vector<std::string> EstraiArchivio(const std::string& archivio, const std::string& base,
                                        const CDestinazione& destinazione, const std::string& password = {},
                                        const TLimitiArchivio& limiti = {});

}  // namespace zelvora
