#pragma once
// The dock's settings in Zelvora.ini: its edge (Dock/Position) and its buttons
// (section Buttons: one key per action, "1" for a visible button, in order).
#include <string>
#include <vector>

namespace zelvora {

struct TPulsanteDock {
    std::string Azione;
    bool Visibile = true;
};
struct TConfigDock {
    int Posizione = 0;  // 0 bottom, 1 left, 2 top, 3 right
    std::vector<TPulsanteDock> Pulsanti;
};

// The eleven buttons of an empty Buttons section.
const std::vector<std::string>& PulsantiDockPredefiniti();
TConfigDock LeggiConfigDock(const std::string& fileIni);
void ScriviPosizioneDock(const std::string& fileIni, int posizione);

// ---- the pop-up with every command, grouped by area
struct TComandoDock {
    std::string Azione, Caption, Categoria;
    int Indice = 0;  // position in the main window's action list
};
// One command on a page: its 64 x 64 picture and the caption label under it.
struct TVoceMenuDock {
    int Indice = 0;
    std::string Azione, Caption;
    int ImgLeft = 0, ImgTop = 0;
    int LabLeft = 0, LabTop = 0;
};
struct TPaginaMenuDock {
    std::string Nome, Caption;
    std::vector<TVoceMenuDock> Voci;
};
// The eight pages ("Servizi" ... "Help"), each with the commands whose category
// begins with the first four letters of the page's name, in list order, four to a
// row. Commands without a category appear on no page.
std::vector<TPaginaMenuDock> PagineMenuDock(const std::vector<TComandoDock>& comandi);

struct TPuntoDock {
    int X = 0, Y = 0;
};
// Where the pop-up (w x h) opens beside the pointer p, on the side of the dock's
// edge away from it (edge as Dock/Position: 0 bottom, 1 left, 2 top, 3 right).
TPuntoDock PosizionePopupDock(int bordo, TPuntoDock p, int dockW, int dockH, int w, int h);
// The edge the pop-up's second button moves the dock to: bottom, left, top, right, again.
int BordoSeguente(int bordo);

}  // namespace zelvora
