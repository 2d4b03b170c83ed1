/*
 * Carries out the setup jobs that an AdminLog.ini asks for: office folder, Samba shares, Firebird
 * aliases, firewall port, server settings and program updates. Esegui drives it: LeggiInput checks
 * the request and fills a TInput, the requested steps run in a fixed order, and the outcome goes
 * back into the OUTPUT section and AdminLog.txt. The steps share that TInput, whose folders
 * PreparaCartellaUfficio replaces for the steps after it, and a TSistema that gives the system
 * paths and may stand in for running commands. Steps append to one log and throw on failure;
 * Esegui turns the exceptions into messages and an exit code.
 */
#include "tools/ZelAdmin/ZelAdmin.Setup.h"

#include <cxxabi.h>
#include <grp.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

#include "app/admin/aggiornamenti/pacchetto/U_Pacchetto.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Process.h"

namespace ZelAdmin {

namespace fs = std::filesystem;

namespace {

// RegistraAlias finds its earlier block by comparing whole lines with these two texts. If either
// is changed, blocks already written on installed machines are no longer recognised.
constexpr const char* InizioBlocco = "# ---- inizio alias Zelvora (scritti da ZelAdmin) ----";
constexpr const char* FineBlocco = "# ---- fine alias Zelvora ----";
// Only a heading for an include file that would otherwise start empty. The share sections are
// found by their names, never by this line.
constexpr const char* InizioCondivisioni = "# ---- condivisioni Zelvora (scritte da ZelAdmin) ----";

// An empty string stays empty, so a folder that was not given does not turn into the root folder.
std::string ConBarra(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

// The size test keeps a lone "/" as it is.
std::string SenzaBarra(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Drops the carriage return of files with Windows line ends. Testo puts a plain newline after each
// line, so a file that is written back comes out with Unix line ends. A file that cannot be opened
// gives an empty list.
std::vector<std::string> Righe(const fs::path& f) {
    std::vector<std::string> r;
    std::ifstream in(f, std::ios::binary);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        r.push_back(l);
    }
    return r;
}

std::string Testo(const std::vector<std::string>& righe) {
    std::string t;
    for (const auto& l : righe) t += l + "\n";
    return t;
}

std::string Leggi(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written beside and renamed, with the old file's mode: the server never reads half a file.
bool Scrivi(const fs::path& f, const std::string& testo) {
    std::error_code ec;
    // The result tells whether the file changed. Equal text leaves the file untouched, and callers
    // use that to skip a Samba reload that nothing requires.
    if (fs::exists(f, ec) && Leggi(f) == testo) return false;
    // The temporary file must be in the same folder as the target, because a rename replaces a
    // file in one step only within one file system.
    const fs::path tmp = f.string() + ".zeladmin";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << testo;
        out.flush();
        if (!out) throw std::runtime_error("Impossibile scrivere " + tmp.string());
    }
    struct stat st{};
    // Mode and owner are set before the rename, so the file never appears under its real name with
    // rights that would lock out the server that reads it. A file that did not exist gets 0644.
    if (::stat(f.c_str(), &st) == 0) {
        ::chmod(tmp.c_str(), st.st_mode & 07777);
        if (::chown(tmp.c_str(), st.st_uid, st.st_gid) != 0) {
            // not root (a test root): the file keeps the writer's owner
        }
    } else {
        ::chmod(tmp.c_str(), 0644);
    }
    fs::rename(tmp, f);
    return true;
}

// These values end up as lines in configuration files, where a newline inside a folder name would
// begin a setting of its own. The loop variable is unsigned so that the bytes of accented UTF-8
// letters, 0x80 and above, do not count as negative and get refused.
void Controlla(const std::string& chiave, const std::string& v) {
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7f) throw std::invalid_argument("INPUT " + chiave + ": carattere non ammesso");
}

// Reads a folder from INPUT. When the requested jobs do not need it, the text comes back as typed,
// checked for control characters only. When they do, the result is an existing folder in canonical
// form with a final slash: "/srv/zel" becomes "/srv/zel/". Other functions append "Az1" and the
// like directly, so they rely on that slash.
std::string Cartella(const zel::ini::TIniFile& ini, const char* chiave, bool richiesta) {
    std::string v = ini.ReadString("INPUT", chiave, "");
    Controlla(chiave, v);
    if (!richiesta) return v;
    std::error_code ec;
    const fs::path p(v);
    if (v.empty() || !p.is_absolute() || !fs::is_directory(p, ec))
        throw std::invalid_argument(std::string("INPUT ") + chiave + ": cartella assoluta inesistente \"" + v + "\"");
    // Has to come before weakly_canonical, which would resolve the ".." away and leave nothing to
    // refuse.
    for (const auto& parte : p)
        if (parte == "..") throw std::invalid_argument(std::string("INPUT ") + chiave + ": percorso non ammesso \"" + v + "\"");
    return ConBarra(fs::weakly_canonical(p).string());
}

// Single way out to external programs, so that TSistema::Comando can answer in their place. The
// result is the exit code and out receives standard output followed by standard error. When the
// program cannot be started, out keeps whatever it held before.
int Comanda(const TSistema& s, const std::vector<std::string>& argv, std::string& out) {
    if (s.Comando) return s.Comando(argv, out);
    try {
        const auto r = zel::os::Run(argv);
        out = r.stdoutText + r.stderrText;
        return r.exitCode;
    } catch (const std::exception&) {
        return 127;  // not installed
    }
}

struct TCondivisione {
    std::string Nome, Cartella;
    bool SolaLettura;
};

// The one list of shares, used both to create and to remove them, so the two always agree on the
// names. With nAz 2 it holds six: Az1Img, Az1Report, Az1Res and the same three for Az2. The Res
// shares all point to the same updates folder. With nAz 0 the list is empty.
std::vector<TCondivisione> Condivisioni(const TInput& in) {
    std::vector<TCondivisione> c;
    for (int n = 1; n <= in.nAz; ++n) {
        const std::string az = "Az" + std::to_string(n);
        c.push_back({az + "Img", in.DataRoot + az + "/Img", false});
        c.push_back({az + "Report", in.DataRoot + az + "/Report", false});
        // Clients take program updates from Res: nobody plants files there over the network.
        c.push_back({az + "Res", SenzaBarra(in.AggDir), true});
    }
    return c;
}

// The include file without the sections named in `via` (all of them when empty).
std::vector<std::string> SenzaSezioni(const std::vector<std::string>& righe, const std::vector<std::string>& via) {
    // Blank lines left at the end are trimmed before returning. CondividiCartelle puts one blank
    // line before each section it adds, so without the trimming the file would grow at every run
    // and never compare equal to the old one.
    std::vector<std::string> r;
    bool salta = false;
    for (const auto& l : righe) {
        if (!l.empty() && l.front() == '[') {
            // For "[Az1Img]" the bracket is found at 7, so six characters are taken from position
            // 1: "Az1Img". Each header decides afresh whether the lines up to the next header are
            // dropped; lines before the first header are kept.
            const std::string nome = l.substr(1, l.find(']') - 1);
            salta = false;
            for (const auto& v : via)
                if (v == nome) salta = true;
        }
        if (!salta) r.push_back(l);
    }
    while (!r.empty() && r.back().empty()) r.pop_back();
    return r;
}

// Makes the main Samba configuration read our include file. The line is compared whole, in the
// exact form written here, so a second run finds it and adds nothing. Without an smb.conf the
// shares stay written in the include file and the log tells the operator which line to add.
void IncludiInSmbConf(const TSistema& s, std::vector<std::string>& log) {
    std::error_code ec;
    if (!fs::exists(s.SmbConf(), ec)) {
        log.push_back("smb.conf non trovato: includere " + s.SambaInclude().string());
        return;
    }
    auto righe = Righe(s.SmbConf());
    const std::string include = "include = " + s.SambaInclude().string();
    for (const auto& l : righe)
        if (l == include) return;
    righe.push_back(include);
    Scrivi(s.SmbConf(), Testo(righe));
}

void RicaricaSamba(const TSistema& s, std::vector<std::string>& log) {
    // A test root has no Samba of its own to reload.
    if (s.Radice != "/" && !s.Comando) return;
    std::string out;
    // Not an error for the caller: the share file is already in place and only the running Samba
    // has not been told of it.
    if (Comanda(s, {"smbcontrol", "all", "reload-config"}, out) != 0) log.push_back("Samba non ricaricato: " + out);
}

}  // namespace

// Turns the INPUT section into a checked TInput, or throws invalid_argument at the first value it
// refuses; nothing on the system is changed here. Folders are required only by the jobs that use
// them. When utente is given, the data and updates folders must belong to that account.
TInput LeggiInput(const fs::path& adminLogIni, std::optional<unsigned> utente) {
    std::error_code ec;
    if (!fs::is_regular_file(adminLogIni, ec))
        throw std::invalid_argument("File " + adminLogIni.string() + " non trovato");
    const zel::ini::TIniFile ini(adminLogIni.string());
    TInput in;
    in.Fai_Alias = ini.ReadBool("INPUT", "Fai_Alias", false);
    in.Fai_CondividiCartelle = ini.ReadBool("INPUT", "Fai_CondividiCartelle", false);
    in.Fai_TogliCondivisione = ini.ReadBool("INPUT", "Fai_TogliCondivisione", false);
    in.Fai_Aggiornamento = ini.ReadBool("INPUT", "Fai_Aggiornamento", false);
    in.Fai_CartellaUfficio = ini.ReadBool("INPUT", "Fai_CartellaUfficio", false);
    // Read as text because a plain number conversion would accept a bad tail: for "12abc" stoi
    // stops after 2 characters while the text has 5, so it is refused. Empty and overflowing text
    // make stoi throw, and all these cases end in the same message.
    const std::string naz = ini.ReadString("INPUT", "nAz", "0");
    try {
        std::size_t fine = 0;
        in.nAz = std::stoi(naz, &fine);
        if (fine != naz.size()) throw std::invalid_argument(naz);
    } catch (const std::exception&) {
        throw std::invalid_argument("INPUT nAz: numero non valido \"" + naz + "\"");
    }
    // Companies are numbered from 1 to nAz, and 0 stands for none. The upper limit bounds what is
    // generated: 99 companies give 1980 aliases, 20 for each.
    if (in.nAz < 0 || in.nAz > 99) throw std::invalid_argument("INPUT nAz: fuori dall'intervallo 0-99 (" + naz + ")");
    const bool condivisioni = in.Fai_CondividiCartelle || in.Fai_TogliCondivisione || in.Fai_CartellaUfficio;
    in.DataRoot = Cartella(ini, "DataRoot", in.Fai_Alias || in.Fai_CondividiCartelle || in.Fai_CartellaUfficio);
    in.AggDir = Cartella(ini, "AggDir", in.Fai_CondividiCartelle || in.Fai_Aggiornamento || in.Fai_CartellaUfficio);
    in.FirebirdDir = Cartella(ini, "FirebirdDir", in.Fai_Alias || in.Fai_CondividiCartelle);
    // Also checked when no job requires the folder but a value was given. Both spellings are
    // looked for because file names are case sensitive; ApriServerInRete and AbilitaTraceFirebird
    // choose between the same two.
    if (!in.FirebirdDir.empty()) {
        std::error_code e2;
        if (!fs::exists(fs::path(in.FirebirdDir) / "firebird.conf", e2) &&
            !fs::exists(fs::path(in.FirebirdDir) / "Firebird.conf", e2))
            throw std::invalid_argument("INPUT FirebirdDir: \"" + in.FirebirdDir +
                                        "\" non è la cartella di configurazione di Firebird (manca firebird.conf)");
    }
    // Root writes these paths into the server's files: only the caller's own folders.
    if (utente) {
        // Empty values are let through, since they were not required. A folder that cannot be
        // examined is refused just like one that belongs to somebody else.
        for (const auto& [chiave, v] : {std::pair<const char*, std::string>{"DataRoot", in.DataRoot}, {"AggDir", in.AggDir}}) {
            struct stat st{};
            if (!v.empty() && (::stat(v.c_str(), &st) != 0 || st.st_uid != *utente))
                throw std::invalid_argument(std::string("INPUT ") + chiave + ": la cartella \"" + v +
                                            "\" non appartiene all'utente che ha chiesto l'operazione");
        }
    }
    // Only control characters are checked here. InstallaAggiornamento compares both values with
    // the real folders before it uses them.
    if (in.Fai_Aggiornamento) {
        in.Pacchetto = ini.ReadString("INPUT", "Pacchetto", "");
        Controlla("Pacchetto", in.Pacchetto);
        in.CartellaProgramma = ini.ReadString("INPUT", "CartellaProgramma", "");
        Controlla("CartellaProgramma", in.CartellaProgramma);
    }
    in.ComputerName = ini.ReadString("INPUT", "ComputerName", "");
    Controlla("ComputerName", in.ComputerName);
    // The group name is written into Samba lines such as "valid users = @name" and handed to
    // groupadd and usermod, so only lower-case letters, digits and "_-." are accepted. A missing
    // key keeps the default that TInput already holds.
    in.Gruppo = ini.ReadString("INPUT", "Gruppo", in.Gruppo);
    if (condivisioni && (in.Gruppo.empty() || in.Gruppo.find_first_not_of(
                                                  "abcdefghijklmnopqrstuvwxyz0123456789_-.") != std::string::npos))
        throw std::invalid_argument("INPUT Gruppo: nome di gruppo non valido \"" + in.Gruppo + "\"");
    return in;
}

// Writes the Firebird aliases of all companies as one marked block in databases.conf, replacing
// the block of an earlier run. A missing file is treated as an empty one and created. Returns true
// when the file's text changed.
bool RegistraAlias(const TInput& in, std::vector<std::string>& log) {
    const fs::path file = fs::path(in.FirebirdDir) / "databases.conf";
    std::error_code ec;
    std::vector<std::string> righe = fs::exists(file, ec) ? Righe(file) : std::vector<std::string>{};
    // Everything outside our block is someone else's and stays as it is.
    std::vector<std::string> fuori;
    // Index in fuori where the new block goes. If ten lines came before the old block, fuori has
    // ten entries when the marker is met, so the new block is inserted at 10 and keeps its place
    // in the file. npos means that no block was found, and the new one goes at the end.
    std::size_t posizione = std::string::npos;
    bool dentro = false;
    for (const auto& l : righe) {
        if (l == InizioBlocco) {
            dentro = true;
            // Only the first block sets the position. Further blocks are dropped as well, so the
            // file ends up with a single one.
            if (posizione == std::string::npos) posizione = fuori.size();
            continue;
        }
        if (dentro) {
            // The only place where dentro is reset, so the end marker must remain the last line of
            // the block.
            if (l == FineBlocco) dentro = false;
            continue;
        }
        fuori.push_back(l);
    }
    std::vector<std::string> blocco{InizioBlocco};
    for (int n = 1; n <= in.nAz; ++n) {
        const std::string az = "Az" + std::to_string(n);
        blocco.push_back("#" + az);
        // With DataRoot "/srv/zel/" and n 1 this gives "Az1Dati  = /srv/zel/Az1/Dati/Zelvora.fdb".
        blocco.push_back(az + "Dati  = " + in.DataRoot + az + "/Dati/Zelvora.fdb");
        for (int y = 1; y <= 19; ++y)
            blocco.push_back(az + "Anno" + std::to_string(y) + " = " + in.DataRoot + az + "/Anno" + std::to_string(y) +
                             "/Zelvora.fdb");
        blocco.push_back("");
        // Copies to the log what was just added for this company: the "#Az" line, the Dati alias,
        // 19 year aliases and the blank line, 22 in all. The number has to follow any change to
        // the lines pushed above.
        for (std::size_t i = blocco.size() - 22; i < blocco.size(); ++i) log.push_back(blocco[i]);
    }
    blocco.push_back(FineBlocco);
    if (posizione == std::string::npos) posizione = fuori.size();
    fuori.insert(fuori.begin() + static_cast<std::ptrdiff_t>(posizione), blocco.begin(), blocco.end());
    return Scrivi(file, Testo(fuori));
}

// Rewrites our sections of the Samba include file from scratch and keeps sections with other
// names. Returns true when the include file changed, and Samba is asked to reload only in that
// case.
bool CondividiCartelle(const TInput& in, const TSistema& s, std::vector<std::string>& log) {
    const auto c = Condivisioni(in);
    std::vector<std::string> nomi;
    for (const auto& x : c) nomi.push_back(x.Nome);
    std::error_code ec;
    std::vector<std::string> righe =
        fs::exists(s.SambaInclude(), ec) ? SenzaSezioni(Righe(s.SambaInclude()), nomi) : std::vector<std::string>{};
    if (righe.empty()) righe.push_back(InizioCondivisioni);
    for (const auto& x : c) {
        log.push_back("Condivido: " + x.Cartella + " -> " + x.Nome + " RISULTATO=0");
        righe.insert(righe.end(), {"", "[" + x.Nome + "]", "   path = " + x.Cartella, "   browseable = yes",
                                   "   guest ok = no", "   valid users = @" + in.Gruppo});
        // Writable shares use masks that give the group the same rights as the owner, so a file
        // saved by one member of the office can be changed by another.
        if (x.SolaLettura) {
            righe.push_back("   read only = yes");
        } else {
            righe.insert(righe.end(), {"   read only = no", "   write list = @" + in.Gruppo, "   create mask = 0660",
                                       "   directory mask = 0770"});
        }
    }
    // Only a notice: the sections name the group in any case, and it can be created afterwards.
    if (!::getgrnam(in.Gruppo.c_str()))
        log.push_back("Gruppo " + in.Gruppo + " inesistente: crearlo (groupadd " + in.Gruppo +
                      ") e aggiungervi gli utenti che usano le condivisioni");
    fs::create_directories(s.SambaInclude().parent_path());
    const bool scritto = Scrivi(s.SambaInclude(), Testo(righe));
    // Done even when the include file is unchanged, so an include line that has disappeared from
    // smb.conf is put back.
    IncludiInSmbConf(s, log);
    if (scritto) RicaricaSamba(s, log);
    return scritto;
}

// Removes the sections of companies 1 to nAz and no others, so nAz must cover all the companies
// that were shared. The include file itself and the line in smb.conf that reads it both stay.
bool TogliCondivisione(const TInput& in, const TSistema& s, std::vector<std::string>& log) {
    std::error_code ec;
    if (!fs::exists(s.SambaInclude(), ec)) return false;
    std::vector<std::string> nomi;
    for (const auto& x : Condivisioni(in)) nomi.push_back(x.Nome);
    const auto prima = Righe(s.SambaInclude());
    const auto dopo = SenzaSezioni(prima, nomi);
    // An absent share is not an error; the log tells for each name whether it was there.
    for (const auto& n : nomi) {
        bool cera = false;
        for (const auto& l : prima) cera |= l == "[" + n + "]";
        log.push_back((cera ? "Scondivisa Cartella: " : "NO-Scondivisa Cartella: ") + n);
    }
    const bool scritto = Scrivi(s.SambaInclude(), Testo(dopo));
    if (scritto) RicaricaSamba(s, log);
    return scritto;
}

// Opens TCP port 3050, Firebird's usual one, in the first firewall manager found running:
// firewalld, then ufw. A plain nftables ruleset only gets a notice, yet also returns true because
// the operator has been told. False means that none of the three was recognised. Throws only when
// a running manager refuses the change.
bool ApriPortaFirewall(const TSistema& s, std::vector<std::string>& log) {
    std::string out;
    // A ruleset that filters the input is the operator's own: said, not rewritten.
    const auto nftables = [&] {
        std::string r;
        if (Comanda(s, {"nft", "list", "ruleset"}, r) != 0 || r.find("hook input") == std::string::npos) return false;
        log.push_back(AvvisoNftables);
        return true;
    };
    // Exit code 0 means that firewalld is running. If it is not installed, Comanda gives 127 and
    // the search moves on to ufw.
    if (Comanda(s, {"firewall-cmd", "--state"}, out) == 0) {
        log.push_back("firewalld è attivo");
        if (Comanda(s, {"firewall-cmd", "--permanent", "--query-port=3050/tcp"}, out) == 0) {
            log.push_back("*** Porta 3050 già aperta");
            return true;
        }
        log.push_back("*** Apre porta su firewall");
        // The permanent option changes only the stored configuration; the reload brings it into
        // the running firewall.
        if (Comanda(s, {"firewall-cmd", "--permanent", "--add-port=3050/tcp"}, out) != 0 ||
            Comanda(s, {"firewall-cmd", "--reload"}, out) != 0)
            throw std::runtime_error("firewall-cmd: " + out);
        log.push_back("*** Porta 3050 aperta");
        return true;
    }
    // ufw exits with 0 even when it is switched off, so its text has to be read too.
    if (Comanda(s, {"ufw", "status"}, out) == 0 && out.find("Status: active") != std::string::npos) {
        log.push_back("ufw è attivo");
        if (out.find("3050/tcp") != std::string::npos && out.find("ALLOW") != std::string::npos) {
            log.push_back("*** Porta 3050 già aperta");
            return true;
        }
        log.push_back("*** Apre porta su firewall");
        if (Comanda(s, {"ufw", "allow", "in", "3050/tcp", "comment", "3050 utilizzato da Zelvora"}, out) != 0)
            throw std::runtime_error("ufw: " + out);
        log.push_back("*** Porta 3050 aperta");
        return true;
    }
    // Asked last, because firewalld and ufw can keep their own rules in the kernel's nftables, and
    // those would look here like a ruleset written by hand.
    if (nftables()) return true;
    log.push_back(AvvisoFirewall);
    return false;
}

// Switches on Firebird's audit trace by editing firebird.conf and fbtrace.conf. It replaces only
// lines that match the expected text exactly, so a setting already changed by hand is left alone
// and a second run writes nothing. A missing file is logged and the other one is still handled.
void AbilitaTraceFirebird(const TInput& in, std::vector<std::string>& log) {
    const fs::path dir(in.FirebirdDir);
    std::error_code ec;
    fs::path conf = dir / "firebird.conf";
    if (!fs::exists(conf, ec)) conf = dir / "Firebird.conf";
    if (fs::exists(conf, ec)) {
        auto righe = Righe(conf);
        bool cambiato = false;
        for (auto& l : righe)
            if (l == "#AuditTraceConfigFile =") {
                l = "AuditTraceConfigFile = fbtrace.conf";
                cambiato = true;
            }
        log.push_back("step1");
        if (cambiato) Scrivi(conf, Testo(righe));
    } else {
        log.push_back("Firebird.conf non trovato");
    }
    const fs::path trace = dir / "fbtrace.conf";
    if (fs::exists(trace, ec)) {
        auto righe = Righe(trace);
        bool cambiato = false;
        for (std::size_t i = 0; i < righe.size(); ++i) {
            // The comment line serves as anchor and the line after it is overwritten, whatever it
            // held. The bound check covers an anchor on the last line, and cambiato is set only if
            // the following line was different.
            if (righe[i] == "# Do we trace database events or not" && i + 1 < righe.size()) {
                cambiato |= righe[i + 1] != "enabled true";
                righe[i + 1] = "enabled true";
            } else if (righe[i] == "#log_filename") {
                righe[i] = "log_filename = accessi.log";
                cambiato = true;
            } else if (righe[i] == "max_log_size 0") {
                righe[i] = "max_log_size 10";
                cambiato = true;
            }
        }
        log.push_back("step2");
        if (cambiato) Scrivi(trace, Testo(righe));
    } else {
        log.push_back("Fbtrace.conf non trovato.");
    }
}

namespace {

// A copy of the caller's file that the caller can no longer change: opened without
// following a link, a plain file, read into a folder of our own.
void CopiaPrivata(const fs::path& da, const fs::path& a) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(da.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("Impossibile aprire " + da.string() + " (mancante o collegamento)");
    struct stat st{};
    // Asks the open descriptor and not the path, so the file that is checked is the same one that
    // is read, even if the name is replaced in the meantime.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error(da.string() + " non è un file");
    }
    std::ofstream out(a, std::ios::binary | std::ios::trunc);
    char buf[64 * 1024];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.write(buf, n);
    ::close(fd);
    // A negative n is a read error; the flush brings out write errors such as a full disk, which
    // would otherwise leave a shortened copy.
    if (n < 0 || !out.flush()) throw std::runtime_error("Impossibile copiare " + da.string());
}

// Temporary folder that lives as long as the object. mkdtemp creates it with access for its owner
// only. Copying is forbidden because two objects would both delete the same folder.
struct TCartellaPrivata {
    fs::path Percorso;
    TCartellaPrivata() {
        // mkdtemp replaces the X characters inside this string, so it needs a buffer it may write
        // to.
        std::string modello = (fs::temp_directory_path() / "zeladmin-XXXXXX").string();
        if (!::mkdtemp(modello.data())) throw std::runtime_error("Impossibile creare una cartella temporanea");
        Percorso = modello;
    }
    ~TCartellaPrivata() {
        std::error_code ec;
        fs::remove_all(Percorso, ec);
    }
    TCartellaPrivata(const TCartellaPrivata&) = delete;
    TCartellaPrivata& operator=(const TCartellaPrivata&) = delete;
};

}  // namespace

// Installs an update package in four steps: check the paths, copy the package and its signature to
// a private folder, verify the copy, install from that same copy. Installing from the caller's
// file instead would use content that could have changed since the verification.
void InstallaAggiornamento(const TInput& in, const TSistema& s, std::vector<std::string>& log) {
    std::error_code ec;
    const fs::path programma = fs::canonical(s.CartellaProgramma(), ec);
    if (ec) throw std::runtime_error("Cartella del programma non trovata: " + s.CartellaProgramma().string());
    const fs::path chiesta(in.CartellaProgramma);
    // The request cannot choose the destination. It must name the folder that TSistema already
    // gives, and both sides are compared in canonical form so that links and spelling do not
    // matter.
    if (!chiesta.is_absolute() || fs::weakly_canonical(chiesta, ec) != programma)
        throw std::invalid_argument("INPUT CartellaProgramma: \"" + in.CartellaProgramma +
                                    "\" non è la cartella del programma (" + programma.string() + ")");
    const fs::path pacchetto(in.Pacchetto);
    // The package must lie directly in the updates folder: its parent, made canonical and given a
    // final slash, has to equal AggDir, which LeggiInput brought to the same form. A package in a
    // subfolder is refused.
    if (!pacchetto.is_absolute() || !zelvora::NomePacchettoValido(pacchetto.filename().string()) ||
        ConBarra(fs::weakly_canonical(pacchetto.parent_path(), ec).string()) != in.AggDir)
        throw std::invalid_argument("INPUT Pacchetto: \"" + in.Pacchetto +
                                    "\" non è un aggiornamento della cartella degli aggiornamenti " + in.AggDir);
    // Declared before the copies so that the folder lasts until the installation ends, and is
    // removed as well when a check throws.
    const TCartellaPrivata tmp;
    const fs::path copia = tmp.Percorso / pacchetto.filename();
    const fs::path firma = copia.string() + std::string(zelvora::EstensioneFirma);
    CopiaPrivata(pacchetto, copia);
    CopiaPrivata(pacchetto.string() + std::string(zelvora::EstensioneFirma), firma);
    // The key comes from the installed program, not from the request or the updates folder.
    const fs::path chiave = programma / "Res/aggiornamenti.pem";
    if (!zelvora::VerificaFirmaPacchetto(copia.string(), firma.string(), chiave.string()))
        throw std::runtime_error("L'aggiornamento " + pacchetto.filename().string() +
                                 " non ha una firma valida: non è stato installato.");
    log.push_back("Firma verificata: " + pacchetto.filename().string());
    zelvora::InstallaPacchetto(copia.string(), programma.string());
    log.push_back("Aggiornamento installato in " + programma.string());
}

namespace {

// A group the tool may give members to: one it creates, or one that is no system
// group and no user's own (the private group of an account).
gid_t GruppoUfficio(const TInput& in, const TSistema& s, std::vector<std::string>& log) {
    if (const group* g = ::getgrnam(in.Gruppo.c_str())) {
        const gid_t gid = g->gr_gid;
        // By the usual Linux numbering, ids below 1000 belong to system accounts and groups.
        if (gid < 1000) throw std::invalid_argument("INPUT Gruppo: " + in.Gruppo + " è un gruppo di sistema");
        ::setpwent();
        // Goes through all accounts looking for one whose primary group this is. Adding members to
        // such a group would give them that user's group rights. The name is copied before
        // endpwent because the entry lives in the library's own storage.
        for (passwd* p; (p = ::getpwent()) != nullptr;)
            if (p->pw_gid == gid) {
                const std::string utente = p->pw_name;
                ::endpwent();
                throw std::invalid_argument("INPUT Gruppo: " + in.Gruppo + " è il gruppo dell'utente " + utente);
            }
        ::endpwent();
        return gid;
    }
    std::string out;
    if (Comanda(s, {"groupadd", in.Gruppo}, out) != 0) throw std::runtime_error("groupadd " + in.Gruppo + ": " + out);
    log.push_back("Creato il gruppo " + in.Gruppo);
    // Looked up again because groupadd does not report the id it chose, and to make sure that the
    // group now exists.
    const group* g = ::getgrnam(in.Gruppo.c_str());
    if (!g) throw std::runtime_error("Il gruppo " + in.Gruppo + " non risulta creato");
    return g->gr_gid;
}

bool Membro(const std::string& utente, const std::string& gruppo) {
    const group* g = ::getgrnam(gruppo.c_str());
    if (!g) return false;
    for (char** m = g->gr_mem; m && *m; ++m)
        if (utente == *m) return true;
    // A group's member list normally leaves out accounts that have it as their primary group, so
    // that case needs a look at the account itself.
    const passwd* p = ::getpwnam(utente.c_str());
    return p && p->pw_gid == g->gr_gid;
}

// True when the account joined the group now.
bool AggiungiAlGruppo(const std::string& utente, const std::string& gruppo, const TSistema& s,
                      std::vector<std::string>& log) {
    if (Membro(utente, gruppo)) return false;
    std::string out;
    // Without "-a" the "-G" option would replace the account's other groups instead of adding this
    // one.
    if (Comanda(s, {"usermod", "-a", "-G", gruppo, utente}, out) != 0)
        throw std::runtime_error("usermod -a -G " + gruppo + " " + utente + ": " + out);
    log.push_back("L'utente " + utente + " fa ora parte del gruppo " + gruppo);
    return true;
}

// The group's rights on what the caller owns; links and files linked elsewhere too
// are left as they are (root never changes a file it was pointed at).
void DaiPermessi(const fs::path& p, uid_t uid, gid_t gid, mode_t cartella, mode_t file) {
    // lstat looks at the link itself, not at its target. Whatever fails these tests is skipped
    // without an error; a failure to change an accepted entry throws.
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != uid) return;
    if (!S_ISDIR(st.st_mode) && (!S_ISREG(st.st_mode) || st.st_nlink != 1)) return;
    // The group is changed before the mode, so the wider rights are never given to the previous
    // group.
    if (::lchown(p.c_str(), uid, gid) != 0 || ::chmod(p.c_str(), S_ISDIR(st.st_mode) ? cartella : file) != 0)
        throw std::runtime_error("Impossibile dare i permessi del gruppo a " + p.string());
}

void PermessiAlbero(const fs::path& radice, uid_t uid, gid_t gid) {
    // The leading 2 in 02770 is the set-group-id bit: files created later in these folders take
    // the office group instead of their creator's own.
    DaiPermessi(radice, uid, gid, 02770, 0660);
    std::error_code ec;
    // With these options the iterator does not enter linked folders. Errors go into ec and end the
    // loop, and the check below turns them into an exception, so a tree handled only in part is
    // reported.
    for (fs::recursive_directory_iterator it(radice, fs::directory_options::none, ec), fine; !ec && it != fine;
         it.increment(ec))
        DaiPermessi(it->path(), uid, gid, 02770, 0660);
    if (ec) throw std::runtime_error("Impossibile leggere " + radice.string() + ": " + ec.message());
}

// Runs `f` in a child process with the caller's identity: what it makes is the
// caller's, and it reads only what the caller may read. Its failure is raised
// here with the child's reason.
void ComeUtente(uid_t uid, gid_t gid, const std::function<void()>& f) {
    // The pipe carries the text of the child's error back to the parent, since an exception cannot
    // cross from one process to another.
    int tubo[2];
    if (::pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("Impossibile avviare un processo");
    // The child inherits a copy of the output buffer; emptied here, it cannot print the parent's
    // pending text a second time.
    std::cout.flush();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(tubo[0]);
        ::close(tubo[1]);
        throw std::runtime_error("Impossibile avviare un processo");
    }
    // The child never returns to the caller: it leaves with _exit, which skips the exit handlers
    // and static destructors that belong to the parent.
    if (pid == 0) {
        ::close(tubo[0]);
        std::string errore;
        try {
            // Groups first and user last, because once the user id is given up the process may no
            // longer change its groups. When the process already runs as that user, as under a
            // test root, nothing is switched.
            if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                errore = "impossibile agire come l'utente " + std::to_string(uid);
            else
                f();
        } catch (const std::exception& e) {
            errore = e.what();
            // An empty errore means success below, so an exception without text needs a word of
            // its own.
            if (errore.empty()) errore = "errore";
        }
        if (!errore.empty() && ::write(tubo[1], errore.data(), errore.size()) < 0) {
            // the exit code still says it failed
        }
        ::_exit(errore.empty() ? 0 : 1);
    }
    ::close(tubo[1]);
    // The parent has closed its writing end by now; with it open, read would never report the end.
    // Reading to the end before waitpid also keeps a child with a long message from blocking on a
    // full pipe.
    std::string motivo;
    char buf[512];
    for (ssize_t n; (n = ::read(tubo[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        motivo.append(buf, static_cast<std::size_t>(n));
    }
    ::close(tubo[0]);
    int stato = 0;
    while (::waitpid(pid, &stato, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no normal exit status and counts as failed too; it usually
    // leaves no text, hence the general message.
    if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0)
        throw std::runtime_error(motivo.empty() ? "operazione non riuscita" : motivo);
}

// Moved whole: renamed on the same file system, else copied by the caller (links
// as links; a root's copy would be root's, and could hold what the caller may not
// read) and the original removed only once the copy is complete.
void Sposta(const fs::path& da, const fs::path& a, uid_t uid, gid_t gid) {
    std::error_code ec;
    // Any failure of the rename leads to the copy, not just a different file system.
    fs::rename(da, a, ec);
    if (!ec) return;
    try {
        ComeUtente(uid, gid, [&] {
            // The copy grows under a provisional name and takes the final one only when complete,
            // so an interrupted run never leaves half a folder that looks moved. What such a run
            // left behind is deleted first.
            const fs::path parziale = a.string() + ".zeladmin";
            fs::remove_all(parziale);
            try {
                fs::copy(da, parziale, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            } catch (const std::exception&) {
                std::error_code e;
                fs::remove_all(parziale, e);
                throw;
            }
            fs::rename(parziale, a);
            fs::remove_all(da);
        });
    } catch (const std::exception& e) {
        throw std::runtime_error("Impossibile spostare " + da.string() + " in " + a.string() + ": " + e.what());
    }
}

}  // namespace

// Builds the shared office folder and moves the companies into it: group and memberships first,
// then the folder, the data, the permissions. At the end it points in.DataRoot and in.AggDir at
// the new places, which is why it takes the TInput by reference. It can be run again, since an
// existing office folder and memberships are accepted and companies not found at the source are
// skipped.
TUfficio PreparaCartellaUfficio(TInput& in, const TSistema& s, std::vector<std::string>& log) {
    // On the real system the folder needs an owner other than an unknown caller. Under a test root
    // the process's own user takes that part.
    if (!s.Utente && s.Radice == "/")
        throw std::invalid_argument("La cartella dell'ufficio si prepara per l'utente che la chiede (con pkexec)");
    const uid_t uid = s.Utente ? *s.Utente : ::geteuid();
    const passwd* chi = ::getpwuid(uid);
    if (!chi) throw std::runtime_error("Utente " + std::to_string(uid) + " sconosciuto");
    const std::string utente = chi->pw_name;
    const gid_t gidUtente = chi->pw_gid;  // read now: later look-ups reuse the buffer
    // Checked before anything is changed, so a machine without the server is left as it was.
    if (!::getpwnam("firebird"))
        throw std::runtime_error("Manca l'utente firebird: installare il server Firebird (pacchetto firebird3.0-server)");
    const gid_t gid = GruppoUfficio(in, s, log);
    TUfficio u;
    u.ServerNelGruppo = AggiungiAlGruppo("firebird", in.Gruppo, s, log);
    AggiungiAlGruppo(utente, in.Gruppo, s, log);

    const fs::path ufficio = s.CartellaUfficio();
    std::error_code ec;
    struct stat st{};
    if (::lstat(ufficio.c_str(), &st) == 0) {
        // An existing folder is taken over only if it is a real folder, belongs to the caller or
        // root, and already has the office group. Because of the lstat above, a link with that
        // name is refused and not followed.
        if (!S_ISDIR(st.st_mode) || (st.st_uid != uid && st.st_uid != 0) || st.st_gid != gid)
            throw std::runtime_error("La cartella " + ufficio.string() + " esiste già e non è la cartella dell'ufficio (" +
                                     in.Gruppo + ")");
    } else {
        fs::create_directories(ufficio.parent_path(), ec);
        // Created closed to everyone but its owner, and opened to the group only after the right
        // owner and group are set. mkdir also fails if something has taken the name since the
        // check above.
        if (::mkdir(ufficio.c_str(), 0700) != 0) throw std::runtime_error("Impossibile creare " + ufficio.string());
        if (::lchown(ufficio.c_str(), uid, gid) != 0) throw std::runtime_error("Impossibile assegnare " + ufficio.string());
        log.push_back("Creata la cartella dell'ufficio " + ufficio.string());
    }
    if (::chmod(ufficio.c_str(), 02770) != 0) throw std::runtime_error("Impossibile impostare i permessi di " + ufficio.string());
    u.Cartella = ConBarra(ufficio.string());

    const fs::path da(in.DataRoot);
    // Az0 goes along with the numbered companies: nAz 2 gives Az0, Az1 and Az2.
    std::vector<std::string> cartelle{"Az0"};
    for (int n = 1; n <= in.nAz; ++n) cartelle.push_back("Az" + std::to_string(n));
    // When the data already lives in the office folder there is nothing to move.
    if (fs::weakly_canonical(da, ec) != fs::weakly_canonical(ufficio, ec)) {
        for (const auto& c : cartelle) {
            const bool qui = fs::exists(fs::symlink_status(da / c, ec));
            if (!qui) continue;
            if (fs::is_symlink(da / c, ec) || !fs::is_directory(da / c, ec))
                throw std::runtime_error(da.string() + c + " non è una cartella: non spostata");
            // Never merges with or overwrites a company already there. Companies handled earlier
            // in the loop have been moved by the time this throws.
            if (fs::exists(ufficio / c, ec))
                throw std::runtime_error("La cartella " + (ufficio / c).string() + " esiste già: " + (da / c).string() +
                                         " non è stata spostata");
            Sposta(da / c, ufficio / c, uid, gidUtente);
            if (c != "Az0") u.Aziende.push_back(c);
            log.push_back("Spostata " + (da / c).string() + " -> " + (ufficio / c).string());
        }
    }
    const fs::path res = ufficio / "Res";
    fs::create_directories(res, ec);
    ::lchown(res.c_str(), uid, gid);  // before the move: the caller copies into it
    const fs::path dataIni = fs::path(in.AggDir) / "Data.ini";
    // An office that already has its Data.ini keeps it. symlink_status does not follow links, so a
    // linked Data.ini is not moved either.
    if (!fs::exists(res / "Data.ini", ec) && fs::is_regular_file(fs::symlink_status(dataIni, ec))) {
        Sposta(dataIni, res / "Data.ini", uid, gidUtente);
        log.push_back("Spostato " + dataIni.string() + " -> " + (res / "Data.ini").string());
    }
    // A rename keeps the old group and modes, so the whole tree needs the office's rights after
    // the moves. This also gives Data.ini group write access, which the next call takes away
    // again.
    PermessiAlbero(ufficio, uid, gid);
    // The shared settings: readable by the office, written by their owner.
    DaiPermessi(res / "Data.ini", uid, gid, 02770, 0640);
    in.DataRoot = u.Cartella;
    in.AggDir = ConBarra(res.string());
    return u;
}

// Comments out a RemoteBindAddress that ties Firebird to this computer; without that setting the
// server listens on all its addresses. Returns true when the file was changed, which Esegui takes
// as a reason to restart the server.
bool ApriServerInRete(const TInput& in, std::vector<std::string>& log) {
    std::error_code ec;
    fs::path conf = fs::path(in.FirebirdDir) / "firebird.conf";
    if (!fs::exists(conf, ec)) conf = fs::path(in.FirebirdDir) / "Firebird.conf";
    if (!fs::exists(conf, ec)) return false;
    auto righe = Righe(conf);
    bool cambiato = false;
    for (auto& l : righe) {
        std::string nome, valore;
        const auto uguale = l.find('=');
        if (uguale == std::string::npos) continue;
        // Blanks are removed from both sides, so "RemoteBindAddress = localhost" gives the name
        // and the value cleanly. A line already commented out yields "#RemoteBindAddress", does
        // not match, and is not touched by a second run.
        for (char c : l.substr(0, uguale))
            if (c != ' ' && c != '\t') nome += c;
        for (char c : l.substr(uguale + 1))
            if (c != ' ' && c != '\t') valore += c;
        if (nome != "RemoteBindAddress") continue;
        // Any other address is somebody's own choice and stays.
        if (valore != "localhost" && valore != "127.0.0.1" && valore != "::1") continue;
        l = "#" + l + "   # ZelAdmin: il server accetta i client della rete";
        cambiato = true;
    }
    if (!cambiato) return false;
    Scrivi(conf, Testo(righe));
    log.push_back("Il server Firebird non ascolta più solo su questo computer: accetta i client della rete (" +
                  conf.string() + ")");
    return true;
}

bool RiavviaServerFirebird(const TSistema& s, std::vector<std::string>& log) {
    std::string out;
    // try-restart restarts the service only if it is running and does not start one that was
    // stopped.
    if (Comanda(s, {"systemctl", "try-restart", "firebird3.0.service"}, out) == 0) {
        log.push_back("Server Firebird riavviato");
        return true;
    }
    log.push_back("Riavviare il server Firebird (sudo systemctl restart firebird3.0) perché ne valgano le nuove "
                  "impostazioni");
    return false;
}

// Runs one request from the folder holding AdminLog.ini and returns 0, or 1 if a step failed
// through Fallito. The log is written in both cases, even when the request itself was refused.
int Esegui(const fs::path& cartella, const TSistema& s) {
    const fs::path ini = cartella / "AdminLog.ini";
    std::vector<std::string> log;
    int codice = 0;
    // Records a failure on the console, in the log and in OUTPUT. It may run more than once: the
    // log keeps every message, while MSG_ERRORE holds the last one.
    auto Fallito = [&](const std::exception& e) {
        int stato = 0;
        // Turns a compiler name such as "St16invalid_argument" into "std::invalid_argument". The
        // result is allocated with malloc, hence the free, and the raw name serves if the
        // conversion fails.
        char* nome = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &stato);
        const std::string classe = stato == 0 && nome ? nome : typeid(e).name();
        std::free(nome);
        std::cout << classe << ": " << e.what() << std::endl;
        log.push_back(std::string("ERRORE: ") + e.what());
        try {
            zel::ini::TIniFile out(ini.string());
            out.WriteBool("OUTPUT", "ERRORE", true);
            out.WriteString("OUTPUT", "MSG_ERRORE", classe + ", : ," + e.what());
        } catch (const std::exception&) {
            // the console line above is all that can be told
        }
        codice = 1;
    };
    TInput in;
    bool letto = false, riavvia = false;
    try {
        in = LeggiInput(ini, s.Utente);
        letto = true;
    } catch (const std::exception& e) {
        Fallito(e);
    }
    if (letto) {
        log.insert(log.end(), {"-------------------- DATI INPUT --------------------", "DataRoot: " + in.DataRoot,
                               "AggDir: " + in.AggDir, "FirebirdDir: " + in.FirebirdDir, "nAz: " + std::to_string(in.nAz),
                               "ComputerName: " + in.ComputerName,
                               "-------------------- COMANDI INPUT ------------------"});
        if (in.Fai_TogliCondivisione) log.push_back("- Togli Condivisione");
        if (in.Fai_Alias) log.push_back("- Registra Alias");
        if (in.Fai_CondividiCartelle) log.push_back("- CondividiCartelle");
        if (in.Fai_Aggiornamento) log.push_back("- Aggiornamento " + in.Pacchetto);
        if (in.Fai_CartellaUfficio) log.push_back("- Cartella dell'ufficio");
        log.insert(log.end(), {"", "", "", "-------------------- OUTPUT  ------------------"});
        // The first exception skips the remaining steps of this block, so aliases and shares are
        // not written for an office folder that could not be prepared.
        try {
            // First: the shares and aliases after it point into the office folder.
            if (in.Fai_CartellaUfficio) {
                log.push_back("*** Cartella dell'ufficio");
                const TUfficio u = PreparaCartellaUfficio(in, s, log);
                zel::ini::TIniFile out(ini.string());
                out.WriteString("OUTPUT", "CartellaUfficio", u.Cartella);
                out.WriteString("OUTPUT", "Gruppo", in.Gruppo);
                std::string aziende;
                for (const auto& a : u.Aziende) aziende += (aziende.empty() ? "" : ",") + a;
                out.WriteString("OUTPUT", "AziendeSpostate", aziende);
                riavvia = u.ServerNelGruppo;
            }
            if (in.Fai_TogliCondivisione) {
                log.push_back("*** Togli Condivisione");
                TogliCondivisione(in, s, log);
            }
            if (in.Fai_Alias) {
                log.push_back("*** Registra Alias");
                RegistraAlias(in, log);
            }
            if (in.Fai_CondividiCartelle) {
                log.push_back("*** CondividiCartelle");
                CondividiCartelle(in, s, log);
            }
            if (in.Fai_Aggiornamento) {
                log.push_back("*** Aggiornamento");
                InstallaAggiornamento(in, s, log);
            }
        } catch (const std::exception& e) {
            Fallito(e);
        }
        // Runs even if a step above failed. Each of the three has its own try, so one failure does
        // not stop the others. A firewall failure is only logged and leaves the exit code alone.
        if (in.Fai_CondividiCartelle) {
            try {
                riavvia |= ApriServerInRete(in, log);
            } catch (const std::exception& e) {
                Fallito(e);
            }
            try {
                if (!ApriPortaFirewall(s, log)) std::cerr << AvvisoFirewall << std::endl;
            } catch (const std::exception& e) {
                log.push_back(e.what());
            }
            try {
                AbilitaTraceFirebird(in, log);
            } catch (const std::exception& e) {
                Fallito(e);
            }
        }
        // The running server sees its new group and its network only once started again.
        if (riavvia) {
            // One restart after all the changes, even when both the group and the network setting
            // call for it.
            RiavviaServerFirebird(s, log);
            try {
                // Tells the program that a restart was called for, whether or not the command
                // above succeeded.
                zel::ini::TIniFile(ini.string()).WriteBool("OUTPUT", "RiavviaServer", true);
            } catch (const std::exception& e) {
                Fallito(e);
            }
        }
    }
    try {
        std::ofstream(cartella / "AdminLog.txt", std::ios::binary | std::ios::trunc) << Testo(log);
    } catch (const std::exception&) {
        // the log is a courtesy; OUTPUT carries the outcome
    }
    return codice;
}

}  // namespace ZelAdmin
