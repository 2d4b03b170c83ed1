#pragma once
// The rules of the client connection window (TFPassaClient): where a server's
// shared settings file is reached, the server a choice names, when the users
// button may act, the servers the local network announces, the connection of a
// server's share with the user's own credentials.
#include <chrono>
#include <string>
#include <vector>

namespace zelvora {

// The last entry of the server list: the address is typed in the field beside it.
inline constexpr const char* VoceServerManuale = "(inserisci nome o indirizzo IP del server)";
inline constexpr const char* ValoreServerManuale = "...";

// The share "Az1Res" of `host` under the mount point of the servers' shares,
// with a trailing '/'. A host that is no plain name (a path) raises zel::os::OsError.
std::string CartellaAz1Res(const std::string& radiceCondivisioni, const std::string& host);

// The server of the choice: the list's text, or the typed address when the list
// says "...". Trimmed; empty when nothing was chosen.
std::string NomeServer(const std::string& testoLista, const std::string& indirizzo);

// The users of the server can be edited only when its shared folder and its
// database port both answered.
inline bool UtentiRaggiungibili(bool esitoDir, bool esitoPorta) { return esitoDir && esitoPorta; }

// The host names of the SMB servers announced on the local network through DNS-SD,
// as `avahi-browse` (found on PATH) resolves them: each once, in the order found,
// at most 100 characters. Raises std::runtime_error, with the reason, when the
// discovery cannot run, fails or outlasts `attesa`.
std::vector<std::string> ServerAnnunciati(std::chrono::milliseconds attesa = std::chrono::seconds(10));

// Where this user's connections to the servers' shares live: every server's
// shares appear under `Radice` (the mount point of the shares, <Radice>/SRV/Az1Res)
// through one smbnetfs mount of this user; the credentials it uses are remembered
// in `Cartella` (smbnetfs.conf and smbnetfs.auth, readable by the owner only), so
// they are there again whenever the shares are mounted.
struct TCondivisioniRete {
    std::string Radice;
    std::string Cartella;
    std::chrono::milliseconds Attesa = std::chrono::seconds(30);  // for each program run
};

// Connects the share `condivisione` of `host` with `utente` ("DOMINIO\utente" or
// "utente") and `password`: they are first tried on the server (smbclient); only
// when it takes them are they remembered, for every share of `host`, and the
// shares mounted under Radice
// again (mounted anew when already mounted, so the new credentials count). False
// when the server refuses the credentials (or none are given); nothing is then
// remembered. Raises std::runtime_error with the reason for anything else (the
// server unreachable, a program missing, a mount point in use otherwise).
bool ConnettiCartellaRete(const TCondivisioniRete& rete, const std::string& host, const std::string& condivisione,
                          const std::string& utente, const std::string& password);

// At the start of a client workstation: the shares connected before (their
// credentials remembered in Cartella) are mounted under Radice again. False when
// nothing is remembered or Radice is already mounted; true when mounted; raises
// std::runtime_error with the reason when the mount fails.
bool RicollegaCartelleRete(const TCondivisioniRete& rete);

}  // namespace zelvora
