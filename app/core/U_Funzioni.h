#pragma once
// ZF: stateless routines that turn the installation settings into what the
// database layer needs (database file and backup paths, server aliases, client
// library, protocol and server name of a network role). The console backup
// program reads the same values, so they stay as they are.
#include <string>
#include <string_view>

#include "app/core/U_Tipi.h"

namespace zelvora {

class ZF {
public:
    // Database-services protocol codes.
    static constexpr int ProtocolloTCP = 0;
    static constexpr int ProtocolloLocale = 3;

    // dataRoot/company/Dati/Zelvora.fdb (or AnnoN); a missing trailing '/' is added.
    static std::string DbFile(std::string_view dataRoot, std::string_view azienda, TCartellaDati cartella);
    // The same folder + "backup.gbk".
    static std::string BkPath(std::string_view dataRoot, std::string_view azienda, TCartellaDati cartella);
    // "Az1" + folder name: Az1Dati, Az1Anno3.
    static std::string AliasDB(std::string_view azienda, TCartellaDati cartella);
    // "fbembed.dll" or "GDS32.DLL"; "" for a value outside the roles.
    static std::string GetFBVendorLib(TTipoLan tipo);
    static int GetFBProtocol(TTipoLan tipo);
    // "" for the single-workstation roles, "LOCALHOST" for the server roles, the
    // configured name for the client roles.
    static std::string GetFBServerName(std::string_view serverName, TTipoLan tipo);
    // The old platform's version code; this system counts as the newest known (10),
    // so the server roles use TCP and LOCALHOST.
    static int GetOperatingSystem();
    // The settings cipher's deciphering under the given pass phrase.
    static std::string DeCripto(std::string_view cifrato, std::string_view chiave);
};

}  // namespace zelvora
