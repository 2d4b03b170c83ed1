#include "app/core/U_Dock.h"

#include "platform/ini/IniFile.h"

namespace zelvora {

const std::vector<std::string>& PulsantiDockPredefiniti() {
    static const std::vector<std::string> p{"Backup",   "PrimaNota",   "SchedeContabili", "Scadenzario",
                                            "DocumentiAccompagnatori", "Articoli", "CaricoMerci",
                                            "Statistiche", "Clienti", "Fornitori", "Rubrica"};
    return p;
}

TConfigDock LeggiConfigDock(const std::string& fileIni) {
    zel::ini::TIniFile ini(fileIni);
    TConfigDock c;
    c.Posizione = ini.ReadInteger("Dock", "Position", 0);
    if (c.Posizione < 0 || c.Posizione > 3) c.Posizione = 0;
    for (const std::string& k : ini.ReadSection("Buttons"))
        c.Pulsanti.push_back({k, ini.ReadString("Buttons", k, "").substr(0, 1) == "1"});
    if (c.Pulsanti.empty())
        for (const std::string& k : PulsantiDockPredefiniti()) c.Pulsanti.push_back({k, true});
    return c;
}

void ScriviPosizioneDock(const std::string& fileIni, int posizione) {
    zel::ini::TIniFile(fileIni).WriteInteger("Dock", "Position", posizione);
}

}  // namespace zelvora
