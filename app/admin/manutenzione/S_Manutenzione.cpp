/*
 * Holds the decisions behind a maintenance and settings window, without drawing anything itself.
 * Some functions are plain tables keyed by installation type; others work on files and folders or
 * try a login on the database server. Nothing is remembered between calls except one constant
 * list. Results come back as values, flags or Italian text ready to show, while a login that fails
 * for a reason other than refusal is thrown on to the caller.
 */
#include "app/admin/manutenzione/S_Manutenzione.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/db/DbError.h"

namespace zelvora {

bool CompattazionePossibile(int altriCollegati) { return altriCollegati <= 1; }

const std::vector<TTipoLan>& TipiInstallazione() {
    static const std::vector<TTipoLan> t = {pcSingolo, pcServer, pcClient, pcClientAdmin, PcSingoloPW};
    return t;
}

int IndiceTipoLan(TTipoLan tipo) {
    const auto& t = TipiInstallazione();
    const auto it = std::find(t.begin(), t.end(), tipo);
    // The index follows the order of TipiInstallazione, so reordering that list changes the
    // numbers given here. pcServerWan is not in it and gives -1, although ControlliRete has an
    // entry for it.
    return it == t.end() ? -1 : static_cast<int>(it - t.begin());
}

std::optional<TControlliRete> ControlliRete(TTipoLan tipo) {
    switch (tipo) {
        // The four values follow the field order of TControlliRete: Utenti, Puntini, Server,
        // Client.
        case pcSingolo: return TControlliRete{false, false, false, false};
        case pcServer: return TControlliRete{true, false, true, false};
        case pcServerWan: return TControlliRete{true, false, false, false};
        case pcClient: return TControlliRete{false, std::nullopt, true, true};
        case pcClientAdmin: return TControlliRete{true, true, true, true};
        case PcSingoloPW: return TControlliRete{true, false, false, false};
        default: return std::nullopt;
    }
}

bool UtentiConPasswordAdmin(TTipoLan tipo) { return tipo == pcServer || tipo == pcClient || tipo == pcClientAdmin; }

std::vector<TRigaAziendaManutenzione> RigheAziende(const std::vector<std::string>& listaAz, const std::string& ragSoc) {
    std::vector<TRigaAziendaManutenzione> r;
    int n = 0;
    for (const std::string& riga : listaAz) {
        const auto uguale = riga.find('=');
        // The number is counted, not read from the line: a first line "7=Alfa" becomes row 1 with
        // the name "Alfa". The cut is at the first '=', so later ones stay in the name; a line
        // without '=' keeps its row with an empty name.
        r.push_back({++n, uguale == std::string::npos ? std::string() : riga.substr(uguale + 1)});
    }
    if (r.empty()) r.push_back({std::nullopt, ragSoc});
    return r;
}

bool ResetGriglie(const std::string& fileGriglie) {
    std::error_code ec;
    if (!std::filesystem::exists(fileGriglie, ec)) return true;
    return std::filesystem::remove(fileGriglie, ec) && !ec;
}

bool VerificaPasswordAdmin(zel::db::ServiceParams servizio, const std::string& password,
                           const std::string& memorizzata) {
    if (servizio.server.empty()) return password == memorizzata;
    // servizio is a copy, so the caller's user and password stay as they were.
    servizio.user = "SYSDBA";
    servizio.password = password;
    try {
        // Building the object performs the login and is the whole test; it is dropped at once.
        zel::db::ServiceManager prova(servizio);
        return true;
    } catch (const zel::db::DbError& e) {
        if (e.Category() == zel::db::ErrorCategory::Permission) return false;
        throw;
    }
}

std::string ControllaCartellaCondivisioni(const std::string& cartella) {
    const std::string cosaFare =
        ": indicare una cartella propria (per esempio una cartella nella propria cartella personale) e premere "
        "\"Imposta\".";
    const std::filesystem::path p(cartella);
    if (cartella.empty() || !p.is_absolute())
        return "La cartella delle condivisioni deve essere un percorso completo (che inizia con /)" + cosaFare;
    std::error_code ec;
    if (!std::filesystem::exists(p, ec)) {
        std::filesystem::create_directories(p, ec);
        if (ec) return "Impossibile creare la cartella " + cartella + ": " + ec.message() + cosaFare;
        // This narrows the last folder only; parents created on the way keep the mode the process
        // umask gives them.
        std::filesystem::permissions(p, std::filesystem::perms::owner_all, ec);
    }
    struct stat st{};
    // stat follows symbolic links, so a link is judged by the type and owner of its target.
    if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return cartella + " non è una cartella" + cosaFare;
    // A user's FUSE mount goes only on a folder of the user's own.
    if (st.st_uid != ::geteuid() || ::access(p.c_str(), W_OK) != 0)
        return "La cartella " + cartella + " non appartiene a questo utente" + cosaFare;
    return {};
}

}  // namespace zelvora
