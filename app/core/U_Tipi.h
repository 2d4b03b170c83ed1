#pragma once
// Enumerations shared by the whole main program: the workstation's network role,
// the index of a company's database folder and the on-disk format of a database.
#include <cstdint>

namespace zelvora {

// Stored as its ordinal (key TipoLan of Zelvora.ini), so the values are fixed.
enum class TTipoLan : int {
    pcSingolo = 0,
    pcServer = 1,
    pcServerWan = 2,
    pcClient = 3,
    pcClientAdmin = 4,
    PcSingoloPW = 5,
    pcSrvDaConfigurare = 6,
    pcClientDaConfigurare = 7,
};
using enum TTipoLan;

// 0 is the master database in "Dati", n the fiscal-year database n years back
// ("Anno1" .. "Anno19").
using TCartellaDati = int;
inline constexpr TCartellaDati cdDati = 0;
inline constexpr TCartellaDati cdAnno1 = 1;
inline constexpr TCartellaDati cdAnno19 = 19;
// Passed to the data-access and company-record constructors: the folder open now.
inline constexpr TCartellaDati cdCorrente = 255;

enum class TgsServerVersion {
    svUnknown,
    svYaffil,
    svFirebird_15,
    svFirebird_20,
    svFirebird_21,
    svFirebird_25,
    svFirebird_30,
};
using enum TgsServerVersion;

}  // namespace zelvora
