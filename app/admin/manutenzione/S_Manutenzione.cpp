#include "app/admin/manutenzione/S_Manutenzione.h"

#include <algorithm>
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
    return it == t.end() ? -1 : static_cast<int>(it - t.begin());
}

std::optional<TControlliRete> ControlliRete(TTipoLan tipo) {
    switch (tipo) {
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
    servizio.user = "SYSDBA";
    servizio.password = password;
    try {
        zel::db::ServiceManager prova(servizio);
        return true;
    } catch (const zel::db::DbError& e) {
        if (e.Category() == zel::db::ErrorCategory::Permission) return false;
        throw;
    }
}

}  // namespace zelvora
