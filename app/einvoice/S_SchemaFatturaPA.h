#pragma once
// The official FatturaPA schema the invoice check needs in the program's resource
// folder. It is not ours to ship: when it is missing, the program fetches it from
// the published addresses over HTTPS, checks every file against the SHA-256 it
// carries and only then installs the files. Without a network the user is told
// which files to put where.
#include <string>
#include <vector>

namespace zelvora {

struct TFileSchemaFE {
    std::string nome;       // file name in the resource folder
    std::string indirizzo;  // where it is published
    std::string sha256;     // of the published file, lower-case hex
};

// The schema and the signature schema it imports, at their official addresses.
// `zelvoraIni` (the program's settings, section "General", keys "UrlSchemaFatturaPA"
// and "UrlSchemaFirmaXml") may move the addresses; a missing file keeps the defaults.
std::vector<TFileSchemaFE> FileSchemaFatturaPA(const std::string& zelvoraIni = {});

// The names of the files missing from `cartellaRes`.
std::vector<std::string> SchemiFatturaPAMancanti(const std::string& cartellaRes,
                                                 const std::vector<TFileSchemaFE>& file);

// What the user does by hand: which files to put in which folder, and where they are published.
std::string IstruzioniSchemaFatturaPA(const std::string& cartellaRes, const std::vector<TFileSchemaFE>& file);

// Fetches every missing file (certificates verified; `certificatiCA` replaces the
// system's authorities when given), checks each against its SHA-256 and installs
// them into `cartellaRes` together, each under a temporary name renamed into place.
// Raises with the reason when a file cannot be fetched, differs from the one
// expected or cannot be written; then nothing is installed.
void ScaricaSchemiFatturaPA(const std::string& cartellaRes, const std::vector<TFileSchemaFE>& file,
                            const std::string& certificatiCA = {});

}  // namespace zelvora
