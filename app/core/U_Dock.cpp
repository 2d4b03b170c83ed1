/*
 * Loads and saves the dock's settings and computes where its buttons and pop-up go. Reading turns
 * the ini file into a checked configuration: an edge outside 0 to 3 becomes 0, and a file with no
 * buttons gets the predefined ones. The menu pages and the pop-up position are computed from the
 * arguments alone, so they can be called in any order.
 */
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
    // Visibility depends on the first character alone: "1" shows the button, "0" or an empty value
    // hides it.
    for (const std::string& k : ini.ReadSection("Buttons"))
        c.Pulsanti.push_back({k, ini.ReadString("Buttons", k, "").substr(0, 1) == "1"});
    // The defaults replace a section without keys; one whose buttons are all hidden is kept as it
    // is.
    if (c.Pulsanti.empty())
        for (const std::string& k : PulsantiDockPredefiniti()) c.Pulsanti.push_back({k, true});
    return c;
}

void ScriviPosizioneDock(const std::string& fileIni, int posizione) {
    zel::ini::TIniFile(fileIni).WriteInteger("Dock", "Position", posizione);
}

std::vector<TPaginaMenuDock> PagineMenuDock(const std::vector<TComandoDock>& comandi) {
    static const std::pair<const char*, const char*> pagine[] = {
        {"ServiziPg", "Servizi"}, {"ContabilitaPg", "Contabilità"}, {"VenditePg", "Vendite"},
        {"MagazzinoPg", "Magazzino"}, {"ArchiviPg", "Archivi"}, {"eCommercePg", "e-Commerce"},
        {"PluginsPg", "Plugins"}, {"HelpPg", "Help"}};
    std::vector<TPaginaMenuDock> r;
    for (const auto& [nome, caption] : pagine) {
        TPaginaMenuDock p{nome, caption, {}};
        // The match is case-sensitive, so "VenditePg" collects categories starting with "Vend".
        const std::string prefisso = p.Nome.substr(0, 4);
        int colonna = 0, riga = 0;
        for (const TComandoDock& c : comandi) {
            if (c.Categoria.compare(0, prefisso.size(), prefisso) != 0) continue;
            // Cells are 100 wide and 101 high. The sixth match has colonna 1 and riga 1: picture
            // at 118,121 and label at 100,185.
            p.Voci.push_back({c.Indice, c.Azione, c.Caption, colonna * 100 + 18, riga * 101 + 20, colonna * 100,
                              riga * 101 + 84});
            if (++colonna == 4) {
                colonna = 0;
                ++riga;
            }
        }
        r.push_back(std::move(p));
    }
    return r;
}

TPuntoDock PosizionePopupDock(int bordo, TPuntoDock p, int dockW, int dockH, int w, int h) {
    switch (bordo) {
        case 1: return {p.X + dockW / 2, p.Y - h};
        case 3: return {p.X - w - dockW / 2, p.Y - h};
        case 2: return {p.X - w, p.Y + dockH / 2};
        // Edge 0, and any value not handled above. With the pointer at 800,600, a dock 80 high and
        // a 400 x 300 pop-up, the result is 400,260.
        default: return {p.X - w, p.Y - h - dockH / 2};
    }
}

int BordoSeguente(int bordo) { return (bordo + 1) % 4; }

}  // namespace zelvora
