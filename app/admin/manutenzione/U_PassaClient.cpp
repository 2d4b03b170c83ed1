#include "app/admin/manutenzione/U_PassaClient.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/core/Text.h"
#include "platform/os/FileOps.h"
#include "platform/os/Process.h"

namespace zelvora {

std::string CartellaAz1Res(const std::string& radiceCondivisioni, const std::string& host) {
    return (zel::os::SafeJoin(radiceCondivisioni, host) / "Az1Res").string() + "/";
}

std::string NomeServer(const std::string& testoLista, const std::string& indirizzo) {
    const std::string scelto = zel::Trim(testoLista);
    if (scelto == VoceServerManuale || scelto == ValoreServerManuale) return zel::Trim(indirizzo);
    return scelto;
}

namespace {

// A field of avahi-browse's parsable output: "\DDD" is the byte DDD (decimal),
// "\c" the character c.
std::string Decodifica(const std::string& campo) {
    std::string r;
    for (std::size_t i = 0; i < campo.size(); ++i) {
        if (campo[i] != '\\' || i + 1 == campo.size()) {
            r += campo[i];
        } else if (i + 3 < campo.size() && std::isdigit(static_cast<unsigned char>(campo[i + 1])) &&
                   std::isdigit(static_cast<unsigned char>(campo[i + 2])) &&
                   std::isdigit(static_cast<unsigned char>(campo[i + 3]))) {
            r += static_cast<char>(std::stoi(campo.substr(i + 1, 3)));
            i += 3;
        } else {
            r += campo[++i];
        }
    }
    return r;
}

// The fields of a line split at the ';' no backslash escapes.
std::vector<std::string> Campi(const std::string& riga) {
    std::vector<std::string> campi(1);
    for (std::size_t i = 0; i < riga.size(); ++i) {
        if (riga[i] == '\\' && i + 1 < riga.size()) {
            campi.back() += riga[i];
            campi.back() += riga[++i];
        } else if (riga[i] == ';') {
            campi.emplace_back();
        } else {
            campi.back() += riga[i];
        }
    }
    return campi;
}

}  // namespace

std::vector<std::string> ServerAnnunciati(std::chrono::milliseconds attesa) {
    zel::os::RunOptions o;
    o.timeout = attesa;
    o.process.environment["LC_ALL"] = "C";
    zel::os::RunResult r;
    try {
        r = zel::os::Run({"avahi-browse", "-p", "-t", "-r", "_smb._tcp"}, o);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("avahi-browse non avviato: ") + e.what());
    }
    if (r.timedOut) throw std::runtime_error("avahi-browse non ha risposto in tempo");
    if (r.exitCode != 0) {
        const std::string perche = zel::Trim(r.stderrText);
        throw std::runtime_error(perche.empty() ? "avahi-browse terminato con codice " + std::to_string(r.exitCode)
                                                : perche);
    }
    // "=;interface;protocol;name;type;domain;host;address;port;txt" for each resolved
    // announcement, once per interface and protocol.
    std::vector<std::string> server;
    std::istringstream righe(r.stdoutText);
    for (std::string riga; std::getline(righe, riga);) {
        const std::vector<std::string> c = Campi(riga);
        if (c.size() < 8 || c[0] != "=") continue;
        std::string host = zel::Trim(Decodifica(c[6]));
        if (host.size() > 100) host.resize(100);
        if (!host.empty() && std::find(server.begin(), server.end(), host) == server.end()) server.push_back(host);
    }
    return server;
}

// ---- Connection of a server's share -------------------------------------------

namespace {

namespace fs = std::filesystem;

// Names that reach a program's arguments and the credentials file: plain host and
// share names only.
bool NomeSemplice(const std::string& nome, const char* altri) {
    if (nome.empty() || nome.size() > 255 || nome[0] == '-' || nome[0] == '.') return false;
    return std::all_of(nome.begin(), nome.end(), [altri](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr(altri, c) != nullptr;
    });
}

bool SenzaCaratteriDiControllo(const std::string& t) {
    return std::none_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A quoted value of smbnetfs's configuration files.
std::string TraVirgolette(const std::string& t) {
    std::string r = "\"";
    for (char c : t) {
        if (c == '"' || c == '\\') r += '\\';
        r += c;
    }
    return r + "\"";
}

// The file system mounted at `cartella` ("fuse.smbnetfs", "cifs", ...), "" when
// it is no mount point. The last mount of that point is the one seen.
std::string TipoMontaggio(const fs::path& cartella) {
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(cartella, ec);
    std::ifstream in("/proc/self/mountinfo");
    std::string tipo;
    for (std::string riga; std::getline(in, riga);) {
        std::istringstream campi(riga);
        std::string id, padre, dispositivo, radice, punto;
        campi >> id >> padre >> dispositivo >> radice >> punto;
        std::string decodificato;  // blanks and the like are written as \ooo
        for (std::size_t i = 0; i < punto.size(); ++i) {
            if (punto[i] == '\\' && i + 3 < punto.size()) {
                decodificato += static_cast<char>(std::stoi(punto.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                decodificato += punto[i];
            }
        }
        if (decodificato != c.string()) continue;
        const std::size_t trattino = riga.find(" - ");
        if (trattino == std::string::npos) continue;
        std::istringstream dopo(riga.substr(trattino + 3));
        dopo >> tipo;
    }
    return tipo;
}

// The file's new content in one step, readable by its owner only.
void ScriviPrivato(const fs::path& file, const std::string& testo) {
    zel::os::MakeOwnerOnly(file);
    zel::os::TempFile t(file.parent_path(), ".zel");
    t.Write(testo);
    t.CommitAs(file);
}

zel::os::RunResult Esegui(const std::vector<std::string>& argv, const TCondivisioniRete& rete,
                          const std::map<std::string, std::string>& ambiente = {}) {
    zel::os::RunOptions o;
    o.timeout = rete.Attesa;
    o.process.environment = ambiente;
    o.process.environment["LC_ALL"] = "C";
    zel::os::RunResult r;
    try {
        r = zel::os::Run(argv, o);
    } catch (const std::exception& e) {
        throw std::runtime_error(argv[0] + " non avviato: " + e.what());
    }
    if (r.timedOut) throw std::runtime_error(argv[0] + " non ha risposto in tempo");
    return r;
}

std::string Perche(const zel::os::RunResult& r) {
    const std::string t = zel::Trim(r.stderrText + "\n" + r.stdoutText);
    return t.empty() ? "codice " + std::to_string(r.exitCode) : t;
}

// The servers' shares under Radice through one smbnetfs mount with the remembered
// credentials. An smbnetfs mount already there is unmounted first when `dinuovo`,
// else left as it is (false). Any other mount, or a folder holding files, is
// never mounted over.
bool MontaCondivisioni(const TCondivisioniRete& rete, bool dinuovo) {
    const fs::path radice(rete.Radice);
    const fs::path conf = fs::path(rete.Cartella) / "smbnetfs.conf";
    const std::string tipo = TipoMontaggio(radice);
    if (tipo == "fuse.smbnetfs") {
        if (!dinuovo) return false;
        const zel::os::RunResult s = Esegui({"fusermount", "-u", radice.string()}, rete);
        if (s.exitCode != 0)
            throw std::runtime_error("La cartella " + radice.string() +
                                     " è in uso: chiudere i file aperti sul server e riprovare (" + Perche(s) + ")");
    } else if (!tipo.empty()) {
        if (!dinuovo) return false;
        throw std::runtime_error("La cartella " + radice.string() + " è già collegata dal sistema (" + tipo +
                                 "): le condivisioni vi restano come il sistema le collega");
    } else {
        std::error_code ec;
        if (fs::exists(radice, ec) && (!fs::is_directory(radice, ec) || !fs::is_empty(radice, ec)))
            throw std::runtime_error("La cartella " + radice.string() +
                                     " non è vuota: le condivisioni vi si collegano solo su una cartella vuota");
        fs::create_directories(radice, ec);
        if (ec)
            throw std::runtime_error("Impossibile creare la cartella " + radice.string() + ": " + ec.message() +
                                     ".\nIndicare una cartella propria in \"Manutenzione ed impostazioni\", pagina "
                                     "\"Lingua - Rete\", \"Cartella delle condivisioni del server\", e riprovare.");
        // The user's FUSE mount point: the user's own.
        fs::permissions(radice, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    const zel::os::RunResult m = Esegui({"smbnetfs", radice.string(), "-o", "config=" + conf.string()}, rete);
    if (m.exitCode != 0 || TipoMontaggio(radice) != "fuse.smbnetfs")
        throw std::runtime_error("Collegamento delle condivisioni in " + radice.string() + " non riuscito: " + Perche(m));
    return true;
}

}  // namespace

bool ConnettiCartellaRete(const TCondivisioniRete& rete, const std::string& host, const std::string& condivisione,
                          const std::string& utente, const std::string& password) {
    if (!NomeSemplice(host, ".-_:")) throw std::runtime_error("Nome del server non valido: " + host);
    if (!NomeSemplice(condivisione, "-_$")) throw std::runtime_error("Nome della condivisione non valido: " + condivisione);
    if (!SenzaCaratteriDiControllo(utente) || !SenzaCaratteriDiControllo(password))
        throw std::runtime_error("L'utente o la password contengono caratteri non ammessi");
    if (rete.Radice.empty() || rete.Cartella.empty() || rete.Cartella.find(',') != std::string::npos)
        throw std::runtime_error("Cartelle delle condivisioni non valide");
    const std::string u = zel::Trim(utente);
    const std::size_t barra = u.find('\\');
    const std::string dominio = barra == std::string::npos ? "" : u.substr(0, barra);
    const std::string nome = barra == std::string::npos ? u : u.substr(barra + 1);
    if (nome.empty()) return false;
    const std::string unc = "//" + host + "/" + condivisione;

    // The server decides on the credentials; the password travels in the
    // environment, never among the arguments.
    std::vector<std::string> prova{"smbclient", unc, "-U", nome, "-c", "exit"};
    if (!dominio.empty()) prova.insert(prova.end(), {"-W", dominio});
    const zel::os::RunResult r = Esegui(prova, rete, {{"PASSWD", password}});
    if (r.exitCode != 0) {
        const std::string t = r.stdoutText + r.stderrText;
        for (const char* rifiuto : {"NT_STATUS_LOGON_FAILURE", "NT_STATUS_WRONG_PASSWORD", "NT_STATUS_ACCESS_DENIED",
                                    "NT_STATUS_NO_SUCH_USER", "NT_STATUS_ACCOUNT_DISABLED",
                                    "NT_STATUS_ACCOUNT_LOCKED_OUT", "NT_STATUS_PASSWORD_EXPIRED",
                                    "NT_STATUS_ACCOUNT_RESTRICTION"})
            if (t.find(rifiuto) != std::string::npos) return false;
        throw std::runtime_error("La cartella " + unc + " non risponde: " + Perche(r));
    }

    // Remembered for every later mount and for every share of the server (its
    // reports and pictures too, not only the share tried): the server's line
    // replaces its old ones, a share's line of earlier versions among them.
    const fs::path cartella(rete.Cartella);
    fs::create_directories(cartella);
    fs::permissions(cartella, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path auth = cartella / "smbnetfs.auth";
    // No browsing of the network (the servers are found through DNS-SD) and no
    // keyring: the credentials are the ones below.
    ScriviPrivato(cartella / "smbnetfs.conf", "smb_query_browsers false\nuse_libsecret false\ninclude \"smbnetfs.auth\"\n");
    const std::string chiave = "auth " + TraVirgolette(host) + " ";
    const std::string chiaveCondivisione = "auth \"" + host + "/";
    std::string righe;
    {
        std::ifstream in(auth);
        for (std::string riga; std::getline(in, riga);)
            if (!riga.empty() && riga.rfind(chiave, 0) != 0 && riga.rfind(chiaveCondivisione, 0) != 0) righe += riga + "\n";
    }
    righe += chiave + TraVirgolette(dominio.empty() ? nome : dominio + "/" + nome) + " " + TraVirgolette(password) + "\n";
    ScriviPrivato(auth, righe);

    // Mounted anew, so that smbnetfs reads the new credentials.
    MontaCondivisioni(rete, true);
    return true;
}

bool RicollegaCartelleRete(const TCondivisioniRete& rete) {
    std::error_code ec;
    if (rete.Radice.empty() || rete.Cartella.empty() || rete.Cartella.find(',') != std::string::npos ||
        !fs::exists(fs::path(rete.Cartella) / "smbnetfs.conf", ec))
        return false;
    return MontaCondivisioni(rete, false);
}

}  // namespace zelvora
