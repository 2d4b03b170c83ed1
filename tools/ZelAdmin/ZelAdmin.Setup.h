#pragma once
// The machine-level set-up of a server, run as root: the company aliases in the
// database server's databases.conf, the company shares in a Samba include file,
// the database port in the firewall and the server's audit trace. Its input is
// the section INPUT of AdminLog.ini, written by an unprivileged user, so every
// value is checked before it touches a system file.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ZelAdmin {

struct TInput {
    std::string DataRoot, AggDir, FirebirdDir, ComputerName;
    // The group whose members reach the shares (key Gruppo; default "zelvora").
    std::string Gruppo = "zelvora";
    int nAz = 0;
    bool Fai_Alias = false, Fai_CondividiCartelle = false, Fai_TogliCondivisione = false;
    // The companies of DataRoot (and the Data.ini of AggDir) moved into the office
    // folder, which the steps after it then use.
    bool Fai_CartellaUfficio = false;
    // A program update: the package in AggDir and the program folder it goes into.
    bool Fai_Aggiornamento = false;
    std::string Pacchetto, CartellaProgramma;
};

// Where the system files are: "/" on a real machine, a test folder otherwise.
struct TSistema {
    std::filesystem::path Radice = "/";
    std::filesystem::path SambaInclude() const { return Radice / "etc/samba/zelvora.conf"; }
    std::filesystem::path SmbConf() const { return Radice / "etc/samba/smb.conf"; }
    // Runs a system command (firewall-cmd, ufw, smbcontrol); empty: the program
    // found on PATH, nothing when it is not there (exit code 127).
    std::function<int(const std::vector<std::string>&, std::string& out)> Comando;
    // Under pkexec: the uid of the user who asked.
    std::optional<unsigned> Utente;
    // The program folder as installed (this tool's own); under Radice in tests.
    std::filesystem::path Programma;
    std::filesystem::path CartellaProgramma() const { return Radice / Programma.relative_path(); }
    // The office folder: outside any home, for the database server and the office.
    std::filesystem::path CartellaUfficio() const { return Radice / "srv/zelvora"; }
};

// What the office-folder step did, for OUTPUT and the operator.
struct TUfficio {
    std::string Cartella;             // the office folder, with '/'
    std::vector<std::string> Aziende;  // the company folders moved there
    bool ServerNelGruppo = false;      // the database server's account joined the group now
};
// Makes the office folder of a server: the group Gruppo (created when missing; an
// existing one only when it is no system group and no user's own), with the
// database server's account ("firebird") and the caller as members; the folder
// CartellaUfficio() owned by the caller and the group, group-writable and setgid;
// the companies Az1..Az<nAz> of DataRoot and the Template Az0 moved into it, and
// Data.ini of AggDir into its Res (renamed, or, from another file system, copied
// by the caller's own process), with the group's rights (folders 02770, files
// 0660, Data.ini 0640; only what the caller owns). `in` then names the office
// folder as DataRoot and its Res as AggDir. Raises with the reason.
TUfficio PreparaCartellaUfficio(TInput& in, const TSistema& s, std::vector<std::string>& log);

// Reads and checks INPUT (keys matched without regard to case). Raises
// std::invalid_argument naming the key: DataRoot, AggDir and FirebirdDir must be
// existing absolute folders (when a step asked needs them), FirebirdDir the
// server's (it holds firebird.conf), nAz 0 to 99, and no value may hold a control
// character. With `utente` (the caller's uid under pkexec), DataRoot and AggDir
// must belong to that user.
TInput LeggiInput(const std::filesystem::path& adminLogIni, std::optional<unsigned> utente = {});

// The marked block of the company aliases in databases.conf: 22 lines a company
// ("#Az<n>", the Dati alias, 19 year aliases, an empty line). Lines outside the
// block are kept; the file is rewritten only when it changes. True when written.
bool RegistraAlias(const TInput& in, std::vector<std::string>& log);
// The company shares (Az<n>Img, Az<n>Report, Az<n>Res) in the Samba include file,
// for the group only, Res read-only; smb.conf includes the file. True when written.
bool CondividiCartelle(const TInput& in, const TSistema& s, std::vector<std::string>& log);
// Takes the company shares out of the include file. True when written.
bool TogliCondivisione(const TInput& in, const TSistema& s, std::vector<std::string>& log);
// Opens TCP 3050 inbound through firewalld (its default zone) or ufw, only when
// it is not open yet; an active nftables ruleset is the operator's to open. False
// when no firewall is found active (the warning is logged).
bool ApriPortaFirewall(const TSistema& s, std::vector<std::string>& log);
inline constexpr const char* AvvisoFirewall =
    "Attenzione, nessun firewall attivo riconosciuto (firewalld, ufw, nftables): se sul server è in uso un altro "
    "firewall, aprirvi la porta TCP 3050 del server Firebird.";
inline constexpr const char* AvvisoNftables =
    "nftables filtra le connessioni in ingresso: aprire nelle sue regole la porta TCP 3050 del server Firebird, se "
    "non è già aperta.";
// Makes the database server of FirebirdDir listen for the network's clients: a
// RemoteBindAddress naming the loopback (Debian's default) becomes a comment. True
// when firebird.conf changed, which counts once the server is started again.
bool ApriServerInRete(const TInput& in, std::vector<std::string>& log);
// Starts the database server's service again; false (the operator told to) when it cannot.
bool RiavviaServerFirebird(const TSistema& s, std::vector<std::string>& log);
// Switches the audit trace on in firebird.conf and fbtrace.conf of FirebirdDir.
void AbilitaTraceFirebird(const TInput& in, std::vector<std::string>& log);

// Installs a program update as root: the package must be a "ver…" package
// directly in AggDir, neither it nor its signature a link, and CartellaProgramma
// the program's own folder. Package and signature are copied out of the caller's
// reach first, the signature checked there against the public key of the program
// folder (never one the caller names), then unpacked with the program's own
// member checks. Raises std::runtime_error or std::invalid_argument with the reason.
void InstallaAggiornamento(const TInput& in, const TSistema& s, std::vector<std::string>& log);

// The whole run on AdminLog.ini / AdminLog.txt of `cartella`; the exit code
// (0 ok, 1 a fatal error, reported in OUTPUT ERRORE and MSG_ERRORE).
int Esegui(const std::filesystem::path& cartella, const TSistema& s);

}  // namespace ZelAdmin
