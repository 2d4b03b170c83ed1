#include "app/admin/manutenzione/U_PassaClient.h"

#include <algorithm>
#include <cctype>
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

}  // namespace zelvora
