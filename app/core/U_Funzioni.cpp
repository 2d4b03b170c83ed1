#include "app/core/U_Funzioni.h"


#include "app/core/U_FunzioniGlobali.h"
#include "libs/suite/U_GlobaliAzienda.h"

namespace zelvora {
namespace {

std::string ConBarra(std::string_view s) {
    std::string r(s);
    if (r.empty() || r.back() != '/')
        r += '/';
    return r;
}

std::string Cartella(std::string_view dataRoot, std::string_view azienda, TCartellaDati cartella) {
    return ConBarra(dataRoot) + ConBarra(azienda) + ConBarra(CartellaAnnoToStr(cartella));
}

std::string_view SenzaBarra(std::string_view s) {
    while (!s.empty() && (s.back() == '/' || s.back() == '\\'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::string ZF::DbFile(std::string_view dataRoot, std::string_view azienda, TCartellaDati cartella) {
    return Cartella(dataRoot, azienda, cartella) + "Zelvora.fdb";
}

std::string ZF::BkPath(std::string_view dataRoot, std::string_view azienda, TCartellaDati cartella) {
    return Cartella(dataRoot, azienda, cartella) + "backup.gbk";
}

std::string ZF::AliasDB(std::string_view azienda, TCartellaDati cartella) {
    return std::string(SenzaBarra(azienda)) + CartellaAnnoToStr(cartella);
}

std::string ZF::GetFBVendorLib(TTipoLan tipo) {
    switch (tipo) {
    case pcSingolo:
    case PcSingoloPW:
    case pcSrvDaConfigurare: return "fbembed.dll";
    case pcServer:
    case pcServerWan:
    case pcClient:
    case pcClientAdmin:
    case pcClientDaConfigurare: return "GDS32.DLL";
    }
    return {};
}

int ZF::GetFBProtocol(TTipoLan tipo) {
    switch (tipo) {
    case pcSingolo:
    case PcSingoloPW:
    case pcClientDaConfigurare: return ProtocolloLocale;
    case pcServer:
    case pcSrvDaConfigurare: return GetOperatingSystem() < 8 ? ProtocolloLocale : ProtocolloTCP;
    default: return ProtocolloTCP;
    }
}

std::string ZF::GetFBServerName(std::string_view serverName, TTipoLan tipo) {
    switch (tipo) {
    case pcServer:
    case pcServerWan:
    case pcSrvDaConfigurare: return GetOperatingSystem() >= 8 ? "LOCALHOST" : "";
    case pcClient:
    case pcClientAdmin: return std::string(serverName);
    default: return {};
    }
}

int ZF::GetOperatingSystem() { return 10; }

std::string ZF::DeCripto(std::string_view cifrato, std::string_view chiave) { return DecifraTesto(cifrato, chiave); }

}  // namespace zelvora
