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

}  // namespace zelvora
